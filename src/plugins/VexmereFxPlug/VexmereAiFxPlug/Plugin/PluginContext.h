#pragma once
// The service's one store of LUT textures, read from every look document
// below the shared folder when the first effect instance is made (checked and
// kept compressed; each becomes its texture when a render first uses it;
// their total bounded by kMaxLUTTextureBytes), and the
// filling of a render's kernel arguments from a plug-in state.
//
// Keys are the 16 bytes of a UUID, so a document's uid is found whatever the
// letter case it was written in. Of two documents with one uid, the first in
// path order is kept. The set of textures is fixed for the life of the
// process. Every map operation takes the context's lock.

#include "ShotParams.h"

#include "Shared/X01CompressedLUT.h"
#include "Shared/X01LUT.h"

#include "VXEngine/MetalDevice.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <optional>
#include <string>
#include <vector>

namespace vxai::fxplug {

using vxengine::MetalBuffer;
using vxengine::MetalDevice;
using vxengine::MetalTexture;

// A LUT on the device: a 3D table of size n as an n x (n x n) texture of
// RGBA 32-bit float texels (slice b at rows b x n to b x n + n - 1), a 1D
// table as n x 1.
// A transform's shaper (Shared/TransformShaper.h) comes with its 3D table as
// a 1D texture of its own.
struct GpuTexture {
    std::shared_ptr<MetalTexture> texture;
    std::int32_t dims = 0;
    std::int32_t size = 0;
    std::shared_ptr<MetalTexture> shaper;
};
struct GpuBuffer {
    std::shared_ptr<MetalBuffer> buffer;
    std::int32_t dims = 0;
    std::int32_t size = 0;
};

// The arguments of one render.
struct RenderBuffers {
    std::shared_ptr<MetalBuffer> EffectBuffer;  // one EffectParams
    std::optional<GpuTexture> IDTProfile, preProcess, contrast, negative, print, postProcess, ODTProfile;
    std::optional<GpuTexture> gamutRed, gamutGreen, gamutBlue;
    std::shared_ptr<MetalTexture> IDTShaper, ODTShaper;  // of the two profiles, when they have one
};

inline constexpr char kIdentityLUTKey[] = "33ad40fa-1c9e-4bde-af9b-86ad2b926e13";
inline constexpr char kVXUIDGamutRed[] = "2971BD49-79FA-4487-A0DF-6F8E0719C7CB";
inline constexpr char kVXUIDGamutGreen[] = "9CD7E73C-32DE-4EED-A9D9-07FB451BA422";
inline constexpr char kVXUIDGamutBlue[] = "06A3154F-4CA1-4CE8-B8C0-6D90B6158AF3";
// Documents read at once while loading (each checked, none decoded).
inline constexpr std::ptrdiff_t kParallelLoads = 4;
// The most that the textures of the look folder's LUTs may take together
// (RGBA 32-bit float texels: 16 bytes a table entry, the identity LUT's
// included), so that a folder of small documents with large tables cannot
// fill the host's memory as renders use them. A look that would pass it is
// left out at start-up, in path order, and named in the log.
inline constexpr std::uint64_t kMaxLUTTextureBytes = std::uint64_t{1} << 30;

class PluginContext {
public:
    // Loads every LUT below `lookRoot` onto `device`; none without a device.
    [[nodiscard]] static std::unique_ptr<PluginContext> initWithDeviceAndBundle(
        std::shared_ptr<MetalDevice> device, const std::filesystem::path& lookRoot);

    const std::shared_ptr<MetalDevice>& gpuDevice() const { return _device; }

    // Stores under the key unless present (the first entry stays); false for
    // a key already present or one that is not a UUID text.
    bool addTexture(const std::string& key, GpuTexture texture);
    bool addBuffer(const std::string& key, GpuBuffer buffer);
    [[nodiscard]] std::optional<GpuTexture> getTexture(const std::string& key) const;
    [[nodiscard]] std::optional<GpuBuffer> getBuffer(const std::string& key) const;
    [[nodiscard]] std::optional<GpuTexture> getTextureWithUUID(const UUIDBytes& uuid) const;
    // The pre-process stage's table: a look-builder document's pre-process
    // table, else the document's LUT (as getTextureWithUUID).
    [[nodiscard]] std::optional<GpuTexture> getPreProcessTextureWithUUID(const UUIDBytes& uuid) const;
    [[nodiscard]] std::optional<GpuBuffer> getBufferWithUUID(const UUIDBytes& uuid) const;
    [[nodiscard]] std::size_t textureCount() const;
    [[nodiscard]] std::size_t bufferCount() const;

    // The kernel's arguments for a state: its EffectParams in a new shared
    // buffer, and the LUTs found for its stages. A stage whose LUT is missing,
    // or of the wrong kind for it (the contrast stage takes a 1D table, every
    // other a 3D one), is switched off. Always true.
    bool populateGpuParams(const ShotParams& state, RenderBuffers& out) const;

    // The LUT as a texture on the context's device; none (and a log line)
    // when it cannot be made.
    [[nodiscard]] std::optional<GpuTexture> makeTexture(const X01LUT& lut) const;
    // The same for a document's payload, decoded straight into the texture.
    [[nodiscard]] std::optional<GpuTexture> makeTexture(const X01CompressedLUT& payload) const;

private:
    // An empty texture of a table's layout; null (and a log line) when the device makes none.
    [[nodiscard]] std::shared_ptr<MetalTexture> newLUTTexture(const LUTTextureUpload& layout) const;
    explicit PluginContext(std::shared_ptr<MetalDevice> device) : _device(std::move(device)) {}
    bool initLookupTables(const std::filesystem::path& lookRoot);

    // A document's LUT: its compressed payloads until a render first asks
    // for it, then its texture (none when that could not be made).
    struct StoredLUT {
        std::optional<GpuTexture> texture;
        std::optional<X01CompressedLUT> table, shaper;
        // A look-builder document's pre-process table, the same way.
        std::optional<GpuTexture> preProcessTexture;
        std::optional<X01CompressedLUT> preProcess;
    };

    std::shared_ptr<MetalDevice> _device;
    mutable std::recursive_mutex _mutex;
    mutable std::map<UUIDBytes, StoredLUT> _textures;
    mutable std::set<UUIDBytes> _reported;  // LUTs asked for and not loaded, logged once
    std::map<UUIDBytes, GpuBuffer> _buffers;
};

// The shot grade in slope/offset/power/saturation form; only the named words
// of `out` are written.
void CdlToSop(const CdlParams& in, SopParams& out);
void MakeIdentitySOP(SopParams& out);

// Every non-hidden regular file below `folder` (hidden folders skipped) that
// names a look document (vxengine::IsLookDocumentPath, the effect's rule),
// each once, in path order. Unreadable folders give fewer paths, never an error.
[[nodiscard]] std::vector<std::filesystem::path> UniqueLookDocuments(const std::filesystem::path& folder);

}  // namespace vxai::fxplug
