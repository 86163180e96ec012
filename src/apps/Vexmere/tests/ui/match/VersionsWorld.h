#pragma once
// What the match choice and versions tests share: an ffmpeg-made clip, a UI
// harness with the CPU GPU backend and identity transforms, and a project
// with one shot of that clip holding versions.

#include "UiHarness.h"

#include "../../../../../libs/Core/tests/pipeline/LookFolderFixture.h"

#include "app-context/context/UIState.h"
#include "app-context/facade/AppToUI.h"
#include "project-state/ProjectState.h"

#include "Core/project/Asset.h"
#include "Core/project/Shot.h"
#include "Shared/CDLValue.h"
#include "VxaiTesting/TestEnvironment.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vxai::testing {

inline constexpr char kIdentityOdt[] = "5D2C1B0A-0000-4000-8000-00000000A0D7";
inline constexpr int kClipWidth = 132;
inline constexpr int kClipHeight = 96;
inline constexpr int kClipFrames = 50;  // two seconds at 25 fps

// A lossless RGB movie whose picture changes from frame to frame.
inline std::filesystem::path MakeClip(const std::filesystem::path& folder, const std::string& name,
                                      int width = kClipWidth, int height = kClipHeight) {
    const std::filesystem::path path = folder / name;
    const auto r = RunCommand(fmt::format(
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size={}x{}:rate=25 -frames:v {} -c:v png '{}' 2>&1", width,
        height, kClipFrames, path.string()));
    EXPECT_EQ(r.status, 0) << r.out;
    return path;
}

// The frame at `seconds` as ffmpeg decodes it, RGB 0..1 floats.
inline std::vector<float> DecodeFrame(const std::filesystem::path& clip, double seconds) {
    const std::filesystem::path raw = clip.string() + fmt::format(".{}.rgb", seconds);
    const auto r = RunCommand(fmt::format(
        "ffmpeg -nostdin -v error -y -ss {} -i '{}' -frames:v 1 -f rawvideo -pix_fmt rgb24 '{}' 2>&1", seconds,
        clip.string(), raw.string()));
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<float> out;
    FILE* f = std::fopen(raw.c_str(), "rb");
    if (!f) return out;
    for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<float>(c) / 255.0f);
    std::fclose(f);
    return out;
}

// The built-in documents every grade needs, and an identity output transform.
inline AppHarness::Options IdentityTransforms() {
    static const LookFolder* folder = [] {
        auto* f = new LookFolder();
        const X01LUT identity(3, 17);
        f->write("ODT", MakeLUTDoc(kIdentityOdt, "Identity", &identity));
        return f;
    }();
    AppHarness::Options o;
    o.gpu = true;
    o.lookFolder = folder->base();
    return o;
}

// Five distinct grades; the first is the identity.
inline std::vector<CDLValue> FiveGrades() {
    std::vector<CDLValue> cdls(5);
    cdls[1].saturation = 1.3;
    cdls[2].gainValue = ColorWheelValue::fromRgb(glm::vec3(1.1f, 0.95f, 0.9f), ColorWheelValue::Gain);
    cdls[3].liftValue = ColorWheelValue::fromRgb(glm::vec3(0.03f, -0.01f, 0.02f), ColorWheelValue::Lift);
    cdls[3].contrast = 1.15;
    cdls[4].gammaValue = ColorWheelValue::fromRgb(glm::vec3(1.1f, 1.0f, 0.9f), ColorWheelValue::Gamma);
    return cdls;
}

inline ShotVersion MatchVersion(std::vector<CDLValue> cdls, eMatchKind kind = eMatchStyle, float timeStamp = 0.5f) {
    ShotVersion v;
    v.cdlVariations = std::move(cdls);
    v.kind = kind;
    v.idt.reset();
    v.odt = kIdentityOdt;
    v.matchInfo.timeStamp = timeStamp;
    return v;
}

// A shot of `clip` (asset "A-<uuid>", none when the clip is empty) with these versions.
inline Shot& AddShot(ProjectState& project, const std::string& uuid, const std::filesystem::path& clip,
                     std::vector<ShotVersion> versions) {
    Shot shot(uuid, uuid);
    shot.idtUUID.reset();
    if (!clip.empty()) {
        const std::string asset = "A-" + uuid;
        project.assets.emplace(asset, Asset(asset, clip));
        shot.assetUUID = asset;
    }
    shot.versions = std::move(versions);
    project.appendSceneWithNewShots({shot});
    return project.timeline.scenes.back().shots.back();
}

// Mean absolute difference of an RGB888 picture and RGB floats of the same size.
inline double MeanDifference(const QImage& image, const std::vector<float>& rgb) {
    EXPECT_EQ(static_cast<std::size_t>(image.width()) * image.height() * 3, rgb.size());
    if (static_cast<std::size_t>(image.width()) * image.height() * 3 != rgb.size()) return 1.0;
    const QImage px = image.convertToFormat(QImage::Format_RGB888);
    double sum = 0.0;
    for (int y = 0; y < px.height(); ++y) {
        const uchar* row = px.constScanLine(y);
        for (int x = 0; x < px.width() * 3; ++x)
            sum += std::abs(row[x] / 255.0 - rgb[static_cast<std::size_t>(y) * px.width() * 3 + x]);
    }
    return sum / static_cast<double>(rgb.size());
}

}  // namespace vxai::testing
