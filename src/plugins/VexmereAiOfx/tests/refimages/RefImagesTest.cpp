// The image helpers as tables, reference grading's row split and clamps,
// the default LUT name, and the LUT export against OpenColorIO.

#include "../FakeDialogs.h"
#include "../PluginLogLines.h"

#include "PixelKernel.h"
#include "PluginParams.h"
#include "ReferenceGrading.h"
#include "RowWorkers.h"
#include "files/FileActions.h"
#include "match/MatchImagePrep.h"

#include "VxaiTesting/TestEnvironment.h"

#include <OpenColorIO/OpenColorIO.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <vector>

namespace fs = std::filesystem;
namespace OCIO = OCIO_NAMESPACE;

namespace {

// Covers the fit of a picture into a box with its aspect kept: the tighter side sets the scale and
// the other side is rounded. 1080x1920 into 280x158 scales by 158/1920, so the width is 88.875 and
// becomes 89. A picture smaller than the box, such as 1280x720 into 1920x1080, keeps its size and
// is not enlarged.
TEST(ImageHelpers, FitTable) {
    struct Case {
        uint32_t w, h, maxW, maxH, ow, oh;
    };
    for (const Case& c : std::vector<Case>{{4000, 3000, 1920, 1080, 1440, 1080},
                                           {1280, 720, 1920, 1080, 1280, 720},
                                           {1920, 1080, 280, 158, 280, 158},
                                           {1080, 1920, 280, 158, 89, 158},
                                           {1920, 800, 280, 158, 280, 117},
                                           {4, 2, 3, 10, 3, 2},  // 1.5 rounds away from zero
                                           {2, 4, 10, 3, 2, 3},
                                           {100, 100, 50, 80, 50, 50}}) {
        // Seeded with 7, which no case expects, so an output that the call leaves unwritten fails
        // the comparison.
        uint32_t ow = 7, oh = 7;
        calcRefSize(c.w, c.h, ow, oh, c.maxW, c.maxH);
        EXPECT_EQ(ow, c.ow) << c.w << "x" << c.h << " into " << c.maxW << "x" << c.maxH;
        EXPECT_EQ(oh, c.oh) << c.w << "x" << c.h << " into " << c.maxW << "x" << c.maxH;
    }
}

// Going down to 8 bits divides by 257 and drops the fraction: 32768 / 257 is 127.5 and gives 127,
// and 65534 gives 254. A plain shift by 8 would give 128 and 255 instead. Going up multiplies by
// 257, so 128 becomes 32896 and 255 reaches full scale, 65535.
TEST(ImageHelpers, SixteenAndEightBit) {
    const std::vector<uint16_t> wide = {0, 1, 257, 32768, 65534, 65535};
    // Deliberately too short for six samples and filled with 9: the conversion has to resize the
    // vector itself.
    std::vector<uint8_t> narrow(3, 9);
    imgConvert16To8bit(wide.data(), narrow, 6, 1, 1);
    EXPECT_EQ(narrow, (std::vector<uint8_t>{0, 0, 1, 127, 254, 255}));
    const std::vector<uint8_t> bytes = {0, 1, 128, 254, 255, 7};
    uint16_t* back = nullptr;
    // The call allocates the result and hands it over through the pointer; the caller owns it and
    // must release it with delete[].
    imgConvert8To16bit(bytes.data(), back, 3, 1, 2);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(back, back + 6), (std::vector<uint16_t>{0, 257, 32896, 65278, 65535, 1799}));
    delete[] back;
    // Sizes beyond any buffer are refused.
    imgConvert16To8bit(wide.data(), narrow, 1u << 20, 1u << 20, 4);
    // The request is for 2^42 samples, a product that would wrap to 0 in 32-bit arithmetic. The
    // vector still held six bytes from the first conversion, so being empty shows that a refusal
    // clears the old result.
    EXPECT_TRUE(narrow.empty());
    imgConvert8To16bit(bytes.data(), back, 1u << 20, 1u << 20, 4);
    // The pointer kept its old, already released address until this call, so a refusal has to
    // overwrite it with null; otherwise a caller testing for null would take it for a result.
    EXPECT_EQ(back, nullptr);
}

// Missing colour channels are filled with 0 and a missing alpha with 65535, so even a source of no
// channels gives opaque black. With five channels the first four are kept and the fifth is stepped
// over: the second pixel starts at sample 6.
TEST(ImageHelpers, PadToRGBATable) {
    const std::vector<uint16_t> src = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case {
        uint32_t channels;
        std::vector<uint16_t> want;  // two pixels
    };
    for (const Case& c : std::vector<Case>{{0, {0, 0, 0, 65535, 0, 0, 0, 65535}},
                                           {1, {1, 0, 0, 65535, 2, 0, 0, 65535}},
                                           {2, {1, 2, 0, 65535, 3, 4, 0, 65535}},
                                           {3, {1, 2, 3, 65535, 4, 5, 6, 65535}},
                                           {5, {1, 2, 3, 4, 6, 7, 8, 9}}}) {
        // 42 appears in no expected row, so a sample left unwritten shows up.
        std::vector<uint16_t> buffer(8, 42);
        uint16_t* out = buffer.data();
        padToRGBA(2, 1, c.channels, src.data(), out);
        EXPECT_EQ(out, buffer.data());
        EXPECT_EQ(buffer, c.want) << c.channels << " channels";
    }
    std::vector<uint16_t> unused(8, 42);
    uint16_t* out = unused.data();
    // The pointer is passed by reference and redirected to the source; the buffer it came with is
    // not touched. A caller must therefore use the pointer after the call, not its own buffer, and
    // keep the source alive as long as the result is read.
    padToRGBA(2, 1, 4, src.data(), out);
    EXPECT_EQ(out, src.data()) << "four channels hand back the source";
    EXPECT_EQ(unused, std::vector<uint16_t>(8, 42));
}

TEST(ImageHelpers, ByteOrderAndRequestBytes) {
    std::vector<uint8_t> empty;
    change_endianness(empty);
    EXPECT_TRUE(empty.empty());
    std::vector<uint8_t> odd = {1, 2, 3, 4, 5};
    change_endianness(odd);
    // Bytes are swapped in pairs, and the unpaired last byte of an odd length stays where it is.
    EXPECT_EQ(odd, (std::vector<uint8_t>{2, 1, 4, 3, 5}));
    // A height below the thread count still converts every row.
    const std::vector<uint16_t> px = {65535, 0, 65534, 1000};
    // Longer than needed on purpose: the call must shrink it to three bytes for the one pixel,
    // since alpha is not sent.
    std::vector<std::byte> request(50);
    processImageForMatch(px.data(), request, 1, 1, 4);
    ASSERT_EQ(request.size(), 3u);
    // Blue, 65534, comes down to 254 by the same truncation as in imgConvert16To8bit; rounding
    // would give 255.
    EXPECT_EQ(std::to_integer<int>(request[2]), 254);
    processImageForMatch(px.data(), request, 1, 0, 4);
    EXPECT_TRUE(request.empty());
}

TEST(ImageHelpers, WritersThroughOpenImageIO) {
    const fs::path dir = vxai::testing::MakeTempDir("writers");
    const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0};
    writeRGB24Image((dir / "rgb.png").string(), 2, 1, rgb);
    const auto info = vxai::testing::RunCommand("oiiotool --info '" + (dir / "rgb.png").string() + "'");
    EXPECT_NE(info.out.find("2 x    1, 3 channel, uint8 png"), std::string::npos) << info.out;
    const std::vector<uint16_t> deep = {1, 2, 3, 4, 65535, 0, 0, 0};
    writeRGBA64Image((dir / "deep.tif").string(), 2, 1, 4, reinterpret_cast<const uint8_t*>(deep.data()));
    const auto deepInfo = vxai::testing::RunCommand("oiiotool --info '" + (dir / "deep.tif").string() + "'");
    EXPECT_NE(deepInfo.out.find("4 channel, uint16 tiff"), std::string::npos) << deepInfo.out;
    const float f[2] = {0.25f, 4.0f};
    writeFloatImage((dir / "f.exr").string(), 2, 1, 1, f);
    EXPECT_TRUE(fs::exists(dir / "f.exr"));
    // A short vector is refused and nothing is written.
    testing::internal::CaptureStdout();
    // Two RGBA pixels need 8 bytes and rgb holds 6.
    writeRGBA32Image((dir / "short.png").string(), 2, 1, rgb);
    writeRGB24Image((dir / "bad.unknownext").string(), 2, 1, rgb);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fs::exists(dir / "short.png"));
    EXPECT_NE(printed.find("Error: Unable to open destination file"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Error: Unable to create destination file"), std::string::npos) << printed;
}

// The ranges are contiguous and cover the rows once. Each worker gets rows / workers, rounded
// down, and the last one also takes the remainder: 1000 rows on 6 workers give five ranges of 166
// and a last one of 170. With fewer rows than workers the share is 0, so the last worker does them
// all and the others get empty ranges, which callers must accept.
TEST(ReferenceGrading, RowSplit) {
    struct Case {
        uint32_t rows;
        unsigned workers;
        std::vector<std::pair<uint32_t, uint32_t>> want;
    };
    for (const Case& c : std::vector<Case>{
             {1000, 8, {{0, 125}, {125, 250}, {250, 375}, {375, 500}, {500, 625}, {625, 750}, {750, 875}, {875, 1000}}},
             {1000, 6, {{0, 166}, {166, 332}, {332, 498}, {498, 664}, {664, 830}, {830, 1000}}},
             {3, 4, {{0, 0}, {0, 0}, {0, 0}, {0, 3}}},
             {0, 2, {{0, 0}, {0, 0}}}}) {
        EXPECT_EQ(SplitRows(c.rows, c.workers), c.want) << c.rows << " rows on " << c.workers;
    }
}

// Row work nested in row work (the library grades each thumbnail on one of
// its workers) stays within one hardware thread's worth of extra threads per
// core, and still does every row once.
TEST(ReferenceGrading, NestedRowWorkStaysWithinTheThreadBudget) {
    constexpr std::uint32_t kOuter = 64, kInner = 100;
    std::vector<std::atomic<int>> done(kOuter * kInner);
    std::atomic<unsigned> most{0};
    ForEachRowRange(kOuter, [&](std::uint32_t first, std::uint32_t end) {
        for (std::uint32_t o = first; o < end; ++o)
            ForEachRowRange(kInner, [&, o](std::uint32_t a, std::uint32_t b) {
                // Keeps the highest thread count seen by any range. A failed exchange reloads
                // seen, so the loop ends once this value is stored or another thread has stored
                // one at least as high.
                unsigned now = RowThreadsInUse().load(), seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                for (std::uint32_t i = a; i < b; ++i) done[o * kInner + i].fetch_add(1);
            });
    });
    EXPECT_LE(most.load(), WorkerCount());
    // The counter is shared by nested calls, so whatever a call takes must be given back by the
    // time the outermost one returns.
    EXPECT_EQ(RowThreadsInUse().load(), 0u);
    for (const auto& d : done) ASSERT_EQ(d.load(), 1);
}

// A grade far from neutral, so that a skipped or misordered step changes the result visibly. The
// value 100 at both ends brings in no colour change of its own: NeutralLatticeEqualsItsInputs
// bakes the identity with it. Each wheel and the saturation need their enabled flag beside the
// value.
PluginParams StrongGrade() {
    PluginParams p;
    p.inputColourSpace = 100;
    p.outputColourSpace = 100;
    p.gain = 1.3f, p.gainR = 1.1f, p.gainEnabled = true;
    p.gamma = 0.8f, p.gammaB = 1.2f, p.gammaEnabled = true;
    p.lift = 0.03f, p.liftEnabled = true;
    p.saturation = 0.3f, p.saturationEnabled = true;
    return p;
}

// The expected 16-bit sample for one pixel: the parameters are prepared for a 1x1 picture, the
// pixel goes straight through processPixel, and CaptureSample converts the chosen channel (0 to 3
// for r, g, b, a). Tests compare applyReference with this exactly, so both must use the same
// kernel switches.
uint16_t Kernel(const PluginParams& params, float r, float g, float b, float a, int channel) {
    RenderParams block;
    preprocessParams(params, 1, 1, block);
    const int zero = 0;
    const rgba c = processPixel(rgba{r, g, b, a}, block, zero, zero, zero, zero, Rational{}, Rational{}, true, false,
                                false);
    const float v[4] = {c.r, c.g, c.b, c.a};
    return CaptureSample(v[channel]);
}

TEST(ReferenceGrading, ClampsAndChannels) {
    const PluginParams p = StrongGrade();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One row of float RGB pixels: 80 grades as 55, -0.2 as 0.
    const std::vector<float> src = {80.0f, 0.5f, -0.2f, 55.0f, 0.5f, 0.0f, 0.2f, nan, 0.9f};
    const std::vector<uint16_t> out = applyReference(p, 3, 1, src.data(), 3, false, false);
    // The buffer is sized for four channels per pixel, but the graded samples are packed at the
    // source's three. Pixel 2 therefore starts at index 6, its green is out[7], and indices 9 to
    // 11 stay unused.
    ASSERT_EQ(out.size(), 3u * 4u);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out[std::size_t(c)], out[std::size_t(3 + c)]) << "channel " << c;
    EXPECT_EQ(out[0], Kernel(p, 55.0f, 0.5f, 0.0f, 1.0f, 0));
    // A NaN sample is handed to the kernel as it is, so the result must equal the kernel's own
    // answer for NaN.
    EXPECT_EQ(out[7], Kernel(p, 0.2f, nan, 0.9f, 1.0f, 1));
    for (std::size_t i = 9; i < out.size(); ++i) EXPECT_EQ(out[i], 0) << "the unused tail stays zero";
    // 16-bit full scale enters as 1.0; a 2-channel source has blue 0.
    const std::vector<uint16_t> full = {65535, 65535, 65535, 65535};
    const std::vector<uint16_t> graded = applyReference(p, 1, 1, full.data(), 4, false, false);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(graded[std::size_t(c)], Kernel(p, 1, 1, 1, 1, c));
    // The same four samples now read as two pixels of two channels: two[0] is the first pixel's
    // red and two[3] the second pixel's green.
    const std::vector<uint16_t> two = applyReference(p, 2, 1, full.data(), 2, false, false);
    EXPECT_EQ(two[0], Kernel(p, 1, 1, 0, 1, 0));
    EXPECT_EQ(two[3], Kernel(p, 1, 1, 0, 1, 1));
    EXPECT_TRUE(applyReference(p, 0, 5, full.data(), 4, false, false).empty());
    // Values outside 0..1 from the kernel become 0 or 65535.
    PluginParams hot = p;
    hot.gain = 40.0f;
    const std::vector<uint16_t> bright = applyReference(hot, 1, 1, full.data(), 4, false, false);
    EXPECT_EQ(bright[0], 65535);
}

TEST(ReferenceGrading, RowsMatchTheKernelOnATallPicture) {
    const PluginParams p = StrongGrade();
    const unsigned w = 3, h = 37;  // rows not a multiple of the worker count
    std::vector<uint16_t> src(std::size_t(w) * h * 4);
    // The factor is odd, so the 444 samples all differ, and a row or channel read from the wrong
    // place changes the inputs.
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = uint16_t((i * 977) % 65536);
    const std::vector<uint16_t> out = applyReference(p, w, h, src.data(), 4, false, false);
    // Steps through rows 0, 6 and so on up to 36, the last row, which falls in the range that
    // takes the remainder. The column checked is the middle one.
    for (unsigned y = 0; y < h; y += 6) {
        const std::size_t at = (std::size_t(y) * w + 1) * 4;
        EXPECT_EQ(out[at], Kernel(p, src[at] / 65535.0f, src[at + 1] / 65535.0f, src[at + 2] / 65535.0f,
                                  src[at + 3] / 65535.0f, 0))
            << "row " << y;
    }
}

// The non-empty names are joined with dashes in the order input, contrast, negative, print,
// output, then the size is added. Spaces become underscores, but a dash already in a name is kept,
// hence "Ends--65". With no names at all the base is "Untitled".
TEST(LUTExport, DefaultFilenameTable) {
    struct Case {
        std::string idt, contrast, negative, print, odt;
        int size;
        std::string want;
    };
    for (const Case& c : std::vector<Case>{{"", "", "", "", "", 33, "Untitled-33"},
                                           {"", "", "", "", "", 65, "Untitled-65"},
                                           {"", "Soft Contrast", "", "", "", 65, "Soft_Contrast-65"},
                                           {"", "", "Neg One", "Print 2", "", 65, "Neg_One-Print_2-65"},
                                           {"", "", "", "", "Rec 709", 33, "Rec_709-33"},
                                           {"", "", "", "Ends-", "", 65, "Ends--65"},
                                           {"A", "B", "C", "D", "E", 1, "A-B-C-D-E-1"}}) {
        PluginParams p;
        p.idtName = c.idt, p.printContrastName = c.contrast, p.negativeName = c.negative, p.printName = c.print,
        p.odtName = c.odt;
        EXPECT_EQ(getDefaultFilename(p, c.size), c.want);
    }
}

TEST(LUTExport, NeutralLatticeEqualsItsInputs) {
    PluginParams p;
    p.inputColourSpace = 100;
    p.outputColourSpace = 100;
    const int n = 33;
    const std::vector<float> lattice = BakeLUT(p, n);
    ASSERT_EQ(lattice.size(), 3u * n * n * n);
    for (int i = 0; i < n * n * n; ++i) {
        // Red runs fastest, then green, then blue, the order of a .cube file. With n = 33, entry
        // 34 is red 1/32, green 1/32, blue 0.
        const float in[3] = {float(i % n) / (n - 1), float((i / n) % n) / (n - 1), float(i / (n * n)) / (n - 1)};
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(lattice[std::size_t(3 * i + c)], in[c], 2e-4) << "row " << i;
    }
    // A single point has no spacing, as n - 1 is 0, so the size is refused with an empty lattice.
    EXPECT_TRUE(BakeLUT(p, 1).empty());
}

TEST(LUTExport, AStageThatCannotLoadWritesNoLUT) {
    const fs::path dir = vxai::testing::MakeTempDir("lutexportfail");
    FakeDialogs dialogs;
    // The answer is queued although no panel should open: if the export went ahead, it would have
    // a path to write to and the checks below would catch it.
    dialogs.panelAnswers.push_back((dir / "grade.cube").string());
    PluginParams p = StrongGrade();
    p.negativeEnabled = true;
    p.negativeFile = "no/such/look.x01";
    PluginLogLines lines;
    // The reason goes back for the host's user, not only into the log.
    EXPECT_EQ(exportLUT(p, 33, (dir / "Resolve").string()),
              "Export LUT failed: a LUT of the grade could not be loaded; nothing was written.");
    EXPECT_FALSE(fs::exists(dir / "grade.cube"));
    EXPECT_TRUE(dialogs.panelRequests.empty()) << "no save panel for a LUT that cannot be made";
    EXPECT_EQ(lines.count("Export LUT failed: a LUT of the grade could not be loaded"), 1);
    // Nor is a reference graded without the stage.
    const std::vector<std::uint16_t> still(4 * 4 * 4, 30000);
    EXPECT_TRUE(applyReference(p, 4, 4, still.data(), 4, false, false).empty());
}

TEST(LUTExport, StrongGradeThroughOpenColorIO) {
    const fs::path dir = vxai::testing::MakeTempDir("lutexport");
    FakeDialogs dialogs;
    // One answer for two exports: the first call uses it up, and the second finds none, which
    // counts as cancelling.
    dialogs.panelAnswers.push_back((dir / "grade.cube").string());
    const PluginParams p = StrongGrade();
    const std::string start = (dir / "Resolve" / "Vexmere").string();
    exportLUT(p, 65, start);
    ASSERT_EQ(dialogs.panelRequests.size(), 1u);
    EXPECT_TRUE(dialogs.panelRequests[0].save);
    EXPECT_EQ(dialogs.panelRequests[0].name, "Untitled-65");
    EXPECT_EQ(dialogs.panelRequests[0].extensions, std::vector<std::string>{"cube"});
    EXPECT_EQ(dialogs.panelRequests[0].title, "Specify a .cube file to save current settings as a 3D LUT to");
    EXPECT_TRUE(fs::is_directory(start)) << "the save panel's start folder is made";
    ASSERT_TRUE(fs::exists(dir / "grade.cube"));

    // A raw config does no colour management of its own, so the exported table is the only thing
    // applied.
    auto config = OCIO::Config::CreateRaw();
    auto file = OCIO::FileTransform::Create();
    file->setSrc((dir / "grade.cube").c_str());
    file->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
    auto cpu = config->getProcessor(file)->getDefaultCPUProcessor();
    RenderParams block;
    preprocessParams(p, 1, 1, block);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    double worst = 0.0, graded = 0.0;
    const int zero = 0;
    for (int i = 0; i < 1000; ++i) {
        float c[3] = {unit(random), unit(random), unit(random)};
        // Must run before applyRGB, which overwrites c in place; the same holds for the kernel's
        // answer below.
        graded = std::max(graded, double(std::fabs(c[0] - Kernel(p, c[0], c[1], c[2], 1, 0) / 65535.0f)));
        const rgba want = processPixel(rgba{c[0], c[1], c[2], 1.0f}, block, zero, zero, zero, zero, Rational{},
                                       Rational{}, true, false, false);
        cpu->applyRGB(c);
        worst = std::max({worst, std::fabs(double(c[0] - want.r)), std::fabs(double(c[1] - want.g)),
                          std::fabs(double(c[2] - want.b))});
    }
    EXPECT_LE(worst, 5e-3) << "tetrahedral error of a 65-point lattice";
    EXPECT_GT(graded, 0.05) << "the grade is far from neutral";

    // Cancelling writes nothing.
    PluginLogLines lines;
    exportLUT(p, 33, start);
    EXPECT_EQ(lines.count("Export LUT: Bad filename"), 1);
    // The two entries are grade.cube and the Resolve folder made for the first export.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

// The export folder is a sibling of the one in the setting: the last path component is replaced by
// "Vexmere", with or without a trailing slash.
TEST(LUTExport, ResolveFolderFromTheDesktopsSetting) {
    setenv("VXAI_RESOLVE_LUT_DIR", "/opt/resolve/LUT/VexmereAi", 1);
    EXPECT_EQ(ResolveLUTExportFolder(), "/opt/resolve/LUT/Vexmere");
    setenv("VXAI_RESOLVE_LUT_DIR", "/opt/resolve/LUT/VexmereAi/", 1);
    EXPECT_EQ(ResolveLUTExportFolder(), "/opt/resolve/LUT/Vexmere");
    unsetenv("VXAI_RESOLVE_LUT_DIR");
    // Without the setting the folder lies under XDG_DATA_HOME, which must be set when this runs,
    // since a std::string cannot be built from a null getenv result.
    EXPECT_EQ(ResolveLUTExportFolder(), std::string(std::getenv("XDG_DATA_HOME")) + "/DaVinciResolve/LUT/Vexmere");
}

}  // namespace
