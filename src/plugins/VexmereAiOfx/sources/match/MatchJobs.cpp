/*
 * Stores a rendered frame, builds a match server request from it, and turns the returned grade
 * into named parameter values. CaptureFrameForMatch fills a shared FrameCapture; RunMatchJob
 * shrinks that frame under the capture's mutex, then prepares the image and calls the server with
 * the mutex released, so a slow server does not block the next capture. MatchGradeWrites and
 * ResetMatchWrites only build lists, which the caller applies to the host.
 */
#include "match/MatchJobs.h"

#include "PluginLog.h"
#include "match/EmbeddedAssets.h"
#include "match/MatchImagePrep.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>

namespace VexmereBeta2 {

namespace {

constexpr uint32_t kJobWidth = 480;
constexpr uint32_t kJobHeight = 270;

using Clock = std::chrono::steady_clock;

struct Span {
    long long us, ms;
};
Span Between(Clock::time_point a, Clock::time_point b) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count();
    return {ns / 1000, ns / 1000000};
}

// A timing table: its title, then one line per step in microseconds and milliseconds.
void LogTimes(const char* title, std::initializer_list<std::pair<const char*, Span>> rows) {
    auto& log = glLog::GetLogger();
    log->info("{}", title);
    for (const auto& [label, span] : rows) log->info("{}{:*>8}μs | {:*>8}ms", label, span.us, span.ms);
}

// White holds the master and the colours are stored relative to it. With ratio set, master 1.2 and
// red 1.5 write Red 1.25; without it, master 0.1 and red 0.15 write Red 0.05.
void Wheel(MatchWrites& w, const char* prefix, const vxai::ColorWheelValue& wheel, bool ratio, double lo, double hi) {
    const std::string p(prefix);
    const double master = wheel.master();
    // Works from the unclamped master, so the balance between channels survives when White is cut
    // off: with limits 0 to 2, master 2.5 and red 2.5 write White 2 and Red 1.
    const auto channel = [&](double c) {
        if (!ratio) return std::clamp(c - master, lo, hi);
        // No ratio to a master of 0 or less: the channel stays neutral.
        if (!(master > 0.0)) return 1.0;
        return std::clamp(c / master, lo, hi);
    };
    w.doubles.emplace_back(p + "White", std::clamp(master, lo, hi));
    w.doubles.emplace_back(p + "Red", channel(wheel.red()));
    w.doubles.emplace_back(p + "Green", channel(wheel.green()));
    w.doubles.emplace_back(p + "Blue", channel(wheel.blue()));
    w.booleans.emplace_back(p + "Bypass", false);
}

}  // namespace

// One capture serves the whole process, so a job uses whichever frame was stored last, whatever
// effect instance rendered it.
FrameCapture& UnprocessedRefCapture() {
    static FrameCapture capture;
    return capture;
}

void CaptureFrameForMatch(const float* rgba, uint32_t width, uint32_t height, std::size_t rowFloats) {
    FrameCapture& capture = UnprocessedRefCapture();
    std::lock_guard lock(capture.mutex);
    capture.samples.resize(static_cast<std::size_t>(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        // Top row first in the capture.
        const float* row = rgba + static_cast<std::size_t>(height - 1 - y) * rowFloats;
        uint16_t* out = &capture.samples[static_cast<std::size_t>(y) * width * 4];
        for (std::size_t i = 0; i < static_cast<std::size_t>(width) * 4; ++i) {
            // Clamping first keeps the product within 16 bits; values above 1 are lost to the
            // match. 0.5 becomes 32767.5 and is stored as 32768.
            const float v = std::clamp(row[i], 0.0f, 1.0f);
            out[i] = static_cast<uint16_t>(std::lround(v * 65535.0f));
        }
    }
    capture.width.store(width);
    capture.height.store(height);
}

const char* MatchJobFailureText(MatchJobKind kind) {
    switch (kind) {
        case MatchJobKind::eMatch: return "Match failed.";
        case MatchJobKind::eBalance: return "Balance failed.";
        case MatchJobKind::eWhiteBalance: return "White Balance failed.";
    }
    return "";
}

// The asset is looked up on each call but parsed only until one parse succeeds; a failed parse is
// tried again next time. The pointer stays valid after the lock is released because the stored
// document is not reset or replaced once set.
const vxai::X01Doc* BalanceReference() {
    static std::mutex mutex;
    static std::optional<vxai::X01Doc> balance;
    std::lock_guard lock(mutex);
    auto& log = glLog::GetLogger();
    const std::optional<std::string_view> data = OpenEmbeddedAsset("assets/balance.x02");
    if (!data) {
        log->critical("Failed to load balance data");
        return nullptr;
    }
    if (!balance) balance = vxai::X01Doc::fromData(data->data(), data->size());
    if (!balance) {
        log->critical("Failed to load balance data to X02");
        return nullptr;
    }
    return &*balance;
}

// Refusals found here set progress to -1 directly. When a server call returns no grade, progress
// stays as that call left it, and the panel's RunJob stores -1 if it is still above -0.5.
std::optional<vxai::CDLValue> RunMatchJob(MatchJobKind kind, FrameCapture& capture, vxai::VXAiInterface& server,
                                          const vxai::X01Doc* reference, std::atomic<double>& progress) {
    auto& log = glLog::GetLogger();
    const auto start = Clock::now();
    const uint32_t w = capture.width.load(), h = capture.height.load();
    uint32_t jw = 0, jh = 0;
    calcRefSize(w, h, jw, jh, kJobWidth, kJobHeight);
    std::vector<uint16_t> small;
    {
        std::lock_guard lock(capture.mutex);
        // The size was read before the lock was taken, so it is checked against the samples held:
        // a 1920 x 1080 frame needs 8,294,400. Resampling a shorter buffer would read past its
        // end.
        if (capture.samples.empty() || capture.samples.size() < static_cast<std::size_t>(w) * h * 4 || jw == 0 ||
            jh == 0) {
            log->warn(kind == MatchJobKind::eWhiteBalance ? "Empty internal image data. Cannot white balance!"
                                                          : "Empty internal image data. Cannot match!");
            progress.store(-1.0);
            return std::nullopt;
        }
        small = imgResize16RGBA(capture.samples, w, h, jw, jh);
    }
    // The start time was taken before the lock, so the Resize figure includes any wait for a
    // render that was filling the capture.
    const auto resized = Clock::now();
    std::vector<std::byte> bytes;
    processImageForMatch(small.data(), bytes, jw, jh, 4);
    const auto processed = Clock::now();
    // The panel checked the connection before it started the job, but the link can drop while the
    // image is prepared.
    if (server.connectionStatus() != 1) {
        log->warn(kind == MatchJobKind::eMatch ? "Cannot match, server not connected"
                                               : "Cannot balance, server not connected");
        progress.store(-1.0);
        return std::nullopt;
    }
    const int iw = static_cast<int>(jw), ih = static_cast<int>(jh);
    std::optional<vxai::CDLValue> grade;
    switch (kind) {
        case MatchJobKind::eMatch: {
            if (!reference) {
                log->warn("No X02 loaded. Cannot match!");
                progress.store(-1.0);
                return std::nullopt;
            }
            grade = server.sendMatch(bytes, iw, ih, 3, *reference, &progress);
            if (!grade) return std::nullopt;
            const auto done = Clock::now();
            LogTimes("-----------Match Time-----------",
                     {{"Resize:  ", Between(start, resized)}, {"Process: ", Between(resized, processed)},
                      {"Match:   ", Between(processed, done)}, {"Total:   ", Between(start, done)}});
            break;
        }
        case MatchJobKind::eBalance: {
            const vxai::X01Doc* balance = BalanceReference();
            if (!balance) {
                progress.store(-1.0);
                return std::nullopt;
            }
            const auto loaded = Clock::now();
            grade = server.sendMatch(bytes, iw, ih, 3, *balance, &progress);
            if (!grade) return std::nullopt;
            const auto done = Clock::now();
            LogTimes("----------Balance Time----------",
                     {{"Resize:  ", Between(start, resized)}, {"Process: ", Between(resized, processed)},
                      {"Load:    ", Between(processed, loaded)}, {"Match:   ", Between(loaded, done)},
                      {"Total:   ", Between(start, done)}});
            break;
        }
        case MatchJobKind::eWhiteBalance: {
            grade = server.sendWB(bytes, iw, ih, 3, &progress);
            if (!grade) return std::nullopt;
            const auto done = Clock::now();
            LogTimes("--------White Balance Time--------",
                     {{"Resize:    ", Between(start, resized)}, {"Process:   ", Between(resized, processed)},
                      {"Balance:   ", Between(processed, done)}, {"Total:     ", Between(start, done)}});
            break;
        }
    }
    return grade;
}

MatchWrites MatchGradeWrites(const vxai::CDLValue& grade, bool gradeOnly) {
    MatchWrites w;
    Wheel(w, "lift", grade.liftValue, false, -1.0, 1.0);
    Wheel(w, "gamma", grade.gammaValue, true, 0.0, 2.0);
    Wheel(w, "gain", grade.gainValue, true, 0.0, 2.0);
    // The parameter is an offset around 0, the grade's saturation a factor around 1: 1.2 writes
    // about 0.2, and 2.5 is held at 1. Balance and White Balance pass gradeOnly, which clears what
    // an earlier Match wrote.
    w.doubles.emplace_back("matchSaturation", gradeOnly ? 0.0 : std::clamp(grade.saturation - 1.0, -1.0, 1.0));
    w.booleans.emplace_back("matchSaturationBypass", false);
    return w;
}

// The names must stay in step with those Wheel builds. Unlike a grade, a reset also covers the
// printer lights.
MatchWrites ResetMatchWrites() {
    MatchWrites w;
    for (const char* wheel : {"lift", "gamma", "gain", "printerLights"}) {
        const double value = (std::string(wheel) == "gamma" || std::string(wheel) == "gain") ? 1.0 : 0.0;
        for (const char* channel : {"White", "Red", "Green", "Blue"}) w.doubles.emplace_back(std::string(wheel) + channel, value);
    }
    w.doubles.emplace_back("matchSaturation", 0.0);
    for (const char* bypass : {"liftBypass", "gammaBypass", "gainBypass", "printerLightsBypass", "matchSaturationBypass"})
        w.booleans.emplace_back(bypass, false);
    return w;
}

}  // namespace VexmereBeta2
