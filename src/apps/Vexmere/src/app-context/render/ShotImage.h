#pragma once
// One graded frame of a shot: read from the media (or handed in), graded on
// the GPU, with optional previews and a CPU copy. Stateless; any thread that
// may use the GPU context.

#include "Core/ColorPipeline.h"
#include "Core/LUTCache.h"
#include "Core/Scopes.h"

#include "CPUImage/RawImage.h"
#include "GPU/Context.h"
#include "GPU/Texture.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

namespace vxai {

struct ShotImageRenderParams {
    ColorPipelineStateObject cpso;
    std::filesystem::path mediaPath;
    std::optional<std::pair<int64_t, int64_t>> inOut;
    glm::ivec2 readSize{0, 0};
};
bool operator==(const ShotImageRenderParams& a, const ShotImageRenderParams& b);

enum ShotImageRenderFlags : unsigned {
    SourcePreview = 0x02,
    InputTransformPreview = 0x04,
    ScopeOfSource = 0x20,
    ScopeOfInputTransformPreview = 0x40,
};

struct ShotImageRenderResult {
    std::optional<gpu::Texture> sourceFrame;            // RGBA32F
    std::unique_ptr<gpu::Texture> sourcePreview;        // RGBA8UB
    std::unique_ptr<gpu::Texture> gradedPreview;        // RGBA8UB
    std::unique_ptr<gpu::Texture> inputTransformPreview;  // RGBA8UB
    std::unique_ptr<gpu::Texture> scopeImage;           // A2BGR10; null without a scope
    std::unique_ptr<RawImage> gradedCpuImage;
};

// The "Rec.709 without grade" view of `state`: its input transform alone,
// shown through the default Rec.709 output transform (never the project's).
ColorPipelineStateObject InputTransformPreviewState(const ColorPipelineStateObject& state);

// The first frame of the media (the start of `inOut` when given) at
// `readSize`, as RGBA32F; nothing (logged) when it cannot be read.
std::optional<gpu::Texture> ReadSourceFrame(gpu::Context& ctx, const std::filesystem::path& path,
                                            const std::optional<std::pair<int64_t, int64_t>>& inOut,
                                            glm::ivec2 readSize);

// The scope picture of one graded frame, A2BGR10; null for ActiveScope::None
// or when the scope cannot be made. The zones measure the image before the
// output transform; the others the source with ScopeOfSource in `flags`, the
// input-transform view with ScopeOfInputTransformPreview when there is one,
// else the final image. The zones centre on `zonesMiddleGrey` (ZonesMiddleGrey
// of the shot's input transform).
std::unique_ptr<gpu::Texture> RenderFrameScope(gpu::Context& ctx, ActiveScope scope, unsigned flags,
                                               const gpu::Texture& beforeOutputTransform, const gpu::Texture& graded,
                                               const gpu::Texture& source, const gpu::Texture* inputTransformView,
                                               float zonesMiddleGrey = kZonesMiddleGrey);

// Reads the frame when `source` is empty, grades it with `params.cpso` and
// fills what `flags` and `cpuCopy` ask for. An unreadable frame gives an empty
// result; a failed grade a result with only `sourceFrame`; `scope` as
// RenderFrameScope makes it.
ShotImageRenderResult RenderShotImage(gpu::Context& ctx, LUTCache& cache, const ShotImageRenderParams& params,
                                      std::optional<gpu::Texture> source, bool cpuCopy, unsigned flags,
                                      ActiveScope scope);

}  // namespace vxai
