/*
 * Builds the viewer's composed pictures on the GPU and gathers the colour settings of a shot. The
 * side-by-side, split, quad, embed and rotate functions differ only in kernel, size, format and
 * bindings; Compose does the shared work and waits for the result. Embedding first checks whether
 * a plain copy would do. The colour pipeline functions run nothing on the GPU and only fill a
 * state object.
 */
#include "app-context/render/RenderController.h"

#include "Core/ReferenceImages.h"
#include "Core/project/Shot.h"
#include "GPU/ComputePass.h"
#include "GPU/Sampler.h"
#include "project-state/ProjectState.h"

#include <cmath>
#include <functional>
#include <span>

namespace vxai {

namespace {

// One composition pass: a linear clamp-to-edge sampler, the output texture,
// the caller's bindings, one dispatch over the output.
std::optional<gpu::Texture> Compose(gpu::Context& ctx, const std::string& kernel, TexelFormat format,
                                    glm::ivec2 size, const std::string& outputName,
                                    const std::function<void(gpu::ComputePass&)>& bind) {
    using S = gpu::Sampler;
    std::optional<S> sampler = S::create(ctx, true, S::Filter::Linear, S::Filter::Linear, S::AddressMode::ClampToEdge,
                                         S::AddressMode::ClampToEdge, S::AddressMode::ClampToEdge);
    std::optional<gpu::ComputePass> pass = gpu::ComputePass::create(ctx, kernel);
    // Any failed step, here or below, gives an empty optional, so callers have one case to handle.
    if (!sampler || !pass) return std::nullopt;
    std::optional<gpu::Texture> out = gpu::Texture::create2D(ctx, format, 1, size);
    if (!out) return std::nullopt;
    pass->setSampler(*sampler, "texSampler");
    // Runs before the dispatch and within this call, which is why the callers' lambdas may capture
    // their arguments by reference.
    bind(*pass);
    pass->setTexture(*out, outputName);
    // Waits for the GPU, so the returned texture is already filled.
    if (!pass->dispatchAndAwait(size)) return std::nullopt;
    return out;
}

// A view, not a copy: the value must live until the bytes have been handed over. For the float[4]
// below it spans 16 bytes.
template <class T>
std::span<const std::byte> BytesOf(const T& v) {
    return std::as_bytes(std::span(&v, 1));
}

}  // namespace

// Both pointers are dereferenced without a test, so the caller must pass real textures; the same
// goes for the split and quad views.
std::optional<gpu::Texture> CreateSideBySideTexture(gpu::Context& ctx, glm::ivec2 size, const gpu::Texture* first,
                                                    const gpu::Texture* second) {
    return Compose(ctx, "RenderSideBySideShader", TexelFormat::RGBA32F, size, "outputTex",
                   [&](gpu::ComputePass& p) {
                       p.setTexture(*first, "inputTex0");
                       p.setTexture(*second, "inputTex1");
                   });
}

std::optional<gpu::Texture> CreateSplitViewTexture(gpu::Context& ctx, glm::ivec2 size, const gpu::Texture* first,
                                                   const gpu::Texture* second, float split) {
    // The split position sits in the first of four floats; the other three are zero filler.
    const float block[4] = {split, 0.0f, 0.0f, 0.0f};
    return Compose(ctx, "RenderSplitShader", TexelFormat::RGBA32F, size, "outputTex", [&](gpu::ComputePass& p) {
        p.setTexture(*first, "inputTex0");
        p.setTexture(*second, "inputTex1");
        p.setBytes(BytesOf(block), "splitParams");
    });
}

std::optional<gpu::Texture> CreateQuadViewTexture(gpu::Context& ctx, glm::ivec2 size, const gpu::Texture* t0,
                                                  const gpu::Texture* t1, const gpu::Texture* t2,
                                                  const gpu::Texture* t3) {
    return Compose(ctx, "RenderQuadShader", TexelFormat::RGBA32F, size, "outputTex", [&](gpu::ComputePass& p) {
        p.setTexture(*t0, "inputTex0");
        p.setTexture(*t1, "inputTex1");
        p.setTexture(*t2, "inputTex2");
        p.setTexture(*t3, "inputTex3");
    });
}

// Works out where the picture lies inside the output. If a picture fits a 960x960 output as
// 960x540 with no margin, innerSize is (960, 540) and innerOrigin is (0, 210).
EmbedParams MakeEmbedParams(glm::ivec2 inputSize, glm::ivec2 size, bool rotate, float hScale, glm::ivec2 margin,
                            glm::vec4 background) {
    glm::ivec2 source = rotate ? glm::ivec2(inputSize.y, inputSize.x) : inputSize;
    // Applied after the swap, so for a rotated picture hScale stretches the width as shown: 1000
    // at 1.5 becomes 1500.
    source.x = static_cast<int>(std::trunc(static_cast<float>(source.x) * hScale));
    const glm::ivec2 fit = GetSizeKeepRatio(source, size);
    // The margin is the total for both sides, since the picture is centred afterwards: 20 leaves
    // 10 at each edge of a picture that filled the output.
    glm::ivec2 inner = fit - margin;
    // A margin larger than the picture would give a zero or negative size; 2 is the least that can
    // come out.
    if (inner.x < 3) inner.x = 2;
    if (inner.y < 3) inner.y = 2;
    EmbedParams p;
    p.background = background;
    p.innerSize = glm::vec2(inner);
    // Halved as floats, so an odd remainder keeps its half pixel: an output of 101 and an inner
    // size of 100 start at 0.5.
    p.innerOrigin = glm::vec2(size - inner) * 0.5f;
    p.rotated = rotate ? 1 : 0;
    return p;
}

bool EmbedIsCopy(const gpu::Texture& input, glm::ivec2 size, bool rotate, float hScale, glm::ivec2 margin) {
    // Sampling at texel centres lands on each texel give or take a rounding
    // error far below half a step of an 8-bit channel, so 8-bit pictures (what
    // the player shows) come out of the kernel unchanged; float ones may not.
    if (input.texelFormat() != TexelFormat::RGBA8UB) return false;
    const glm::ivec2 inputSize(input.size());
    if (rotate || inputSize != size || input.size().z > 1) return false;
    // Uses the same arithmetic as the kernel's parameters, so a margin or scale that shrinks or
    // shifts the picture rules out the copy. The background does not affect placement, hence the
    // zero.
    const EmbedParams p = MakeEmbedParams(inputSize, size, rotate, hScale, margin, glm::vec4(0.0f));
    return p.innerSize == glm::vec2(size) && p.innerOrigin == glm::vec2(0.0f);
}

std::optional<gpu::Texture> CreateEmbeddedTexture(gpu::Context& ctx, const gpu::Texture* input, glm::ivec2 size,
                                                  float aspect, bool rotate, float hScale, glm::ivec2 margin,
                                                  glm::vec4 background) {
    // The copy can ignore the background because the picture covers the whole output. The clone
    // gives the caller a texture of its own, as the sampling path does.
    if (EmbedIsCopy(*input, size, rotate, hScale, margin)) return input->clone(ctx);
    return CreateEmbeddedTextureBySampling(ctx, input, size, aspect, rotate, hScale, margin, background);
}

std::optional<gpu::Texture> CreateEmbeddedTextureBySampling(gpu::Context& ctx, const gpu::Texture* input,
                                                            glm::ivec2 size, float /*aspect*/, bool rotate,
                                                            float hScale, glm::ivec2 margin, glm::vec4 background) {
    const EmbedParams params =
        MakeEmbedParams(glm::ivec2(input->size()), size, rotate, hScale, margin, background);
    // The output takes the input's texel format, unlike the comparison views, which are always
    // RGBA32F.
    return Compose(ctx, "EmbedTextureKeepRatioShader", input->texelFormat(), size, "outTexture",
                   [&](gpu::ComputePass& p) {
                       p.setTexture(*input, "inTexture");
                       p.setBytes(BytesOf(params), "inputParams");
                   });
}

std::optional<gpu::Texture> Compute90RotatedTexture(gpu::Context& ctx, const gpu::Texture& input) {
    const glm::ivec3 s = input.size();
    // An empty texture has nothing to rotate and is refused before any GPU object is made.
    if (s.x * s.y * std::max(s.z, 1) == 0 || s.z == 0) return std::nullopt;
    // Width and height trade places: 1920x1080 in, 1080x1920 out.
    return Compose(ctx, "Rotate90Shader", input.texelFormat(), {s.y, s.x}, "outTexture",
                   [&](gpu::ComputePass& p) { p.setTexture(input, "inTexture"); });
}

// The cache is not read here. Only the output transform has a fallback, the default id; a missing
// input transform stays missing in the state.
ColorPipelineStateObject MakeColorPipelineStateObject(LUTCache&, const CDLValue& cdl,
                                                      const std::optional<std::string>& idtUID,
                                                      const CMParams& cmParams,
                                                      const std::optional<std::string>& odtUID, double blend) {
    ColorPipelineStateObject state;
    state.cdl = cdl;
    state.idtUID = idtUID;
    state.odtUID = odtUID ? *odtUID : std::string(kDefaultODTUID);
    state.cmParams = cmParams;
    state.blend = blend;
    return state;
}

// An override replaces the shot's CDL as a whole, while the other values still come from the shot
// and the output transform from the project.
ColorPipelineStateObject MakeColorPipelineStateObject(LUTCache& cache, const ProjectState& project, const Shot& shot,
                                                      const std::optional<CDLValue>& cdlOverride) {
    return MakeColorPipelineStateObject(cache, cdlOverride ? *cdlOverride : shot.CDL, shot.idtUUID, shot.cmParam,
                                        std::optional<std::string>(project.odtUUID),
                                        static_cast<double>(shot.showLookIntensity));
}
}  // namespace vxai
