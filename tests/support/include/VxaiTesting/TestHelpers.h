#pragma once
// Small helpers shared by the test programs: environment overrides that undo
// themselves, and a capture of what the process logger writes.

#include "Util/Log.h"

#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vxai::testing {

// Sets (or, with nullopt, removes) an environment variable until destroyed.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : _name(name) {
        if (const char* old = std::getenv(name)) _old = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (_old)
            setenv(_name.c_str(), _old->c_str(), 1);
        else
            unsetenv(_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string _name;
    std::optional<std::string> _old;
};

// Lines the process logger writes at `minLevel` or above while the object
// lives (the last 100,000), each as "level: text". Safe to read while other
// threads log. Install it before the code under test starts threads that log:
// the logger's sink list itself is not guarded.
class LogCapture {
public:
    explicit LogCapture(spdlog::level::level_enum minLevel = spdlog::level::trace)
        : _logger(Log()), _sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(100000)) {
        _sink->set_pattern("%l: %v");
        _sink->set_level(minLevel);
        _logger->sinks().push_back(_sink);
    }
    ~LogCapture() {
        auto& sinks = _logger->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), _sink), sinks.end());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const {
        std::string all;
        for (const auto& formatted : _sink->last_formatted()) all += formatted;
        return all;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(text());
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    }
    bool has(const std::string& part) const { return text().find(part) != std::string::npos; }
    int count(const std::string& part) const {
        int n = 0;
        for (const auto& line : lines())
            if (line.find(part) != std::string::npos) ++n;
        return n;
    }

private:
    std::shared_ptr<spdlog::logger> _logger;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> _sink;
};

}  // namespace vxai::testing
