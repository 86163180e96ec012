// The match jobs' image preparation, the values a grade writes into the
// match group, and the built-in balance reference.

#include "match/MatchImagePrep.h"
#include "match/MatchJobs.h"

#include "Shared/Json.h"

#include <gtest/gtest.h>

#include <map>

using namespace VexmereBeta2;

namespace {

// Turns the ordered list of writes into a map so the tests can look values up by name; if a name
// were written twice, the later value would stand.
std::map<std::string, double> Doubles(const MatchWrites& w) {
    std::map<std::string, double> out;
    for (const auto& [name, value] : w.doubles) out[name] = value;
    return out;
}

vxai::ColorWheelValue Wheel(vxai::ColorWheelValue::ControlMode mode, float master, glm::vec3 rgb) {
    return vxai::ColorWheelValue(rgb, master, mode);
}

// The smaller of the two box ratios scales both sides, and the result is rounded to nearest. For
// 4096x2160 the ratio is 480 / 4096, so the height is 253.125 and becomes 253; for 1080x1920 it is
// 270 / 1920, so the width is 151.875 and becomes 152. A ratio above 1 is not applied, which
// leaves 320x200 as it is.
TEST(MatchImagePrep, FitsIntoTheBoxWithoutEnlarging) {
    struct Case {
        uint32_t w, h, ow, oh;
    };
    for (const Case& c : std::vector<Case>{{1920, 1080, 480, 270}, {4096, 2160, 480, 253}, {1440, 1080, 360, 270},
                                           {1080, 1920, 152, 270}, {320, 200, 320, 200}, {270, 270, 270, 270},
                                           {0, 0, 0, 0}}) {
        // Starting at 1 shows that an empty source has its outputs written as 0 and not merely
        // left alone.
        uint32_t ow = 1, oh = 1;
        calcRefSize(c.w, c.h, ow, oh, 480, 270);
        EXPECT_EQ(ow, c.ow) << c.w << "x" << c.h;
        EXPECT_EQ(oh, c.oh) << c.w << "x" << c.h;
    }
}

TEST(MatchImagePrep, RequestBytesAndResampling) {
    const std::vector<uint16_t> rgba = {65535, 65534, 0, 1, 32768, 100, 65535, 7};
    // Longer than needed and filled with 9, so the size check proves that the buffer is cut to
    // three bytes a pixel.
    std::vector<std::byte> bytes(100, std::byte{9});
    processImageForMatch(rgba.data(), bytes, 2, 1, 4);
    ASSERT_EQ(bytes.size(), 6u);
    EXPECT_EQ(std::to_integer<int>(bytes[0]), 255);
    // Samples are scaled by 255 / 65535 and truncated: 65534 gives 254.996, so 254, and 32768
    // gives 127.502, so 127. Taking the high byte would give 255 and 128.
    EXPECT_EQ(std::to_integer<int>(bytes[1]), 254);
    EXPECT_EQ(std::to_integer<int>(bytes[2]), 0);
    EXPECT_EQ(std::to_integer<int>(bytes[3]), 127);
    EXPECT_EQ(std::to_integer<int>(bytes[5]), 255);
    // One channel: green and blue stay 0.
    processImageForMatch(rgba.data(), bytes, 2, 1, 1);
    EXPECT_EQ(std::to_integer<int>(bytes[0]), 255);
    EXPECT_EQ(std::to_integer<int>(bytes[1]), 0);
    // With one channel the source step is one sample, so the second pixel reads 65534 and not the
    // 32768 of the four-channel case.
    EXPECT_EQ(std::to_integer<int>(bytes[3]), 254);

    // A flat frame stays flat; a left/right split keeps its sides.
    const uint32_t w = 1920, h = 1080;
    std::vector<uint16_t> frame(static_cast<std::size_t>(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) frame[(static_cast<std::size_t>(y) * w + x) * 4 + c] = x < w / 2 ? 10000 : 50000;
    const std::vector<uint16_t> small = imgResize16RGBA(frame, w, h, 480, 270);
    ASSERT_EQ(small.size(), 480u * 270u * 4u);
    // The edge at source column 960 falls at column 240 of the small image. Columns 10 and 470 lie
    // far from it, so the filter has nothing to blend and the values must be exact.
    EXPECT_EQ(small[(100 * 480 + 10) * 4], 10000);
    EXPECT_EQ(small[(100 * 480 + 470) * 4 + 2], 50000);
    EXPECT_TRUE(imgResize16RGBA(frame, w, h, 0, 270).empty());
    EXPECT_TRUE(imgResize16RGBA({1, 2, 3}, w, h, 480, 270).empty()) << "a short source is refused";
}

// Lift is written as channel minus master, limited to -1 to 1, while gamma and gain are channel
// divided by master. Blue lift is -2.0 - 0.1 = -2.1, which becomes -1, and green gain is 2.5 /
// 1.25 = 2.
TEST(MatchGradeWrites, ClampedOffsetsAndRatiosFromTheGrade) {
    using M = vxai::ColorWheelValue::ControlMode;
    vxai::CDLValue grade;
    grade.liftValue = Wheel(M::Lift, 0.1f, {1.6f, 0.05f, -2.0f});
    grade.gammaValue = Wheel(M::Gamma, 0.5f, {1.5f, 0.25f, 0.5f});
    grade.gainValue = Wheel(M::Gain, 1.25f, {1.25f, 2.5f, 5.0f});
    grade.saturation = 1.4;
    const auto match = Doubles(MatchGradeWrites(grade, false));
    EXPECT_FLOAT_EQ(match.at("liftWhite"), 0.1f);
    EXPECT_FLOAT_EQ(match.at("liftRed"), 1.0f) << "1.5 above the master is clamped to 1";
    EXPECT_FLOAT_EQ(match.at("liftGreen"), 0.05f - 0.1f);
    EXPECT_FLOAT_EQ(match.at("liftBlue"), -1.0f);
    EXPECT_FLOAT_EQ(match.at("gammaWhite"), 0.5f);
    EXPECT_FLOAT_EQ(match.at("gammaRed"), 2.0f) << "three times the master is clamped to 2";
    EXPECT_FLOAT_EQ(match.at("gammaGreen"), 0.5f);
    EXPECT_FLOAT_EQ(match.at("gammaBlue"), 1.0f);
    EXPECT_FLOAT_EQ(match.at("gainGreen"), 2.0f);
    // Saturation is stored as an offset from 1, so 1.4 becomes 0.4.
    EXPECT_NEAR(match.at("matchSaturation"), 0.4, 1e-12);
    EXPECT_EQ(match.count("printerLightsWhite"), 0u);
    // The second argument selects the balance form, which writes saturation 0 whatever the grade
    // holds and switches four booleans off.
    const MatchWrites balance = MatchGradeWrites(grade, true);
    EXPECT_EQ(Doubles(balance).at("matchSaturation"), 0.0);
    for (const auto& [name, value] : balance.booleans) EXPECT_FALSE(value) << name;
    EXPECT_EQ(balance.booleans.size(), 4u);

    // A master of 0 or less gives no ratio: the channels stay neutral.
    vxai::CDLValue odd;
    odd.gammaValue = Wheel(M::Gamma, -0.5f, {1.0f, 1.0f, 1.0f});
    odd.gainValue = Wheel(M::Gain, 0.0f, {1.0f, 2.0f, 1.0f});
    // 4.0 is an offset of 3, which is limited to 1.
    odd.saturation = 4.0;
    const auto w = Doubles(MatchGradeWrites(odd, false));
    EXPECT_EQ(w.at("gammaWhite"), 0.0);
    for (const char* n : {"gammaRed", "gammaGreen", "gammaBlue", "gainRed", "gainGreen", "gainBlue"})
        EXPECT_EQ(w.at(n), 1.0) << n;
    EXPECT_EQ(w.at("matchSaturation"), 1.0);

    const MatchWrites reset = ResetMatchWrites();
    // Neutral depends on the kind of value: the gamma and gain names are factors and reset to 1,
    // while the others are offsets and reset to 0.
    for (const auto& [name, value] : reset.doubles)
        EXPECT_EQ(value, name.rfind("gamma", 0) == 0 || name.rfind("gain", 0) == 0 ? 1.0 : 0.0) << name;
    EXPECT_EQ(reset.doubles.size(), 17u);
    EXPECT_EQ(reset.booleans.size(), 5u);
}

TEST(MatchJobs, BalanceReferenceIsBuiltIn) {
    const vxai::X01Doc* balance = BalanceReference();
    ASSERT_NE(balance, nullptr);
    EXPECT_EQ(balance, BalanceReference()) << "read once";
    EXPECT_EQ(balance->name, "Balance Reference");
    EXPECT_EQ(balance->intent, vxai::X01DocIntent::eReference);
    EXPECT_TRUE(balance->cmParams().isIdentity());
    ASSERT_TRUE(balance->refDataAsString());
    // The reference data is JSON text inside the document, so it is parsed a second time into its
    // own type.
    vxai::X01Ref ref = nlohmann::json::parse(*balance->refDataAsString()).get<vxai::X01Ref>();
    EXPECT_EQ(ref.idt, "5D486E43-BCE8-40E5-9471-D3EE4AD44245");
    EXPECT_EQ(ref.odt, "88181F53-F403-41D6-BC80-D199E01D0C62");
    EXPECT_TRUE(ref.cdl.isIdentityCDL());
    ASSERT_TRUE(ref.dominantColors);
    EXPECT_EQ(ref.dominantColors->size(), 5u);
}

// A failed job returns false and leaves -1 in progress, which is how a caller that polls the
// progress can tell failure from a job at 0.
TEST(MatchJobs, NoFrameOrNoServerEndsTheJobWithFailure) {
    SrvConnStatus record;
    vxai::VXAiInterface server(&record);
    FrameCapture capture;
    std::atomic<double> progress{0.0};
    for (MatchJobKind kind : {MatchJobKind::eMatch, MatchJobKind::eBalance, MatchJobKind::eWhiteBalance}) {
        // Set back before each run so that the -1 of the run before cannot satisfy the check.
        progress = 0.0;
        EXPECT_FALSE(RunMatchJob(kind, capture, server, nullptr, progress));
        EXPECT_EQ(progress.load(), -1.0);
    }
    // Four samples a pixel for 720x400, so the capture is no longer empty and the job gets past
    // the missing-frame case.
    capture.samples.assign(720 * 400 * 4, 30000);
    capture.width = 720;
    capture.height = 400;
    progress = 0.0;
    EXPECT_FALSE(RunMatchJob(MatchJobKind::eBalance, capture, server, nullptr, progress));
    EXPECT_EQ(progress.load(), -1.0);
    EXPECT_STREQ(MatchJobFailureText(MatchJobKind::eWhiteBalance), "White Balance failed.");
}

}  // namespace
