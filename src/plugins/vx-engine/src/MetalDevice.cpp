/*
 * Models a GPU device in host memory: buffers and textures are byte vectors, and the kernel
 * library is a text list of names. A new resource is first admitted against the allocation limit,
 * then built, then tied to the device's shared memory account. Marking a resource volatile puts it
 * in that account's idle queue, and going past the volatile bound discards from the longest idle
 * end. A discarded resource becomes empty and stays so. Each resource has its own state lock
 * besides the account's lock, and discards take them one after the other, not nested the wrong way
 * round.
 */
#include "VXEngine/MetalDevice.h"

#include "Util/Log.h"
#include "VXEngine/MemoryWatch.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <list>
#include <unordered_map>

namespace vxai::vxengine {

namespace {

// fetch_add returns the old value, so the first device gets 0x1000 and later ones count up from
// there.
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
        // Carriage returns count as blanks, so a list with Windows line ends reads the same.
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        const auto last = line.find_last_not_of(" \t\r");
        std::string text = line.substr(first, last - first + 1);
        // The first line with content must be the header; kernel names are accepted only after it.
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
    // Reached by an empty file or one with comments alone. A header without names is valid and
    // gives an empty list.
    if (!header) {
        error = "Not a kernel library: " + path.string();
        return std::nullopt;
    }
    return names;
}

}  // namespace

// The memory accounts of one device: the bytes of its resources and its
// volatile resources, longest idle first. Lock order: a resource's state lock
// may be held while this one is taken, never the reverse.
class DeviceMemory {
public:
    // Accounts a new resource; false past the allocation limit.
    bool admit(std::size_t bytes) {
        std::lock_guard lock(_mutex);
        // Compares with the room left instead of adding, so nothing can wrap. With a limit of 100
        // and 70 allocated, 30 bytes pass and 31 fail; if the limit was lowered below what is
        // allocated, the room is 0.
        if (_allocationLimit && bytes > *_allocationLimit - std::min(_allocated, *_allocationLimit)) {
            return false;
        }
        _allocated += bytes;
        return true;
    }
    void released(std::size_t bytes) {
        std::lock_guard lock(_mutex);
        _allocated -= std::min(bytes, _allocated);
    }
    // True when the volatile memory is now past its bound.
    bool becameVolatile(MetalResource* key, std::weak_ptr<MetalResource> ref, std::size_t bytes) {
        std::lock_guard lock(_mutex);
        // Removing an earlier entry first keeps its bytes from being counted twice and moves the
        // resource to the most recent end.
        removeLocked(key);
        _index[key] = _idle.insert(_idle.end(), Idle{key, std::move(ref), bytes});
        _volatileBytes += bytes;
        // Only reports the excess. The caller still holds the resource's state lock here, so
        // reclaiming has to wait until it lets go.
        return _volatileBytes > _volatileLimit;
    }
    void leftVolatile(MetalResource* key) {
        std::lock_guard lock(_mutex);
        removeLocked(key);
    }
    // Discards the longest idle resources until the volatile memory is within
    // its bound (all of them with `all`). Runs outside every resource's lock.
    std::size_t reclaim(bool all) {
        // The strong references live outside the locked block: if one turns out to be the last
        // owner, the resource's destructor takes _mutex again, which would deadlock inside.
        std::vector<std::pair<std::shared_ptr<MetalResource>, std::size_t>> victims;
        {
            std::lock_guard lock(_mutex);
            // With a bound of 100 and idle entries of 60, 30 and 50 bytes, the total of 140 loses
            // the 60 and stops at 80.
            while (!_idle.empty() && (all || _volatileBytes > _volatileLimit)) {
                Idle idle = std::move(_idle.front());
                _idle.pop_front();
                _index.erase(idle.key);
                _volatileBytes -= idle.bytes;
                // A reference that no longer locks belongs to a resource being destroyed; its
                // destructor settles the allocated bytes.
                if (auto r = idle.ref.lock()) {
                    victims.emplace_back(std::move(r), idle.bytes);
                }
            }
        }
        std::size_t freed = 0;
        for (const auto& [r, bytes] : victims) {
            // The owner may have taken the resource back since the list was read, so the state is
            // tested again under its own lock and only real discards count.
            if (r->discardIfVolatile()) freed += bytes;
        }
        return freed;
    }
    void setVolatileLimit(std::size_t bytes) {
        {
            std::lock_guard lock(_mutex);
            _volatileLimit = bytes;
        }
        // A lower bound takes effect at once. The mutex is given up first because reclaim() locks
        // it itself.
        reclaim(false);
    }
    std::size_t volatileLimit() const {
        std::lock_guard lock(_mutex);
        return _volatileLimit;
    }
    std::size_t volatileBytes() const {
        std::lock_guard lock(_mutex);
        return _volatileBytes;
    }
    std::size_t allocated() const {
        std::lock_guard lock(_mutex);
        return _allocated;
    }
    void setAllocationLimit(std::optional<std::size_t> bytes) {
        std::lock_guard lock(_mutex);
        // Applies to later admissions only; lowering it frees nothing.
        _allocationLimit = bytes;
    }

private:
    struct Idle {
        // Serves as a lookup key and is not dereferenced; access to the resource goes through
        // `ref`.
        MetalResource* key;
        std::weak_ptr<MetalResource> ref;
        std::size_t bytes;
    };
    // The caller holds _mutex. An unknown key is ignored, so a resource may sign off without
    // knowing whether it is still queued.
    void removeLocked(MetalResource* key) {
        const auto it = _index.find(key);
        if (it == _index.end()) {
            return;
        }
        _volatileBytes -= it->second->bytes;
        _idle.erase(it->second);
        _index.erase(it);
    }
    mutable std::mutex _mutex;
    std::size_t _allocated = 0;
    std::optional<std::size_t> _allocationLimit;
    std::size_t _volatileLimit = MetalDevice::kDefaultVolatileMemoryLimit;
    std::size_t _volatileBytes = 0;
    std::list<Idle> _idle;
    // List iterators stay valid while other entries come and go, which lets a resource leave from
    // the middle without a search.
    std::unordered_map<MetalResource*, std::list<Idle>::iterator> _index;
};

// Zero marks a format without a known size, and callers use it to turn such textures away.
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

// A resource that was never tracked has no account and nothing to settle. After a discard
// _accountedBytes is 0, so its bytes are not given back twice.
MetalResource::~MetalResource() {
    if (_memory) {
        _memory->leftVolatile(this);
        _memory->released(_accountedBytes);
    }
}

// Returns the state before the call. eKeepCurrent only asks, and an empty resource stays empty
// whatever is requested, which tells the owner that its contents are gone.
PurgeableState MetalResource::setPurgeableState(PurgeableState state) {
    bool overBound = false;
    PurgeableState previous;
    {
        std::lock_guard lock(_stateMutex);
        previous = _state;
        if (state == PurgeableState::eKeepCurrent || previous == PurgeableState::eEmpty) {
            return previous;
        }
        _state = state;
        if (_memory && state == PurgeableState::eVolatile && previous != PurgeableState::eVolatile) {
            overBound = _memory->becameVolatile(this, weak_from_this(), memoryBytes());
        } else if (_memory && state != PurgeableState::eVolatile && previous == PurgeableState::eVolatile) {
            _memory->leftVolatile(this);
        }
    }
    // Other resources are discarded only once this one's lock is given up.
    if (overBound) {
        _memory->reclaim(false);
    }
    return previous;
}

std::size_t MetalResource::residentBytes() {
    // The lock keeps a discard on another thread from freeing the storage during the count.
    std::lock_guard lock(_stateMutex);
    return memoryBytes();
}

// Returns true only if this call freed the storage.
bool MetalResource::discardIfVolatile() {
    std::lock_guard lock(_stateMutex);
    if (_state != PurgeableState::eVolatile) {
        return false;
    }
    _state = PurgeableState::eEmpty;
    releaseMemory();
    if (_memory) {
        // reclaim() has already removed its entry, but the owner may have made the resource
        // volatile again since, which queued a new one.
        _memory->leftVolatile(this);
        _memory->released(_accountedBytes);
        _accountedBytes = 0;
    }
    return true;
}

MetalBuffer::MetalBuffer(std::size_t length, std::uint64_t options)
    : _bytes(length), _length(length), _options(options) {}

void MetalBuffer::releaseMemory() {
    // Swapping with an empty vector returns the storage; clear() would keep the capacity.
    std::vector<std::byte>().swap(_bytes);
}

// A row is at least as long as its texels: 100 RGBA32F texels need 1600 bytes, so a request for
// 1536 is raised. Members are initialised in the order the class declares them, so _bytesPerRow
// has to come before _bytes there.
MetalTexture::MetalTexture(const TextureDescriptor& descriptor, std::size_t bytesPerRow)
    : _descriptor(descriptor),
      _bytesPerRow(std::max(bytesPerRow, std::size_t{descriptor.width} * BytesPerTexel(descriptor.pixelFormat))),
      _texelCount(std::size_t{descriptor.width} * descriptor.height),
      _bytes(_bytesPerRow * descriptor.height) {}

// A one-row view of a buffer, with no storage of its own. The width is capped at the 32-bit
// maximum, while _texelCount keeps the full count.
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

// Null once a texture's own storage has been discarded, so callers test the pointer before use.
std::byte* MetalTexture::contents() {
    if (_buffer) {
        return _buffer->contents();
    }
    return _bytes.empty() ? nullptr : _bytes.data();
}

void MetalTexture::releaseMemory() {
    // A view leaves the storage alone, because it belongs to the buffer.
    if (!_buffer) {
        std::vector<std::byte>().swap(_bytes);
    }
}

// The account is shared with the resources, so one that outlives the device can still settle its
// bytes.
MetalDevice::MetalDevice() : _memory(std::make_shared<DeviceMemory>()) {}

std::shared_ptr<MetalDevice> MetalDevice::create(const std::filesystem::path& libraryPath) {
    std::shared_ptr<MetalDevice> device(new MetalDevice());
    device->_registryID = gNextRegistryID.fetch_add(1);
    device->_kernelNames = ReadManifest(libraryPath, device->_libraryError);
    // A device without a readable library is still returned; it keeps the error text and reports
    // no functions.
    if (!device->_kernelNames) {
        Log()->error("ERR: {}", device->_libraryError);
    }
    WatchDeviceMemory(device);
    return device;
}

std::shared_ptr<MetalDevice> MetalDevice::create() {
    return create(VXAI_VXENGINE_METALLIB_PATH);
}

bool MetalDevice::libraryHasFunction(const std::string& name) const {
    return _kernelNames && std::find(_kernelNames->begin(), _kernelNames->end(), name) != _kernelNames->end();
}

bool MetalDevice::admit(std::size_t bytes) {
    return _memory->admit(bytes);
}

void MetalDevice::track(const std::shared_ptr<MetalResource>& resource, std::size_t bytes) {
    // Done after construction succeeds. Until then the creating function itself gives the admitted
    // bytes back on failure.
    resource->_memory = _memory;
    resource->_accountedBytes = bytes;
}

std::shared_ptr<MetalBuffer> MetalDevice::newBuffer(std::size_t length, std::uint64_t options) {
    // Admission comes last because it already counts the bytes; the tests before it leave nothing
    // to undo.
    if (length == 0 || length > kMaxBufferLength || !admit(length)) {
        return nullptr;
    }
    std::shared_ptr<MetalBuffer> buffer;
    try {
        buffer = std::make_shared<MetalBuffer>(length, options);
    } catch (const std::bad_alloc&) {
        _memory->released(length);
        return nullptr;
    }
    track(buffer, length);
    return buffer;
}

std::shared_ptr<MetalTexture> MetalDevice::newTexture(const TextureDescriptor& descriptor, std::size_t bytesPerRow) {
    // The same row rule as in the texture's constructor, so the bytes admitted match the bytes it
    // allocates.
    const std::uint64_t row = std::max<std::uint64_t>(bytesPerRow, std::uint64_t{descriptor.width} *
                                                                       BytesPerTexel(descriptor.pixelFormat));
    // A zero width or unknown format gives 0 even when the caller asks for a row length, and is
    // then refused below.
    const std::uint64_t bytes = descriptor.width == 0 || BytesPerTexel(descriptor.pixelFormat) == 0
                                    ? 0
                                    : row * descriptor.height;
    if (bytes == 0 || bytes > kMaxBufferLength || !admit(static_cast<std::size_t>(bytes))) {
        return nullptr;
    }
    std::shared_ptr<MetalTexture> texture;
    try {
        texture = std::make_shared<MetalTexture>(descriptor, static_cast<std::size_t>(row));
    } catch (const std::bad_alloc&) {
        _memory->released(static_cast<std::size_t>(bytes));
        return nullptr;
    }
    track(texture, static_cast<std::size_t>(bytes));
    return texture;
}

std::size_t MetalDevice::discardVolatileResources() {
    return _memory->reclaim(true);
}

void MetalDevice::noteRender() {
    // A clock that has run for no time at all would read as "none yet".
    _lastRender.store(std::max<std::chrono::steady_clock::rep>(
                          std::chrono::steady_clock::now().time_since_epoch().count(), 1),
                      std::memory_order_relaxed);
}

std::optional<std::chrono::steady_clock::time_point> MetalDevice::lastRender() const {
    // Zero stands for no render yet. Relaxed order is enough because the time is read on its own
    // and guards no other data.
    const auto ticks = _lastRender.load(std::memory_order_relaxed);
    if (ticks == 0) return std::nullopt;
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ticks));
}

void MetalDevice::setVolatileMemoryLimit(std::size_t bytes) {
    _memory->setVolatileLimit(bytes);
}

std::size_t MetalDevice::volatileMemoryLimit() const {
    return _memory->volatileLimit();
}

std::size_t MetalDevice::volatileBytes() const {
    return _memory->volatileBytes();
}

std::size_t MetalDevice::allocatedBytes() const {
    return _memory->allocated();
}

void MetalDevice::setAllocationLimit(std::optional<std::size_t> bytes) {
    _memory->setAllocationLimit(bytes);
}

}  // namespace vxai::vxengine
