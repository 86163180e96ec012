/*
 * Keeps returned textures and buffers for reuse, with one pool per device registry ID. A free
 * resource is marked volatile, so its memory may be discarded; taking it out marks it non-volatile
 * again, and one that comes back as empty is dropped. Resources in use are not tracked, so they
 * are reused only if the caller returns them.
 */
#include "VXEngine/VXFXMetalPool.h"

namespace vxai::vxengine {

namespace {

std::mutex gPoolsMutex;
std::map<std::uint64_t, std::shared_ptr<VXFXMetalPool>> gPools;

// Drops the free resources whose memory was discarded.
template <class R>
void DropDiscarded(std::vector<std::shared_ptr<R>>& free) {
    std::erase_if(free, [](const std::shared_ptr<R>& r) {
        // eKeepCurrent asks for the state without changing it, so the resources that survive stay
        // volatile.
        return r->setPurgeableState(PurgeableState::eKeepCurrent) == PurgeableState::eEmpty;
    });
}

}  // namespace

std::shared_ptr<VXFXMetalPool> VXFXMetalPool::poolForDevice(const std::shared_ptr<MetalDevice>& device) {
    if (!device) {
        return nullptr;
    }
    std::lock_guard lock(gPoolsMutex);
    auto& pool = gPools[device->registryID()];
    if (!pool) {
        pool = std::make_shared<VXFXMetalPool>(device);
    }
    return pool;
}

VXFXMetalPool::VXFXMetalPool(std::shared_ptr<MetalDevice> device) : _device(std::move(device)) {}

std::shared_ptr<MetalTexture> VXFXMetalPool::textureWithDescriptor(const TextureDescriptor& descriptor) {
    std::lock_guard lock(_mutex);
    // This also creates the list for a new descriptor, and returnTexture only files textures under
    // lists that exist.
    auto& free = _textures[descriptor];
    while (!free.empty()) {
        // Takes the most recently returned texture first and goes on past discarded ones until one
        // is intact or the list is empty.
        auto texture = std::move(free.back());
        free.pop_back();
        if (texture->setPurgeableState(PurgeableState::eNonVolatile) != PurgeableState::eEmpty) {
            return texture;
        }
    }
    return _device->newTexture(descriptor);
}

void VXFXMetalPool::returnTexture(std::shared_ptr<MetalTexture> texture) {
    if (!texture) {
        return;
    }
    std::lock_guard lock(_mutex);
    // A texture that matches no descriptor asked for so far is not kept; the pool just lets go of
    // its reference.
    for (auto& [descriptor, free] : _textures) {
        if (descriptor.width == texture->width() && descriptor.height == texture->height() &&
            descriptor.pixelFormat == texture->pixelFormat()) {
            texture->setPurgeableState(PurgeableState::eVolatile);
            free.push_back(std::move(texture));
            // Sweeps every list, not just the matching one, so discarded textures of sizes no
            // longer requested go as well.
            for (auto& [d, set] : _textures) {
                DropDiscarded(set);
            }
            return;
        }
    }
}

std::shared_ptr<MetalBuffer> VXFXMetalPool::bufferWithLength(std::size_t length, std::uint64_t options) {
    std::lock_guard lock(_mutex);
    for (auto it = _buffers.begin(); it != _buffers.end(); ++it) {
        const std::size_t have = (*it)->length();
        // Accepts less than twice the requested length: a request for 100 bytes takes a buffer of
        // 100 to 199, but not 200. A request for 0 matches none and gets a new buffer. The buffer
        // may carry more option bits than requested, but not fewer.
        if (have >= length && (have - length) < length &&
            ((*it)->options() & options) == options) {
            auto buffer = std::move(*it);
            // The erase invalidates the iterator, so both paths below must leave the loop.
            _buffers.erase(it);
            if (buffer->setPurgeableState(PurgeableState::eNonVolatile) != PurgeableState::eEmpty) {
                return buffer;
            }
            break;  // discarded: dropped, a new one is made
        }
    }
    return _device->newBuffer(length, options);
}

void VXFXMetalPool::returnBuffer(std::shared_ptr<MetalBuffer> buffer) {
    if (!buffer) {
        return;
    }
    std::lock_guard lock(_mutex);
    buffer->setPurgeableState(PurgeableState::eVolatile);
    _buffers.push_back(std::move(buffer));
    DropDiscarded(_buffers);
}

std::size_t VXFXMetalPool::freeBufferCount() const {
    std::lock_guard lock(_mutex);
    return _buffers.size();
}

std::size_t VXFXMetalPool::freeBytes() const {
    std::lock_guard lock(_mutex);
    std::size_t bytes = 0;
    for (const auto& b : _buffers) {
        // Counts resident bytes rather than lengths.
        bytes += b->residentBytes();
    }
    for (const auto& [descriptor, free] : _textures) {
        for (const auto& t : free) {
            bytes += t->residentBytes();
        }
    }
    return bytes;
}

std::size_t VXFXMetalPool::freeTextureCount() const {
    std::lock_guard lock(_mutex);
    std::size_t n = 0;
    for (const auto& [descriptor, free] : _textures) {
        n += free.size();
    }
    return n;
}

}  // namespace vxai::vxengine
