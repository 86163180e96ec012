// SMPTE timecodes against the published drop-frame counting rule.

#include <MediaEngine/media-engine.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace vxai::MediaEngine {
namespace {

// SMPTE 12M drop-frame for 29.97 (and 59.94 with factor 2): frame numbers 0 and 1
// (0-3) are skipped at the start of every minute except each tenth minute. Written
// here from the rule, independently of the library.
std::string ReferenceDropFrame(int index, int factor) {
    // Counting uses the nominal whole rate, 30 or 60, since dropping skips labels and not
    // pictures.
    const int fps = 30 * factor;
    const int drop = 2 * factor;
    // Ten minutes hold 10 * 1800 labels less 2 for nine of the minutes, so 18000 - 18 = 17982
    // frames at factor 1.
    const int per10 = 17982 * factor;
    const int perMinute = fps * 60 - drop;
    const int d = index / per10;
    int m = index % per10;
    // Turns the frame count into a label number by adding back the labels skipped in whole
    // ten-minute blocks, 18 for each at factor 1. Index 17982 gives d = 1 and m = 0, so frame =
    // 18000, which prints as 00:10:00;00.
    int frame = index + 9 * drop * d;
    // The first minute of a block keeps all 1800 labels and the other nine have 1798, so taking
    // drop off m first puts the steps at 1800, 3598 and so on. Index 1799 gives 1797 / 1798 = 0
    // and stays at 00:00:59;29; index 1800 gives 1, so frame = 1802, or 00:01:00;02.
    if (m > drop) frame += drop * ((m - drop) / perMinute);
    char text[32];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d;%02d", (frame / (fps * 3600)) % 24, (frame / (fps * 60)) % 60,
                  (frame / fps) % 60, frame % fps);
    return text;
}

struct TimecodeCase {
    int index;
    Rational rate;
    DropFrameMode mode;
    // Empty when the conversion must refuse the rate or mode.
    std::optional<std::string> expected;
};

TEST(Timecode, FrameIndexToText) {
    const TimecodeCase cases[] = {
        {1800, Rational(30000, 1001), DropFrameMode::eAuto, "00:01:00;02"},
        {17982, Rational(30000, 1001), DropFrameMode::eAuto, "00:10:00;00"},
        {1799, Rational(30000, 1001), DropFrameMode::eAuto, "00:00:59;29"},
        {24, Rational(24, 1), DropFrameMode::eAuto, "00:00:01:00"},
        {24, Rational(24000, 1001), DropFrameMode::eAuto, "00:00:01:00"},  // not a drop-frame rate
        {1800, Rational(30000, 1001), DropFrameMode::eNever, "00:01:00:00"},
        {1800, Rational(30000, 1001), DropFrameMode::eAlways, "00:01:00;02"},
        {3600, Rational(60000, 1001), DropFrameMode::eAuto, "00:01:00;04"},
        {-1, Rational(25, 1), DropFrameMode::eNever, "-00:00:00:01"},
        {0, Rational(25, 1), DropFrameMode::eAlways, std::nullopt},  // 25 is no multiple of 30
        {0, Rational(1, 3), DropFrameMode::eNever, std::nullopt},    // below one frame a second
        {0, Rational(0, 0), DropFrameMode::eNever, std::nullopt},
        {0, Rational(int64_t(1) << 40, 1), DropFrameMode::eNever, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(smpte_string_from_frame_index(c.index, c.rate, c.mode), c.expected);
    }
}

TEST(Timecode, DropFrameAgreesWithTheSmpteRuleOverTwoHours) {
    for (int factor : {1, 2}) {
        const Rational rate(30000 * factor, 1001);
        // 216000 is two hours of labels at 30 a second. The step of 7 shares no factor with 30, 60
        // or the block length, so the samples drift across all frame positions instead of hitting
        // the same ones each minute.
        for (int index = 0; index < 216000 * factor; index += 7) {
            const std::string ref = ReferenceDropFrame(index, factor);
            ASSERT_EQ(smpte_string_from_frame_index(index, rate, DropFrameMode::eAuto), ref) << index;
            // Parses the reference text, not the library's own output, so matching errors in both
            // directions can't cancel out.
            ASSERT_EQ(frame_index_from_smpte_string(ref.c_str(), rate), index) << ref;
        }
    }
}

TEST(Timecode, TextToFrameIndex) {
    struct Case {
        const char* text;
        Rational rate;
        // Empty for malformed text and for rates the parser must reject.
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"00:01:00;02", Rational(30000, 1001), 1800},
        {"00:10:00;00", Rational(30000, 1001), 17982},
        {"00:10:00.00", Rational(30000, 1001), 17982},  // '.' also marks drop-frame
        {"01:00:00:00", Rational(24, 1), 86400},
        {"00:00:01:00", Rational(25, 1), 25},
        {"not a timecode", Rational(25, 1), std::nullopt},
        {"", Rational(25, 1), std::nullopt},
        {"00:00:01:00", Rational(int64_t(1) << 40, 1), std::nullopt},
        {"00:00:01:00", Rational(0, 1), std::nullopt},
        {"00:00:01:00", Rational(-25, 1), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(frame_index_from_smpte_string(c.text, c.rate), c.expected);
    }
    EXPECT_EQ(frame_index_from_smpte_string(nullptr, Rational(25, 1)), std::nullopt);
}

TEST(Downsample, SettingsIndexMapsBothWays) {
    // The position in this array is the settings index, so its order matters.
    const Downsample values[] = {Downsample::eNone, Downsample::eHalf, Downsample::eQuarter, Downsample::eEighth,
                                 Downsample::eSixteenth};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(DownsampleFromIndex(i), values[i]);
        EXPECT_EQ(IndexFromDownsample(values[i]), i);
    }
    EXPECT_EQ(DownsampleLabel(Downsample::eEighth), "Eigth");
    // Damaged settings values fall back to full resolution.
    EXPECT_EQ(DownsampleFromIndex(-1), Downsample::eNone);
    EXPECT_EQ(DownsampleFromIndex(99), Downsample::eNone);
    // A raw 3 is expected to give index 0, the same as eNone.
    EXPECT_EQ(IndexFromDownsample(static_cast<Downsample>(3)), 0);
}

}  // namespace
}  // namespace vxai::MediaEngine
