#include "Util/Log.h"

#include <spdlog/cfg/env.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace vxai {
namespace {

// The rotating file sink behind a lock of our own, so that a flush can skip
// rather than wait (spdlog's own sinks keep theirs private).
class SignalFlushableFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    SignalFlushableFileSink(const std::string& path, std::size_t maxSize, std::size_t maxFiles)
        : file_(path, maxSize, maxFiles) {}

    bool TryFlush() noexcept {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return false;
        try {
            file_.flush();
        } catch (...) {
            return false;
        }
        return true;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override { file_.log(msg); }
    void flush_() override { file_.flush(); }
    void set_pattern_(const std::string& pattern) override { file_.set_pattern(pattern); }
    void set_formatter_(std::unique_ptr<spdlog::formatter> formatter) override {
        file_.set_formatter(std::move(formatter));
    }

private:
    spdlog::sinks::rotating_file_sink_st file_;  // guarded by mutex_
};

// The current file sink stays owned here, so the handler's pointer never dangles
// while the logger is replaced.
std::shared_ptr<SignalFlushableFileSink> g_fileSink;
std::atomic<SignalFlushableFileSink*> g_signalFileSink{nullptr};

// Lines logged before a program initialises the logger (or by a tool that
// never does) go to spdlog's default logger: in the system's one pattern too.
[[maybe_unused]] const bool g_defaultPatterned = [] {
    spdlog::default_logger()->set_pattern(kConsoleLogPattern);
    return true;
}();

}  // namespace

void InitializeLogging(const LogSettings& settings) {
    std::vector<spdlog::sink_ptr> sinks;
    if (settings.file) {
        std::filesystem::create_directories(settings.file->parent_path());
        auto file = std::make_shared<SignalFlushableFileSink>(settings.file->string(), settings.maxFileSize,
                                                              settings.maxFiles);
        file->set_pattern(kFileLogPattern);
        file->set_level(settings.fileLevel);
        sinks.push_back(file);
        // The handler's pointer moves to the new sink once it is complete; the old
        // one lives on in the old logger until that is dropped below.
        g_signalFileSink.store(file.get());
        g_fileSink = std::move(file);
    } else {
        g_signalFileSink.store(nullptr);
    }
    if (settings.console) {
        spdlog::sink_ptr console;
        if (settings.consoleToStderr)
            console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        else
            console = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
        console->set_pattern(kConsoleLogPattern);
        sinks.push_back(console);
    }
    auto logger = std::make_shared<spdlog::logger>(kLoggerName, sinks.begin(), sinks.end());
    logger->set_level(spdlog::level::info);
    if (settings.flushOnError) logger->flush_on(spdlog::level::err);
    spdlog::drop(kLoggerName);
    spdlog::register_logger(logger);
    spdlog::set_default_logger(logger);
    // SPDLOG_LEVEL overrides the level of registered loggers, ours included.
    spdlog::cfg::load_env_levels();
    spdlog::flush_every(std::chrono::seconds(5));
}

bool FlushLogFileFromSignal() noexcept {
    SignalFlushableFileSink* sink = g_signalFileSink.load();
    return sink && sink->TryFlush();
}

std::shared_ptr<spdlog::logger> Log() {
    if (auto logger = spdlog::get(kLoggerName)) return logger;
    return spdlog::default_logger();
}

}  // namespace vxai
