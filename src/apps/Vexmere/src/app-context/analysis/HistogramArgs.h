#pragma once
// Preparing the similarity scan's arguments: the neutral grade of a shot, the
// reference hash, and rebinding arguments to another shot of the same
// comparison. Run on the owner's worker task; they read the project model and
// change nothing in it.

#include "app-context/analysis/FrameScan.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vxai {
class ProjectState;
class Shot;
class UIState;
struct MatchingRegionParams;

namespace FrameAnalysis {

// The grade in which only the shot's input transform and the project's output
// transform act: neutral CDL, default look parameters, look blend 0.
ColorPipelineStateObject NeutralShotGrade(const Shot& shot, const ProjectState& project);

// The key of a reference image (already cropped to `refRegion`) in stored
// comparisons: the text hash of its pixel digest, with the region and the
// variant flag mixed in.
uint64_t ReferenceImageHash(const CPUImage& reference, const std::optional<glm::vec4>& refRegion, bool hashVariant);

// The similarity scan's arguments for a shot (the given one, else the UI
// state's active shot) and a reference document. The reference image is
// `refImage` when given (cloned), else the document's image at `size` prepared
// with `postProcessBits`; both are cropped to the reference region when the
// region tool is on. Without a shot or reference the user is told with a
// message box; missing documents, images, shots or assets are logged. Nothing
// then.
std::optional<HistogramMatchArgs> CreateHistogramParameters(
    const std::optional<std::string>& shotUuid, const std::optional<std::string>& refUuid, bool hashVariant,
    glm::ivec2 size, UIState* uiState, ProjectState* project, LUTCache& lutCache, gpu::Context& context,
    uint32_t postProcessBits, const std::optional<MatchingRegionParams>& region,
    const std::shared_ptr<CPUImage>& refImage, const std::optional<ColorPipelineStateObject>& cpso);

// Rebinds `args` to the shot `shotUuid`: media path, shot UUID, in/out range,
// shot hash (with the stored shot region) and the shot's neutral grade. The
// reference, sizes, threads, context, cache and callbacks stay. False, with
// `args` unchanged, when there is no such shot or asset.
bool UpdateHistogramArgsWithNewShot(HistogramMatchArgs& args, const std::optional<std::string>& shotUuid,
                                    ProjectState* project);

}  // namespace FrameAnalysis
}  // namespace vxai
