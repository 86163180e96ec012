#pragma once
// Helpers of the host-link tests: a test double run in the background (ended
// when the object goes), small file helpers, and the fixture of the tests
// that run the Resolve link program's double.

#include "AppHarness.h"

#include "app-context/hostlinks/HostLinks.h"
#include "app-context/hostlinks/LinkUtils.h"

#include <VxaiTesting/TestEnvironment.h>
#include <VxaiTesting/TestHelpers.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vxai::testing {

inline std::filesystem::path DoublesDir() {
    return SourceDir() / "src" / "apps" / "Vexmere" / "tests" / "hostlinks" / "doubles";
}

inline std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteText(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Waits up to `limit` for a file to appear; its content, or empty.
inline std::optional<std::string> WaitForFile(const std::filesystem::path& p,
                                              std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (std::filesystem::exists(p)) return ReadText(p);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

// Runs a program through pathTask on its own thread; the destructor asks it
// to stop (it is killed unless it has ended) and waits.
class BackgroundProgram {
public:
    BackgroundProgram(std::string program, std::vector<std::string> args) {
        _thread = std::thread([this, program = std::move(program), args = std::move(args)] {
            PathTaskOptions options;
            options.timeLimit = std::chrono::seconds(120);
            options.stopRequested = [this] { return _stop.load(); };
            _result = pathTask(program, args, options);
        });
    }
    ~BackgroundProgram() {
        _stop = true;
        if (_thread.joinable()) _thread.join();
    }
    // Waits for the program's own end.
    PathTaskResult wait() {
        if (_thread.joinable()) _thread.join();
        return _result;
    }

private:
    std::atomic<bool> _stop{false};
    PathTaskResult _result;
    std::thread _thread;
};

// The Premiere panel double on a free port of 127.0.0.1.
class PanelDouble {
public:
    explicit PanelDouble(const std::string& mode, int maxRequests = 1)
        : _dir(MakeTempDir("panel")),
          _program("/usr/bin/python3", {(DoublesDir() / "premiere_panel_double.py").string(), "--port-file",
                                        (_dir / "port").string(), "--log", (_dir / "requests.jsonl").string(),
                                        "--mode", mode, "--max-requests", std::to_string(maxRequests)}) {
        auto port = WaitForFile(_dir / "port");
        if (port) _port = std::stoi(*port);
    }
    int port() const { return _port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/"; }
    std::filesystem::path log() const { return _dir / "requests.jsonl"; }
    PathTaskResult wait() { return _program.wait(); }

private:
    std::filesystem::path _dir;
    BackgroundProgram _program;
    int _port = 0;
};

// A harness, a temporary folder and a link set-up whose program is the
// Resolve link double, which records its command lines in "argv.jsonl".
class QuaylineDoubleTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmp = MakeTempDir("exchange");
        setup.linkProgram = DoublesDir() / "quayline_double.py";
        setup.tmpFolder = tmp;
        record = std::make_unique<ScopedEnv>("VXAI_QUAYLINE_RECORD", (tmp / "argv.jsonl").string());
    }

    // Every payload of type T posted to the general system so far, delivered
    // on this thread.
    template <typename T>
    std::vector<T> Posted() {
        harness.drainBus();
        std::vector<T> out;
        for (const auto& m : harness.system(Target_App).messages())
            if (auto* p = std::any_cast<T>(&m.payload)) out.push_back(*p);
        return out;
    }

    AppHarness harness;
    std::filesystem::path tmp;
    HostLinkSetup setup;
    std::unique_ptr<ScopedEnv> record;
};

}  // namespace vxai::testing
