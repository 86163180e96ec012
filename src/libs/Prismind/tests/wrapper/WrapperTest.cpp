// PrismindWrapper over the real models: its lifecycle and failures, and the
// jobs the models are fitted for (white balance of a cast chart, a style's
// colour statistics carried over to a target).

#include <Prismind/PrismindWrapper.h>

#include <VxaiTesting/TestEnvironment.h>
#include <VxaiTesting/TestHelpers.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

namespace vxai::prismind {
namespace {

// A chart of 6 x 4 patches: greys and colours, each channel scaled by `cast`
// (straight RGB 0..1), opaque, in the given layout.
Image8 Chart(std::array<double, 3> cast, PixelLayout layout = PixelLayout::eRGBA, int w = 240, int h = 160) {
    // Six patches to a row, top row first; the last six entries are greys from light to dark and
    // form the bottom row.
    static const double kPatches[24][3] = {
        {0.45, 0.32, 0.26}, {0.76, 0.58, 0.50}, {0.36, 0.48, 0.61}, {0.35, 0.42, 0.25}, {0.51, 0.50, 0.69},
        {0.38, 0.74, 0.67}, {0.84, 0.47, 0.17}, {0.28, 0.36, 0.65}, {0.76, 0.33, 0.38}, {0.36, 0.24, 0.42},
        {0.62, 0.73, 0.25}, {0.89, 0.63, 0.18}, {0.17, 0.24, 0.58}, {0.27, 0.58, 0.29}, {0.69, 0.20, 0.23},
        {0.93, 0.78, 0.12}, {0.73, 0.33, 0.58}, {0.00, 0.52, 0.63}, {0.95, 0.95, 0.95}, {0.78, 0.78, 0.78},
        {0.62, 0.62, 0.62}, {0.47, 0.47, 0.47}, {0.33, 0.33, 0.33}, {0.20, 0.20, 0.20}};
    Image8 image = *Image8::Create(w, h, layout, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Multiplying before the integer division maps pixels to patches evenly. At the
            // default 240 x 160 each patch is 40 x 40: x = 100, y = 50 gives column 600 / 240 = 2
            // and row 200 / 160 = 1, hence entry 8.
            const double* p = kPatches[(y * 4 / h) * 6 + x * 6 / w];
            std::uint8_t* px = &image.pixels[(std::size_t(y) * w + x) * 4];
            // Colour starts at byte 0 for eRGBA and at byte 1 otherwise, so any other layout
            // passed in is written as ARGB.
            const int c0 = layout == PixelLayout::eRGBA ? 0 : 1;
            // The clamp matters for casts above 1: 0.95 * 1.15 = 1.0925 becomes 255 instead of
            // overflowing the byte. Light patches can therefore lose part of their cast.
            for (int c = 0; c < 3; ++c)
                px[c0 + c] = std::uint8_t(std::lround(std::clamp(p[c] * cast[c], 0.0, 1.0) * 255.0));
            px[layout == PixelLayout::eRGBA ? 3 : 0] = 255;
        }
    return image;
}

// Mean straight R, G, B of an image (0..1).
std::array<double, 3> ChannelMeans(const Image8& image) {
    // Converting first puts red, green and blue at bytes 1 to 3 for every input layout, so results
    // from differently laid out images can be compared.
    const Image8 argb = convertedImage(image, PixelLayout::eARGB, false);
    std::array<double, 3> sum{};
    for (std::size_t i = 0; i < argb.pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c) sum[c] += argb.pixels[i + 1 + c] / 255.0;
    // Divides by the pixel count, so the image must have at least one pixel.
    for (double& s : sum) s /= double(argb.pixels.size() / 4);
    return sum;
}

// Zero when the three channel means are equal, and larger the stronger the overall tint.
double Spread(const std::array<double, 3>& m) {
    return *std::max_element(m.begin(), m.end()) - *std::min_element(m.begin(), m.end());
}

// Mean colour in the decorrelated opponent space (l, a, b).
std::array<double, 3> OpponentMean(const Image8& image) {
    // The three axes are orthogonal and of unit length, so distances here equal distances between
    // the RGB means. An even grey of 0.5 gives about (0.866, 0, 0): only the first component
    // carries brightness.
    const auto m = ChannelMeans(image);
    return {(m[0] + m[1] + m[2]) / std::sqrt(3.0), (m[0] + m[1] - 2 * m[2]) / std::sqrt(6.0),
            (m[0] - m[1]) / std::sqrt(2.0)};
}

double Distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(WrapperTest, CallsBeforeTheirInputsFailWithAReason) {
    EXPECT_EQ(PrismindWrapper::GetVersion(), 2);
    PrismindWrapper wrapper;
    const Image8 chart = Chart({1, 1, 1});
    // These calls all come before initializeModels, and each must fail cleanly. The same wrapper
    // is then initialised, which shows that the early failures leave it usable.
    EXPECT_FALSE(wrapper.setStyle(chart));
    EXPECT_NE(wrapper.lastError().find("not initialised"), std::string::npos) << wrapper.lastError();
    EXPECT_FALSE(wrapper.prepareTarget(chart));
    EXPECT_FALSE(wrapper.transferStyle(chart));
    EXPECT_FALSE(wrapper.transferAWBStyle(chart));
    EXPECT_FALSE(wrapper.getAWBLUTWithTarget(chart));
    EXPECT_FALSE(wrapper.getStyleLUTWithTarget(chart, chart));

    ASSERT_TRUE(wrapper.initializeModels()) << wrapper.lastError();
    EXPECT_EQ(PrismindWrapper::GetVersion(), 2);
    // With neither input stored the error names prepareTarget; once the target is there it names
    // setStyle. The target is thus checked first, and the messages guide the caller through the
    // missing steps.
    auto noTarget = wrapper.transferStyle(chart);
    ASSERT_FALSE(noTarget);
    EXPECT_NE(noTarget.error().find("prepareTarget"), std::string::npos) << noTarget.error();
    ASSERT_TRUE(wrapper.prepareTarget(chart));
    auto noStyle = wrapper.transferStyle(chart);
    ASSERT_FALSE(noStyle);
    EXPECT_NE(noStyle.error().find("setStyle"), std::string::npos) << noStyle.error();
    EXPECT_FALSE(wrapper.setStyle(Image8{}));  // no pixels
    EXPECT_FALSE(wrapper.lastError().empty());
}

TEST(WrapperTest, MissingModelsFailInitialisation) {
    const auto empty = vxai::testing::MakeTempDir("no-models");
    // Has to be in place before initializeModels, so that the models are looked for in an empty
    // directory.
    vxai::testing::ScopedEnv env("VXAI_RESOURCE_DIR", empty.string());
    PrismindWrapper wrapper;
    EXPECT_FALSE(wrapper.initializeModels());
    // The message must name the model that could not be loaded, not just report failure.
    EXPECT_NE(wrapper.lastError().find("V2eCoreEncoder"), std::string::npos) << wrapper.lastError();
    EXPECT_FALSE(wrapper.isInitialized());
}

TEST(WrapperTest, LifecycleAndStoredCodes) {
    PrismindWrapper wrapper;
    ASSERT_TRUE(wrapper.initializeModels()) << wrapper.lastError();
    const Image8 warm = Chart({1.15, 1.0, 0.8}), cool = Chart({0.8, 0.95, 1.2});
    ASSERT_TRUE(wrapper.setStyle(cool));
    ASSERT_TRUE(wrapper.prepareTarget(warm));
    // A copy, kept to compare with the wrapper's stored code after the white balance has run.
    const std::vector<float> style = wrapper.styleCode();
    ASSERT_EQ(style.size(), 512u);
    auto first = wrapper.transferStyle(warm);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(wrapper.transferAWBStyle(warm));
    EXPECT_EQ(wrapper.styleCode(), style);  // the white balance leaves the style alone
    auto again = wrapper.transferStyle(warm);
    ASSERT_TRUE(again);
    // Byte-for-byte equality shows that the white balance in between disturbed neither the stored
    // style nor the stored target.
    EXPECT_EQ(again->pixels, first->pixels);

    // Another target changes the next transfer of the same image.
    ASSERT_TRUE(wrapper.prepareTarget(Chart({0.6, 0.6, 0.6})));
    auto other = wrapper.transferStyle(warm);
    ASSERT_TRUE(other);
    EXPECT_NE(other->pixels, first->pixels);

    auto lut = wrapper.getStyleLUTWithTarget(warm, cool);
    auto awb = wrapper.getAWBLUTWithTarget(warm);
    ASSERT_TRUE(lut && awb);
    EXPECT_EQ(lut->size(), 131072u);
    EXPECT_EQ(awb->size(), 131072u);

    // Shutting down drops the stored style and makes transfers fail, but the object can be
    // initialised again.
    wrapper.deInitialize();
    EXPECT_FALSE(wrapper.isInitialized());
    EXPECT_TRUE(wrapper.styleCode().empty());
    EXPECT_FALSE(wrapper.transferAWBStyle(warm));
    ASSERT_TRUE(wrapper.initializeModels());
    // Works straight after the restart, with no style or target set: the white balance needs only
    // the models and the image.
    EXPECT_TRUE(wrapper.transferAWBStyle(warm));
}

TEST(WrapperTest, WhiteBalanceAtLeastHalvesTheSpreadOfAChartsChannelMeans) {
    PrismindWrapper wrapper;
    ASSERT_TRUE(wrapper.initializeModels()) << wrapper.lastError();
    // Both layouts go through one wrapper, so the channel order must be taken from each image.
    for (PixelLayout layout : {PixelLayout::eRGBA, PixelLayout::eARGB}) {
        const Image8 blue = Chart({0.78, 0.9, 1.18}, layout);
        auto balanced = wrapper.transferAWBStyle(blue);
        ASSERT_TRUE(balanced) << balanced.error();
        // Equal means are not the goal, because the patches are not neutral on average: without a
        // cast their means are about 0.53, 0.49 and 0.45, a spread near 0.08. Hence the test asks
        // for half the spread rather than none.
        const double before = Spread(ChannelMeans(blue)), after = Spread(ChannelMeans(*balanced));
        EXPECT_LE(after, before / 2) << "before " << before << " after " << after;
    }
}

TEST(WrapperTest, StyleTransferMovesTheMeanColourHalfwayToTheStyle) {
    PrismindWrapper wrapper;
    ASSERT_TRUE(wrapper.initializeModels()) << wrapper.lastError();
    // The pairs go from warm to cool, from a dark neutral to a brighter warm chart, and from
    // greenish to magenta, so brightness and both colour axes are exercised.
    const struct {
        std::array<double, 3> target, style;
    } cases[] = {
        {{1.15, 1.0, 0.75}, {0.75, 0.95, 1.2}},
        {{0.7, 0.7, 0.7}, {1.2, 1.1, 0.9}},
        {{0.9, 1.1, 0.9}, {1.1, 0.8, 1.0}},
    };
    for (const auto& c : cases) {
        const Image8 target = Chart(c.target), style = Chart(c.style);
        // Each case replaces the target and style left by the previous one. The target is set
        // first here and the style first in the lifecycle test, so the two calls must work in
        // either order.
        ASSERT_TRUE(wrapper.prepareTarget(target));
        ASSERT_TRUE(wrapper.setStyle(style));
        auto result = wrapper.transferStyle(target);
        ASSERT_TRUE(result) << result.error();
        const auto t = OpponentMean(target), s = OpponentMean(style), r = OpponentMean(*result);
        // If target and style means are 0.2 apart, the result may lie at most 0.1 from the style,
        // on any side of it. Only the mean is judged, not single patches.
        EXPECT_LE(Distance(r, s), Distance(t, s) / 2)
            << "target (" << t[0] << ", " << t[1] << ", " << t[2] << ") style (" << s[0] << ", " << s[1] << ", "
            << s[2] << ") result (" << r[0] << ", " << r[1] << ", " << r[2] << ")";
    }
}

}  // namespace
}  // namespace vxai::prismind
