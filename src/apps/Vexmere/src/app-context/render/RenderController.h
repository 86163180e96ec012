#pragma once
// Renders graded previews of shots on the thread pool; results come back as
// messages to the general system. Main thread only, except its pool tasks.

#include "app-context/events/GradingEvents.h"
#include "app-context/events/LookEvents.h"
#include "app-context/render/ShotImage.h"

#include "Core/ColorPipeline.h"
#include "Core/LUTCache.h"

#include "GPU/Texture.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <any>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vxai {

class AppContext;
class ProjectState;
class Shot;
struct RefData;

// The pipeline state of a grade: the CDL, the input transform as given (none
// leaves the step out), the output transform (kDefaultODTUID when none), the
// look-building parameters and the blend. Gamut limit and CDL order keep their
// defaults. The cache is not consulted.
ColorPipelineStateObject MakeColorPipelineStateObject(LUTCache& cache, const CDLValue& cdl,
                                                      const std::optional<std::string>& idtUID,
                                                      const CMParams& cmParams,
                                                      const std::optional<std::string>& odtUID, double blend);
// The same from a shot: its CDL (or `cdlOverride` in its place), input
// transform, look parameters and look intensity, with the project's output
// transform (always set, even when empty). The shot's gamut limit is not part
// of it.
ColorPipelineStateObject MakeColorPipelineStateObject(LUTCache& cache, const ProjectState& project, const Shot& shot,
                                                      const std::optional<CDLValue>& cdlOverride);

// ---- Compositions ------------------------------------------------------------
// Each runs one kernel over a new texture of the output size; the inputs must
// exist. Nothing when the device fails.

// The two inputs next to each other, one per half of the width (RGBA32F).
std::optional<gpu::Texture> CreateSideBySideTexture(gpu::Context& ctx, glm::ivec2 size, const gpu::Texture* first,
                                                    const gpu::Texture* second);
// The first input before `split` (a share of the width), the second after it.
std::optional<gpu::Texture> CreateSplitViewTexture(gpu::Context& ctx, glm::ivec2 size, const gpu::Texture* first,
                                                   const gpu::Texture* second, float split);
// The four inputs in the quarters: top left, top right, bottom left, bottom right.
std::optional<gpu::Texture> CreateQuadViewTexture(gpu::Context& ctx, glm::ivec2 size, const gpu::Texture* t0,
                                                  const gpu::Texture* t1, const gpu::Texture* t2,
                                                  const gpu::Texture* t3);

// "inputParams" of the embedding kernel.
struct EmbedParams {
    glm::vec4 background{0.0f};
    glm::vec2 innerSize{0.0f};
    glm::vec2 innerOrigin{0.0f};
    glm::vec4 sourceRect{0.0f, 0.0f, 1.0f, 1.0f};
    std::int32_t rotated = 0;
    std::int32_t _pad[3] = {0, 0, 0};
};
static_assert(sizeof(EmbedParams) == 64);
// The input (turned clockwise when `rotate`, its width scaled by `hScale`)
// fitted into `size` less `margin`, keeping its ratio, centred. An inner side
// below 3 pixels becomes 2.
EmbedParams MakeEmbedParams(glm::ivec2 inputSize, glm::ivec2 size, bool rotate, float hScale, glm::ivec2 margin,
                            glm::vec4 background);
// The input embedded as above on the background colour, in the input's format.
// `aspect` is accepted for the callers' sake and not applied. An 8-bit
// picture that fills `size` at its own size (no turn, no margin, no scale) is
// copied, byte for byte what the sampling gives.
std::optional<gpu::Texture> CreateEmbeddedTexture(gpu::Context& ctx, const gpu::Texture* input, glm::ivec2 size,
                                                  float aspect, bool rotate, float hScale, glm::ivec2 margin,
                                                  glm::vec4 background);
// True when CreateEmbeddedTexture copies the input.
bool EmbedIsCopy(const gpu::Texture& input, glm::ivec2 size, bool rotate, float hScale, glm::ivec2 margin);
// The embedding always through the sampling kernel.
std::optional<gpu::Texture> CreateEmbeddedTextureBySampling(gpu::Context& ctx, const gpu::Texture* input,
                                                            glm::ivec2 size, float aspect, bool rotate, float hScale,
                                                            glm::ivec2 margin, glm::vec4 background);
// The input turned 90 degrees clockwise (height x width, the input's format);
// nothing for an empty input.
std::optional<gpu::Texture> Compute90RotatedTexture(gpu::Context& ctx, const gpu::Texture& input);

// What a shot render task fills on the pool thread and the completion
// message carries back to the cache.
struct CacheItemContent {
    ShotImageRenderParams params;
    std::optional<gpu::Texture> sourceFrame;
    std::unique_ptr<RawImage> image;
};

// Renders timeline thumbnails, popup tiles and the reference preview on the
// thread pool. Every operation runs on the main thread; results arrive as
// messages to the general system (app-context/events).
class RenderController {
public:
    virtual ~RenderController() = default;

    // The cached graded image of the shot for these parameters, or null. A
    // render starts when nothing for them is cached or in flight; a request
    // for a shot whose render is in flight waits as its one pending request.
    // The image is shared: it stays valid for as long as the caller holds it,
    // whatever the cache replaces or drops meanwhile.
    virtual std::shared_ptr<const RawImage> requestShotImage(const Shot& shot, glm::ivec2 size,
                                                             const std::optional<CDLValue>& cdlOverride) = 0;
    // The general controller's hand-back of msg::ShotImageRenderCompleted.
    virtual void cacheRenderedShotImage(const std::string& shotUUID, const std::any& content) = 0;
    // The first frame of the shot's media at `size` (RGBA32F); nothing, logged, on failure.
    virtual std::optional<gpu::Texture> readShotSourceFrame(const Shot& shot, const ProjectState& project,
                                                            glm::ivec2 size) = 0;
    // One colour-tune tile of the popup's source frame; no message once the
    // popup (the frame's owner) is gone or when the grade fails.
    virtual void requestColorTunePreviewImage(std::weak_ptr<const gpu::Texture> source, int variation, int index,
                                              const ProjectState& project, const Shot& shot, const CDLValue& cdl,
                                              int generation) = 0;
    virtual void requestChromaloomPreviewImage(std::weak_ptr<const gpu::Texture> source, int index,
                                               const ProjectState& project, const Shot& shot, const CDLValue& cdl,
                                               const CMParams& cmParams, int generation) = 0;
    // The reference image for the scopes panel; the completion carries `ticket`.
    // Its zones centre on the grey of the reference's input transform (`ref.params.idt`).
    virtual void requestAiRefPreviewImage(const RefData& ref, std::uint64_t ticket) = 0;

    // The controller over the context's GPU context, LUT cache and project.
    static std::unique_ptr<RenderController> Create(AppContext* context);
    // The same over explicit services; at most `maxCachedImages` shot images
    // are kept, the least recently used going first (never the image just
    // stored, nor one still rendering).
    static std::unique_ptr<RenderController> Create(gpu::Context* gpu, LUTCache* cache, const ProjectState* project,
                                                    std::size_t maxCachedImages = kMaxCachedShotImages);
    static constexpr std::size_t kMaxCachedShotImages = 64;
};

}  // namespace vxai
