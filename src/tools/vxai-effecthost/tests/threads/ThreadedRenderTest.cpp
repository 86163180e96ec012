// Hosts render on several threads at once: every thread's frames equal the
// same frames rendered one after another.

#include "EffectHost/EffectHost.h"

#include "LookFolderFixture.h"
#include "VXEngine/VXFileDirectory.h"
#include "VXEntry/Params.h"

#include <gtest/gtest.h>

#include <thread>

namespace vxai::effecthost::testing {
namespace {

using namespace vxai::testing;
using namespace vxai::vxengine;

constexpr char kIdtUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0101";
constexpr char kOdtUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0102";

std::vector<std::byte> RenderFrame(Host& host, int seed) {
    const int w = 48, h = 24;
    World in = World::Make(w, h, PF_PixelFormat_ARGB128, seed % 2 == 0);
    World out = World::Make(w, h, PF_PixelFormat_ARGB128, seed % 2 == 0);
    const auto px = RandomPixels(w, h, static_cast<unsigned>(seed), -0.1f, 1.2f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto& p = px[static_cast<std::size_t>(y) * w + x];
            in.setPixel(x, y, {p.r, p.g, p.b, p.a});
        }
    host.setValue(kParamSaturation, 0.5 + 0.01 * (seed % 50));
    host.setValue(kParamPrinterRed, seed % 30);
    host.setValue(kParamGamutLimit, seed % 3 == 0 ? 1 : 0);
    EXPECT_EQ(host.render(in, out), PF_Err_NONE) << host.message();
    return out.storage;
}

TEST(ThreadedRender, ThreadsEqualSerialFrames) {
    LookFolder folder;
    const X01LUT idt = WarpLUT(17, 1), odt = WarpLUT(17, 2);
    folder.write(VXResourceIDT, MakeLUTDoc(kIdtUID, "IDT", &idt, nullptr, X01DocIntent::eInputTransform));
    folder.write(VXResourceODT, MakeLUTDoc(kOdtUID, "ODT", &odt, nullptr, X01DocIntent::eOutputTransform));
    const fs::path shared = VXFileDirectory::resourcesURL();
    fs::remove_all(shared);
    fs::create_directory_symlink(folder.base(), shared);
    static Plugin plugin(VXAI_VX_ENGINE_PLUGIN);

    constexpr int kThreads = 8, kFrames = 50;
    auto declare = [](Host& h) {
        ASSERT_EQ(h.globalSetup(), PF_Err_NONE);
        ASSERT_EQ(h.paramsSetup(), PF_Err_NONE);
        h.setText(kParamIDTUUID, kIdtUID);
        h.setText(kParamODTUUID, kOdtUID);
    };
    std::vector<std::vector<std::vector<std::byte>>> serial(kThreads), threaded(kThreads);
    {
        Host host(plugin);
        declare(host);
        for (int t = 0; t < kThreads; ++t)
            for (int f = 0; f < kFrames; ++f) serial[t].push_back(RenderFrame(host, t * kFrames + f));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Host host(plugin);
            declare(host);
            for (int f = 0; f < kFrames; ++f) threaded[t].push_back(RenderFrame(host, t * kFrames + f));
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(threaded[t].size(), static_cast<std::size_t>(kFrames));
        for (int f = 0; f < kFrames; ++f) EXPECT_EQ(threaded[t][f], serial[t][f]) << t << " " << f;
    }
}

}  // namespace
}  // namespace vxai::effecthost::testing
