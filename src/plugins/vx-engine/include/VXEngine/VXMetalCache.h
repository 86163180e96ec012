#pragma once
// Per-device shared GPU resources, one entry per source: LUTs of look
// documents (.x01, decoded straight into the buffer), of .cube files and of
// the bundle's resource archive, image files, texture assets, texts and
// scratch buffers. An entry loads on its first user, counts its users
// through the handles it gives out, is made volatile when the last handle
// goes, and is rebuilt from what it kept (the compressed payload, the parsed
// .cube data) when the system freed it. Nothing is evicted from a table.
//
// Locks: the registry's, the cache's (table lookups and insertions) and each
// entry's (user counting and loads): concurrent first users of one entry
// wait for one load; loads of different entries run in parallel.

#include "VXEngine/MetalDevice.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vxai::vxengine {

class VXMetalShared;

// One user of an entry while it lives.
class VXMetalResource {
public:
    VXMetalResource(std::shared_ptr<VXMetalShared> entry, std::shared_ptr<MetalResource> resource);
    virtual ~VXMetalResource();
    VXMetalResource(const VXMetalResource&) = delete;
    VXMetalResource& operator=(const VXMetalResource&) = delete;

protected:
    std::shared_ptr<VXMetalShared> _entry;
    std::shared_ptr<MetalResource> _resource;
};

class VXMetalBuffer : public VXMetalResource {
public:
    VXMetalBuffer(std::shared_ptr<VXMetalShared> entry, std::shared_ptr<MetalBuffer> buffer);
    const std::shared_ptr<MetalBuffer>& buffer() const { return _buffer; }

private:
    std::shared_ptr<MetalBuffer> _buffer;
};

class VXMetalTexture : public VXMetalResource {
public:
    VXMetalTexture(std::shared_ptr<VXMetalShared> entry, std::shared_ptr<MetalTexture> texture);
    const std::shared_ptr<MetalTexture>& texture() const { return _texture; }

private:
    std::shared_ptr<MetalTexture> _texture;
};

// LUT type values of the entries and handles.
inline constexpr std::uint64_t kLUTType1D = 0;
inline constexpr std::uint64_t kLUTType3D = 1;

// A LUT buffer: RGB float triples (12 bytes each), `dimensions` entries for a
// 1D LUT, dimensions^3 for a 3D LUT, in the source's order. A look
// document's 3D table whose document carries a shaper (Shared/TransformShaper.h)
// is followed in the buffer by the shaper's `shaperEntries` triples (0: none).
class MetalLUT final : public VXMetalBuffer {
public:
    MetalLUT(std::shared_ptr<VXMetalShared> entry, std::shared_ptr<MetalBuffer> buffer,
             std::uint32_t dimensions, std::uint64_t type, std::uint32_t shaperEntries = 0);
    std::uint32_t dimensions() const { return _dimensions; }
    std::uint64_t type() const { return _type; }
    std::uint32_t shaperEntries() const { return _shaperEntries; }

private:
    std::uint32_t _dimensions;
    std::uint64_t _type;
    std::uint32_t _shaperEntries;
};

class VXMetalCache {
public:
    // The device's cache, created on first request.
    [[nodiscard]] static std::shared_ptr<VXMetalCache> cacheForDevice(const std::shared_ptr<MetalDevice>& device);
    explicit VXMetalCache(std::shared_ptr<MetalDevice> device);
    ~VXMetalCache();

    // Main LUTs: by file (".x01" exactly: a look document; anything else: a
    // .cube file), by a UUID registered before (no file is touched), or by
    // UUID with the file to register under it when it is not yet registered
    // (a registered UUID ignores the URL).
    std::shared_ptr<MetalLUT> lutForURL(const std::filesystem::path& url);
    std::shared_ptr<MetalLUT> lutForUUIDString(const std::string& uuid);
    std::shared_ptr<MetalLUT> lutForUUIDString(const std::string& uuid, const std::filesystem::path& url);
    // The same for pre-process LUTs: a look-builder document's pre-process
    // payload, else its main LUT.
    std::shared_ptr<MetalLUT> preProcessLUTForURL(const std::filesystem::path& url);
    std::shared_ptr<MetalLUT> preProcessLUTForUUIDString(const std::string& uuid);
    std::shared_ptr<MetalLUT> preProcessLUTForUUIDString(const std::string& uuid, const std::filesystem::path& url);

    // A built-in LUT: the .cube entry `archivePath` of the bundle's resource
    // archive (BundleResources.h), read once and kept.
    std::shared_ptr<MetalLUT> lutForArchivePath(const std::string& archivePath);

    // A texture asset of the bundle's catalogue (BundleResources.h), decoded as
    // textureForURL's images; read from the bundle again after the system
    // freed it.
    std::shared_ptr<VXMetalTexture> textureForAssetName(const std::string& name);

    // An image file as an RGBA8 texture (R, G, B, straight alpha; alpha 1 when
    // the file has none), decoded through OpenImageIO from the file's bytes, which the
    // entry keeps once read (an unreadable file is tried again by the next user).
    std::shared_ptr<VXMetalTexture> textureForURL(const std::filesystem::path& url);

    // A text drawn as a premultiplied BGRA8 texture fitting the box (the
    // member of the text's set with an equal font size and box, or a new one);
    // `lines` gets the number of lines laid out.
    std::shared_ptr<VXMetalTexture> textureForString(const std::string& text, double fontSize, double boxWidth,
                                                     double boxHeight, std::uint32_t* lines);

    // A scratch buffer: an entry not in use of at least `length` bytes whose
    // options share a bit with `options` (options 0 match any), else a new
    // entry of exactly that length and those options.
    std::shared_ptr<VXMetalBuffer> bufferWithLength(std::size_t length, std::uint64_t options);

    // Loads run by this cache's entries so far (successful or not).
    std::uint64_t loadCount() const { return _loads->load(); }
    std::size_t scratchEntryCount() const;

    class LUTEntry;
    class URLLUTEntry;
    class ArchiveLUTEntry;
    class AssetTextureEntry;
    class UnsharedEntry;
    class URLTextureEntry;
    class VXStringTexture;

private:
    using URLMap = std::map<std::filesystem::path, std::shared_ptr<URLLUTEntry>>;
    using UUIDMap = std::map<std::string, std::shared_ptr<URLLUTEntry>>;
    std::shared_ptr<MetalLUT> lutByURL(URLMap& table, const std::filesystem::path& url, bool preProcess);
    std::shared_ptr<MetalLUT> lutByUUID(UUIDMap& table, const std::string& uuid);
    std::shared_ptr<MetalLUT> lutByUUIDAndURL(URLMap& byURL, UUIDMap& byUUID, const std::string& uuid,
                                              const std::filesystem::path& url, bool preProcess);
    std::shared_ptr<MetalLUT> makeLUT(const std::shared_ptr<LUTEntry>& entry);
    std::shared_ptr<VXMetalTexture> makeTexture(const std::shared_ptr<VXMetalShared>& entry);

    std::shared_ptr<MetalDevice> _device;
    std::shared_ptr<std::atomic<std::uint64_t>> _loads;
    mutable std::mutex _mutex;
    URLMap _cacheExternal;
    URLMap _cacheExternalPreProc;
    UUIDMap _cacheUUID;
    UUIDMap _cacheUUIDPreProc;
    std::map<std::string, std::shared_ptr<ArchiveLUTEntry>> _cacheInternal;
    std::map<std::string, std::shared_ptr<AssetTextureEntry>> _cacheAsset;
    std::vector<std::shared_ptr<UnsharedEntry>> _cacheBuffers;
    std::map<std::filesystem::path, std::shared_ptr<URLTextureEntry>> _cacheURL;
    std::map<std::string, std::vector<std::shared_ptr<VXStringTexture>>> _cacheString;
};

// The base of every cache entry: the loaded resource and its user count.
class VXMetalShared {
public:
    virtual ~VXMetalShared() = default;
    // Adds a user; loads when no resource is held (also after the system
    // discarded it). The resource, or none when the load failed.
    std::shared_ptr<MetalResource> addUser(const std::shared_ptr<MetalDevice>& device);
    // Removes a user; the last one makes the resource volatile.
    void endUser();
    bool inUse() const;

protected:
    virtual std::shared_ptr<MetalResource> loadWithDevice(const std::shared_ptr<MetalDevice>& device) = 0;
    mutable std::mutex _entryMutex;

private:
    std::shared_ptr<MetalResource> _resource;
    std::int32_t _users = 0;
};

}  // namespace vxai::vxengine
