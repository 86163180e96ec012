#include "matching/DisplayedFit.h"

#include "Core/ColorPipeline.h"
#include "Core/Reference.h"
#include "Shared/CDLValue.h"

#include "MatchingTestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vxai::matching {
namespace {

// A grey ramp from black to white, one value a code step and a little apart.
std::vector<glm::vec3> GreyRamp(int n) {
    std::vector<glm::vec3> out;
    for (int i = 0; i < n; ++i) out.emplace_back(float(i) / float(n - 1));
    return out;
}

Block WithGain(double gain) { return {0, 0, 0, 1, 1, 1, gain, gain, gain, 1}; }

// The share of the ramp an 8-bit display shows at code 0 or 255 once raised by `gain`.
double ShownClipped(const std::vector<glm::vec3>& ramp, double gain) {
    const auto clipped = std::count_if(ramp.begin(), ramp.end(), [&](const glm::vec3& v) {
        const double code = std::round(std::min(1.0, double(v.x) * gain) * 255.0);
        return code <= 0.0 || code >= 255.0;
    });
    return double(clipped) / double(ramp.size());
}

TEST(DisplayedFitTest, TheCostRisesSmoothlyAsAGradePushesPixelsIntoClipping) {
    // A gain raised in small steps pushes one pixel of the ramp after
    // another into code 255. Each pixel clipped beyond the target's share
    // adds kClipPenalty / n to the cost; counted only once a pixel reaches the
    // end, the cost climbs in stairs of that height, with flat treads between
    // them that give a simplex no direction. It climbs by far less a step.
    const std::vector<glm::vec3> ramp = GreyRamp(200);
    ExtractionParams params;
    params.space = GradeSpace::eAsGiven;
    const DisplayedCost cost(ramp, ramp, params, 0, 1);
    const double stair = DisplayedCost::kClipPenalty / double(ramp.size());
    double largest = 0.0, before = cost(WithGain(1.0));
    for (double gain = 1.0005; gain <= 1.2; gain += 0.0005) {
        const double now = cost(WithGain(gain));
        EXPECT_GE(now, before - 1e-9) << gain;
        largest = std::max(largest, now - before);
        before = now;
    }
    EXPECT_LT(largest, 0.25 * stair);
    // Clipping is still reported as the share the display shows clipped (to
    // the single precision it is summed in; a pixel is 0.005 of it).
    for (const double gain : {1.0, 1.05, 1.2, 1.5})
        EXPECT_NEAR(cost.parts(WithGain(gain)).clipped, ShownClipped(ramp, gain), 1e-6) << gain;
}

TEST(DisplayedFitTest, TheClippingCountComesToTheShareShownClippedAndTheReferenceIsCountedAlike) {
    // Against a reference the whole picture's count is held to the share
    // the reference shows clipped. With the refinement's ramp the count comes
    // to that share too, within the one pixel on the ramp; the search's wider
    // ramp also counts pixels a few code steps inside the end, which holds
    // the fit well inside the reference's share.
    const std::vector<glm::vec3> ramp = GreyRamp(200);
    ExtractionParams params;
    params.space = GradeSpace::eAsGiven;
    params.referenceClipped = 0.0;
    DisplayedCost cost(ramp, ramp, params, 0, 1);
    EXPECT_GT(cost.parts(WithGain(1.05)).nearlyClipped, ShownClipped(ramp, 1.05) + 0.01);
    cost.setClipRamp(DisplayedCost::kFinalRamp);
    for (const double gain : {1.0, 1.013, 1.05, 1.2, 1.5, 2.0}) {
        // Within one pixel of the ramp (0.005), the one a gain step moves across the end.
        EXPECT_NEAR(cost.parts(WithGain(gain)).nearlyClipped, ShownClipped(ramp, gain), 0.0051) << gain;
    }
    // Shown black or white: every channel at code 0, or every one at 255; a
    // saturated colour with one channel at an end is neither.
    const struct {
        glm::vec3 pixel;
        double counted;
    } codes[] = {{glm::vec3(0.0f), 1.0},
                 {glm::vec3(1.0f / 255.0f), 0.0},
                 {glm::vec3(0.0f, 0.0f, 1.0f / 255.0f), 0.0},
                 {glm::vec3(0.5f), 0.0},
                 {glm::vec3(254.0f / 255.0f), 0.0},
                 {glm::vec3(1.0f), 1.0},
                 {glm::vec3(1.2f, 1.0f, 1.0f), 1.0},
                 {glm::vec3(0.1f, 0.7f, 0.0f), 0.0},
                 {glm::vec3(1.0f, 1.0f, 0.6f), 0.0}};
    for (const auto& c : codes) {
        const std::vector<glm::vec3> pixel{c.pixel};
        const auto image = CPUImage::createFromRGBPixels(pixel, {1, 1});
        EXPECT_DOUBLE_EQ(DisplayedClippedShare(*image), c.counted) << c.pixel.x << " " << c.pixel.y << " " << c.pixel.z;
    }
}

// The share of the colours (LogC3/AWG3) the colour pipeline shows black or
// white (every channel at 8-bit code 0, or every one at 255) when it grades them with `block` and the built-in Rec.709
// output transform, as the server renders a match's graded picture.
double RenderedClipped(gpu::Context& context, LUTCache& cache, const std::vector<glm::vec3>& colours, int w,
                       const Block& block) {
    CDLValue cdl;
    cdl.liftValue.set({float(block[0]), float(block[1]), float(block[2])});
    cdl.gammaValue.set({float(block[3]), float(block[4]), float(block[5])});
    cdl.gainValue.set({float(block[6]), float(block[7]), float(block[8])});
    cdl.saturation = block[9];
    ColorPipelineStateObject state;
    state.cdl = cdl;
    state.odtUID = kDefaultODTUID;
    state.blend = 0.0;
    const auto image = CPUImage::createFromRGBPixels(colours, {w, int(colours.size()) / w});
    const auto shown = ApplyColorPipeline(*image, context, cache, state);
    EXPECT_TRUE(shown);
    if (!shown) return -1.0;
    const std::vector<glm::vec3> pixels = shown->readToRGBPixels();
    const auto clipped = std::count_if(pixels.begin(), pixels.end(), [](const glm::vec3& v) {
        bool black = true, white = true;
        for (int c = 0; c < 3; ++c) {
            const float code = std::round(std::clamp(v[c], 0.0f, 1.0f) * 255.0f);
            black = black && code <= 0.0f;
            white = white && code >= 255.0f;
        }
        return black || white;
    });
    return double(clipped) / double(pixels.size());
}

using DisplayedRenderTest = testimages::BuiltInLooksTest;

TEST_F(DisplayedRenderTest, ClippingIsTheShareTheRenderShowsWhereClippedPixelsFallBetweenTheSampledOnes) {
    // Mid-range colours of little chroma (LogC3 greys of 0.25..0.55, display
    // codes of about 40 to 150), and 0.6 % near the ends of the range: dark,
    // bright and saturated ones, none of them among the every tenth pixels
    // the difference is taken over. The grades but one clip some of them on the
    // display (one pixel is 0.005 %); the share the cost counts must be the
    // share the render shows over all the colours, not that of the tenth
    // (which holds none of them).
    const int w = 200, h = 100;
    std::vector<glm::vec3> colours;
    for (int i = 0; i < w * h; ++i) {
        const auto spread = [&](double k) { return float(double(i) * k - std::floor(double(i) * k)); };
        const float grey = 0.25f + 0.3f * spread(0.6180339887);
        colours.emplace_back(grey + 0.06f * (spread(0.4142135623) - 0.5f), grey,
                             grey + 0.06f * (spread(0.7320508075) - 0.5f));
    }
    const glm::vec3 nearEnds[3] = {{0.1f, 0.102f, 0.101f}, {0.68f, 0.67f, 0.69f}, {0.62f, 0.35f, 0.12f}};
    for (int j = 0; j < 120; ++j) colours[std::size_t(5 + 160 * j)] = nearEnds[j % 3];
    const ExtractionParams params;  // the working space and the Rec.709 display
    const DisplayedCost cost(colours, colours, params, 2000, 1);
    ASSERT_EQ(cost.size(), 2000u);

    const struct {
        const char* what;
        Block block;
        double least;  // of the share rendered clipped, so that the case does what it says
    } cases[] = {
        {"neutral", {0, 0, 0, 1, 1, 1, 1, 1, 1, 1}, 0.0},
        {"lift down", {-0.02, -0.02, -0.02, 1, 1, 1, 1, 1, 1, 1}, 0.0015},
        {"gain up", {0, 0, 0, 1, 1, 1, 1.08, 1.08, 1.08, 1}, 0.0015},
        // A saturated colour pushed to an end in one channel shows neither black nor white.
        {"saturation up", {0, 0, 0, 1, 1, 1, 1, 1, 1, 1.6}, 0.0},
    };
    for (const auto& c : cases) {
        const double rendered = RenderedClipped(*context, *cache, colours, w, c.block);
        EXPECT_GE(rendered, c.least) << c.what;
        EXPECT_NEAR(cost.parts(c.block).clipped, rendered, 1e-4) << c.what;
    }
}

TEST_F(DisplayedRenderTest, TheFitGradesThePictureTheRenderGradesWhereTheDisplayHoldsItToItsRange) {
    // A third of the picture is saturated LogC3/AWG3 colours outside the
    // Rec.709 gamut: the display holds their light to 0..1, so that what it
    // shows of them reaches back to other colours. The look desaturates them
    // into the display's range. Fitted from the working
    // values, the grade's render gives the look; fitted from what the display
    // shows, it grades other colours than the render does.
    const int w = 60, h = 30;
    const glm::vec3 outside[3] = {{0.52f, 0.3f, 0.32f}, {0.3f, 0.5f, 0.29f}, {0.3f, 0.33f, 0.54f}};
    std::vector<glm::vec3> working;
    for (int i = 0; i < w * h; ++i) {
        const float t = float(i % 97) / 96.0f;
        working.push_back(i % 3 == 0 ? outside[(i / 3) % 3] * (0.9f + 0.2f * t)
                                     : glm::vec3(0.3f + 0.3f * t, 0.32f + 0.26f * t, 0.34f + 0.22f * t));
    }
    CDLValue look;
    look.liftValue.set({0.02f, 0.03f, 0.04f});
    look.gainValue.set({1.02f, 1.0f, 1.03f});
    look.saturation = 0.5f;
    const auto render = [&](const CPUImage& image, const std::optional<CDLValue>& cdl) {
        ColorPipelineStateObject state;
        if (cdl) state.cdl = *cdl;
        state.odtUID = kDefaultODTUID;
        state.blend = 0.0;
        return ApplyColorPipeline(image, *context, *cache, state);
    };
    const auto picture = CPUImage::createFromRGBPixels(working, {w, h});
    const auto shown = render(*picture, std::nullopt);
    const auto target = render(*picture, look);
    ASSERT_TRUE(shown && target);
    // Mean difference in 8-bit code values of the fitted grade's render to the look.
    const auto offBy = [&](const CPUImage* fromWorking) {
        ExtractionParams params;
        params.sampleEvery = 1;
        const auto fit = ExtractCDLForRender(*shown, *target, true, params, fromWorking);
        EXPECT_TRUE(fit) << (fit ? "" : fit.error());
        if (!fit) return HUGE_VAL;
        const auto graded = render(*picture, fit->getCDLValue(Passes::eOriginal));
        const std::vector<glm::vec3> a = graded->readToRGBPixels(), b = target->readToRGBPixels();
        double sum = 0.0;
        for (std::size_t i = 0; i < a.size(); ++i)
            for (int c = 0; c < 3; ++c) sum += std::abs(double(a[i][c] - b[i][c])) * 255.0;
        return sum / double(3 * a.size());
    };
    const double fromWorking = offBy(picture.get());
    EXPECT_LT(fromWorking, 0.5);
    EXPECT_GT(offBy(nullptr), fromWorking + 1.0);  // so that the case shows what it says
}

}  // namespace
}  // namespace vxai::matching
