#pragma once
// Presenting textures in a window. This back end presents nothing; it keeps
// the bookkeeping (size, frame counts) so that code written against the
// interface runs unchanged. Used by the thread of the window that owns it.

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>

namespace vxai::gpu {

class Texture;

class Swapchain {
public:
    // Read by no field on this back end.
    struct Descriptor {
        void* nativeWindow = nullptr;
        glm::ivec2 size{0, 0};
        int framesInFlight = 2;
    };

    class Impl;

    // Null (after one error line) when the implementation cannot be made.
    static std::unique_ptr<Swapchain> Create(Descriptor descriptor);

    explicit Swapchain(std::unique_ptr<Impl> impl);
    ~Swapchain();

    bool create();
    bool recreate();
    bool clear();
    int frameIndex() const;
    uint64_t totalFrameCount() const;
    void submitTexture(const Texture* texture);
    bool resize(const glm::ivec2& size);
    glm::ivec2 size() const;
    void present();

private:
    std::unique_ptr<Impl> _impl;
};

}  // namespace vxai::gpu
