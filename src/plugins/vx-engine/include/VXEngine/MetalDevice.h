#pragma once
// The effect's GPU device on the CPU compute backend: buffers and textures in
// host memory with the platform's resource options and purgeable states, the
// plug-in's kernel library (a kernel manifest, see KernelRegistry.h) and the
// device's capabilities.
//
// A volatile resource's memory may be freed at any time, as the system frees
// volatile memory under pressure: here the device keeps the memory of its
// volatile resources within a bound (volatileMemoryLimit()), discarding the
// longest idle first, and frees all of it when asked
// (discardVolatileResources()), as the process's memory watcher does when
// memory is short or the device has not rendered for a while (MemoryWatch.h).
// A resource made non-volatile again reports through the previous state
// whether its contents were discarded (eEmpty).
//
// Thread safety: a device, its buffers' purgeable states and its registry
// may be used from any thread. The contents of a buffer are not locked.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vxai::vxengine {

// Resource options (the platform's bit values).
inline constexpr std::uint64_t kResourceCPUCacheModeWriteCombined = 1;
inline constexpr std::uint64_t kResourceStorageModeShared = 0;
inline constexpr std::uint64_t kResourceStorageModeManaged = 1u << 4;
inline constexpr std::uint64_t kResourceStorageModePrivate = 2u << 4;
// Linear textures over buffers start and advance at this many bytes.
inline constexpr std::size_t kLinearTextureAlignment = 256;

enum class PurgeableState : int {
    eKeepCurrent = 1,
    eNonVolatile = 2,
    eVolatile = 3,
    eEmpty = 4,
};

// Texel formats by their platform values. RGBA16F is texel value 15 of the
// GPU layer's own numbering; these are the effect hosts' values.
enum class PixelFormat : std::uint32_t {
    eInvalid = 0,
    eRGBA8Unorm = 70,
    eBGRA8Unorm = 80,  // string textures (bytes B, G, R, A, premultiplied)
    eRGBA16Unorm = 110,
    eRGBA16Float = 115,
    eRGBA32Float = 125,
};
// Bytes per texel of the formats above, 0 for any other.
[[nodiscard]] std::size_t BytesPerTexel(PixelFormat format);

class DeviceMemory;

// Purgeable state shared by buffers and textures.
class MetalResource : public std::enable_shared_from_this<MetalResource> {
public:
    virtual ~MetalResource();
    // Sets the state (eKeepCurrent only asks) and answers the previous one. A
    // discarded resource stays empty: making it non-volatile answers eEmpty.
    PurgeableState setPurgeableState(PurgeableState state);
    // The system frees a volatile resource's memory; false when not volatile.
    bool discardIfVolatile();
    // Bytes of memory of its own now held (0 for a view of a buffer, and once discarded).
    std::size_t residentBytes();

protected:
    // The same without the state lock (for the resource's own use under it).
    virtual std::size_t memoryBytes() const = 0;
    virtual void releaseMemory() = 0;

private:
    friend class MetalDevice;
    std::mutex _stateMutex;
    PurgeableState _state = PurgeableState::eNonVolatile;
    std::shared_ptr<DeviceMemory> _memory;  // the making device's accounts; none for a resource made alone
    std::size_t _accountedBytes = 0;
};

class MetalBuffer final : public MetalResource {
public:
    MetalBuffer(std::size_t length, std::uint64_t options);
    // Host memory of length() bytes (zero-filled when made); null once discarded.
    std::byte* contents() { return _bytes.empty() ? nullptr : _bytes.data(); }
    const std::byte* contents() const { return _bytes.empty() ? nullptr : _bytes.data(); }
    std::size_t length() const { return _length; }
    std::uint64_t options() const { return _options; }
    // Managed storage is coherent host memory here: nothing to flush.
    void didModifyRange(std::size_t /*offset*/, std::size_t /*length*/) {}

private:
    void releaseMemory() override;
    std::size_t memoryBytes() const override { return _bytes.size(); }
    std::vector<std::byte> _bytes;
    std::size_t _length;
    std::uint64_t _options;
};

struct TextureDescriptor {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelFormat pixelFormat = PixelFormat::eRGBA32Float;
    std::uint64_t usage = 0;  // shader read 1, shader write 2
    std::uint64_t resourceOptions = kResourceStorageModePrivate;
    auto operator<=>(const TextureDescriptor&) const = default;
};
inline constexpr std::uint64_t kTextureUsageShaderRead = 1;
inline constexpr std::uint64_t kTextureUsageShaderWrite = 2;

// A 2D texture in its own memory, or a no-copy view of a buffer as a
// one-dimensional texture buffer of `texelCount` texels (the kernel finds
// pixel (x, y) at texel y x row length + x).
class MetalTexture final : public MetalResource {
public:
    // Rows of `bytesPerRow` bytes (0: packed; a smaller value counts as packed).
    explicit MetalTexture(const TextureDescriptor& descriptor, std::size_t bytesPerRow = 0);
    MetalTexture(std::shared_ptr<MetalBuffer> buffer, PixelFormat format, std::size_t texelCount);

    const TextureDescriptor& descriptor() const { return _descriptor; }
    std::uint32_t width() const { return _descriptor.width; }
    std::uint32_t height() const { return _descriptor.height; }
    PixelFormat pixelFormat() const { return _descriptor.pixelFormat; }
    std::size_t bytesPerRow() const { return _bytesPerRow; }
    std::size_t texelCount() const { return _texelCount; }
    // The texels (the viewed buffer's memory for a view); null once discarded.
    std::byte* contents();
    const std::shared_ptr<MetalBuffer>& viewedBuffer() const { return _buffer; }

private:
    void releaseMemory() override;
    std::size_t memoryBytes() const override { return _bytes.size(); }
    TextureDescriptor _descriptor;
    std::size_t _bytesPerRow = 0;
    std::size_t _texelCount = 0;
    std::vector<std::byte> _bytes;
    std::shared_ptr<MetalBuffer> _buffer;
};

class MetalDevice {
public:
    // A device whose kernel library is the manifest at `libraryPath`; when it
    // cannot be read the device has no library (hasLibrary() false).
    static std::shared_ptr<MetalDevice> create(const std::filesystem::path& libraryPath);
    // The same with the plug-in's own manifest ("vx-engine.metallib").
    static std::shared_ptr<MetalDevice> create();

    std::uint64_t registryID() const { return _registryID; }
    bool hasLibrary() const { return _kernelNames.has_value(); }
    // Why the library could not be loaded (empty when it was).
    const std::string& libraryError() const { return _libraryError; }
    // Whether the manifest lists the kernel.
    bool libraryHasFunction(const std::string& name) const;

    bool supportsReadWriteTextureTier2() const { return _tier2; }
    // Test switch: a device without tier-2 read-write textures.
    void setSupportsReadWriteTextureTier2(bool supported) { _tier2 = supported; }

    // Zero-filled; none for a length of 0 or above the device's maximum.
    std::shared_ptr<MetalBuffer> newBuffer(std::size_t length, std::uint64_t options);
    std::shared_ptr<MetalTexture> newTexture(const TextureDescriptor& descriptor, std::size_t bytesPerRow = 0);
    static constexpr std::size_t kMaxBufferLength = std::size_t{1} << 34;

    // The system frees the memory of every volatile resource made here (as
    // under memory pressure); answers the bytes freed.
    std::size_t discardVolatileResources();
    // GPU work is being encoded for the device (each command buffer notes it);
    // the memory watcher's idle delay runs from the last time.
    void noteRender();
    // None before the first render.
    std::optional<std::chrono::steady_clock::time_point> lastRender() const;
    // The most memory the device's volatile resources keep; a resource made
    // volatile beyond it has the longest idle ones discarded first.
    static constexpr std::size_t kDefaultVolatileMemoryLimit = std::size_t{1} << 30;
    void setVolatileMemoryLimit(std::size_t bytes);
    std::size_t volatileMemoryLimit() const;
    // Memory now held by the device's volatile resources, and by all of them.
    std::size_t volatileBytes() const;
    std::size_t allocatedBytes() const;
    // Test switch: allocations fail once the memory of the device's resources
    // would pass `bytes` (none: no limit), as on a device out of memory.
    void setAllocationLimit(std::optional<std::size_t> bytes);

private:
    MetalDevice();
    std::uint64_t _registryID = 0;
    std::optional<std::vector<std::string>> _kernelNames;
    std::string _libraryError;
    bool _tier2 = true;
    std::shared_ptr<DeviceMemory> _memory;
    std::atomic<std::chrono::steady_clock::rep> _lastRender{0};  // 0: none yet
    // Accounts a new resource of `bytes`; false (nothing accounted) past the allocation limit.
    bool admit(std::size_t bytes);
    void track(const std::shared_ptr<MetalResource>& resource, std::size_t bytes);
};

}  // namespace vxai::vxengine
