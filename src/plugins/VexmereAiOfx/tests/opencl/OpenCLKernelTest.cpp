// The OpenCL kernel on pocl against the CPU kernel: the destination and both
// captures over a table of configurations (every LUT stage, the 30 profiles
// in and out, the pictures, the reference corners, a width that is no
// multiple of the work-group size), the kernel block's layout, and the
// failures that leave the frame to the caller.

#include "ColorSpaceMappings.h"
#include "KernelBlock.h"
#include "LUTCache.h"
#include "OpenCLRender.h"
#include "PixelKernel.h"
#include "PluginParams.h"
#include "RenderParams.h"

#include "VxaiTesting/TestEnvironment.h"

#include "../PluginLogLines.h"

#include <CL/cl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Owns a context and a queue on the first device of the first platform. Both stay null when there
// is none, which the tests read as a reason to skip. It is handed on by reference, because a copy
// would release the same handles a second time.
struct Queue {
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    Queue() {
        cl_platform_id platform = nullptr;
        cl_device_id device = nullptr;
        if (clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS ||
            clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS)
            return;
        context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, nullptr);
        if (context) queue = clCreateCommandQueue(context, device, 0, nullptr);
    }
    ~Queue() {
        // Released in the reverse order of creation, the queue before the context it belongs to.
        if (queue) clReleaseCommandQueue(queue);
        if (context) clReleaseContext(context);
    }
};

// One picture with all its outputs: four floats a pixel for source and destination, and four
// 16-bit samples a pixel for each capture.
struct Frame {
    int width, height;
    std::vector<float> src, dst;
    std::vector<std::uint16_t> unprocessed, processed;
};

Frame MakeFrame(int width, int height, unsigned seed) {
    // -7 lies far outside the source range and marks a destination pixel that was never written;
    // the 1 in the captures below serves the same purpose.
    Frame f{width, height, {}, std::vector<float>(std::size_t(width) * height * 4, -7.0f), {}, {}};
    std::mt19937 rng(seed);
    // Slightly wider than 0 to 1, so that the kernels also meet values below black and above
    // white. The generator is seeded, so the same size and seed give the same frame.
    std::uniform_real_distribution<float> u(-0.05f, 1.05f);
    for (int i = 0; i < width * height; ++i) f.src.insert(f.src.end(), {u(rng), u(rng), u(rng), u(rng)});
    f.unprocessed.assign(std::size_t(width) * height * 4, 1);
    f.processed.assign(std::size_t(width) * height * 4, 1);
    return f;
}

// The frame through the CPU kernel, as the render path draws it.
void RunCPU(RenderParams p, Frame& f) {
    // The block is a copy, so pointing it at this frame's captures does not change the caller's
    // block.
    p.unprocessedCapture = f.unprocessed.data();
    p.processedCapture = f.processed.data();
    for (int y = 0; y < f.height; ++y) {
        // Offset in floats, four to a pixel: row 2 of a frame 1000 wide starts at 8000.
        const std::size_t row = std::size_t(y) * f.width * 4;
        GradePixels(p, f.src.data() + row, f.dst.data() + row, f.width, 0, y, f.width, f.height);
    }
}

// The frame through RunOpenCLKernel on buffers of the queue.
bool RunGPU(const Queue& q, RenderParams p, Frame& f) {
    // The block refers to the locks by pointer, so they have to outlive the kernel call; here they
    // last until the function returns.
    std::mutex a, b;
    p.unprocessedCapture = f.unprocessed.data();
    p.processedCapture = f.processed.data();
    p.unprocessedCaptureLock = &a;
    p.processedCaptureLock = &b;
    const std::size_t bytes = f.src.size() * sizeof(float);
    // Both buffers start as copies of the frame. If the kernel does not run, the read below
    // therefore brings the -7 marks back.
    cl_mem src = clCreateBuffer(q.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, bytes, f.src.data(), nullptr);
    cl_mem dst = clCreateBuffer(q.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, bytes, f.dst.data(), nullptr);
    // The pointer arguments carry cl_mem handles and not host addresses, so they are only cast and
    // must not be dereferenced on this side.
    const bool ok = RunOpenCLKernel(q.queue, f.width, f.height, p, static_cast<const float*>(static_cast<void*>(src)),
                                    unsigned(f.width), static_cast<float*>(static_cast<void*>(dst)), unsigned(f.width),
                                    0, 0);
    // The read blocks and the queue runs in order, so the pixels have arrived before the buffers
    // are released.
    clEnqueueReadBuffer(q.queue, dst, CL_TRUE, 0, bytes, f.dst.data(), 0, nullptr, nullptr);
    clReleaseMemObject(src);
    clReleaseMemObject(dst);
    return ok;
}

struct Differences {
    float pixels = 0;
    int captures = 0;  // largest difference of a 16-bit sample
};

// Takes the largest difference over the whole frame. Up to 1 it is absolute, above that relative:
// 200 against 200.02 counts as 0.0001, the same as 0.5 against 0.5001.
Differences Compare(const Frame& a, const Frame& b) {
    Differences d;
    for (std::size_t i = 0; i < a.dst.size(); ++i) {
        const float x = a.dst[i], y = b.dst[i];
        if (std::isnan(x) && std::isnan(y)) continue;
        // Relative beyond 1: the HDR outputs reach hundreds.
        d.pixels = std::max(d.pixels, std::fabs(x - y) / std::max(1.0f, std::fabs(x)));
    }
    for (std::size_t i = 0; i < a.unprocessed.size(); ++i) {
        d.captures = std::max(d.captures, std::abs(int(a.unprocessed[i]) - int(b.unprocessed[i])));
        d.captures = std::max(d.captures, std::abs(int(a.processed[i]) - int(b.processed[i])));
    }
    return d;
}

// Makes a smooth synthetic cube of n x n x n entries with three floats each, so 2187 floats for n
// = 9. The seed sets only k, the strength of the bend. n must be at least 2, since the grid step
// divides by n - 1.
std::vector<float> Warp3D(unsigned n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.1f, 0.4f);
    const float k = u(rng);
    std::vector<float> d;
    // Blue is the outer loop and red the inner one, so red changes fastest in the table.
    for (unsigned b = 0; b < n; ++b)
        for (unsigned g = 0; g < n; ++g)
            for (unsigned r = 0; r < n; ++r) {
                const float p[3] = {float(r) / (n - 1), float(g) / (n - 1), float(b) / (n - 1)};
                // Each output mixes in the next channel, so a kernel that swapped two axes would
                // give different colours. The weights add up to 1, which keeps the values between
                // 0 and 1.
                for (int c = 0; c < 3; ++c) d.push_back((1 - k) * std::pow(p[c], 1 + k) + k * p[(c + 1) % 3]);
            }
    return d;
}

class OpenCLKernel : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so the bodies can use the queue
        // without checking it.
        if (!q.queue) GTEST_SKIP() << "no OpenCL device";
        // The mappings and the bundle path are process globals, set before a test body builds its
        // first block.
        loadMappings();
        g_pluginPath = (vxai::testing::BinDir().parent_path() / "OFX/Plugins/VexmereAiOfx.ofx.bundle").string();
    }
    // Builds a block with many grading stages switched on, so that a case which edits nothing
    // still exercises them. The edit runs last and can override any of the values.
    static RenderParams Block(const std::function<void(PluginParams&)>& edit) {
        PluginParams p;
        // 100 is the code of an Arri LogC3 space, used for input and output alike.
        p.inputColourSpace = p.outputColourSpace = 100;
        p.liftEnabled = p.gainEnabled = p.gammaEnabled = true;
        p.lift = 0.03f;
        p.gain = 1.1f;
        p.gammaG = 1.2f;
        p.temperatureEnabled = true;
        p.temperature = -300;
        p.cmyEnabled = true;
        p.cmyAmount = 1.0f;
        p.cmyM = 1.2f;
        p.pushPullLightEnabled = true;
        p.pushPullLight = 1.1f;
        p.matchSaturation = 0.15f;
        edit(p);
        RenderParams b;
        // The size is fixed at 1000x3; tests that draw a smaller frame give its real size to the
        // kernel call itself.
        EXPECT_TRUE(preprocessParams(p, 1000, 3, b));
        return b;
    }
    // One queue for the whole process, so what is built on it can be used again by later tests.
    static inline Queue q;
};

// Both kernels draw the same random frame with the same block, and the destination and both
// captures must agree within the tolerances of the case.
TEST_F(OpenCLKernel, EqualsTheCPUKernel) {
    // The four cubes differ in size and bend, so a table bound to the wrong stage would show. They
    // are declared before the cases because the blocks hold bare pointers into them.
    const std::vector<float> neg = Warp3D(9, 1), print = Warp3D(17, 2), post = Warp3D(5, 3), pre = Warp3D(7, 4);
    std::vector<float> contrast;
    for (int i = 0; i < 64; ++i) {
        const float x = i / 63.0f;
        // A different curve for each channel (an S-curve, a straight line and a square root), so
        // mixed-up channels cannot cancel out.
        contrast.insert(contrast.end(), {x * x * (3 - 2 * x), x, std::sqrt(x)});
    }
    std::vector<std::uint16_t> reference(6 * 2 * 4);
    // The largest value is 47 * 1301 = 61147, which still fits in 16 bits, so all 48 samples are
    // distinct.
    for (std::size_t i = 0; i < reference.size(); ++i) reference[i] = std::uint16_t(i * 1301);
    struct Case {
        std::string name;
        std::function<void(RenderParams&)> edit;
        float tolerance = 1e-4f;  // 1e-4 of 65535 for the captures
        int captureTolerance = 7;
    };
    std::vector<Case> cases = {
        {"the wheels and look-building stages", [](RenderParams&) {}},
        {"contrast, negative, print and post-processing LUTs",
         [&](RenderParams& b) {
             b.contrastLUT = contrast.data();
             b.contrastSize = 64;
             b.contrastMix = 0.6f;
             b.negativeLUT = neg.data();
             b.negativeSize = 9;
             b.negativeMix = 0.5f;
             b.printLUT = print.data();
             b.printSize = 17;
             b.printMix = 0.7f;
             b.postProcessLUT = post.data();
             b.postProcessSize = 5;
             b.postProcessMix = 0.3f;
         }},
        {"a show look's pre-process table before crunch",
         [&](RenderParams& b) {
             b.preProcessLUT = pre.data();
             b.preProcessSize = 7;
             b.preProcessMix = 0.8f;
             b.crunchStrength = 0.4f;
         }},
        {"crunch and blend",
         [](RenderParams& b) {
             b.crunchStrength = 0.4f;
             b.blendAmount = 0.3f;
         }},
        {"a null LUT with a size is no stage",
         [](RenderParams& b) {
             // Size and mix are set but the pointer stays null, so both kernels have to decide by
             // the pointer.
             b.negativeSize = 9;
             b.negativeMix = 1.0f;
         }},
    };
    for (int corner = 0; corner < 4; ++corner)
        cases.push_back({"reference corner " + std::to_string(corner), [&reference, corner](RenderParams& b) {
                             b.referenceImage = reference.data();
                             // Two bytes a sample: 48 samples make 96 bytes.
                             b.referenceBytes = std::uint32_t(reference.size() * 2);
                             b.referenceWidth = 6;
                             b.referenceHeight = 2;
                             b.referenceCorner = corner;
                         }});
    // Where a curve is steep, the single-precision differences of the
    // device's pow, log and exp before it (a few units in the last place)
    // grow: the encodings with a steep linear segment below black (F-Log,
    // L-Log, JPLog2, ACEScct) and the PQ decoding.
    const std::map<int, float> steepOut = {{153, 5e-4f}, {155, 5e-4f}, {215, 5e-4f}, {280, 5e-4f}};
    for (int code : kTransformCodes) {
        // Only the input side of these two codes gets the wider limits; 40 of 65535 is about 6e-4,
        // in line with the 5e-4 for the pixels.
        const bool pq = code == 260 || code == 270;
        cases.push_back({"input " + std::to_string(code), [code](RenderParams& b) { b.inputSpace = code; },
                         pq ? 5e-4f : 1e-4f, pq ? 40 : 7});
        const auto steep = steepOut.find(code);
        // Codes missing from the table keep the normal 1e-4, and the capture limit stays at 7 for
        // every output.
        cases.push_back({"output " + std::to_string(code), [code](RenderParams& b) { b.outputSpace = code; },
                         steep == steepOut.end() ? 1e-4f : steep->second});
    }
    // Width 1000: no multiple of any work-group size but 8.
    for (const Case& c : cases) {
        // A fresh block for each case, so that the edits do not add up.
        RenderParams block = Block([](PluginParams&) {});
        c.edit(block);
        // The same seed twice gives identical sources, so a difference can come only from the
        // kernels.
        Frame cpu = MakeFrame(1000, 3, 7), gpu = MakeFrame(1000, 3, 7);
        RunCPU(block, cpu);
        // Ends the test if nothing was drawn, since comparing against the -7 marks would say
        // nothing.
        ASSERT_TRUE(RunGPU(q, block, gpu)) << c.name;
        const Differences d = Compare(cpu, gpu);
        EXPECT_LE(d.pixels, c.tolerance) << c.name;
        EXPECT_LE(d.captures, c.captureTolerance) << c.name;
    }
}

// Here the edits are made to the plug-in parameters, and preprocessParams turns them into tables
// and pictures, so the loading path is covered along with the kernels.
TEST_F(OpenCLKernel, EqualsTheCPUKernelWithTheBuiltInLUTsAndPictures) {
    struct Case {
        const char* name;
        std::function<void(PluginParams&)> edit;
        // A display encode's slope at black is unbounded: a float rounding
        // of 1e-9 of linear light in the output table's result (the two
        // kernels' sums of its corners) shows as up to 4e-4 of display white
        // (a tenth of an 8-bit code) in the deepest shadows.
        float tolerance = 1e-4f;
    };
    const Case cases[] = {
        {"gamut limits", [](PluginParams& p) {
             p.gamutLimitREnabled = p.gamutLimitGEnabled = p.gamutLimitBEnabled = true;
             p.gamutLimitR = 0.2f;
             p.gamutLimitG = 0.5f;
             // Enabled with an amount of 0, next to two channels with a real amount.
             p.gamutLimitB = 0.0f;
         }},
        {"display input and output LUTs", [](PluginParams& p) {
             // The input code lies in the 1220 to 1270 range of the LUT table and the output code
             // in 2220 to 2270, so both ends go through a table.
             p.inputColourSpace = 1220;
             p.outputColourSpace = 2250;
         }, 6e-4f},
        {"zones LUT and guide", [](PluginParams& p) { p.testOVLut = p.testOVOverlay = true; }},
        {"light ramp", [](PluginParams& p) { p.testLightRamp = true; }},
        {"tone map", [](PluginParams& p) { p.testToneMap = true; }},
    };
    for (const Case& c : cases) {
        PluginParams p;
        p.inputColourSpace = p.outputColourSpace = 100;
        c.edit(p);
        RenderParams block;
        // The block is prepared for the same 96x54 as the frames, because the pictures are laid
        // out for the frame size.
        ASSERT_TRUE(preprocessParams(p, 96, 54, block)) << c.name;
        Frame cpu = MakeFrame(96, 54, 3), gpu = MakeFrame(96, 54, 3);
        RunCPU(block, cpu);
        ASSERT_TRUE(RunGPU(q, block, gpu)) << c.name;
        const Differences d = Compare(cpu, gpu);
        EXPECT_LE(d.pixels, c.tolerance) << c.name;
        EXPECT_LE(d.captures, 7) << c.name;
    }
}

TEST_F(OpenCLKernel, SkippedCapturesAreLeftAlone) {
    RenderParams block = Block([](PluginParams&) {});
    block.skipCapture = true;
    Frame f = MakeFrame(40, 2, 1);
    ASSERT_TRUE(RunGPU(q, block, f));
    for (std::uint16_t s : f.unprocessed) ASSERT_EQ(s, 1);
    for (std::uint16_t s : f.processed) ASSERT_EQ(s, 1);
    // The pixel no longer holds its mark, so the frame was drawn and only the captures were left
    // out.
    EXPECT_NE(f.dst[0], -7.0f);
}

// Needs no device, so it stands outside the fixture and runs even where the other tests are
// skipped. It pins byte offsets, because the device program reads the block by position and a
// moved field would give wrong pictures without an error.
TEST(KernelBlock, OffsetsAndPacking) {
    RenderParams p;
    p.inputSpace = 1220;
    p.outputSpace = 2220;
    p.liftRGB[1] = 0.25f;
    p.pushPullFactor = 1.5f;
    p.crunchStrength = 0.5f;
    p.referenceCorner = 3;
    p.contrastSize = 64;  // no data: no stage
    const float table[3] = {0.25f, 0.5f, 0.75f};
    p.preProcessLUT = table;
    p.preProcessSize = 1;
    p.preProcessMix = 0.75f;
    const KernelParams k = MakeKernelParams(p, 1920, 1080, 1920, 1920, 5, 0);
    const auto b = PackBlock232(k);
    const auto small = PackBlock228(k);
    // Copied out byte by byte, since the packed array has no guaranteed alignment for a 4-byte
    // value.
    auto i32 = [&](std::size_t o) {
        std::int32_t v;
        std::memcpy(&v, b.data() + o, 4);
        return v;
    };
    auto f32 = [&](std::size_t o) {
        float v;
        std::memcpy(&v, b.data() + o, 4);
        return v;
    };
    EXPECT_EQ(i32(0), 1920);
    EXPECT_EQ(i32(4), 1080);
    EXPECT_EQ(i32(16), 1220);
    EXPECT_EQ(i32(20), 2220);
    EXPECT_EQ(b[24], 1);
    EXPECT_EQ(b[25], 0);
    EXPECT_EQ(f32(32), 0.25f);
    // The push-pull factor is set once but expected at two offsets, here and at 84.
    EXPECT_EQ(f32(76), 1.5f);
    EXPECT_EQ(f32(84), 1.5f);
    EXPECT_EQ(f32(148), 0.5f);
    EXPECT_EQ(i32(160), 0);
    EXPECT_EQ(i32(220), 3);
    EXPECT_EQ(i32(224), 0);
    EXPECT_EQ(i32(228), 1);
    // The shorter form must equal the start of the longer one, so that an offset means the same in
    // both.
    EXPECT_TRUE(std::equal(small.begin(), small.end(), b.begin()));
    // The pre-process stage's words follow the 232-byte form.
    EXPECT_EQ(sizeof k, 240u);
    std::uint32_t preSize = 0;
    float preMix = 0;
    // Read by offset and not by member name, so that the check covers the place as well as the
    // value.
    std::memcpy(&preSize, reinterpret_cast<const std::uint8_t*>(&k) + 232, 4);
    std::memcpy(&preMix, reinterpret_cast<const std::uint8_t*>(&k) + 236, 4);
    EXPECT_EQ(preSize, 1u);
    EXPECT_EQ(preMix, 0.75f);
    // fillArguments leaves the frame's fields zero.
    const auto filled = PackBlock232(fillArguments(p));
    // The first 16 bytes belong to the frame, which fillArguments is not given.
    for (std::size_t o = 0; o < 16; ++o) EXPECT_EQ(filled[o], 0) << o;
    EXPECT_EQ(filled[24], 0);
}

// Last: the queue keeps its failed build for the rest of the process.
TEST_F(OpenCLKernel, ZZAKernelThatDoesNotBuildLeavesTheFrameToTheCaller) {
    // A queue of its own, because the fixture's may already hold a working program and would then
    // never read the broken file.
    Queue own;
    ASSERT_NE(own.queue, nullptr);
    const auto file = vxai::testing::MakeTempDir("kernel") / "broken.cl";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // kernel is loaded.
    std::ofstream(file) << "__kernel void applyEffectKernel( {";
    // Has to be set before the first run on this queue and stay set for both runs.
    setenv("VXAI_OFX_TEST_KERNEL_FILE", file.c_str(), 1);
    PluginLogLines log;
    RenderParams block = Block([](PluginParams&) {});
    Frame f = MakeFrame(8, 2, 1);
    EXPECT_FALSE(RunGPU(own, block, f));
    // The second run fails too, but the counts below stay at one: the build is not tried again and
    // the log does not grow with each frame.
    EXPECT_FALSE(RunGPU(own, block, f));
    unsetenv("VXAI_OFX_TEST_KERNEL_FILE");
    for (float v : f.dst) ASSERT_EQ(v, -7.0f);  // untouched
    for (std::uint16_t s : f.unprocessed) ASSERT_EQ(s, 1);
    EXPECT_EQ(log.count("Unable to build program"), 1);
    EXPECT_EQ(log.count("Skipping OpenCL processing due to invalid kernel"), 1);
}

}  // namespace
