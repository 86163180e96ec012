/*
 * Offers the swapchain interface without displaying anything: creating, recreating and clearing
 * just report success, and submitted textures are ignored. What it keeps is the size last given to
 * resize() and a count of presents.
 */
#include "GPU/Swapchain.h"

#include "Util/Log.h"

#include <stdexcept>

namespace vxai::gpu {

class Swapchain::Impl {
public:
    explicit Impl(Descriptor) {}

    glm::ivec2 size{0, 0};
    // Stays 0, because present() advances the total count alone.
    int frameIndex = 0;
    uint64_t totalFrameCount = 0;
};

std::unique_ptr<Swapchain> Swapchain::Create(Descriptor descriptor) {
    try {
        return std::make_unique<Swapchain>(std::make_unique<Impl>(descriptor));
    } catch (const std::runtime_error& e) {
        Log()->error("Failed to create swapchain, error: {}", e.what());
        return nullptr;
    }
}

Swapchain::Swapchain(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
Swapchain::~Swapchain() = default;

bool Swapchain::create() { return true; }
bool Swapchain::recreate() { return true; }
bool Swapchain::clear() { return true; }
int Swapchain::frameIndex() const { return _impl->frameIndex; }
uint64_t Swapchain::totalFrameCount() const { return _impl->totalFrameCount; }
void Swapchain::submitTexture(const Texture*) {}

bool Swapchain::resize(const glm::ivec2& size) {
    _impl->size = size;
    return true;
}

// Reads back what resize() stored, and is 0 x 0 until its first call.
glm::ivec2 Swapchain::size() const { return _impl->size; }
void Swapchain::present() { ++_impl->totalFrameCount; }

}  // namespace vxai::gpu
