// vxai-prismind as a process: its white-balance cube, applied to a chart by
// OpenColorIO, matches the framework's own white balance of that chart; its
// images and cubes land where asked, and bad input is a clear failure.

#include <CPUImage/CPUImage.h>
#include <Prismind/PrismindWrapper.h>

#include <VxaiTesting/TestEnvironment.h>

#include <OpenColorIO/OpenColorIO.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace vxai::prismind {
namespace {

namespace fs = std::filesystem;
namespace OCIO = OCIO_NAMESPACE;

// A smooth chart with a blue cast: gradients and flat patches, opaque.
Image8 CastChart() {
    const int w = 192, h = 128;
    Image8 image = *Image8::Create(w, h, PixelLayout::eARGB, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &image.pixels[(std::size_t(y) * w + x) * 4];
            // Dividing by w - 1 and h - 1 makes u and v reach exactly 1 at the last column and
            // row.
            const double u = double(x) / (w - 1), v = double(y) / (h - 1);
            const double r = 0.15 + 0.6 * u, g = 0.2 + 0.5 * v, b = 0.3 + 0.4 * (1 - u * v);
            p[0] = 255;
            // The factors 0.8, 0.9 and 1.2 make the cast. Red runs from 0.12 to 0.6 (bytes 31 to
            // 153) and blue peaks at 0.7 * 1.2 = 0.84 (byte 214), so no channel clips and the cast
            // stays a plain scaling.
            p[1] = std::uint8_t(std::lround(r * 0.8 * 255));
            p[2] = std::uint8_t(std::lround(g * 0.9 * 255));
            p[3] = std::uint8_t(std::lround(std::min(1.0, b * 1.2) * 255));
        }
    return image;
}

// Callers put the path in single quotes, since the command line is parsed by a shell.
std::string Cli() { return (vxai::testing::BinDir() / "vxai-prismind").string(); }

TEST(CliTest, TheAWBCubeThroughOpenColorIOMatchesTheWhiteBalance) {
    const fs::path dir = vxai::testing::MakeTempDir("cli");
    const Image8 chart = CastChart();
    auto written = CPUImageFromImage8(chart)->writeToFile((dir / "chart.png").string(), std::nullopt);
    ASSERT_TRUE(written) << written.error();

    // 2>&1 folds the error stream into run.out, so a failed status check prints what the tool
    // said.
    auto run = vxai::testing::RunCommand("'" + Cli() + "' awb-lut '" + (dir / "chart.png").string() + "' '" +
                                         (dir / "awb.cube").string() + "' 2>&1");
    ASSERT_EQ(run.status, 0) << run.out;
    run = vxai::testing::RunCommand("'" + Cli() + "' awb '" + (dir / "chart.png").string() + "' '" +
                                    (dir / "awb.png").string() + "' 2>&1");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(fs::exists(dir / "awb.png"));

    // The reference result is computed in this process from the same pixels the tool reads back
    // from the lossless PNG.
    PrismindWrapper wrapper;
    ASSERT_TRUE(wrapper.initializeModels()) << wrapper.lastError();
    auto balanced = wrapper.transferAWBStyle(chart);
    ASSERT_TRUE(balanced) << balanced.error();

    auto transform = OCIO::FileTransform::Create();
    transform->setSrc((dir / "awb.cube").c_str());
    transform->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
    // A raw config adds no colour management of its own, so the processor applies the cube and
    // nothing else. The interpolation is named above so that the comparison does not hang on the
    // library's default.
    auto cpu = OCIO::Config::CreateRaw()->getProcessor(transform)->getDefaultCPUProcessor();
    double worst = 0;
    for (std::size_t i = 0; i < chart.pixels.size(); i += 4) {
        // Byte i is alpha; the colours follow at i + 1 to i + 3 and are scaled to the 0 to 1 range
        // the cube works in.
        float px[3] = {chart.pixels[i + 1] / 255.0f, chart.pixels[i + 2] / 255.0f, chart.pixels[i + 3] / 255.0f};
        cpu->applyRGB(px);
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(px[c] - balanced->pixels[i + 1 + c] / 255.0));
    }
    // The largest error over all pixels and channels may be two 8-bit steps: where the wrapper
    // gives 100, the cube may give 98 to 102. The 1e-6 absorbs floating-point noise.
    EXPECT_LE(worst, 2.0 / 255.0 + 1e-6) << worst * 255 << " of 255";

    // The image the CLI wrote is the wrapper's result.
    auto png = CPUImage::createFromFile((dir / "awb.png").string());
    ASSERT_TRUE(png);
    auto back = Image8FromCPUImage(*png);
    ASSERT_TRUE(back);
    // Exact equality is fair here because PNG stores 8-bit pixels without loss.
    EXPECT_EQ(back->pixels, balanced->pixels);
}

TEST(CliTest, StyleLutTransferAndBadInput) {
    const fs::path dir = vxai::testing::MakeTempDir("cli");
    const Image8 chart = CastChart();
    ASSERT_TRUE(CPUImageFromImage8(chart)->writeToFile((dir / "a.png").string(), std::nullopt));
    // The quotes are part of the string, so it can be pasted into the commands as it is.
    const std::string a = "'" + (dir / "a.png").string() + "'";
    auto run = vxai::testing::RunCommand("'" + Cli() + "' style-lut " + a + " " + a + " '" +
                                         (dir / "style.cube").string() + "' 2>&1");
    ASSERT_EQ(run.status, 0) << run.out;
    auto cube = vxai::testing::RunCommand("grep -c '^[0-9]' '" + (dir / "style.cube").string() + "'");
    // A cube of edge 32 has 32 * 32 * 32 = 32768 rows. Keyword lines start with a letter and are
    // not counted; a row starting with a minus sign would be missed and fail the test.
    EXPECT_EQ(cube.out, "32768\n");
    run = vxai::testing::RunCommand("'" + Cli() + "' transfer " + a + " " + a + " " + a + " '" +
                                    (dir / "t.png").string() + "' 2>&1");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(fs::exists(dir / "t.png"));

    { std::ofstream(dir / "bad.png") << "not an image"; }
    // The block above closes the stream, so the text is on disk before the tool opens the file.
    run = vxai::testing::RunCommand("'" + Cli() + "' awb '" + (dir / "bad.png").string() + "' '" +
                                    (dir / "x.png").string() + "' 2>&1");
    // Status 2 stands for an image that cannot be read, while the call without arguments below
    // must give 1.
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_NE(run.out.find("cannot read image"), std::string::npos) << run.out;
    // A failed run must not leave an output file behind.
    EXPECT_FALSE(fs::exists(dir / "x.png"));
    EXPECT_EQ(vxai::testing::RunCommand("'" + Cli() + "' awb 2>&1").status, 1);
}

}  // namespace
}  // namespace vxai::prismind
