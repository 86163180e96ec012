#pragma once
// One run of a kernel of the kernel library over images.
//
// Use once: create, bind arguments by the kernel's argument names (a name the
// kernel lacks is tried with "_1" appended, then is a fatal assertion), set the
// block size, then exactly one dispatch() followed by await(), or one
// dispatchAndAwait(). Binding or dispatching again after the dispatch is a
// fatal assertion. A pass destroyed without a dispatch runs nothing.
//
// The pass holds references to what it binds until it is destroyed, so
// textures and buffers may be released by the caller after the dispatch.
// A pass belongs to the thread that made it; any number of passes may run at
// once on different threads. A texture written by one pass may be read by
// another only after the first pass's await() returned.

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vxai::gpu {

class Context;
class Texture;
class Buffer;
class Sampler;

class ComputePass {
public:
    class Impl;

    // Nothing (after a recoverable assertion naming the kernel) when the
    // context has no library or the kernel is not in it.
    static std::optional<ComputePass> create(Context& context, const std::string& kernelName);

    explicit ComputePass(std::unique_ptr<Impl> impl);
    ComputePass(ComputePass&& other) noexcept;
    ComputePass& operator=(ComputePass&& other) noexcept;
    ~ComputePass();
    ComputePass(const ComputePass&) = delete;
    ComputePass& operator=(const ComputePass&) = delete;

    void setTexture(const Texture& texture, const std::string& name);
    void setBuffer(const Buffer& buffer, const std::string& name);
    void setSampler(const Sampler& sampler, const std::string& name);
    // Copies the bytes (at most 4096, a fatal assertion beyond); the span need
    // not outlive the call.
    void setBytes(std::span<const std::byte> bytes, const std::string& name);

    // Takes the block when every component is at least 1 and their product is
    // within maxTotalThreadsPerThreadgroup(); returns the block in effect.
    glm::ivec3 trySetBlockSize(glm::ivec3 blockSize);
    int maxTotalThreadsPerThreadgroup() const;

    // Starts `threadgroups` groups of the current block size; does not wait.
    void dispatch(glm::ivec3 threadgroups);
    // Covers a 2D image of `size` with square blocks of the largest square
    // within the thread limit, then waits.
    bool dispatchAndAwait(glm::ivec2 size);
    // Waits for the dispatched work; false (after one error line "Error during
    // shader execution: {}.") when the kernel reported an error, e.g. a missing
    // or unsuitable binding, or when nothing was dispatched.
    bool await();

    Impl& impl() const;

private:
    std::unique_ptr<Impl> _impl;
};

}  // namespace vxai::gpu
