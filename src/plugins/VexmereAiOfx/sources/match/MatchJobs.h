#pragma once
// The Match, Balance and White Balance jobs: from the last full-size frame to
// a grade from the match server, and the parameter values that a grade (or
// Reset Match) writes into the effect's match group.
//
// A job runs on its own thread and only returns the grade: the host's
// parameters are written by the parameter handler on the host's thread once
// the job thread has been joined.

#include "server/VXAiInterface.h"

#include "Shared/CDLValue.h"
#include "Shared/X01Doc.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VexmereBeta2 {

// A process-wide 16-bit RGBA frame capture. The size is written by the render
// that filled it and read without the lock, as the samples are read under it.
struct FrameCapture {
    std::mutex mutex;
    std::vector<uint16_t> samples;
    std::atomic<uint32_t> width{0};
    std::atomic<uint32_t> height{0};
};

// Seam until the effect's render path is in place: the capture of the frame
// after the input transform (`unprocessedRef`), which a full-size render fills.
FrameCapture& UnprocessedRefCapture();
// Seam: fills the capture from float RGBA rows (bottom row first, as OpenFX
// images are), as the effect's full-size renders do.
void CaptureFrameForMatch(const float* rgba, uint32_t width, uint32_t height, std::size_t rowFloats);

enum class MatchJobKind { eMatch, eBalance, eWhiteBalance };

// The job's failure text for the log and the error window.
const char* MatchJobFailureText(MatchJobKind kind);

// The job body: resample the capture into 480 x 270, make the request image,
// ask the server. Empty on any failure, with `progress` then at -1.
// `reference` is the loaded reference (Match only).
std::optional<vxai::CDLValue> RunMatchJob(MatchJobKind kind, FrameCapture& capture, vxai::VXAiInterface& server,
                                          const vxai::X01Doc* reference, std::atomic<double>& progress);

// The built-in neutral reference of Balance, read from the embedded
// "assets/balance.x02" once per process; empty when it cannot be read.
const vxai::X01Doc* BalanceReference();

// Parameter values to write, in order.
struct MatchWrites {
    std::vector<std::pair<std::string, double>> doubles;
    std::vector<std::pair<std::string, bool>> booleans;
};

// The match group from a server grade: lift channels as offsets from their
// master, gamma and gain channels as ratios to theirs, all clamped; with
// gradeOnly the match saturation is 0, else saturation - 1. The printer
// lights are left alone. A gamma or gain master of 0 or less writes its
// channels neutral (1) instead of dividing by it.
MatchWrites MatchGradeWrites(const vxai::CDLValue& grade, bool gradeOnly);
// Reset Match: lift, printer lights and saturation 0, gamma and gain 1, every bypass off.
MatchWrites ResetMatchWrites();

}  // namespace VexmereBeta2
