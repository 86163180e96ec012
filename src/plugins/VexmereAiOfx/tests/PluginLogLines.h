/*
 * Adds a ring buffer sink to the plug-in logger on construction and takes it out on destruction;
 * count searches what the sink holds.
 */
#pragma once
// The plug-in logger's lines while the object lives (tests).

#include "PluginLog.h"

#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <memory>
#include <string>

class PluginLogLines {
public:
    // Only the newest 1000 lines are held; older ones drop out of the counts.
    PluginLogLines() : _sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1000)) {
        _sink->set_pattern("%v");
        glLog::GetLogger()->sinks().push_back(_sink);
    }
    ~PluginLogLines() {
        auto& sinks = glLog::GetLogger()->sinks();
        // Compares shared pointers, so other sinks stay.
        sinks.erase(std::remove(sinks.begin(), sinks.end(), _sink), sinks.end());
    }
    PluginLogLines(const PluginLogLines&) = delete;
    PluginLogLines& operator=(const PluginLogLines&) = delete;
    // Lines holding part.
    int count(const std::string& part) const {
        int n = 0;
        for (const auto& line : _sink->last_formatted()) n += line.find(part) != std::string::npos;
        return n;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> _sink;
};
