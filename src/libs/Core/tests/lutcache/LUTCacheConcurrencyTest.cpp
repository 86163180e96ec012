// The LUT cache under load (also run under ThreadSanitizer): concurrent first
// requests build a texture once, and textures handed to running work stay
// valid while purges run.

#include "Core/ColorPipeline.h"
#include "Core/LUTCache.h"
#include "../pipeline/LookFolderFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

namespace vxai {
namespace {

using namespace vxai::testing;

// Puts one LUTCache under load from several threads and checks both how often it builds and which
// texels come back. The first test releases its threads together so that their first requests for
// one input transform collide. The second lets workers grade in a loop while another thread purges
// textures and looks, until that thread raises a shared stop flag. Threads only fill their own
// slots or count in atomics; the main thread judges the results after the joins.
constexpr char kIdt[] = "AB000000-0000-4000-8000-000000000001";

TEST(LUTCacheConcurrencyTest, ThirtyTwoThreadsBuildOneTextureOnce) {
    LookFolder folder;
    const X01LUT idt = WarpLUT(33, 12);
    folder.write("IDT", MakeLUTDoc(kIdt, "Shared IDT", &idt));
    auto cache = folder.open(SharedContext());
    constexpr int kThreads = 32;
    std::vector<std::shared_ptr<const gpu::Texture>> got(kThreads);
    // Without the barrier an early thread could finish the build before the last one exists, and a
    // single build would prove nothing.
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // The vector already has its full size and each thread writes only its own element, so
            // no lock is needed before the joins.
            got[i] = cache->texForLUTWithUID(kIdt, LUTType::IDT);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(cache->texturesBuilt(), 1u);
    ASSERT_TRUE(got[0]);
    for (const auto& t : got) EXPECT_EQ(t, got[0]);
    EXPECT_EQ(Download(*got[0]), idt.entries);
}

TEST(LUTCacheConcurrencyTest, TexturesInUseSurvivePurges) {
    LookFolder folder;
    const X01LUT idt = WarpLUT(17, 13);
    folder.write("IDT", MakeLUTDoc(kIdt, "IDT", &idt));
    auto cache = folder.open(SharedContext());
    gpu::Context& ctx = SharedContext();

    constexpr int w = 24, h = 16;
    const auto px = RandomPixels(w, h, 4, 0.0f, 1.0f);
    const gpu::Texture input = Upload(ctx, px, w, h);
    ColorPipelineStateObject state;
    state.idtUID = kIdt;
    // Taken before any thread starts. Only the IDT is set in the state, so the bare apply3DLUT and
    // the whole pipeline must both reproduce this one result.
    const auto expected = Download(*applyColorPipeline(ctx, *cache, state, input));

    std::atomic<bool> stop{false};
    std::atomic<int> graded{0}, wrong{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&, i] {
            const gpu::Texture own = Upload(ctx, px, w, h);  // each thread its own input
            while (!stop.load()) {
                // Hold a texture across a purge, then use it.
                auto lut = cache->texForLUTWithUID(kIdt, LUTType::IDT);
                std::this_thread::yield();
                auto out = lut ? apply3DLUT(ctx, *lut, own) : std::nullopt;
                auto whole = applyColorPipeline(ctx, *cache, state, own);
                if (!out || !whole || MaxDifference(Download(*out), expected) > 1e-6f ||
                    MaxDifference(Download(*whole), expected) > 1e-6f)
                    ++wrong;
                ++graded;
                // Show looks come and go meanwhile.
                const std::string uid = "AC000000-0000-4000-8000-00000000000" + std::to_string(i);
                // The UID ends in the worker's index, 0 to 3, and the purger removes exactly those
                // four, so each add competes with the removal of the same look.
                cache->addUnsavedShowLookDoc(MakeLUTDoc(uid, "Look", nullptr, &idt));
                (void)cache->preProcessTexForLUTWithUID(uid, LUTType::ShowLook);
                (void)cache->docsOfType(LUTType::ShowLook);
            }
        });
    std::thread purger([&] {
        // Ends after 200 rounds or once 400 gradings are seen, whichever comes first; workers keep
        // running until the last purge is over.
        for (int i = 0; i < 200 && graded.load() < 400; ++i) {
            cache->purgeCachedTextures();
            (void)cache->purgeLooks({"AC000000-0000-4000-8000-000000000000", "AC000000-0000-4000-8000-000000000001",
                                     "AC000000-0000-4000-8000-000000000002", "AC000000-0000-4000-8000-000000000003"});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        stop = true;
    });
    purger.join();
    for (auto& t : workers) t.join();
    // Guards against an empty pass: with no completed round, wrong would be 0 as well.
    EXPECT_GT(graded.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace vxai
