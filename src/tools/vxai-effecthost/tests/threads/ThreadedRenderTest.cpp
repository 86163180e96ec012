// Hosts render on several threads at once: every thread's frames equal the
// same frames rendered one after another.

#include "EffectHost/EffectHost.h"

#include "Shared/X01CompressedLUT.h"
#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"
#include "VXEngine/VXFileDirectory.h"
#include "VXEntry/Params.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <thread>

namespace vxai::effecthost::testing {
namespace {

using namespace vxai::vxengine;
namespace fs = std::filesystem;

// Renders 400 frames twice, first in sequence through one host, then on eight threads with a host
// each, and requires the same bytes. All hosts share one plugin, so state leaking between threads
// would show as a differing frame. Each frame's picture and varying settings come from its seed,
// which makes the two runs comparable.
constexpr char kIdtUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0101";
constexpr char kOdtUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0102";

// A look document holding a gently curved 3D LUT.
void WriteLUTDoc(const fs::path& folder, const std::string& uid, float k) {
    X01LUT lut(3, 17);
    // The right-hand side is read in full before the assignment, so blue mixes in the original
    // red. With k 0.2 the entry (1, 0, 0) becomes (0.8, 0, 0.2); greys stay as they are.
    for (auto& e : lut.entries) e = glm::vec4(e.r * (1 - k) + k * e.g, e.g, e.b * (1 - k) + k * e.r, 1.0f);
    X01Doc doc;
    doc.uid = doc.name = uid;
    doc.lookLUT.value = X01CompressedLUT(lut.entries.cbegin(), lut.entries.cend(), lut.numDimensions, lut.size,
                                         CompressionAlgorithm::LZ4);
    doc.lookLUT.loaded = true;
    fs::create_directories(folder);
    doc.exportToFile(folder / (uid + ".x01"));
}

std::vector<std::byte> RenderFrame(Host& host, int seed) {
    const int w = 48, h = 24;
    World in = World::Make(w, h, PF_PixelFormat_ARGB128, seed % 2 == 0);
    World out = World::Make(w, h, PF_PixelFormat_ARGB128, seed % 2 == 0);
    std::mt19937 rng(static_cast<unsigned>(seed));
    std::uniform_real_distribution<float> u(-0.1f, 1.2f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) in.setPixel(x, y, {u(rng), u(rng), u(rng), 1.0f});
    // All three values are set on each call, so a reused host carries none of them over from the
    // frame before. Seed 57 gives saturation 0.57, printer red 27 and lift blue 0.01.
    host.setValue(kParamSaturation, 0.5 + 0.01 * (seed % 50));
    host.setValue(kParamPrinterRed, seed % 30);
    host.setValue(kParamLiftBlue, 0.01 * (seed % 7));
    EXPECT_EQ(host.render(in, out), PF_Err_NONE) << host.message();
    return out.storage;
}

TEST(ThreadedRender, ThreadsEqualSerialFrames) {
    // The shared look folder of this test's private folders.
    const fs::path shared = VXFileDirectory::resourcesURL();
    WriteLUTDoc(shared / VXResourceIDT, kIdtUID, 0.2f);
    WriteLUTDoc(shared / VXResourceODT, kOdtUID, 0.3f);
    static Plugin plugin(VXAI_VX_ENGINE_PLUGIN);

    constexpr int kThreads = 8, kFrames = 50;
    auto declare = [](Host& h) {
        ASSERT_EQ(h.globalSetup(), PF_Err_NONE);
        ASSERT_EQ(h.paramsSetup(), PF_Err_NONE);
        h.setText(kParamIDTUUID, kIdtUID);
        h.setText(kParamODTUUID, kOdtUID);
    };
    // Sized before the threads start: each thread appends only to its own element, so no lock is
    // needed.
    std::vector<std::vector<std::vector<std::byte>>> serial(kThreads), threaded(kThreads);
    {
        Host host(plugin);
        declare(host);
        for (int t = 0; t < kThreads; ++t)
            for (int f = 0; f < kFrames; ++f) serial[t].push_back(RenderFrame(host, t * kFrames + f));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            Host host(plugin);
            declare(host);
            for (int f = 0; f < kFrames; ++f) threaded[t].push_back(RenderFrame(host, t * kFrames + f));
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        // The size check comes first because the loop below indexes threaded[t] up to kFrames - 1.
        ASSERT_EQ(threaded[t].size(), static_cast<std::size_t>(kFrames));
        for (int f = 0; f < kFrames; ++f) EXPECT_EQ(threaded[t][f], serial[t][f]) << t << " " << f;
    }
}

}  // namespace
}  // namespace vxai::effecthost::testing
