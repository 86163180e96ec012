// The render block from a snapshot (preprocessParams, lutIndex2lutInfo), the
// CPU pixel kernel (processPixel, CSIN, CSOUT, overlayImage) on the edge cases
// of its stages, and the film-look choices kept by name (PluginInstanceData).

#include "ColorSpaceMappings.h"
#include "LUTCache.h"
#include "LUTSampling.h"
#include "LookMatching.h"
#include "PixelKernel.h"
#include "PluginInstanceData.h"
#include "PluginParams.h"
#include "RenderParams.h"

#include "Shared/X01CompressedLUT.h"
#include "Shared/X01Doc.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sets two things that outlive the calling test: the mappings and the bundle path, which is built
// from the parent of the test binary directory. Tests that take built-in tables from the bundle
// call this before preprocessParams or internalLUT::loadLUT.
void UseBuiltBundle() {
    loadMappings();
    g_pluginPath = (vxai::testing::BinDir().parent_path() / "OFX/Plugins/VexmereAiOfx.ofx.bundle").string();
}

// ---- preprocessParams ------------------------------------------------------------------

// Every stage off or bypassed.
PluginParams AllOff() {
    PluginParams p;
    // The match stages carry bypass flags, so true switches them off. The other stages carry
    // Enabled flags, which are left at their defaults here, so the tests below depend on those
    // defaults being off.
    p.matchLiftBypass = p.matchGammaBypass = p.matchGainBypass = true;
    p.matchPrinterLightsBypass = p.matchSaturationBypass = true;
    // Code 100 brings no input table, and CSIN returns its input for it, so colours are not
    // converted on the way in.
    p.inputColourSpace = p.outputColourSpace = 100;
    return p;
}

TEST(PreprocessParams, StagesOffGiveTheNeutralBlock) {
    UseBuiltBundle();
    RenderParams b;
    // A stale value shows that the call resets the block itself and does not lean on a freshly
    // made one. A later test passes the same block twice and needs this too.
    b.liftRGB[0] = 5;  // overwritten
    ASSERT_TRUE(preprocessParams(AllOff(), 4, 4, b));
    // Neutral depends on how a value is used: 0 where it is added (lift, printer lights, crunch),
    // 1 where it scales or is an exponent (gain, gamma, temperature, density, saturation).
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(b.liftRGB[c], 0.0f);
        EXPECT_EQ(b.printerLightsRGB[c], 0.0f);
        EXPECT_EQ(b.gammaRGB[c], 1.0f);
        EXPECT_EQ(b.gainRGB[c], 1.0f);
        EXPECT_EQ(b.temperatureRGB[c], 1.0f);
        EXPECT_EQ(b.cmyFactors[c], 1.0f);
        EXPECT_EQ(b.gamutLUT[c], nullptr);
        EXPECT_EQ(b.gamutSize[c], 0u);
    }
    EXPECT_EQ(b.saturationFactor, 1.0f);
    EXPECT_EQ(b.pushPullFactor, 1.0f);
    EXPECT_EQ(b.blendAmount, 1.0f);
    EXPECT_EQ(b.crunchStrength, 0.0f);
    for (const float* lut : {b.idtLUT, b.contrastLUT, b.negativeLUT, b.printLUT, b.odtLUT, b.postProcessLUT, b.zonesLUT})
        EXPECT_EQ(lut, nullptr);
    for (std::uint32_t size : {b.idtSize, b.contrastSize, b.negativeSize, b.printSize, b.odtSize, b.postProcessSize,
                               b.zonesLUTSize, b.testImageBytes, b.zonesOverlayBytes, b.referenceBytes})
        EXPECT_EQ(size, 0u);
    EXPECT_EQ(b.testImage, nullptr);
    EXPECT_EQ(b.unprocessedCapture, nullptr);
}

TEST(PreprocessParams, Table) {
    UseBuiltBundle();
    struct Case {
        const char* name;
        std::function<void(PluginParams&)> edit;
        std::function<void(const RenderParams&)> check;
    };
    // In each row, edit changes an AllOff snapshot and check reads the resulting block. A row
    // therefore sets just what it tests, and the rest stays neutral.
    const Case cases[] = {
        {"lift 0.1 + match lift 0.05 + 0.02",
         [](PluginParams& p) {
             p.liftEnabled = true;
             p.lift = 0.1f;
             p.matchLiftBypass = false;
             p.matchLiftMaster = 0.05f;
             p.matchLiftR = 0.02f;
         },
         [](const RenderParams& b) {
             // The master values and the channel's own value add up: 0.1 + 0.05 + 0.02 = 0.17 for
             // red. Green has no offset of its own and gets 0.1 + 0.05 = 0.15.
             EXPECT_FLOAT_EQ(b.liftRGB[0], 0.17f);
             EXPECT_FLOAT_EQ(b.liftRGB[1], 0.15f);
         }},
        {"gamma 1.2 with match gamma 1.1",
         [](PluginParams& p) {
             // The two gammas combine by their distance from 1, not as a product: 1 + 0.2 + 0.1 =
             // 1.3, where multiplying would give 1.32.
             p.gammaEnabled = true;
             p.gamma = 1.2f;
             p.matchGammaBypass = false;
             p.matchGammaMaster = 1.1f;
         },
         [](const RenderParams& b) { EXPECT_FLOAT_EQ(b.gammaRGB[0], 1.3f); }},
        {"gain and printer lights of both parts",
         [](PluginParams& p) {
             p.gainEnabled = true;
             p.gain = 1.5f;
             p.gainB = 0.5f;
             p.matchGainBypass = false;
             p.matchGainMaster = 2.0f;
             p.printerLightEnabled = true;
             p.printerLightG = 0.25f;
             p.matchPrinterLightsBypass = false;
             p.matchPrinterLightsMaster = -0.5f;
         },
         [](const RenderParams& b) {
             // Within the grade, the master multiplies the channel gain, and the match gain is
             // then added by its distance from 1. Red: 1.5 x 1 + (2 - 1) = 2.5. Blue: 1.5 x 0.5 +
             // (2 - 1) = 1.75.
             EXPECT_FLOAT_EQ(b.gainRGB[0], 2.5f);
             EXPECT_FLOAT_EQ(b.gainRGB[2], 1.75f);
             // Printer lights simply add: 0.25 from the grade and -0.5 from the match master give
             // -0.25.
             EXPECT_FLOAT_EQ(b.printerLightsRGB[1], -0.25f);
         }},
        {"match saturation 0 on", [](PluginParams& p) { p.matchSaturationBypass = false; },
         [](const RenderParams& b) { EXPECT_EQ(b.saturationFactor, 1.0f); }},
        {"temperature 0 on", [](PluginParams& p) { p.temperatureEnabled = true; },
         [](const RenderParams& b) {
             for (float f : b.temperatureRGB) EXPECT_FLOAT_EQ(f, 1.0f);
         }},
        {"temperature -1500",
         [](PluginParams& p) {
             p.temperatureEnabled = true;
             p.temperature = -1500;
         },
         [](const RenderParams& b) {
             // A negative temperature lowers red and raises blue. The +1500 row mirrors these
             // factors around 1: red 0.93 becomes 1.07, green 1.01 becomes 0.99, blue 1.14 becomes
             // 0.86.
             EXPECT_FLOAT_EQ(b.temperatureRGB[0], 0.93f);
             EXPECT_FLOAT_EQ(b.temperatureRGB[1], 1.01f);
             EXPECT_FLOAT_EQ(b.temperatureRGB[2], 1.14f);
         }},
        {"temperature +1500",
         [](PluginParams& p) {
             p.temperatureEnabled = true;
             p.temperature = 1500;
         },
         [](const RenderParams& b) {
             EXPECT_FLOAT_EQ(b.temperatureRGB[0], 1.07f);
             EXPECT_FLOAT_EQ(b.temperatureRGB[1], 0.99f);
             EXPECT_FLOAT_EQ(b.temperatureRGB[2], 0.86f);
         }},
        {"cmy amount times each density, push/pull, crunch, blend",
         [](PluginParams& p) {
             p.cmyEnabled = true;
             p.cmyAmount = 0.5f;
             p.cmyC = 2.0f;
             p.pushPullLightEnabled = true;
             p.pushPullLight = 0.8f;
             p.crunchEnabled = true;
             p.crunchAmount = 0.3f;
             p.globalBlendEnabled = true;
             p.globalBlend = 0.25f;
         },
         [](const RenderParams& b) {
             // The amount scales the density itself: 0.5 x 2 = 1 for cyan. Magenta keeps its
             // default density of 1 and gives 0.5, so a factor of 1 can come from a stage that is
             // on.
             EXPECT_FLOAT_EQ(b.cmyFactors[0], 1.0f);
             EXPECT_FLOAT_EQ(b.cmyFactors[1], 0.5f);
             EXPECT_FLOAT_EQ(b.pushPullFactor, 0.8f);
             EXPECT_FLOAT_EQ(b.crunchStrength, 0.3f);
             EXPECT_FLOAT_EQ(b.blendAmount, 0.25f);
         }},
        {"input 1220 from the built-in store, output 2220",
         [](PluginParams& p) {
             p.inputColourSpace = 1220;
             p.outputColourSpace = 2220;
         },
         [](const RenderParams& b) {
             EXPECT_NE(b.idtLUT, nullptr);
             EXPECT_EQ(b.idtSize, 65u);
             EXPECT_NE(b.odtLUT, nullptr);
             EXPECT_EQ(b.odtSize, 33u);  // the desktop's output table: a matrix, exact at any size
             // Both with their shapers.
             EXPECT_NE(b.idtShaper, nullptr);
             EXPECT_EQ(b.idtShaperSize, 65536u);
             EXPECT_NE(b.odtShaper, nullptr);
             EXPECT_EQ(b.odtShaperSize, 65536u);
             // The block keeps the code although a table was loaded for it. CSIN returns its input
             // for 1220, as a later test checks, so the conversion is left to the table and its
             // shaper.
             EXPECT_EQ(b.inputSpace, 1220);
         }},
        {"input 100 has no LUT", [](PluginParams&) {},
         [](const RenderParams& b) {
             EXPECT_EQ(b.idtLUT, nullptr);
             EXPECT_EQ(b.inputSpace, 100);
         }},
        {"reference transforms: spaces and corner 0",
         [](PluginParams& p) {
             p.useRefTransforms = true;
             p.inputColourSpace = 1220;
             p.referencePosition = 3;
         },
         [](const RenderParams& b) {
             // Reference transforms override what the snapshot asks for: input 1220 and position 3
             // both end as 0. With no idtFile named, no input table is loaded either.
             EXPECT_EQ(b.inputSpace, 0);
             EXPECT_EQ(b.outputSpace, 0);
             EXPECT_EQ(b.referenceCorner, 0);
             EXPECT_EQ(b.idtLUT, nullptr);
         }},
        {"red gamut limit at 1",
         [](PluginParams& p) {
             p.gamutLimitREnabled = true;
             p.gamutLimitR = 1.0f;
         },
         [](const RenderParams& b) {
             EXPECT_EQ(b.gamutMix[0], 1.0f);
             EXPECT_NE(b.gamutLUT[0], nullptr);
             EXPECT_GT(b.gamutSize[0], 1u);
             // The limits work per channel: a limit on red must not load a table for green.
             EXPECT_EQ(b.gamutLUT[1], nullptr);
         }},
        {"zones LUT and guide, light ramp over the others",
         [](PluginParams& p) {
             p.testOVLut = p.testOVOverlay = true;
             p.testLightRamp = p.testSatRamp = true;
         },
         [](const RenderParams& b) {
             EXPECT_NE(b.zonesLUT, nullptr);
             // 32 x 16 is the frame size passed in the loop below. A pixel is four 16-bit
             // channels, or 8 bytes, so the guide takes 4096 bytes. The test image has the same
             // size with two ramps asked for, so one picture is held, not two.
             EXPECT_EQ(b.zonesOverlayBytes, 32u * 16 * 8);
             EXPECT_EQ(b.testImageBytes, 32u * 16 * 8);
             EXPECT_NE(b.testImage, nullptr);
         }},
        {"a stage that is on with no file stays empty",
         [](PluginParams& p) {
             p.printEnabled = true;
             p.printIntensity = 0.4f;
         },
         [](const RenderParams& b) {
             // An empty file name is not an error: the call succeeds, the table stays null, and
             // the mix is still copied. A name that cannot be loaded makes the call fail, as a
             // later test shows.
             EXPECT_EQ(b.printLUT, nullptr);
             EXPECT_EQ(b.printSize, 0u);
             EXPECT_FLOAT_EQ(b.printMix, 0.4f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PluginParams p = AllOff();
        c.edit(p);
        RenderParams b;
        // The frame size matters to the rows that check byte counts. A failure here ends the whole
        // test, so the rows after it do not run; the trace names the row at fault.
        ASSERT_TRUE(preprocessParams(p, 32, 16, b));
        c.check(b);
    }
}

// A reference's transforms are look documents of the shared folder: the
// desktop's built-in ones bring their shapers, which the grade applies around
// their tables; a document without a pre-process table is its table alone.
TEST(PreprocessParams, TransformDocumentsBringTheirShapers) {
    UseBuiltBundle();
    const fs::path looks = vxai::testing::BinDir().parent_path() / "share/vexmere/Vexmere_X01s";
    PluginParams p = AllOff();
    p.useRefTransforms = true;
    p.idtFile = (looks / "IDT/REC709 IDT.x01").string();
    p.odtFile = (looks / "ODT/REC709.x01").string();
    RenderParams block;
    ASSERT_TRUE(preprocessParams(p, 1, 1, block)) << block.failure;
    EXPECT_EQ(block.idtShaperSize, 65536u);
    EXPECT_EQ(block.odtShaperSize, 65536u);
    // Through both transforms, ungraded: the display colour comes back (black
    // and greys exactly as the published road gives them, colours the gamut
    // compression leaves alone within a fraction of a code).
    float worst = 0;
    for (const rgba c : {rgba{0, 0, 0, 1}, rgba{1.0f / 255, 1.0f / 255, 1.0f / 255, 1}, rgba{0.5f, 0.5f, 0.5f, 1},
                         rgba{1, 1, 1, 1}, rgba{0.48f, 0.53f, 0.9f, 1}, rgba{0.35f, 0.24f, 0.16f, 1}}) {
        // The last flag, lutTransforms, takes both conversions from the tables of the block. With
        // the grade neutral, the input and output transforms should cancel out.
        const rgba out = processPixel(c, block, 0, 0, 1, 1, ::Rational{}, ::Rational{}, true, false, true);
        worst = std::max({worst, std::fabs(out.r - c.r), std::fabs(out.g - c.g), std::fabs(out.b - c.b)});
    }
    // The bound is half a step of an 8-bit code, about 0.002, so the round trip still rounds to
    // the same 8-bit value.
    EXPECT_LT(worst, 0.5f / 255.0f);

    // An old-form document: its one table, as before.
    const fs::path plain = vxai::testing::MakeTempDir("transform") / "plain.x01";
    vxai::X01Doc doc;
    doc.name = "Plain";
    doc.intent = vxai::X01DocIntent::eInputTransform;
    std::vector<glm::vec4> entries;
    // Red runs fastest, then green, then blue, so entry r + 2g + 4b holds that corner; entry 1 is
    // (0.6, 0.2, 0.3). Each output channel depends on its own axis alone and is linear in it, so
    // interpolating between two points gives exact expected values.
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) entries.emplace_back(0.1f + 0.5f * r, 0.2f + 0.3f * g, 0.3f + 0.6f * b, 1.0f);
    doc.lookLUT.value = vxai::X01CompressedLUT(entries.cbegin(), entries.cend(), 3, 2, vxai::CompressionAlgorithm::Deflate);
    doc.lookLUT.loaded = true;
    ASSERT_TRUE(doc.tryExportToFile(plain));
    p.idtFile = plain.string();
    p.odtFile.clear();
    // The block still holds the shapers of the first call. The null pointer and zero size below
    // show that a document without a shaper clears them; a leftover one would bend the input
    // before the new table.
    ASSERT_TRUE(preprocessParams(p, 1, 1, block)) << block.failure;
    EXPECT_EQ(block.idtShaper, nullptr);
    EXPECT_EQ(block.idtShaperSize, 0u);
    const rgba in{0.25f, 0.5f, 0.75f, 1};
    // Here referenceLUTs is on and lutTransforms off: the input goes through the idt table and no
    // output transform follows, so the result is the table's value itself.
    const rgba out = processPixel(in, block, 0, 0, 1, 1, ::Rational{}, ::Rational{}, true, true, false);
    // Traced for red: 0.25 lies a quarter of the way from 0.1 to 0.6, which gives 0.225. Green
    // gives 0.35 and blue 0.75.
    EXPECT_NEAR(out.r, 0.1f + 0.5f * 0.25f, 1e-6f);
    EXPECT_NEAR(out.g, 0.2f + 0.3f * 0.5f, 1e-6f);
    EXPECT_NEAR(out.b, 0.3f + 0.6f * 0.75f, 1e-6f);
}

TEST(PreprocessParams, AStageLUTThatCannotBeLoadedFailsTheBlock) {
    UseBuiltBundle();
    PluginParams p = AllOff();
    p.negativeEnabled = true;
    // A file that is named but missing fails the whole block. The caller gets false instead of a
    // picture graded without the negative stage.
    p.negativeFile = "no/such/look.x01";
    RenderParams b;
    EXPECT_FALSE(preprocessParams(p, 4, 4, b));
}

// ---- processPixel ------------------------------------------------------------------------

RenderParams Neutral() {
    RenderParams b;
    PluginParams p = AllOff();
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so compiles
    // only in functions that return void. The 8 x 8 frame matches the default frame of Grade.
    EXPECT_TRUE(preprocessParams(p, 8, 8, b));
    return b;
}

// Shortens the kernel call for the tables below. The three flags decide the path: with all off,
// colours pass through CSIN and CSOUT for the block's spaces; referenceLUTs and lutTransforms
// switch to the tables.
rgba Grade(const RenderParams& b, rgba in, int x = 0, int y = 0, int w = 8, int h = 8, bool noOverlays = false,
           bool referenceLUTs = false, bool lutTransforms = false) {
    return processPixel(in, b, x, y, w, h, Rational{}, Rational{}, noOverlays, referenceLUTs, lutTransforms);
}

// A 3D LUT of n points that maps every colour to `v`.
std::vector<float> Constant3D(unsigned n, rgba v) {
    std::vector<float> d;
    // Entries are three floats without alpha, so v.a is dropped. As all points are equal, the axis
    // order does not matter; n = 2 gives 8 entries, or 24 floats.
    for (unsigned i = 0; i < n * n * n; ++i) d.insert(d.end(), {v.r, v.g, v.b});
    return d;
}

// Alpha is compared exactly even where the colour has a tolerance, because the kernel must hand it
// through unchanged.
void ExpectNear(rgba got, rgba want, float tol, const char* what) {
    EXPECT_NEAR(got.r, want.r, tol) << what;
    EXPECT_NEAR(got.g, want.g, tol) << what;
    EXPECT_NEAR(got.b, want.b, tol) << what;
    EXPECT_EQ(got.a, want.a) << what;
}

TEST(ProcessPixel, EdgeCases) {
    UseBuiltBundle();
    const rgba mid{0.3f, 0.45f, 0.6f, 0.25f};
    // RenderParams holds plain pointers to tables and pictures. This table and the guide below are
    // locals of the test, so they outlive the blocks that point to them.
    const std::vector<float> red = Constant3D(2, rgba{1, 0, 0, 1});
    std::uint16_t guide[8 * 8 * 4] = {};
    // Row 2 of the guide is read for y = 2, with no flip, unlike the captures tested further down.
    // The index is (2 x 8 + 3) x 4 = 76.
    guide[(2 * 8 + 3) * 4 + 0] = 65535;  // pixel (3, 2): red, alpha 1
    // An alpha of 1 out of 65535 is the smallest that is not zero, and the pixel must still come
    // out as full red. The guide replaces the colour; it is not blended by its alpha.
    guide[(2 * 8 + 3) * 4 + 3] = 1;
    guide[(2 * 8 + 4) * 4 + 1] = 65535;  // pixel (4, 2): green, alpha 0
    struct Case {
        const char* name;
        std::function<void(RenderParams&)> edit;
        rgba in;
        std::function<rgba(const RenderParams&, rgba)> run;
        rgba want;
        float tol;
    };
    const auto plain = [](const RenderParams& b, rgba in) { return Grade(b, in); };
    // Two expected values worked out: gamma 0 acts as exponent 100, and 0.9 to the power 100 is
    // about 0.00003, inside the tolerance around 0, while 1 stays 1. Cyan 2 scales the distance
    // from white: 1 - 2 x (1 - 0.6) = 0.2.
    const Case cases[] = {
        {"neutral block: the CSOUT round trip only", [](RenderParams&) {}, mid, plain, mid, 2e-6f},
        {"input 999 has no entry", [](RenderParams& b) { b.inputSpace = 999; }, mid, plain, mid, 2e-6f},
        {"lutTransforms without LUTs: no transform at all", [](RenderParams& b) { b.inputSpace = 220; b.outputSpace = 220; },
         mid, [](const RenderParams& b, rgba in) { return Grade(b, in, 0, 0, 8, 8, false, false, true); }, mid, 1e-6f},
        {"referenceLUTs: input from idtLUT, no output",
         [&red](RenderParams& b) {
             // The output space is set to 220 to show that it is ignored on this path: the table's
             // pure red must arrive with a tolerance of 0.
             b.idtLUT = red.data();
             b.idtSize = 2;
             b.outputSpace = 220;
         },
         mid, [](const RenderParams& b, rgba in) { return Grade(b, in, 0, 0, 8, 8, false, true, false); },
         rgba{1, 0, 0, 0.25f}, 0.0f},
        {"gamma 0: exponent 100", [](RenderParams& b) { b.gammaRGB[0] = b.gammaRGB[1] = 0.0f; },
         rgba{0.9f, 1.0f, 0.5f, 1}, [](const RenderParams& b, rgba in) { return Grade(b, in, 0, 0, 8, 8, false, false, true); },
         rgba{0.0f, 1.0f, 0.5f, 1}, 1e-4f},
        {"cyan 2 on a red of 0.6", [](RenderParams& b) { b.cmyFactors[0] = 2.0f; }, rgba{0.6f, 0.5f, 0.5f, 1},
         [](const RenderParams& b, rgba in) { return Grade(b, in, 0, 0, 8, 8, false, false, true); },
         rgba{0.2f, 0.5f, 0.5f, 1}, 1e-6f},
        {"contrast of one entry",
         [](RenderParams& b) {
             // Static, because the block keeps only the pointer and the kernel reads it after this
             // lambda has returned. A table of one entry has no second point to interpolate
             // towards, so any input gives that entry.
             static const float one[3] = {0.1f, 0.2f, 0.3f};
             b.contrastLUT = one;
             b.contrastSize = 1;
             b.contrastMix = 1.0f;
         },
         mid, [](const RenderParams& b, rgba in) { return Grade(b, in, 0, 0, 8, 8, false, false, true); },
         rgba{0.1f, 0.2f, 0.3f, 0.25f}, 1e-6f},
        {"guide pixel with alpha replaces r, g, b",
         [&guide](RenderParams& b) {
             b.zonesOverlay = guide;
             b.zonesOverlayBytes = sizeof guide;
         },
         mid, [](const RenderParams& b, rgba in) { return Grade(b, in, 3, 2, 8, 8, false, false, true); },
         rgba{1, 0, 0, 0.25f}, 0.0f},
        {"guide pixel with alpha 0 leaves the result",
         [&guide](RenderParams& b) {
             b.zonesOverlay = guide;
             b.zonesOverlayBytes = sizeof guide;
         },
         mid, [](const RenderParams& b, rgba in) { return Grade(b, in, 4, 2, 8, 8, false, false, true); }, mid, 1e-6f},
        {"noOverlays skips the guide",
         [&guide](RenderParams& b) {
             b.zonesOverlay = guide;
             b.zonesOverlayBytes = sizeof guide;
         },
         mid, [](const RenderParams& b, rgba in) { return Grade(b, in, 3, 2, 8, 8, true, false, true); }, mid, 1e-6f},
        // Infinity: the lift's (1 - x) x lift is NaN, which the clamp makes 0.
        {"NaN and infinity become 0, alpha kept", [](RenderParams&) {},
         rgba{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -3.0f, 0.5f},
         [](const RenderParams& b, rgba in) { return Grade(b, in, 0, 0, 8, 8, false, false, true); },
         rgba{0.0f, 0.0f, 0.0f, 0.5f}, 0.0f},
    };
    for (const Case& c : cases) {
        // A fresh block per row keeps one row's pointers and factors out of the next.
        RenderParams b = Neutral();
        c.edit(b);
        ExpectNear(c.run(b, c.in), c.want, c.tol, c.name);
    }
}

TEST(ProcessPixel, ReferenceCornersAndScale) {
    // A 4 x 2 picture in an 8 x 4 frame: s = 1, a quarter of the frame.
    std::vector<std::uint16_t> picture(7 * 3 * 4);
    // Red encodes the pixel's index in steps of 1000, so a result tells which pixel was read. The
    // highest is 20 x 1000 = 20000, which fits 16 bits. The buffer serves both as a 7 x 3 picture
    // and, by its first 8 pixels, as a 4 x 2 one.
    for (int i = 0; i < 7 * 3; ++i) {
        picture[i * 4 + 0] = static_cast<std::uint16_t>(i * 1000);
        picture[i * 4 + 3] = 65535;
    }
    struct Case {
        int corner, x, y;
        int pixel;  // -1: outside
    };
    // Corners 2 and 3 start at y = 0, left and right; corners 0 and 1 start at y = 2. At corner 2,
    // position (3, 1) is pixel 1 x 4 + 3 = 7, while x = 4 is already outside the picture.
    const Case cases[] = {{2, 0, 0, 0}, {2, 3, 1, 7}, {2, 4, 0, -1}, {3, 4, 0, 0}, {3, 3, 0, -1},
                          {0, 0, 2, 0}, {0, 0, 1, -1}, {1, 7, 3, 7}, {1, 3, 3, -1}};
    for (const Case& c : cases) {
        const rgba r = overlayImage(cl_float2{{float(c.x), float(c.y)}}, 8, 4, 4, 2, picture.data(), c.corner);
        if (c.pixel < 0) {
            // An alpha of -1 is the mark for a position the picture does not cover; a real pixel
            // has an alpha from 0 to 1.
            EXPECT_EQ(r.a, -1.0f) << c.corner << " " << c.x << "," << c.y;
        } else {
            EXPECT_EQ(r.a, 1.0f) << c.corner << " " << c.x << "," << c.y;
            EXPECT_FLOAT_EQ(r.r, c.pixel * 1000 / 65535.0f) << c.corner << " " << c.x << "," << c.y;
        }
    }
    // A frame whose scale does not divide evenly never reads past the picture's last row.
    for (int y = 0; y < 1081; ++y) {
        const rgba r = overlayImage(cl_float2{{0.0f, float(y)}}, 1920, 1081, 7, 3, picture.data() , 2);
        if (r.a >= 0.0f) {
            // 20000 is the red of the picture's last pixel, the largest it holds.
            EXPECT_LE(r.r, 20000 / 65535.0f);
        }
    }
    // In the kernel: the picture replaces both the graded and the ungraded colour.
    RenderParams b = Neutral();
    b.referenceImage = picture.data();
    b.referenceBytes = static_cast<std::uint32_t>(picture.size() * 2);
    b.referenceWidth = 4;
    b.referenceHeight = 2;
    b.referenceCorner = 2;
    // Half blend exposes a picture laid over the graded colour alone: mixing it with the ungraded
    // 0.9 would give about 0.46 instead of 1000 / 65535.
    b.blendAmount = 0.5f;
    // Position (1, 0) at corner 2 is pixel 1. The noOverlays flag is on and the reference still
    // shows, so that flag does not switch it off. The alpha comes from the input, not from the
    // picture.
    const rgba got = Grade(b, rgba{0.9f, 0.9f, 0.9f, 0.75f}, 1, 0, 8, 4, true, false, true);
    EXPECT_FLOAT_EQ(got.r, 1000 / 65535.0f);
    EXPECT_EQ(got.a, 0.75f);
}

TEST(ProcessPixel, CapturesAtTheirSlotsClampedTopRowFirst) {
    RenderParams b = Neutral();
    // The fill value 7 marks slots that were not written, which the checks at the end look for.
    std::vector<std::uint16_t> unprocessed(4 * 3 * 4, 7), processed(4 * 3 * 4, 7);
    b.unprocessedCapture = unprocessed.data();
    b.processedCapture = processed.data();
    b.gainRGB[0] = 0.5f;
    // The returned colour is not needed: the kernel writes to the captures through the pointers in
    // the block. The input has one value at the limit, one above it, a NaN and a negative one to
    // exercise the clamp.
    Grade(b, rgba{1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN(), -1.0f}, 1, 0, 4, 3);
    // (1, 0) is the bottom row: the last row of the buffer.
    const std::size_t slot = (2 * 4 + 1) * 4;
    EXPECT_EQ(unprocessed[slot + 0], 65535);
    EXPECT_EQ(unprocessed[slot + 1], 65535);
    EXPECT_EQ(unprocessed[slot + 2], 0);
    EXPECT_EQ(unprocessed[slot + 3], 0);
    // Red 1.0 times gain 0.5 is 32767.5 in 16 bits, and the fraction is cut off, not rounded.
    EXPECT_EQ(processed[slot + 0], 32767);
    EXPECT_EQ(processed[slot + 3], 65535);  // the working alpha is 1 after the saturation
    EXPECT_EQ(unprocessed[0], 7);
    // A position outside the frame writes nothing.
    Grade(b, rgba{0, 0, 0, 0}, 4, 0, 4, 3);
    // Without a check of the position, x = -1 would land on the last pixel of the row before, and
    // x = 4 would write past the end of the buffer.
    Grade(b, rgba{0, 0, 0, 0}, -1, 0, 4, 3);
    for (std::size_t i = 0; i < unprocessed.size(); ++i)
        if (i < slot || i >= slot + 4) {
            EXPECT_EQ(unprocessed[i], 7) << i;
        }
}

// The built-in input LUT of Rec.709 is CSIN of 220 sampled on its 65-point grid.
TEST(ProcessPixel, BuiltInRec709LUTFollowsCSIN) {
    UseBuiltBundle();
    // The load is a static call, and the object made after it reads the same table, so the loaded
    // data is shared and not held per object.
    internalLUT::loadLUT(1220);
    const internalLUT store;
    ASSERT_EQ(store.getRes(1220), 65u);
    float worstIn = 0;
    for (int i = 0; i < 400; ++i) {
        // A fixed walk through the cube: the three prime moduli differ, so the channels do not
        // move in step. In 400 steps each channel meets both 0 and 1, and a failure can be
        // repeated exactly.
        const rgba p{float((i * 37) % 101) / 100.0f, float((i * 53) % 97) / 96.0f, float((i * 71) % 89) / 88.0f, 1};
        const rgba viaLut =
            shapedLut3D(store.getPtr(1220), 65, store.getShaperPtr(1220), store.getShaperRes(1220), p);
        const rgba direct = CSIN(p, 220);
        worstIn = std::max({worstIn, std::fabs(viaLut.r - direct.r), std::fabs(viaLut.g - direct.g),
                            std::fabs(viaLut.b - direct.b)});
    }
    // The display curve lives in the shaper; the table interpolates the
    // gamut compression of saturated colours.
    EXPECT_LT(worstIn, 5e-4f);
    std::printf("built-in Rec.709 input against CSIN: %.2e\n", worstIn);
    // Every known code has a road; CSIN of 100 and of unknown codes is the input.
    const rgba c{0.2f, 0.4f, 0.6f, 0.5f};
    for (int code : kTransformCodes) {
        const rgba round = CSIN(CSOUT(c, code), code);
        // The way out and back is compared for these two codes only. For the other codes the loop
        // checks just that alpha passes unchanged.
        if (code == 100 || code == 300) {
            EXPECT_NEAR(round.g, c.g, 1e-5f) << code;
        }
        EXPECT_EQ(CSIN(c, code).a, 0.5f) << code;
    }
    EXPECT_EQ(CSIN(c, 100).r, c.r);
    EXPECT_EQ(CSIN(c, 105).r, c.r);
    EXPECT_EQ(CSIN(c, 1220).r, c.r);
}

// ---- lutIndex2lutInfo and PluginInstanceData --------------------------------------------

std::string Look(const fs::path& file, const std::string& name, int dims = 3,
                 std::vector<std::string> categories = {}) {
    vxai::X01Doc doc;
    doc.name = name;
    doc.categories = std::move(categories);
    // A 1D look has 4 points and a 3D look 2 per axis, so 4 or 8 entries. The last test recognises
    // the stage tables by these sizes.
    const int size = dims == 1 ? 4 : 2;
    std::vector<glm::vec4> entries(dims == 1 ? 4 : 8, glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
    doc.lookLUT.value = vxai::X01CompressedLUT(entries.cbegin(), entries.cend(), dims, size,
                                               vxai::CompressionAlgorithm::Deflate);
    doc.lookLUT.loaded = true;
    fs::create_directories(file.parent_path());
    EXPECT_TRUE(doc.tryExportToFile(file)) << file;
    return doc.uid;
}

// Writes a small set of looks once for the whole suite and has them matched. Indices in the tests
// follow the look names, not the file names: "A: Early: Curve" from b.x01 comes before "Kodak
// 2383" from a.x01. Adding a look here can therefore shift the expected indices.
class Choices : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        base = new fs::path(vxai::testing::MakeTempDir("looks") / "Vexmere_X01s");
        Look(*base / "chromaloom_contrast/a.x01", "Kodak 2383", 1);
        Look(*base / "chromaloom_contrast/b.x01", "A: Early: Curve", 1);
        Look(*base / "chromaloom_print_gamut/p.x01", "Fuji 3513");
        Look(*base / "chromaloom_negative_gamut/m.x01", "Kodak Vision3 250D", 3, {"Major"});
        Look(*base / "chromaloom_postprocess/q.x01", "Bleach");
        // The matches are shared by the whole process, so earlier ones are dropped before the
        // folder is read. They are dropped again at the end, so later suites do not see these
        // temporary looks.
        resetLUTMatches();
        matchLUTs(base->string());
    }
    static void TearDownTestSuite() {
        resetLUTMatches();
        delete base;
    }
    static inline fs::path* base = nullptr;
};

// Choices held in a map, as the effect holds them in its parameters.
class FakeChoices : public PluginInstanceData {
public:
    std::map<std::string, int> values, defaults;
    int getDropdownIndex(const std::string& table, int& defaultIndex) override {
        const auto it = values.find(table);
        // A table that is not held reports -1 and leaves the default untouched, which differs from
        // index 0, a real choice.
        if (it == values.end()) return -1;
        defaultIndex = defaults[table];
        return it->second;
    }
    void setDropdownIndex(const std::string& table, int index) override {
        // Unknown tables are ignored, so reading a text cannot add keys and the map comparison in
        // ReadBackByName covers the same six tables on both sides.
        if (values.count(table)) values[table] = index;
    }
    std::string getPluginName() override { return "Vexmere Ai 3.2.10"; }
    FakeChoices() {
        for (const char* k : {"g_contrastLUTs", "g_negativeOptions", "g_printLutNames", "g_postProcessLUT",
                              "g_majorLutNames", "g_minorLutNames"})
            values[k] = 0;
    }
};

TEST_F(Choices, SerialisedByNameInKeyOrder) {
    FakeChoices f;
    f.values["g_postProcessLUT"] = 5;  // no such look: no line
    // The version line is written only along with at least one choice, so with no choice to name
    // the text is empty.
    EXPECT_EQ(f.serializeToString(), "");
    f.values["g_contrastLUTs"] = 2;    // after the leading option: the second look, "Kodak 2383"
    f.values["g_postProcessLUT"] = 0;  // offset 0: the first look is written
    EXPECT_EQ(f.serializeToString(),
              "g_contrastLUTs:Kodak 2383\ng_postProcessLUT:Bleach\nsaved_with_version:Vexmere Ai 3.2.10\n");
    // The post-process list has no leading option, so its one look is index 0 and 1 is already
    // past the end.
    f.values["g_postProcessLUT"] = 1;
    f.values["g_contrastLUTs"] = 9;  // past the category: no line
    EXPECT_EQ(f.serializeToString(), "");
}

TEST_F(Choices, ReadBackByName) {
    struct Case {
        const char* name;
        std::string text;
        std::string key;
        int before, after;
    };
    // A text with content is matched by name, and what it does not name keeps its index. Empty
    // text takes the other road: the old index is read as a row of a static table and looked up by
    // name among today's looks. Row 7, KODAK 2383, becomes 2: one leading option, then the second
    // look.
    const Case cases[] = {
        {"case and punctuation do not matter", "g_contrastLUTs:KODAK-2383\r\n", "g_contrastLUTs", 0, 2},
        {"a name with colons survives", "g_contrastLUTs:A: Early: Curve\n", "g_contrastLUTs", 0, 1},
        {"last line without a line feed", "g_printLutNames:fuji 3513", "g_printLutNames", 0, 1},
        {"a look no longer installed", "g_contrastLUTs:Gone\n", "g_contrastLUTs", 2, 2},
        {"a key that is no category", "g_gamutLUTs:x\n", "g_contrastLUTs", 2, 2},
        {"only the version line", "saved_with_version:Vexmere Ai 3.2.10\n", "g_contrastLUTs", 1, 1},
        {"a line without a colon", "g_contrastLUTs\n", "g_contrastLUTs", 1, 1},
        {"empty text: static row 7 is KODAK 2383", "", "g_contrastLUTs", 7, 2},
        {"empty text: static row 3 of the negatives is Major", "", "g_negativeOptions", 3, 2},
        {"empty text: the default stays", "", "g_printLutNames", 0, 0},
        {"empty text: a row no look has", "", "g_contrastLUTs", 6, 6},
        {"empty text: an index past the static table", "", "g_contrastLUTs", 40, 40},
    };
    for (const Case& c : cases) {
        FakeChoices f;
        f.values[c.key] = c.before;
        f.deserializeFromString(c.text);
        EXPECT_EQ(f.values[c.key], c.after) << c.name;
    }
    // A stored text and its reading give the same choices.
    FakeChoices a;
    a.values["g_contrastLUTs"] = 1;
    a.values["g_negativeOptions"] = 2;
    a.values["g_majorLutNames"] = 1;
    FakeChoices b;
    // The second object starts with all choices at 0, so equal maps prove that the three set
    // choices travelled through the text.
    b.deserializeFromString(a.serializeToString());
    EXPECT_EQ(b.values, a.values);
}

TEST_F(Choices, LUTNamesIntoTheSnapshot) {
    PluginParams p;
    // Maps a negative category to the index of the look chosen within it; -1 means none is chosen.
    std::map<std::string, int> negatives = {{"Major", 0}, {"Minor", -1}};
    // Category 1 of today's negatives is "Major" (Cinetone sorts first).
    lutIndex2lutInfo(-1, -1, 1, negatives, 1, 0, 0, p);
    EXPECT_EQ(p.negativeName, "Kodak Vision3 250D");
    EXPECT_NE(p.negativeFile.find("m.x01"), std::string::npos);
    EXPECT_FALSE(p.negativeUid.empty());
    // Indices here count the looks from 0 without a leading option: contrast 1 is the second look,
    // which the dropdown above holds as 2.
    EXPECT_EQ(p.printContrastName, "Kodak 2383");
    EXPECT_EQ(p.printName, "Fuji 3513");
    EXPECT_NE(p.postProcessFile.find("q.x01"), std::string::npos);
    EXPECT_TRUE(p.idtName.empty());
    // A category the map lacks, or holds with -1: the negative strings stay.
    PluginParams q;
    // A preset name shows the difference between leaving the strings alone and clearing them.
    q.negativeName = "kept";
    lutIndex2lutInfo(-1, -1, 2, negatives, -1, -1, 0, q);  // "Minor": -1
    lutIndex2lutInfo(-1, -1, 4, negatives, -1, -1, 0, q);  // "Negative Stock GEN 2": absent
    EXPECT_EQ(q.negativeName, "kept");
    EXPECT_TRUE(q.printContrastName.empty());
    // The stage LUTs of the looks load for the block.
    UseBuiltBundle();
    p.printContrastEnabled = p.printEnabled = p.negativeEnabled = p.postProcessEnabled = true;
    p.inputColourSpace = p.outputColourSpace = 100;
    RenderParams b;
    // The files named by lutIndex2lutInfo are loaded here, so this covers the path from a chosen
    // index to a table in the block.
    ASSERT_TRUE(preprocessParams(p, 4, 4, b));
    EXPECT_EQ(b.contrastSize, 4u);
    EXPECT_EQ(b.printSize, 2u);
    EXPECT_EQ(b.negativeSize, 2u);
    EXPECT_EQ(b.postProcessSize, 2u);
}

}  // namespace
