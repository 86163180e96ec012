#pragma once
// What the render controller's tasks post to the general system (Target_App).

#include "CPUImage/CPUImage.h"
#include "GPU/Texture.h"

#include <any>
#include <memory>
#include <optional>
#include <string>

namespace vxai::msg {

// `content` holds a std::shared_ptr<CacheItemContent>; the general controller
// hands it back through RenderController::cacheRenderedShotImage.
struct ShotImageRenderCompleted {
    std::string shotUUID;
    std::any content;
};

// Posted in a std::shared_ptr. `generation` is the caller's request counter,
// returned unchanged so that popups can drop tiles of older requests.
struct ColorTunePreviewImageRenderCompleted {
    int variation = 0;
    int index = 0;
    std::optional<gpu::Texture> texture;  // always set by the render; empty only when default-made
    std::unique_ptr<CPUImage> cpuImage;
    int generation = 0;
};

struct ChromaloomPreviewImageRenderCompleted {
    int index = 0;
    std::optional<gpu::Texture> texture;  // always set by the render; empty only when default-made
    std::unique_ptr<CPUImage> cpuImage;
    int generation = 0;
};

// Posted in a std::shared_ptr. A scope that cannot be drawn stays empty.
struct ReferenceScopePreviewCompleted {
    std::optional<gpu::Texture> reference;
    std::optional<gpu::Texture> waveform;
    std::optional<gpu::Texture> parade;
    std::optional<gpu::Texture> vectorscope;
    std::optional<gpu::Texture> zones;
};

}  // namespace vxai::msg
