// Damaged, empty and missing files: the engine reports failure or delivers what it
// can, and never ends the process.

#include "ffmpeg/MediaEngineFFMpeg.h"

#include "../fixtures/MediaFixtures.h"

#include <gtest/gtest.h>

#include <random>

namespace vxai::MediaEngine {
namespace {

using testing::media::GetFixtures;
using testing::media::ReadBytes;
using testing::media::WriteBytes;

// Opens, probes and reads every stream of `file` to the end (bounded).
void Exercise(const std::filesystem::path& file, bool still) {
    MediaEngineFFMpeg engine;
    MediaEngineDescriptor d;
    d.path = file;
    d.is_still = still;
    if (!engine.open(d)) return;
    if (const auto v = engine.find_best_video_stream()) {
        (void)engine.stream_data(*v);
        (void)engine.stream_data_with_probing(*v, nullptr);
        if (engine.start_reading(*v, nullptr, TexelFormat::RGBA32F)) {
            for (int i = 0; i < 400 && engine.read_next_frame(); ++i) {
            }
            (void)engine.seek_to(0.2);
            (void)engine.seek_to_normalized(0.7, false);
            (void)engine.read_next_frame();
        }
    }
    if (const auto a = engine.find_best_audio_stream(std::nullopt)) {
        if (engine.start_reading(*a, nullptr, TexelFormat::RGBA32F)) {
            for (int i = 0; i < 400 && engine.read_next_frame(); ++i) {
            }
        }
    }
}

TEST(FFmpegBadInput, TruncatedAndCorruptCopiesOfEveryFixtureNeverCrash) {
    const auto& fx = GetFixtures();
    const auto dir = testing::MakeTempDir("bad");
    std::mt19937 rng(7);
    for (const auto& file : {fx.bframes, fx.prores, fx.lossless, fx.lossless16, fx.still, fx.three, fx.withAudio,
                             fx.audioOnly}) {
        SCOPED_TRACE(file.filename().string());
        const std::vector<uint8_t> bytes = ReadBytes(file);
        ASSERT_FALSE(bytes.empty());
        const bool still = file.extension() == ".png";
        for (double fraction : {0.0, 0.01, 0.1, 0.33, 0.5, 0.9, 0.99}) {
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * fraction));
            const auto path = dir / ("cut_" + std::to_string(static_cast<int>(fraction * 100)) + "_" +
                                     file.filename().string());
            WriteBytes(path, cut);
            Exercise(path, still);
        }
        for (int round = 0; round < 3; ++round) {
            std::vector<uint8_t> corrupt = bytes;
            std::uniform_int_distribution<size_t> at(corrupt.size() / 8, corrupt.size() - 1);
            for (int i = 0; i < 40; ++i) corrupt[at(rng)] = static_cast<uint8_t>(rng());
            const auto path = dir / ("corrupt_" + std::to_string(round) + "_" + file.filename().string());
            WriteBytes(path, corrupt);
            Exercise(path, still);
        }
    }
}

TEST(FFmpegBadInput, MissingAndEmptyFilesDoNotOpen) {
    const auto dir = testing::MakeTempDir("empty");
    WriteBytes(dir / "empty.mp4", {});
    for (const auto& path : {dir / "missing.mp4", dir / "empty.mp4"}) {
        MediaEngineFFMpeg engine;
        MediaEngineDescriptor d;
        d.path = path;
        EXPECT_FALSE(engine.open(d));
        EXPECT_FALSE(engine.start_reading(0, nullptr, TexelFormat::RGBA32F));
        EXPECT_FALSE(engine.read_next_frame());
        EXPECT_FALSE(engine.find_best_audio_stream(std::nullopt));
        EXPECT_EQ(engine.size(0), glm::ivec2(0, 0));
        EXPECT_FALSE(engine.isRaw(3));
    }
}

TEST(FFmpegBadInput, AudioOnlyFileOpensWithoutAVideoStream) {
    MediaEngineFFMpeg engine;
    MediaEngineDescriptor d;
    d.path = GetFixtures().audioOnly;
    ASSERT_TRUE(engine.open(d));
    EXPECT_FALSE(engine.find_best_video_stream());
    EXPECT_TRUE(engine.video_streams().empty());
    EXPECT_TRUE(engine.find_best_audio_stream(std::nullopt));
}

TEST(FFmpegBadInput, UnrepresentableRangeBoundIsIgnoredNotAppliedAsGarbage) {
    MediaEngineFFMpeg engine;
    MediaEngineDescriptor d;
    d.path = GetFixtures().three;
    d.range_us = std::make_pair(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
    ASSERT_TRUE(engine.open(d));
    ASSERT_TRUE(engine.start_reading(0, nullptr, TexelFormat::RGBA32F));
    int n = 0;
    while (engine.read_next_frame()) ++n;
    EXPECT_EQ(n, 3);
}

}  // namespace
}  // namespace vxai::MediaEngine
