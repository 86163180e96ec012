#pragma once
// The desktop application's widgets for a benchmark: private folders (the
// user's are never written), no sound device, the offscreen platform, the
// application's look, resources and search paths, as the program sets them
// up. Made first in main, ended last.

#include "app-context/context/Startup.h"
#include "ui/shell/QtUI.h"
#include "ui/widgets/Resources.h"
#include "ui/widgets/SearchPaths.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <unistd.h>

namespace vxai::bench {

class DesktopBench {
public:
    DesktopBench(int& argc, char** argv) : _root(MakeRoot()) {
        for (const auto& [name, sub] : {std::pair{"HOME", "home"}, {"XDG_DATA_HOME", "data"},
                                        {"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", "cache"},
                                        {"VXAI_SHARED_DIR", "shared"}}) {
            const std::filesystem::path folder = _root / sub;
            std::filesystem::create_directories(folder);
            setenv(name, folder.c_str(), 1);
        }
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        _app = std::make_unique<QApplication>(argc, argv);
        QCoreApplication::setApplicationName("VexmereV3");
        ApplyApplicationLook(*_app);
        EnsureUiResources();
        std::filesystem::create_directories(SharedLookFolder());
        ParseCommandLine(*_app);
    }
    ~DesktopBench() {
        _app.reset();
        std::error_code ec;
        std::filesystem::remove_all(_root, ec);
    }
    DesktopBench(const DesktopBench&) = delete;
    DesktopBench& operator=(const DesktopBench&) = delete;

    // A temporary folder of the run's own (removed with the rest).
    const std::filesystem::path& root() const { return _root; }

private:
    static std::filesystem::path MakeRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxai_desktop_bench_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
        return pattern;
    }

    std::filesystem::path _root;
    std::unique_ptr<QApplication> _app;
};

}  // namespace vxai::bench
