/*
 * Hands out GPU buffers, LUTs and textures that are shared by key and may be discarded by the
 * system while nobody uses them. A request finds or makes an entry under the cache's lock, then
 * adds a user to it, which loads the resource if needed under the entry's own lock. The returned
 * handle owns that user and gives it back in its destructor. When the last user leaves, the
 * resource turns volatile, and the next request rebuilds it if it was emptied. Where both locks
 * are held, the cache's is taken first.
 */
#include "VXEngine/VXMetalCache.h"

#include "Shared/X01CompressedLUT.h"
#include "Shared/X01Doc.h"
#include "VXEngine/BundleResources.h"
#include "VXEngine/VXFileDirectory.h"

#include "FileArchive.h"
#include "ImageTextures.h"
#include "LUTLoader.h"
#include "StringTextures.h"
#include "Util/Log.h"

#include <cstring>
#include <variant>

namespace vxai::vxengine {

namespace fs = std::filesystem;

// ---- Entries ---------------------------------------------------------------

std::shared_ptr<MetalResource> VXMetalShared::addUser(const std::shared_ptr<MetalDevice>& device) {
    // The user is counted before loading and stays counted when the load fails, so a caller that
    // gets no resource must still call endUser. The lock is held across the load, so simultaneous
    // first users share one successful load.
    std::lock_guard lock(_entryMutex);
    // Just the step from 0 to 1 users asks for the memory back, since a resource with users is
    // non-volatile already. The call returns the state before the change: eEmpty means the
    // contents are gone, so the object is dropped and loaded anew.
    if (_users++ == 0 && _resource &&
        _resource->setPurgeableState(PurgeableState::eNonVolatile) == PurgeableState::eEmpty) {
        _resource.reset();
    }
    // True on first use, after a discard and after a failed load, which is thus retried by the
    // next request.
    if (!_resource) {
        _resource = loadWithDevice(device);
    }
    return _resource;
}

// Pairs with one addUser. The resource is kept and merely marked volatile when the count reaches
// 0, so a user who comes back before the memory was needed elsewhere finds the contents intact and
// no load takes place.
void VXMetalShared::endUser() {
    std::lock_guard lock(_entryMutex);
    if (--_users == 0 && _resource) {
        _resource->setPurgeableState(PurgeableState::eVolatile);
    }
}

// The answer may be outdated once the lock is released. bufferWithLength can act on it because
// scratch entries gain their users under the cache's lock, which it holds.
bool VXMetalShared::inUse() const {
    std::lock_guard lock(_entryMutex);
    return _users != 0;
}

// The LUT a .cube reader holds as a buffer of RGB triples: edge length
// triples for a 1D LUT, edge length^3 for a 3D one. Writes its shape.
std::shared_ptr<MetalResource> BufferFromLoader(MetalDevice& device, const LUTLoader& loader,
                                                std::uint32_t& dimensions, std::uint64_t& type) {
    const std::uint64_t edge = loader.getDimensions();
    const bool is3D = loader.getLUTType() != LUT_1D;
    // 12 bytes are three 4-byte floats. A 3D LUT of edge 33 takes 33 * 33 * 33 * 12 = 431244
    // bytes, a 1D LUT of 1024 entries 12288.
    const std::uint64_t bytes = edge * (is3D ? edge * edge : 1) * 12;
    // Failures return before dimensions and type are written, so the caller's shape stays as it
    // was.
    if (edge == 0 || loader.getPtr() == nullptr || bytes > MetalDevice::kMaxBufferLength) {
        return nullptr;
    }
    auto buffer = device.newBuffer(static_cast<std::size_t>(bytes), kResourceStorageModeManaged);
    if (!buffer) {
        return nullptr;
    }
    std::memcpy(buffer->contents(), loader.getPtr(), buffer->length());
    // Managed storage can have separate CPU and GPU copies; without this notice the GPU could go
    // on reading its old one.
    buffer->didModifyRange(0, buffer->length());
    dimensions = static_cast<std::uint32_t>(edge);
    type = is3D ? kLUTType3D : kLUTType1D;
    return buffer;
}

// The base of the LUT entries: the shape of the LUT once loaded.
class VXMetalCache::LUTEntry : public VXMetalShared {
public:
    // Returned as one value under a single lock, so that the three numbers come from the same
    // load.
    struct Shape {
        std::uint32_t dimensions;
        std::uint64_t type;
        std::uint32_t shaperEntries;
    };
    Shape shape() const {
        std::lock_guard lock(_entryMutex);
        return {_dimensions, _type, _shaperEntries};
    }

protected:
    // Written by loadWithDevice, which addUser calls with _entryMutex held. The defaults stand
    // until a first load succeeds, so read the shape after addUser has returned a resource.
    std::uint32_t _dimensions = 0;
    std::uint64_t _type = kLUTType1D;
    std::uint32_t _shaperEntries = 0;
};

// A LUT of a look document or of a .cube file.
class VXMetalCache::URLLUTEntry final : public LUTEntry {
public:
    URLLUTEntry(fs::path url, bool isX01PreProcLUT, std::shared_ptr<std::atomic<std::uint64_t>> loads)
        : _url(std::move(url)), _isX01PreProcLUT(isX01PreProcLUT), _loads(std::move(loads)) {}

protected:
    std::shared_ptr<MetalResource> loadWithDevice(const std::shared_ptr<MetalDevice>& device) override {
        // Counts attempts, failed ones and rebuilds from kept data included, so it is not a count
        // of file reads.
        _loads->fetch_add(1);
        if (IsLookDocumentPath(_url)) {
            return loadX01(device);
        }
        return loadCube(device);
    }

private:
    std::shared_ptr<MetalResource> loadX01(const std::shared_ptr<MetalDevice>& device) {
        // The kept payload doubles as the mark that the document was read. After a discard the
        // file is not opened again, so later changes to it go unnoticed. A failure to open leaves
        // the payload unset, and the next request tries the file again.
        if (!_compressedLUT) {
            auto opened = X01Doc::fromFile(_url, {}, false, X01Dialect::eEffect);
            auto* doc = std::get_if<X01Doc>(&opened);
            if (!doc) {
                Log()->error("ERR: load LUT: cannot open {}: {}", _url.string(), std::get<std::string>(opened));
                return nullptr;
            }
            const LookTables tables = TablesOf(*doc, _isX01PreProcLUT);
            if (!tables.table) {
                Log()->error("ERR: load LUT: {} {}", _url.string(),
                             tables.problem.empty() ? "holds no LUT" : "is refused: " + tables.problem);
                return nullptr;
            }
            // Only the compressed payloads are kept (the buffer is rebuilt
            // from them). A transform's shaper rides in the buffer after its
            // 3D table; only the input and output profiles read it.
            _compressedLUT = CompressedOnly(std::move(*tables.table));
            if (tables.shaper) _compressedShaper = CompressedOnly(std::move(*tables.shaper));
        }
        // The byte size in 64 bits under the reader's caps: dimensions 1 or 3, size at least 1.
        const auto bytes = _compressedLUT->expectedByteCount();
        if (!bytes || *bytes == 0 || *bytes > MetalDevice::kMaxBufferLength) {
            Log()->error("ERR: load LUT: {} has a LUT of {} dimensions and size {}", _url.string(),
                         _compressedLUT->numDimensions, _compressedLUT->size);
            return nullptr;
        }
        // Zero stands both for no shaper and for a shaper of unknown size; the next test tells
        // them apart by looking at _compressedShaper.
        const std::uint64_t shaperBytes = _compressedShaper ? _compressedShaper->expectedByteCount().value_or(0) : 0;
        // The table alone fits the device's limit, but both parts share one buffer, so their sum
        // is tested too.
        if (_compressedShaper && (shaperBytes == 0 || *bytes + shaperBytes > MetalDevice::kMaxBufferLength)) {
            Log()->error("ERR: load LUT: {} has a shaper of size {}", _url.string(), _compressedShaper->size);
            return nullptr;
        }
        auto buffer = device->newBuffer(static_cast<std::size_t>(*bytes + shaperBytes), kResourceStorageModeManaged);
        if (!buffer) {
            return nullptr;
        }
        // Exactly the whole table, or nothing: a short payload never renders
        // the buffer's unwritten tail. A shaper that does not decode loses the
        // transform: its 3D table alone is half of it.
        const auto table = static_cast<std::size_t>(*bytes);
        if (_compressedLUT->decompressTo(buffer->contents(), table) != table) {
            Log()->error("ERR: load LUT: the LUT payload of {} does not decode to {} bytes", _url.string(), table);
            return nullptr;
        }
        if (_compressedShaper &&
            _compressedShaper->decompressTo(buffer->contents() + table, shaperBytes) != shaperBytes) {
            Log()->error("ERR: load LUT: the shaper payload of {} does not decode to {} bytes", _url.string(),
                         shaperBytes);
            return nullptr;
        }
        buffer->didModifyRange(0, buffer->length());
        // The shape is set after both payloads have decoded, so a failed load does not change it.
        // A _shaperEntries of 0 tells readers that nothing follows the table.
        _type = _compressedLUT->numDimensions == 3 ? kLUTType3D : kLUTType1D;
        _dimensions = static_cast<std::uint32_t>(_compressedLUT->size);
        _shaperEntries = _compressedShaper ? static_cast<std::uint32_t>(_compressedShaper->size) : 0;
        return buffer;
    }

    std::shared_ptr<MetalResource> loadCube(const std::shared_ptr<MetalDevice>& device) {
        // Dimensions of 0 mark a loader that has not read its file yet. Once loaded it keeps the
        // triples, and a rebuild copies from them instead of parsing the file again.
        if (_loader.getDimensions() == 0 && !_loader.load(_url.string())) {
            return nullptr;
        }
        return BufferFromLoader(*device, _loader, _dimensions, _type);
    }

    fs::path _url;
    bool _isX01PreProcLUT;
    std::shared_ptr<std::atomic<std::uint64_t>> _loads;
    std::optional<X01CompressedLUT> _compressedLUT;
    std::optional<X01CompressedLUT> _compressedShaper;
    LUTLoader _loader;
};

// A built-in LUT: an entry of the bundle's resource archive "data.bin".
class VXMetalCache::ArchiveLUTEntry final : public LUTEntry {
public:
    ArchiveLUTEntry(std::string archivePath, std::shared_ptr<std::atomic<std::uint64_t>> loads)
        : _archivePath(std::move(archivePath)), _loads(std::move(loads)) {}

protected:
    std::shared_ptr<MetalResource> loadWithDevice(const std::shared_ptr<MetalDevice>& device) override {
        _loads->fetch_add(1);
        // The loader keeps what it read, so the archive is opened until one load succeeds and not
        // again for a rebuild.
        if (_loader.getDimensions() == 0) {
            const auto archivePath = PathForResource("data", "bin");
            if (!archivePath) {
                Log()->error("ERR: load LUT: the bundle has no data.bin for {}", _archivePath);
                return nullptr;
            }
            FileArchive archive;
            if (!archive.openArchive(archivePath->string())) {
                Log()->error("ERR: load LUT: cannot open {}", archivePath->string());
                return nullptr;
            }
            const bool loaded = _loader.load(&archive, _archivePath);
            // Closed before the result is examined, so that both outcomes leave the archive
            // closed.
            archive.closeArchive();
            if (!loaded) {
                Log()->error("ERR: load LUT: {} holds no LUT {}", archivePath->string(), _archivePath);
                return nullptr;
            }
        }
        return BufferFromLoader(*device, _loader, _dimensions, _type);
    }

private:
    std::string _archivePath;
    std::shared_ptr<std::atomic<std::uint64_t>> _loads;
    LUTLoader _loader;
};

// A scratch buffer.
class VXMetalCache::UnsharedEntry final : public VXMetalShared {
public:
    // Both values are const, so bufferWithLength can compare them without the entry's lock.
    UnsharedEntry(std::size_t length, std::uint64_t options) : length(length), resourceOptions(options) {}
    const std::size_t length;
    const std::uint64_t resourceOptions;

protected:
    std::shared_ptr<MetalResource> loadWithDevice(const std::shared_ptr<MetalDevice>& device) override {
        // There is no source to restore from. A reused buffer holds either the previous user's
        // leftovers or, after a discard, fresh memory, so a user must write it before reading.
        return device->newBuffer(length, resourceOptions);
    }
};

// An image file's texture, rebuilt from the kept bytes.
class VXMetalCache::URLTextureEntry final : public VXMetalShared {
public:
    URLTextureEntry(fs::path url, std::shared_ptr<std::atomic<std::uint64_t>> loads)
        : _url(std::move(url)), _loads(std::move(loads)) {}

protected:
    std::shared_ptr<MetalResource> loadWithDevice(const std::shared_ptr<MetalDevice>& device) override {
        _loads->fetch_add(1);
        // The encoded file is kept, not its pixels. It is stored before decoding, so bytes that do
        // not decode are tried again on the next request without another read of the file.
        if (!_data) {
            auto bytes = ReadFileBytes(_url, kMaxImageFileBytes);
            if (!bytes) {
                Log()->error("ERR: load texture: cannot read {}", _url.string());
                return nullptr;
            }
            _data = std::move(*bytes);
        }
        return DecodeImageTexture(*device, *_data, _url);
    }

private:
    fs::path _url;
    std::shared_ptr<std::atomic<std::uint64_t>> _loads;
    std::optional<std::vector<std::byte>> _data;
};

// A texture asset of the bundle's catalogue, read from the bundle on every load.
class VXMetalCache::AssetTextureEntry final : public VXMetalShared {
public:
    AssetTextureEntry(std::string name, std::shared_ptr<std::atomic<std::uint64_t>> loads)
        : _name(std::move(name)), _loads(std::move(loads)) {}

protected:
    std::shared_ptr<MetalResource> loadWithDevice(const std::shared_ptr<MetalDevice>& device) override {
        _loads->fetch_add(1);
        // Nothing is kept between loads, so a rebuild after a discard depends on the file still
        // being there.
        const auto file = PathForTextureAsset(_name);
        if (!file) {
            Log()->error("ERR: load texture: the bundle has no texture asset {}", _name);
            return nullptr;
        }
        const auto bytes = ReadFileBytes(*file, kMaxImageFileBytes);
        if (!bytes) {
            Log()->error("ERR: load texture: cannot read {}", file->string());
            return nullptr;
        }
        return DecodeImageTexture(*device, *bytes, *file);
    }

private:
    std::string _name;
    std::shared_ptr<std::atomic<std::uint64_t>> _loads;
};

// A text drawn at a font size into a box; drawn again identically after the
// system discarded it.
class VXMetalCache::VXStringTexture final : public VXMetalShared {
public:
    VXStringTexture(std::string text, double fontSize, double boxWidth, double boxHeight)
        : string(std::move(text)), fontSize(fontSize), boxWidth(boxWidth), boxHeight(boxHeight) {}
    // These four values identify the entry. They cannot change, which lets textureForString
    // compare the sizes without the entry's lock.
    const std::string string;
    const double fontSize, boxWidth, boxHeight;
    // Handed to RenderStringTexture by the load; 0 until then, so ask after a texture has been
    // made.
    std::uint32_t lines() const {
        std::lock_guard lock(_entryMutex);
        return _lines;
    }

protected:
    std::shared_ptr<MetalResource> loadWithDevice(const std::shared_ptr<MetalDevice>& device) override {
        return RenderStringTexture(*device, string, fontSize, boxWidth, boxHeight, _lines);
    }

private:
    std::uint32_t _lines = 0;
};

// ---- Handles ---------------------------------------------------------------

VXMetalResource::VXMetalResource(std::shared_ptr<VXMetalShared> entry, std::shared_ptr<MetalResource> resource)
    : _entry(std::move(entry)), _resource(std::move(resource)) {}

// Gives back the user that addUser counted before the handle was built, so each handle must stand
// for exactly one addUser. A handle without an entry has no user to return.
VXMetalResource::~VXMetalResource() {
    if (_entry) {
        _entry->endUser();
    }
}

// The base is initialised first and takes a copy of buffer; the move into _buffer follows. Moving
// in the base call instead would leave _buffer empty.
VXMetalBuffer::VXMetalBuffer(std::shared_ptr<VXMetalShared> entry, std::shared_ptr<MetalBuffer> buffer)
    : VXMetalResource(std::move(entry), buffer), _buffer(std::move(buffer)) {}

VXMetalTexture::VXMetalTexture(std::shared_ptr<VXMetalShared> entry, std::shared_ptr<MetalTexture> texture)
    : VXMetalResource(std::move(entry), texture), _texture(std::move(texture)) {}

MetalLUT::MetalLUT(std::shared_ptr<VXMetalShared> entry, std::shared_ptr<MetalBuffer> buffer,
                   std::uint32_t dimensions, std::uint64_t type, std::uint32_t shaperEntries)
    : VXMetalBuffer(std::move(entry), std::move(buffer)),
      _dimensions(dimensions),
      _type(type),
      _shaperEntries(shaperEntries) {}

// ---- The cache ---------------------------------------------------------------

namespace {

// Guards the map of caches; the tables inside a cache are guarded by that cache's _mutex.
std::mutex gCachesMutex;
// Keyed by registry ID, so two device objects with the same ID share the cache made for the first.
// Nothing is erased, so a cache and the device it holds live until the process ends.
std::map<std::uint64_t, std::shared_ptr<VXMetalCache>> gCaches;

// The table's entry for the key, made on first use, under the cache's lock.
template <class Table, class Make>
typename Table::mapped_type FindOrMake(std::mutex& mutex, Table& table, const typename Table::key_type& key,
                                       Make make) {
    // make runs under this lock and must stay cheap. The callers just construct an entry in it;
    // loading waits for addUser, after the lock is released, so a slow file does not hold up
    // requests for other keys.
    std::lock_guard lock(mutex);
    auto& slot = table[key];
    if (!slot) {
        slot = make();
    }
    // The pointer is copied before the lock is released, since slot refers into the table itself.
    return slot;
}

}  // namespace

std::shared_ptr<VXMetalCache> VXMetalCache::cacheForDevice(const std::shared_ptr<MetalDevice>& device) {
    if (!device) {
        return nullptr;
    }
    std::lock_guard lock(gCachesMutex);
    auto& cache = gCaches[device->registryID()];
    if (!cache) {
        cache = std::make_shared<VXMetalCache>(device);
    }
    return cache;
}

VXMetalCache::VXMetalCache(std::shared_ptr<MetalDevice> device)
    : _device(std::move(device)), _loads(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

VXMetalCache::~VXMetalCache() = default;

// Accepts null, which is what lutByUUID passes for an unknown id. The shape is read after addUser
// because the load fills it in.
std::shared_ptr<MetalLUT> VXMetalCache::makeLUT(const std::shared_ptr<LUTEntry>& entry) {
    if (!entry) {
        return nullptr;
    }
    auto resource = std::dynamic_pointer_cast<MetalBuffer>(entry->addUser(_device));
    if (!resource) {
        // addUser counted a user although no usable buffer came back. Without this call the count
        // would not return to 0, and a resource loaded later could not become volatile.
        entry->endUser();
        return nullptr;
    }
    const auto shape = entry->shape();
    return std::make_shared<MetalLUT>(entry, std::move(resource), shape.dimensions, shape.type, shape.shaperEntries);
}

// preProcess counts when the entry is made and is ignored when one is found. Callers therefore
// pass a separate table for each of its values.
std::shared_ptr<MetalLUT> VXMetalCache::lutByURL(URLMap& table, const fs::path& url, bool preProcess) {
    return makeLUT(FindOrMake(_mutex, table, url, [&] { return std::make_shared<URLLUTEntry>(url, preProcess, _loads); }));
}

// Looks up without inserting: an id that is not registered yet gives null and leaves no empty slot
// behind.
std::shared_ptr<MetalLUT> VXMetalCache::lutByUUID(UUIDMap& table, const std::string& uuid) {
    std::shared_ptr<URLLUTEntry> entry;
    {
        std::lock_guard lock(_mutex);
        if (const auto it = table.find(uuid); it != table.end()) {
            entry = it->second;
        }
    }
    return makeLUT(entry);
}

std::shared_ptr<MetalLUT> VXMetalCache::lutByUUIDAndURL(URLMap& byURL, UUIDMap& byUUID, const std::string& uuid,
                                                        const fs::path& url, bool preProcess) {
    std::shared_ptr<URLLUTEntry> entry;
    {
        std::lock_guard lock(_mutex);
        // The id decides: for a known id, url is ignored. A new id files one entry under both
        // keys, so a later request by URL shares its buffer. An entry the URL had before is
        // replaced in that table but lives on while handles hold it.
        auto& slot = byUUID[uuid];
        if (!slot) {
            slot = std::make_shared<URLLUTEntry>(url, preProcess, _loads);
            byURL[url] = slot;
        }
        entry = slot;
    }
    return makeLUT(entry);
}

std::shared_ptr<MetalLUT> VXMetalCache::lutForURL(const fs::path& url) {
    return lutByURL(_cacheExternal, url, false);
}

std::shared_ptr<MetalLUT> VXMetalCache::lutForUUIDString(const std::string& uuid) {
    return lutByUUID(_cacheUUID, uuid);
}

std::shared_ptr<MetalLUT> VXMetalCache::lutForUUIDString(const std::string& uuid, const fs::path& url) {
    return lutByUUIDAndURL(_cacheExternal, _cacheUUID, uuid, url, false);
}

// The pre-processing LUTs have tables of their own because the flag selects a different LUT from
// the same document. In a common table the first request would decide what later ones get.
std::shared_ptr<MetalLUT> VXMetalCache::preProcessLUTForURL(const fs::path& url) {
    return lutByURL(_cacheExternalPreProc, url, true);
}

std::shared_ptr<MetalLUT> VXMetalCache::preProcessLUTForUUIDString(const std::string& uuid) {
    return lutByUUID(_cacheUUIDPreProc, uuid);
}

std::shared_ptr<MetalLUT> VXMetalCache::preProcessLUTForUUIDString(const std::string& uuid, const fs::path& url) {
    return lutByUUIDAndURL(_cacheExternalPreProc, _cacheUUIDPreProc, uuid, url, true);
}

std::shared_ptr<VXMetalBuffer> VXMetalCache::bufferWithLength(std::size_t length, std::uint64_t options) {
    std::shared_ptr<UnsharedEntry> entry;
    std::shared_ptr<MetalBuffer> buffer;
    {
        // The user is added under the cache's lock, so that two requests never
        // take the same free entry.
        std::lock_guard lock(_mutex);
        // Takes the first free entry that fits, not the tightest. With free buffers of 4096 and
        // 1024 bytes in that order, a request for 1000 gets the 4096, so the result can be longer
        // than asked.
        for (const auto& e : _cacheBuffers) {
            // Non-zero options match when at least one bit is shared, not when they are equal; 0
            // accepts an entry whatever its options.
            if (!e->inUse() && e->length >= length && (options == 0 || (e->resourceOptions & options) != 0)) {
                entry = e;
                break;
            }
        }
        if (!entry) {
            entry = std::make_shared<UnsharedEntry>(length, options);
            _cacheBuffers.push_back(entry);
        }
        buffer = std::dynamic_pointer_cast<MetalBuffer>(entry->addUser(_device));
    }
    if (!buffer) {
        // The entry stays listed without a resource, so a later request can take it and try the
        // allocation again.
        entry->endUser();
        return nullptr;
    }
    return std::make_shared<VXMetalBuffer>(entry, std::move(buffer));
}

// Uses entry unchecked, unlike makeLUT, so callers must pass one that exists.
std::shared_ptr<VXMetalTexture> VXMetalCache::makeTexture(const std::shared_ptr<VXMetalShared>& entry) {
    auto texture = std::dynamic_pointer_cast<MetalTexture>(entry->addUser(_device));
    if (!texture) {
        entry->endUser();
        return nullptr;
    }
    return std::make_shared<VXMetalTexture>(entry, std::move(texture));
}

std::shared_ptr<VXMetalTexture> VXMetalCache::textureForURL(const fs::path& url) {
    return makeTexture(FindOrMake(_mutex, _cacheURL, url, [&] { return std::make_shared<URLTextureEntry>(url, _loads); }));
}

std::shared_ptr<VXMetalTexture> VXMetalCache::textureForAssetName(const std::string& name) {
    return makeTexture(
        FindOrMake(_mutex, _cacheAsset, name, [&] { return std::make_shared<AssetTextureEntry>(name, _loads); }));
}

std::shared_ptr<MetalLUT> VXMetalCache::lutForArchivePath(const std::string& archivePath) {
    return makeLUT(FindOrMake(_mutex, _cacheInternal, archivePath,
                              [&] { return std::make_shared<ArchiveLUTEntry>(archivePath, _loads); }));
}

std::shared_ptr<VXMetalTexture> VXMetalCache::textureForString(const std::string& text, double fontSize,
                                                                double boxWidth, double boxHeight, std::uint32_t* lines) {
    std::shared_ptr<VXStringTexture> entry;
    {
        std::lock_guard lock(_mutex);
        auto& set = _cacheString[text];
        for (const auto& e : set) {
            // The comparison is exact: a size that differs in its last bit gets an entry and a
            // texture of its own.
            if (e->fontSize == fontSize && e->boxWidth == boxWidth && e->boxHeight == boxHeight) {
                entry = e;
                break;
            }
        }
        if (!entry) {
            entry = std::make_shared<VXStringTexture>(text, fontSize, boxWidth, boxHeight);
            set.push_back(entry);
        }
    }
    // Drawing happens outside the cache's lock. The line count is read after it, and the caller's
    // variable stays untouched when no texture was made.
    auto texture = makeTexture(entry);
    if (texture && lines) {
        *lines = entry->lines();
    }
    return texture;
}

// Counts free entries and those in use alike.
std::size_t VXMetalCache::scratchEntryCount() const {
    std::lock_guard lock(_mutex);
    return _cacheBuffers.size();
}

}  // namespace vxai::vxengine
