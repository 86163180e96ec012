/*
 * Loads a folder of look documents into a table of LUTs keyed by UUID, and fills the parameter
 * block and texture slots of a render from it. Start-up reads the documents in parallel, checks
 * them and keeps only compressed payloads; a payload becomes a texture when a render first asks
 * for it, and is then dropped. _mutex guards the tables, the buffers and the set of LUTs already
 * reported as missing, and the build of a texture runs under it. A stage whose LUT is missing or
 * of the wrong kind gets flag 0, so the render goes on without it.
 */
#include "PluginContext.h"

#include "Shared/X01CompressedLUT.h"
#include "Shared/X01Doc.h"
#include "Util/Log.h"
#include "VXEngine/VXFileDirectory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <semaphore>
#include <set>
#include <system_error>

namespace vxai::fxplug {

namespace fs = std::filesystem;

namespace {

bool IsHidden(const fs::path& p) {
    const std::string name = p.filename().string();
    return !name.empty() && name[0] == '.';
}

// One document's tables as compressed payloads (the decoded entries
// dropped), or why there are none.
struct LoadResult {
    std::optional<X01CompressedLUT> table, shaper;
    std::optional<X01CompressedLUT> preProcess;  // a look-builder document's pre-process table
    std::string uid;
    // Filled on a loading thread but written to the log later by initLookupTables, so the lines
    // come in path order whichever load ends first.
    std::string logLine;
};

// Read with its tables checked but not decoded, so that only a document
// whose tables decode to their sizes is kept (of two with one uid, the sound
// one), and kept compressed: the tables become textures when a render first
// asks for them.
LoadResult LoadDocument(const fs::path& path) {
    LoadResult r;
    auto read = X01Doc::fromFile(path, {}, X01LUTRead::eChecked, X01Dialect::eEffect);
    auto* doc = std::get_if<X01Doc>(&read);
    if (!doc) {
        r.logLine = "Unknown Lut Encountered " + path.string();
        return r;
    }
    // A show look made with the look builder grades its pre-process stage
    // with its pre-process table, as on the desktop.
    if (doc->madeWithChromaloom) {
        // The flag selects the builder's pre-process table; the call with false further down takes
        // the document's main table and shaper.
        const vxengine::LookTables builder = vxengine::TablesOf(*doc, true);
        if (!builder.problem.empty()) {
            r.logLine = "LUT of " + path.string() + " is left out: " + builder.problem;
            return r;
        }
        if (builder.table) r.preProcess = vxengine::CompressedOnly(*builder.table);
    }
    const vxengine::LookTables tables = vxengine::TablesOf(*doc, false);
    // A document without a main table is still kept when it has a pre-process table and reading
    // the main one raised no problem.
    if (!tables.table && !(r.preProcess && tables.problem.empty())) {
        // A table that does not decode is logged where it fails; a transform
        // whose shaper does not is said here.
        if (doc->lookLUT.value)
            r.logLine = "LUT of " + path.string() + " is left out: " + tables.problem;
        else
            r.logLine = (tables.problem.empty() && doc->preProcessLUT.value ? "PreProcessed Compressed LUT "
                                                                             : "Unknown Lut Encountered ") +
                        path.string();
        // initLookupTables stores a result that has either table, so a rejected document must not
        // leave this one behind.
        r.preProcess.reset();
        return r;
    }
    r.uid = doc->uid;
    if (tables.table) r.table = vxengine::CompressedOnly(std::move(*tables.table));
    if (tables.shaper) r.shaper = vxengine::CompressedOnly(std::move(*tables.shaper));
    return r;
}

// What a table's texture takes: RGBA 32-bit float texels, one an entry.
std::uint64_t TextureBytes(std::int32_t dims, std::int32_t size) {
    // Only the shape is filled in, to reuse the entry count; there is no payload. A 3D table of
    // size 65 has 274625 entries and so takes 4394000 bytes. A shape without a valid count adds 0.
    X01CompressedLUT shape;
    shape.numDimensions = dims;
    shape.size = size;
    return shape.expectedEntryCount().value_or(0) * 16;
}

// A kept payload as a table; none (logged where it fails) when it does not decode.
std::optional<X01LUT> Decode(X01CompressedLUT payload) {
    // Works on its own copy of the payload, since the call decodes in place and the stored one
    // must stay compressed.
    if (!payload.processCompressedData(X01Dialect::eEffect)) return std::nullopt;
    auto lut = X01LUT::FromCompressed(payload, X01Dialect::eEffect);
    if (!lut) return std::nullopt;
    return std::move(*lut);
}

// The stage a LUT slot feeds, with the table kind it takes.
bool KindFits(const GpuTexture& t, bool oneDimensional) { return t.dims == (oneDimensional ? 1 : 3); }

}  // namespace

// Only a missing device makes this fail at present: initLookupTables returns true even if
// documents are left out, so a look folder that is empty or cannot be read still gives a context.
std::unique_ptr<PluginContext> PluginContext::initWithDeviceAndBundle(std::shared_ptr<MetalDevice> device,
                                                                      const fs::path& lookRoot) {
    if (!device) return nullptr;
    std::unique_ptr<PluginContext> context(new PluginContext(std::move(device)));
    if (!context->initLookupTables(lookRoot)) return nullptr;
    return context;
}

std::shared_ptr<MetalTexture> PluginContext::newLUTTexture(const LUTTextureUpload& layout) const {
    vxengine::TextureDescriptor d;
    d.width = static_cast<std::uint32_t>(layout.width);
    // The slices of a 3D table are stacked in one 2D texture: 65 by 65 by 65 becomes 65 wide and
    // 4225 high. A depth of 0 counts as one slice.
    d.height = static_cast<std::uint32_t>(layout.height) * static_cast<std::uint32_t>(std::max(layout.depth, 1));
    d.pixelFormat = vxengine::PixelFormat::eRGBA32Float;
    d.usage = vxengine::kTextureUsageShaderRead;
    d.resourceOptions = vxengine::kResourceStorageModeShared;
    auto texture = _device->newTexture(d, layout.bytesPerRow);
    // The row stride must be exactly the requested one, because the callers fill the whole texture
    // as one packed block.
    if (!texture || !texture->contents() || texture->bytesPerRow() != layout.bytesPerRow) {
        Log()->error("ERR: cannot make the texture of {}", layout.label);
        return nullptr;
    }
    return texture;
}

std::optional<GpuTexture> PluginContext::makeTexture(const X01LUT& lut) const {
    const auto upload = lut.textureUpload();
    if (!upload) return std::nullopt;
    auto texture = newLUTTexture(*upload);
    if (!texture) return std::nullopt;
    std::memcpy(texture->contents(), upload->texels.data(), upload->texels.size());
    // The shaper slot starts empty; getTextureWithUUID fills it for a look that has one.
    return GpuTexture{std::move(texture), lut.numDimensions, lut.size, nullptr};
}

std::optional<GpuTexture> PluginContext::makeTexture(const X01CompressedLUT& payload) const {
    // The payload's triples are decoded into the texture's last three
    // quarters, checked there as every reader checks them, and widened to
    // RGBA texels from the front: texel i ends where triple i + 1 begins at
    // the latest, so each triple is read before its room is written. The
    // table is never held beside its texture (a 200^3 table's first use took
    // 352 MB: its triples, an RGBA copy and the texture).
    if (const auto count = payload.expectedEntryCount()) {
        const auto layout = LUTTextureLayout("", payload.numDimensions, payload.size, *count);
        auto texture = layout ? newLUTTexture(*layout) : nullptr;
        if (!texture) return std::nullopt;
        const auto n = static_cast<std::size_t>(*count);
        std::byte* const texels = texture->contents();
        // This leaves 4 bytes an entry in front of the triples. With n = 4 they start at byte 16
        // and end at byte 64, the end of the texture: texel 0 fills bytes 0 to 15 just before
        // triple 0, and the last texel covers the last triple, which has been read by then.
        std::byte* const triples = texels + n * (sizeof(glm::vec4) - sizeof(glm::vec3));
        // Only a payload that fills the table exactly is used in place; a short or failed one
        // drops to the general decode at the end.
        if (payload.decompressTo(triples, n * sizeof(glm::vec3)) == n * sizeof(glm::vec3)) {
            const std::span<glm::vec3> values(reinterpret_cast<glm::vec3*>(triples), n);
            // Runs on the triples before they are widened, while they still lie side by side as
            // vec3 values. A refused table ends here and does not reach the general decode.
            if (X01CompressedLUT::TakeColourValues(values, X01Dialect::eEffect) == X01CompressedLUT::Values::eRefused)
                return std::nullopt;
            for (std::size_t i = 0; i < n; ++i) {
                // The texel is put together in a local array because its place in the texture can
                // overlap the triple it comes from. Alpha is 1 throughout.
                float texel[4] = {0.0f, 0.0f, 0.0f, 1.0f};
                std::memcpy(texel, triples + i * sizeof(glm::vec3), sizeof(glm::vec3));
                std::memcpy(texels + i * sizeof(glm::vec4), texel, sizeof texel);
            }
            return GpuTexture{std::move(texture), payload.numDimensions, payload.size, nullptr};
        }
    }
    // A payload that does not fill its table: the general decode says why.
    auto table = Decode(payload);
    return table ? makeTexture(*table) : std::nullopt;
}

bool PluginContext::initLookupTables(const fs::path& lookRoot) {
    // Added before the documents, so one with the same UUID cannot take its place.
    if (auto identity = makeTexture(X01LUT(3, 65))) addTexture(kIdentityLUTKey, std::move(*identity));

    const std::vector<fs::path> paths = UniqueLookDocuments(lookRoot);
    // One slot per path, sized before any thread starts: each load writes only its own element, so
    // no lock is needed.
    std::vector<LoadResult> results(paths.size());
    {
        // No more than the loads in flight hold a decoded table.
        std::counting_semaphore<kParallelLoads> slots(kParallelLoads);
        std::vector<std::future<void>> tasks;
        tasks.reserve(paths.size());
        auto load = [&](std::size_t i) {
            // Exceptions derived from std::exception are turned into a log line here, so the
            // release after load still happens and the loop below does not wait for a slot that
            // never comes back.
            try {
                results[i] = LoadDocument(paths[i]);
            } catch (const std::exception& e) {
                Log()->error("ERR: {} in {}", e.what(), "initLookupTables");
                results[i] = LoadResult{};
                results[i].logLine = "Unknown Lut Encountered " + paths[i].string();
            }
        };
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // Taken before the thread is started, so waiting holds back the creation of threads
            // and not just their work.
            slots.acquire();
            try {
                // i is captured by value, because the loop variable has moved on by the time the
                // thread runs.
                tasks.push_back(std::async(std::launch::async, [&, i] {
                    load(i);
                    slots.release();
                }));
            } catch (const std::system_error&) {
                // No thread to be had: this one is read here.
                load(i);
                // Gives back the slot acquired for the thread that could not be started.
                slots.release();
            }
        }
        // Every load must be over before slots leaves this scope and before the results are read.
        for (auto& t : tasks) t.wait();
    }
    // Stored in path order, so that of two documents with one uid the first
    // in path order stays; a look whose textures would take the folder's
    // beyond kMaxLUTTextureBytes is left out.
    std::size_t compressedBytes = 0;
    std::uint64_t textureBytes = TextureBytes(3, 65);  // the identity LUT
    std::vector<std::string> leftOut;
    for (std::size_t i = 0; i < results.size(); ++i) {
        LoadResult& r = results[i];
        if (!r.logLine.empty()) Log()->info("{}", r.logLine);
        // A document may carry a log line and no table, or tables and no log line; only one with
        // at least one table goes on.
        if (!r.table && !r.preProcess) continue;
        // Tables are keyed by UUID: a document without one stores nothing.
        const auto uuid = ParseUUID(r.uid);
        if (!uuid) {
            Log()->info("LUT of {} is not stored: its UID \"{}\" is no UUID", paths[i].string(), r.uid);
            continue;
        }
        std::size_t bytes = 0;
        std::uint64_t texels = 0;
        // Two sums are kept: bytes is what the payloads take now, texels is the number of bytes,
        // not texels, that their textures will take once built.
        for (const auto* kept : {&r.table, &r.shaper, &r.preProcess}) {
            if (!*kept) continue;
            bytes += (*kept)->compressed.size();
            texels += TextureBytes((*kept)->numDimensions, (*kept)->size);
        }
        // The bound counts textures as if all were built, so lazy building cannot exceed it later.
        // A look that does not fit is skipped and the loop goes on, so a smaller one further down
        // can still be stored.
        if (textureBytes + texels > kMaxLUTTextureBytes) {
            Log()->warn("LUT of {} is left out: its textures ({} bytes) would take the LUTs' beyond {} bytes",
                        paths[i].string(), texels, kMaxLUTTextureBytes);
            leftOut.push_back(paths[i].string());
            continue;
        }
        StoredLUT stored;
        stored.table = std::move(r.table);
        stored.shaper = std::move(r.shaper);
        stored.preProcess = std::move(r.preProcess);
        std::lock_guard lock(_mutex);
        // emplace leaves an existing entry alone, and the totals grow only when the look was
        // really stored.
        if (_textures.emplace(*uuid, std::move(stored)).second) {
            compressedBytes += bytes;
            textureBytes += texels;
        } else {
            Log()->info("LUT {} of {} is already loaded; kept the first", r.uid, paths[i].string());
        }
    }
    Log()->info("Parsed {} LUTS( converted to textures )", textureCount());
    Log()->info("The LUTs are kept compressed ({} bytes) until a render first uses each; their textures take at "
                "most {} bytes (bound {} bytes)",
                compressedBytes, textureBytes, kMaxLUTTextureBytes);
    if (!leftOut.empty()) {
        std::string names;
        for (const std::string& name : leftOut) names += (names.empty() ? "" : ", ") + name;
        Log()->warn("{} LUTs left out, their textures beyond the bound of {} bytes: {}", leftOut.size(),
                    kMaxLUTTextureBytes, names);
    }
    return true;
}

// False when the key is no UUID or is already taken; the texture stored first stays.
bool PluginContext::addTexture(const std::string& key, GpuTexture texture) {
    const auto uuid = ParseUUID(key);
    if (!uuid) return false;
    StoredLUT stored;
    stored.texture = std::move(texture);
    std::lock_guard lock(_mutex);
    return _textures.emplace(*uuid, std::move(stored)).second;
}

// Same rules as addTexture: a key that is no UUID is refused and the first buffer stays.
bool PluginContext::addBuffer(const std::string& key, GpuBuffer buffer) {
    const auto uuid = ParseUUID(key);
    if (!uuid) return false;
    std::lock_guard lock(_mutex);
    return _buffers.emplace(*uuid, std::move(buffer)).second;
}

std::optional<GpuTexture> PluginContext::getTexture(const std::string& key) const {
    const auto uuid = ParseUUID(key);
    return uuid ? getTextureWithUUID(*uuid) : std::nullopt;
}

std::optional<GpuBuffer> PluginContext::getBuffer(const std::string& key) const {
    const auto uuid = ParseUUID(key);
    return uuid ? getBufferWithUUID(*uuid) : std::nullopt;
}

std::optional<GpuTexture> PluginContext::getPreProcessTextureWithUUID(const UUIDBytes& uuid) const {
    // getTextureWithUUID is called below with this lock held and locks again, so _mutex has to be
    // a recursive one.
    std::lock_guard lock(_mutex);
    const auto it = _textures.find(uuid);
    if (it == _textures.end()) return std::nullopt;
    StoredLUT& stored = it->second;
    // A look without a pre-process table of its own uses its main table for that stage.
    if (!stored.preProcess && !stored.preProcessTexture) return getTextureWithUUID(uuid);
    if (stored.preProcess) {
        stored.preProcessTexture = makeTexture(*stored.preProcess);
        if (!stored.preProcessTexture)
            Log()->error("ERR: the pre-process LUT {} cannot be made a texture: its stage is off", UUIDText(uuid));
        // The payload has served its purpose once the texture is built, and its memory is freed.
        stored.preProcess.reset();
    }
    return stored.preProcessTexture;
}

std::optional<GpuTexture> PluginContext::getTextureWithUUID(const UUIDBytes& uuid) const {
    // Held during the whole build, so a second render that wants the same LUT waits for the
    // texture instead of building another.
    std::lock_guard lock(_mutex);
    const auto it = _textures.find(uuid);
    if (it == _textures.end()) return std::nullopt;
    StoredLUT& stored = it->second;
    // The presence of the payload means not built yet. After a failed build both are empty, so
    // later calls return none at once, without another attempt or log line.
    if (!stored.texture && stored.table) {
        // Built once; the payloads go with the build, made or not.
        auto texture = makeTexture(*stored.table);
        if (texture && stored.shaper) {
            // The table expects values that have passed its shaper, so a look whose shaper fails
            // is dropped whole rather than used with the table alone.
            auto shaperTexture = makeTexture(*stored.shaper);
            if (shaperTexture) texture->shaper = std::move(shaperTexture->texture);
            else texture.reset();
        }
        if (!texture) Log()->error("ERR: the LUT {} cannot be made a texture: its stage is off", UUIDText(uuid));
        stored.texture = std::move(texture);
        stored.table.reset();
        stored.shaper.reset();
    }
    return stored.texture;
}

std::optional<GpuBuffer> PluginContext::getBufferWithUUID(const UUIDBytes& uuid) const {
    std::lock_guard lock(_mutex);
    const auto it = _buffers.find(uuid);
    if (it == _buffers.end()) return std::nullopt;
    return it->second;
}

// Counts looks with a main table, built or still compressed. An entry that has only a pre-process
// table is not counted, nor one whose main table failed to build.
std::size_t PluginContext::textureCount() const {
    std::lock_guard lock(_mutex);
    return static_cast<std::size_t>(std::count_if(_textures.begin(), _textures.end(), [](const auto& entry) {
        return entry.second.table || entry.second.texture;
    }));
}

std::size_t PluginContext::bufferCount() const {
    std::lock_guard lock(_mutex);
    return _buffers.size();
}

bool PluginContext::populateGpuParams(const ShotParams& s, RenderBuffers& out) const {
    EffectParams p;
    // Clears the padding too, since the struct is copied to the GPU buffer byte by byte.
    std::memset(&p, 0, sizeof p);
    CdlToSop(s.cdl, p.sop);
    p.gamutRed = s.gamutRed;
    p.gamutGreen = s.gamutGreen;
    p.gamutBlue = s.gamutBlue;

    // A LUT for a slot: found and of the slot's kind, else none (and the
    // slot's flag 0).
    auto lookUp = [&](const UUIDBytes& uuid, bool oneDimensional, const char* stage,
                      bool preProcess = false) -> std::optional<GpuTexture> {
        auto t = preProcess ? getPreProcessTextureWithUUID(uuid) : getTextureWithUUID(uuid);
        if (!t) {
            // Said once per LUT: a look left out of the picture is no silent loss.
            std::lock_guard lock(_mutex);
            // The set remembers what was reported, so a missing LUT is logged once per UUID and
            // not on each frame, whatever stage asks first.
            if (_reported.insert(uuid).second)
                Log()->warn("LUT {} of the {} stage is not loaded (see the start-up lines): the stage is off",
                            UUIDText(uuid), stage);
        }
        // A contrast slot takes a 1D table and the others a 3D one; a 3D look chosen for contrast
        // is therefore turned off here instead of being bound to a slot that cannot sample it.
        if (t && !KindFits(*t, oneDimensional)) {
            Log()->warn("LUT {} is a {}D table, not one for the {} stage: the stage is off", UUIDText(uuid), t->dims,
                        stage);
            return std::nullopt;
        }
        return t;
    };
    // The three gamut tables are looked up for every render, whatever the shot's flags say. Their
    // keys are constants that must parse as UUIDs, as the result is dereferenced unchecked.
    out.gamutRed = lookUp(*ParseUUID(kVXUIDGamutRed), false, "gamut limit");
    out.gamutGreen = lookUp(*ParseUUID(kVXUIDGamutGreen), false, "gamut limit");
    out.gamutBlue = lookUp(*ParseUUID(kVXUIDGamutBlue), false, "gamut limit");
    p.gamutRedPresent = out.gamutRed ? 1 : 0;
    p.gamutGreenPresent = out.gamutGreen ? 1 : 0;
    p.gamutBluePresent = out.gamutBlue ? 1 : 0;

    // A copy, so that stage can clear flags for missing LUTs without changing the shot's own
    // settings.
    p.look = s.look;
    auto stage = [&](std::int32_t& flag, const UUIDBytes& uuid, bool oneDimensional, const char* name,
                     std::optional<GpuTexture>& slot, bool preProcess = false) {
        // A stage switched off is not looked up, so its LUT is neither built nor reported as
        // missing. For the others the flag ends as exactly 0 or 1.
        if (flag == 0) return;
        slot = lookUp(uuid, oneDimensional, name, preProcess);
        flag = slot ? 1 : 0;
    };
    // The last argument makes this the one stage that prefers the look's pre-process table.
    stage(p.look.prepFlag, s.preProcessLUT, false, "pre-process", out.preProcess, true);
    stage(p.look.postFlag, s.postProcessLUT, false, "post-process", out.postProcess);
    stage(p.look.gamutFlag, s.printLUT, false, "print gamut", out.print);
    stage(p.look.negFlag, s.negativeLUT, false, "negative", out.negative);
    stage(p.look.conFlag, s.contrastLUT, true, "contrast", out.contrast);

    // A nil UUID means that no transform was chosen, so it is skipped here and not reported as a
    // missing LUT.
    if (!IsNil(s.idtLUT)) out.IDTProfile = lookUp(s.idtLUT, false, "input transform");
    if (!IsNil(s.odtLUT)) out.ODTProfile = lookUp(s.odtLUT, false, "output transform");
    p.idtPresent = out.IDTProfile ? 1 : 0;
    p.odtPresent = out.ODTProfile ? 1 : 0;
    // A shaper arrives with its profile's texture and has no key of its own, so it can be present
    // only if the profile is.
    if (out.IDTProfile) out.IDTShaper = out.IDTProfile->shaper;
    if (out.ODTProfile) out.ODTShaper = out.ODTProfile->shaper;
    p.idtShaperPresent = out.IDTShaper ? 1 : 0;
    p.odtShaperPresent = out.ODTShaper ? 1 : 0;

    // Made last, once all the presence flags are final, because the block is copied as it stands.
    // Each call makes a new buffer.
    out.EffectBuffer = _device->newBuffer(sizeof p, vxengine::kResourceStorageModeShared);
    if (out.EffectBuffer && out.EffectBuffer->contents())
        std::memcpy(out.EffectBuffer->contents(), &p, sizeof p);
    return true;
}

void CdlToSop(const CdlParams& in, SopParams& out) {
    for (int c = 0; c < 3; ++c) {
        // Lift raises black while white stays at gain: with lift 0.1 and gain 1.2 the slope is
        // 1.08 and the offset 0.12, so 0 maps to 0.12 and 1 maps to 1.2.
        out.slope[c] = static_cast<float>((1.0 - static_cast<double>(in.lift[c])) * static_cast<double>(in.gain[c]));
        // Power is the inverse of gamma, so a gamma of 2 gives 0.5.
        out.power[c] = 1.0f / in.gamma[c];
        out.offset[c] = in.lift[c] * in.gain[c];
    }
    // Luma moves all three channels and red, green and blue one each. Cyan, magenta and yellow
    // move the two channels that make up that colour, so cyan adds to green and blue. All are
    // added before contrast, which scales them too.
    for (float& o : out.offset) o += in.printerLuma;
    out.offset[0] += in.printerRed;
    out.offset[1] += in.printerGreen;
    out.offset[2] += in.printerBlue;
    out.offset[1] += in.printerCyan;
    out.offset[2] += in.printerCyan;
    out.offset[0] += in.printerMagenta;
    out.offset[2] += in.printerMagenta;
    out.offset[0] += in.printerYellow;
    out.offset[1] += in.printerYellow;
    if (in.temperature != 0.0f) {
        // Maps -1500 to 0, 0 to 0.5 and 1500 to 1. At 0.5 all three factors are 1, which agrees
        // with skipping a temperature of 0; at 1500 they are 1.07, 0.99 and 0.86, a warmer
        // picture.
        const double k = (static_cast<double>(in.temperature) + 1500.0) / 3000.0;
        const double f[3] = {0.93 + 0.14 * k, 1.01 + (0.99 - 1.01) * k, 1.14 + (0.86 - 1.14) * k};
        // The power is applied after the slope, so the factor is raised to 1 / power to cancel it:
        // with a power of 0.5 the slope is multiplied by the square of f. With no offset the
        // channel then changes by f itself.
        for (int c = 0; c < 3; ++c)
            out.slope[c] = static_cast<float>(static_cast<double>(out.slope[c]) *
                                              std::pow(f[c], 1.0 / static_cast<double>(out.power[c])));
    }
    if (in.contrast != 1.0f) {
        // The upper limit keeps the angle just under a right angle, where the tangent has no
        // finite value; a negative contrast counts as 0.
        const double clamped = std::min(std::max(static_cast<double>(in.contrast), 0.0), 1.99999);
        // A contrast of 1 gives tan(45 degrees) = 1 and so no change; 1.5 gives tan(67.5 degrees),
        // about 2.41.
        const double k = std::tan(clamped * M_PI * 0.25);
        for (int c = 0; c < 3; ++c) {
            out.slope[c] = static_cast<float>(static_cast<double>(out.slope[c]) * k);
            // Keeps the pivot in place: a value that slope and offset had brought to the pivot
            // becomes pivot * k + pivot * (1 - k), which is the pivot again.
            out.offset[c] = static_cast<float>(static_cast<double>(out.offset[c]) * k +
                                               static_cast<double>(in.pivot) * (1.0 - k));
        }
    }
    out.saturation = in.saturation;
}

// The neutral grade: each channel is multiplied by 1, shifted by 0 and raised to the power 1.
void MakeIdentitySOP(SopParams& out) {
    for (int c = 0; c < 3; ++c) {
        out.slope[c] = 1.0f;
        out.offset[c] = 0.0f;
        out.power[c] = 1.0f;
    }
    out.saturation = 1.0f;
}

std::vector<fs::path> UniqueLookDocuments(const fs::path& folder) {
    // The set gives path order, on which the rule for two documents with one UUID depends; the
    // directory walk itself promises no order.
    std::set<fs::path> found;
    std::error_code ec;
    // With the error code a missing or unreadable folder gives an empty list and no exception.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    const fs::recursive_directory_iterator end;
    while (!ec && it != end) {
        const fs::directory_entry& entry = *it;
        if (IsHidden(entry.path())) {
            // A code of its own, as typeEc below, so that one entry that cannot be queried does
            // not end the walk through ec.
            std::error_code dirEc;
            // A hidden folder is not entered, so documents below it stay out even if their own
            // names are not hidden.
            if (entry.is_directory(dirEc)) it.disable_recursion_pending();
        } else {
            std::error_code typeEc;
            // Regular files only: a FIFO or a device would block or never end.
            if (vxengine::IsLookDocumentPath(entry.path()) && entry.is_regular_file(typeEc)) found.insert(entry.path());
        }
        // An error here ends the loop, and the documents found so far are still returned.
        it.increment(ec);
    }
    return {found.begin(), found.end()};
}

}  // namespace vxai::fxplug
