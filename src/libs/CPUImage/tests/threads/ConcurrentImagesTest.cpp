// The match server's jobs and the pool tasks each encode, decode and write
// their own images at the same time: no state may be shared between calls.

#include "CPUImage/CPUImage.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vxai {
namespace {

TEST(ConcurrentImages, EncodeDecodeAndWriteOnManyThreads) {
    const std::filesystem::path dir = vxai::testing::MakeTempDir("threads");
    constexpr int kThreads = 8;
    constexpr int kRounds = 6;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<uint8_t> rgba(24 * 16 * 4);
            for (std::size_t i = 0; i < rgba.size(); ++i)
                rgba[i] = uint8_t(i * 31 + t * 7);
            auto image = CPUImage::createFromRGBAU8Pixels(rgba, {24, 16});
            for (int round = 0; round < kRounds; ++round) {
                const OutputFormat format = round % 2 ? OutputFormat{OutputImageFormat::Png{}}
                                                      : OutputFormat{OutputImageFormat::Tiff{}};
                const auto bytes = image->writeToMemoryFile(format);
                auto back = bytes ? CPUImage::createFromMemoryFile(FormatName(format), *bytes) : nullptr;
                const auto path = (dir / fmt::format("t{}_{}.png", t, round)).string();
                auto fromDisk = image->writeToFile(path, std::nullopt) ? CPUImage::createFromFile(path) : nullptr;
                // The same target written by every thread at once: the rename
                // leaves one whole file, never a mix.
                const auto shared = (dir / "shared.png").string();
                const bool sharedOk = bool(image->writeToFile(shared, std::nullopt));
                if (!back || !fromDisk || !sharedOk || back->computePixelHashSHA1() != image->computePixelHashSHA1() ||
                    fromDisk->computePixelHashSHA1() != image->computePixelHashSHA1())
                    ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    auto shared = CPUImage::createFromFile((dir / "shared.png").string());
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->size(), glm::ivec3(24, 16, 1));
}

}  // namespace
}  // namespace vxai
