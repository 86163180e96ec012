// Writes a project of one shot of a clip holding two versions, for the
// versions panel's run on a virtual display:
//
//   vxai-versions-project <project.vx_ai> <clip> <fine LUT id>
//
// Version 0 is a style match with the fine LUT id (its reference is not in
// the library, which the project would report as missing); it
// is the shot's active version. Version 1 is a match with versions (five
// grades). Prints the two version UUIDs, one a line, after any log lines.

#include "project-state/ProjectState.h"

#include "Core/project/Asset.h"
#include "Core/project/Shot.h"
#include "MediaEngine/media-engine.h"
#include "Util/CommandLine.h"

#include <cstdio>
#include <iostream>

namespace {

constexpr vxai::cli::Usage kUsage{
    "vxai-versions-project",
    "Writes a project of one shot of CLIP holding two versions (a style match with the given fine LUT\n"
    "and a match with five grades) and prints their UUIDs, for the versions panel's window test.",
    "vxai-versions-project PROJECT.vx_ai CLIP FINE_LUT_ID", vxai::cli::Audience::eTesting};

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::cli::CheckArguments(argc, argv, kUsage, {})) return *done;
    using namespace vxai;
    if (argc != 4) return vxai::cli::UsageError(kUsage);
    MediaEngine::MediaIO::RegisterExtensions();
    ProjectState project;
    const std::optional<std::string> asset = AssetForPath(project, argv[2]);
    if (!asset) {
        std::cerr << "cannot read " << argv[2] << "\n";
        return 1;
    }
    Shot shot("shot", "clip");
    shot.assetUUID = *asset;
    ShotVersion style;
    style.kind = eMatchStyle;
    style.cdlVariations = {CDLValue{}};
    style.cdlVariations[0].saturation = 0.5;
    style.transferLUT = argv[3];
    style.matchInfo.timeStamp = 0.5f;
    ShotVersion five;
    five.kind = eMatchStyle;
    five.cdlVariations.resize(5);
    for (int i = 0; i < 5; ++i) five.cdlVariations[i].saturation = 0.6 + 0.2 * i;
    five.matchInfo.timeStamp = 0.5f;
    shot.versions = {style, five};
    shot.activeVersionIndex = style.uuid;
    shot.CDL = style.cdlVariations[0];
    project.appendSceneWithNewShots({shot});
    if (auto ok = WriteProjectFile(project, argv[1]); !ok) {
        std::cerr << ok.error() << "\n";
        return 1;
    }
    std::cout << style.uuid << "\n" << five.uuid << "\n";
    return 0;
}
