#include "VXEngine/MetalDevice.h"

#include "Util/Log.h"

#include <algorithm>
#include <atomic>
#include <fstream>

namespace vxai::vxengine {

namespace {

std::atomic<std::uint64_t> gNextRegistryID{0x1000};

// The manifest: '#' comments and blank lines, the header line
// "vxai-kernel-manifest 1", then one kernel name per line.
std::optional<std::vector<std::string>> ReadManifest(const std::filesystem::path& path,
                                                     std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "Unable to open the kernel library " + path.string();
        return std::nullopt;
    }
    std::vector<std::string> names;
    bool header = false;
    std::string line;
    while (std::getline(in, line)) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        const auto last = line.find_last_not_of(" \t\r");
        std::string text = line.substr(first, last - first + 1);
        if (!header) {
            if (text != "vxai-kernel-manifest 1") {
                error = "Not a kernel library: " + path.string();
                return std::nullopt;
            }
            header = true;
            continue;
        }
        names.push_back(std::move(text));
    }
    if (!header) {
        error = "Not a kernel library: " + path.string();
        return std::nullopt;
    }
    return names;
}

}  // namespace

std::size_t BytesPerTexel(PixelFormat format) {
    switch (format) {
    case PixelFormat::eRGBA8Unorm:
    case PixelFormat::eBGRA8Unorm: return 4;
    case PixelFormat::eRGBA16Unorm:
    case PixelFormat::eRGBA16Float: return 8;
    case PixelFormat::eRGBA32Float: return 16;
    default: return 0;
    }
}

PurgeableState MetalResource::setPurgeableState(PurgeableState state) {
    std::lock_guard lock(_stateMutex);
    const PurgeableState previous = _state;
    if (state == PurgeableState::eKeepCurrent || previous == PurgeableState::eEmpty) {
        return previous;
    }
    _state = state;
    return previous;
}

bool MetalResource::discardIfVolatile() {
    std::lock_guard lock(_stateMutex);
    if (_state != PurgeableState::eVolatile) {
        return false;
    }
    _state = PurgeableState::eEmpty;
    releaseMemory();
    return true;
}

MetalBuffer::MetalBuffer(std::size_t length, std::uint64_t options)
    : _bytes(length), _length(length), _options(options) {}

void MetalBuffer::releaseMemory() {
    std::vector<std::byte>().swap(_bytes);
}

MetalTexture::MetalTexture(const TextureDescriptor& descriptor, std::size_t bytesPerRow)
    : _descriptor(descriptor),
      _bytesPerRow(std::max(bytesPerRow, std::size_t{descriptor.width} * BytesPerTexel(descriptor.pixelFormat))),
      _texelCount(std::size_t{descriptor.width} * descriptor.height),
      _bytes(_bytesPerRow * descriptor.height) {}

MetalTexture::MetalTexture(std::shared_ptr<MetalBuffer> buffer, PixelFormat format,
                           std::size_t texelCount)
    : _bytesPerRow(texelCount * BytesPerTexel(format)),
      _texelCount(texelCount),
      _buffer(std::move(buffer)) {
    _descriptor.width = static_cast<std::uint32_t>(std::min<std::size_t>(texelCount, UINT32_MAX));
    _descriptor.height = 1;
    _descriptor.pixelFormat = format;
    _descriptor.usage = kTextureUsageShaderRead | kTextureUsageShaderWrite;
    _descriptor.resourceOptions = _buffer ? _buffer->options() : kResourceStorageModePrivate;
}

std::byte* MetalTexture::contents() {
    if (_buffer) {
        return _buffer->contents();
    }
    return _bytes.empty() ? nullptr : _bytes.data();
}

void MetalTexture::releaseMemory() {
    if (!_buffer) {
        std::vector<std::byte>().swap(_bytes);
    }
}

std::shared_ptr<MetalDevice> MetalDevice::create(const std::filesystem::path& libraryPath) {
    std::shared_ptr<MetalDevice> device(new MetalDevice());
    device->_registryID = gNextRegistryID.fetch_add(1);
    device->_kernelNames = ReadManifest(libraryPath, device->_libraryError);
    if (!device->_kernelNames) {
        Log()->error("ERR: {}", device->_libraryError);
    }
    return device;
}

std::shared_ptr<MetalDevice> MetalDevice::create() {
    return create(VXAI_VXENGINE_METALLIB_PATH);
}

bool MetalDevice::libraryHasFunction(const std::string& name) const {
    return _kernelNames && std::find(_kernelNames->begin(), _kernelNames->end(), name) != _kernelNames->end();
}

void MetalDevice::track(const std::shared_ptr<MetalResource>& resource) {
    std::lock_guard lock(_resourcesMutex);
    std::erase_if(_resources, [](const std::weak_ptr<MetalResource>& r) { return r.expired(); });
    _resources.push_back(resource);
}

std::shared_ptr<MetalBuffer> MetalDevice::newBuffer(std::size_t length, std::uint64_t options) {
    if (length == 0 || length > kMaxBufferLength) {
        return nullptr;
    }
    auto buffer = std::make_shared<MetalBuffer>(length, options);
    track(buffer);
    return buffer;
}

std::shared_ptr<MetalTexture> MetalDevice::newTexture(const TextureDescriptor& descriptor, std::size_t bytesPerRow) {
    const std::uint64_t row = std::max<std::uint64_t>(bytesPerRow, std::uint64_t{descriptor.width} *
                                                                       BytesPerTexel(descriptor.pixelFormat));
    const std::uint64_t bytes = descriptor.width == 0 || BytesPerTexel(descriptor.pixelFormat) == 0
                                    ? 0
                                    : row * descriptor.height;
    if (bytes == 0 || bytes > kMaxBufferLength) {
        return nullptr;
    }
    auto texture = std::make_shared<MetalTexture>(descriptor, static_cast<std::size_t>(row));
    track(texture);
    return texture;
}

void MetalDevice::discardVolatileResources() {
    std::vector<std::shared_ptr<MetalResource>> alive;
    {
        std::lock_guard lock(_resourcesMutex);
        for (const auto& weak : _resources) {
            if (auto r = weak.lock()) {
                alive.push_back(std::move(r));
            }
        }
    }
    for (const auto& r : alive) {
        r->discardIfVolatile();
    }
}

}  // namespace vxai::vxengine
