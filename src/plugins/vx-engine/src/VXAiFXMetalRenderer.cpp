/*
 * Runs a colour grade built from lookup tables over an image held in a Metal buffer, then draws up
 * to two overlay textures on top. configureWithError turns the chosen UUIDs into LUTs and fills
 * the argument block; the renderForWidth overloads wrap the buffers as textures, encode a grade
 * pass and, if there are overlays, an overlay pass, and commit them in one command buffer.
 * Configuring has to come before rendering, because it also creates the buffer bound in place of
 * absent LUTs. Argument blocks are copied into pooled buffers for each pass, so a later change of
 * settings does not reach passes already encoded.
 */
#include "VXEngine/VXAiFXMetalRenderer.h"

#include "Util/Log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace vxai::vxengine {

namespace {

// One score for the whole process, shared by all renderers; atomic, so it can be read and set from
// different threads.
std::atomic<std::int32_t> gDeviceScore{0};

// The indices are a contract with the encoders: 0 and 2 work in place on one read-write texture, 1
// and 3 read one texture and write another. encodeGrade and encodeOverlay choose their texture
// slots by these numbers.
const KernelNameTable& RendererKernels() {
    static const KernelNameTable table{{0, "VXAiFXMetalRender1"},
                                       {1, "VXAiFXMetalRender1NoReadWrite"},
                                       {2, "VXAiFXMetalOverlay"},
                                       {3, "VXAiFXMetalOverlayNoReadWrite"}};
    return table;
}

constexpr const char* kNilUUID = "00000000-0000-0000-0000-000000000000";

// An off stage is a valid setting, not a failure: lutForUUID answers it with no LUT and leaves the
// error alone.
bool StageIsOff(const std::optional<std::string>& uuid) {
    return !uuid || uuid->empty() || *uuid == kNilUUID;
}

// Zero stands for an absent LUT; configureWithError derives the flags of the look stages from it.
std::int32_t DimsOf(const std::shared_ptr<MetalLUT>& lut) {
    return lut ? static_cast<std::int32_t>(lut->dimensions()) : 0;
}

std::int32_t ShaperOf(const std::shared_ptr<MetalLUT>& lut) {
    return lut ? static_cast<std::int32_t>(lut->shaperEntries()) : 0;
}

}  // namespace

// Places the first two overlays; further ones are ignored. Each is scaled to fit inside the frame
// with its aspect kept, multiplied by its own scale, centred across and set vertically by its
// position. For a 480 x 108 texture at scale 0.5 in 1920 x 1080, s is min(4, 10) * 0.5 = 2, the
// size 960 x 216 and x 480; position 0.25 gives y = 864 * 0.25 = 216, or 648 with vflip.
VXAiFxOverlayArguments OverlayArguments(std::uint32_t width, std::uint32_t height, std::int32_t rowLength, bool bgra,
                                        bool vflip, const std::vector<VXAiFxOverlay>& overlays) {
    VXAiFxOverlayArguments a;
    // Clears the padding as well, since the block is later copied to the GPU byte for byte.
    std::memset(static_cast<void*>(&a), 0, sizeof a);
    a.vflip = vflip ? 1 : 0;
    a.bgra = bgra ? 1 : 0;
    a.rowLength = rowLength;
    const auto W = static_cast<std::int64_t>(width), H = static_cast<std::int64_t>(height);
    for (std::size_t i = 0; i < std::min<std::size_t>(overlays.size(), 2); ++i) {
        const auto& o = overlays[i];
        // A skipped overlay leaves its slot at scale 0 and does not move the next one up; the
        // check also keeps the divisions below from a zero size.
        if (!o.texture || o.texture->width() == 0 || o.texture->height() == 0) {
            continue;
        }
        const double tw = o.texture->width(), th = o.texture->height();
        const float s = static_cast<float>(std::min(double(W) / tw, double(H) / th) * o.scale);
        const auto dw = static_cast<std::int64_t>(std::ceil(tw * s));
        const auto dh = static_cast<std::int64_t>(std::ceil(th * s));
        double p = std::clamp(o.position, 0.0, 1.0);
        // std::clamp lets a NaN through, so it is caught separately; it has to happen before the
        // flip, which would pass it on to the integer conversion.
        if (std::isnan(o.position)) p = 0.0;
        if (vflip) p = 1.0 - p;
        // The arithmetic is signed, so an overlay larger than the frame gets a negative offset and
        // hangs over both sides equally.
        const auto x = static_cast<std::int32_t>((W - dw) / 2);
        const auto y = static_cast<std::int32_t>(static_cast<double>(H - dh) * p);
        std::int32_t* position = i == 0 ? a.position0 : a.position1;
        position[0] = x;
        position[1] = y;
        (i == 0 ? a.scale0 : a.scale1) = s;
    }
    return a;
}

std::int32_t VXAiFXMetalRenderer::deviceScore() { return gDeviceScore.load(); }
void VXAiFXMetalRenderer::setDeviceScore(std::int32_t score) { gDeviceScore.store(score); }

// Returns none for a null device, without setting an error, and none with the library's error when
// the render kernels cannot be had. A given directory is only borrowed and must outlive the
// renderer; without one the shared directory serves.
std::unique_ptr<VXAiFXMetalRenderer> VXAiFXMetalRenderer::initForDevice(const std::shared_ptr<MetalDevice>& device,
                                                                        std::optional<std::string>* error,
                                                                        VXFileDirectory* directory) {
    if (error) {
        error->reset();
    }
    if (!device) {
        return nullptr;
    }
    std::unique_ptr<VXAiFXMetalRenderer> renderer(new VXAiFXMetalRenderer());
    renderer->_device = device;
    renderer->_pool = VXFXMetalPool::poolForDevice(device);
    renderer->_cache = VXMetalCache::cacheForDevice(device);
    renderer->_library = VXFXMetalLibrary::libraryForDevice(device, RendererKernels(), error);
    if (!renderer->_library) {
        return nullptr;
    }
    // The optics stage is always there; a device without its kernels gets one
    // that encodes nothing (its reason is logged, not the renderer's error).
    std::optional<std::string> opticsError;
    renderer->_optics = std::make_unique<VXOpticsProcessor>(device, renderer->_pool, &opticsError);
    if (opticsError) {
        Log()->error("ERR: the optics stage has no kernels: {} in {}", *opticsError, "initForDevice");
    }
    renderer->_directory = directory ? directory : &VXFileDirectory::sharedDirectory();
    // Zero dimensions and flags mean no LUT stage is on until configureWithError has run.
    std::memset(static_cast<void*>(&renderer->_arguments), 0, sizeof renderer->_arguments);
    return renderer;
}

// The limits go straight into the live argument block, but the three gamut LUTs are only fetched
// by the next configureWithError, which looks at _doGamut.
void VXAiFXMetalRenderer::doGamut(float r, float g, float b) {
    _arguments.gamutLimits[0] = r;
    _arguments.gamutLimits[1] = g;
    _arguments.gamutLimits[2] = b;
    _doGamut = true;
}

// Gives none for a path outside the table. The pre-process stage is such a case, and lutForUUID
// names it itself.
std::optional<std::string> VXAiFXMetalRenderer::errorStageNameForResourcePath(const std::string& resourcePath) {
    static const std::map<std::string, std::string> names{
        {VXResourceGamutLimit, "Gamut Limit"},     {VXResourceIDT, "Input Profile"},
        {VXResourceCMNegativeGamut, "Negative"},   {VXResourceCMContrast, "Contrast"},
        {VXResourceCMPrint, "Print"},              {VXResourceCMPostProcess, "Post-Process"},
        {VXResourceODT, "Output Profile"},
    };
    const auto it = names.find(resourcePath);
    return it == names.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// Looks in the cache by UUID first, then finds a file in the directory and has the cache load it.
// A null result means either that the stage is off or that it failed; only `error` tells the two
// apart. A failure overwrites an earlier one in `error`, while success leaves it as it was.
std::shared_ptr<MetalLUT> VXAiFXMetalRenderer::lutForUUID(const std::optional<std::string>& uuid,
                                                          const std::string& resourcePath, bool isPreProc,
                                                          std::optional<VXAiFxError>* error) {
    auto fail = [&](std::optional<std::filesystem::path> url) -> std::shared_ptr<MetalLUT> {
        VXAiFxError e;
        e.failedRenderStage = isPreProc ? std::optional<std::string>("Pre-Process")
                                        : errorStageNameForResourcePath(resourcePath);
        e.url = std::move(url);
        Log()->error("ERR: configure: no LUT for {} in {}", uuid.value_or(""), resourcePath);
        if (error) {
            *error = std::move(e);
        }
        return nullptr;
    };
    // Contrast is the one one-dimensional stage; every other stage reads a cube.
    const std::uint64_t expectedType = resourcePath == VXResourceCMContrast ? kLUTType1D : kLUTType3D;
    // Both the cached and the freshly loaded LUT pass through here, so one of the wrong type
    // counts as a failure and never reaches a kernel that would read it with the wrong layout.
    auto checked = [&](std::shared_ptr<MetalLUT> lut, std::optional<std::filesystem::path> url) {
        return lut && lut->type() == expectedType ? lut : fail(std::move(url));
    };
    if (StageIsOff(uuid)) {
        return nullptr;
    }
    auto lut = isPreProc ? _cache->preProcessLUTForUUIDString(*uuid) : _cache->lutForUUIDString(*uuid);
    if (lut) {
        // A cache hit has no file at hand, so a type failure here is reported without a URL.
        return checked(std::move(lut), std::nullopt);
    }
    VXFileRef file = _directory->X01WithUIDString(*uuid, resourcePath);
    if (!file) {
        // The user lookup goes by UUID alone and knows nothing of the stage, which makes the type
        // check at the end matter for these files.
        file = _directory->userFileWithUUIDString(*uuid);
    }
    if (!file) {
        return fail(std::nullopt);
    }
    lut = isPreProc ? _cache->preProcessLUTForUUIDString(*uuid, file->URL())
                    : _cache->lutForUUIDString(*uuid, file->URL());
    return checked(std::move(lut), file->URL());
}

// Builds the new arguments and LUTs in locals and then replaces the old set as a whole, on failure
// too: a stage whose LUT is missing ends up with dimension 0 and the others stay usable. All
// stages are tried, so `error` carries the last failure, not the first.
bool VXAiFXMetalRenderer::configureWithError(std::optional<VXAiFxError>* error) {
    std::optional<VXAiFxError> failure;
    VXAiFxMetalArguments args = _arguments;
    // Three gamut, one input, five look and one output LUT make ten. Slots are the binding number
    // less eBindGamutR, so these bindings must stay consecutive.
    std::shared_ptr<MetalLUT> luts[10];
    auto at = [&](unsigned binding) -> std::shared_ptr<MetalLUT>& { return luts[binding - eBindGamutR]; };

    if (_doGamut) {
        const char* uuids[3] = {kGamutLimitRUUID, kGamutLimitGUUID, kGamutLimitBUUID};
        for (unsigned c = 0; c < 3; ++c) {
            at(eBindGamutR + c) = lutForUUID(std::string(uuids[c]), VXResourceGamutLimit, false, &failure);
        }
    }
    for (unsigned c = 0; c < 3; ++c) {
        // Runs even when the gamut stage is off, so dimensions from an earlier configuration are
        // reset to 0.
        args.gamutDims[c] = DimsOf(at(eBindGamutR + c));
    }
    args.gamutDims[3] = 0;
    at(eBindIDT) = lutForUUID(_IDTUUID, VXResourceIDT, false, &failure);
    args.IDTDims = DimsOf(at(eBindIDT));
    args.IDTShaperDims = ShaperOf(at(eBindIDT));

    const SOPValue sop = _SOP.value_or(SOPValue{});
    args.sop = SOPBlock{};
    for (int c = 0; c < 3; ++c) {
        args.sop.slope[c] = sop.slope[c];
        args.sop.offset[c] = sop.offset[c];
        args.sop.power[c] = sop.power[c];
    }
    args.sop.slope[3] = args.sop.offset[3] = args.sop.power[3] = 0.0f;
    args.sop.saturation = sop.saturation;

    // Must precede the stage loop: copied later, it would overwrite the flags set there with those
    // in _lookParams.
    args.look = _lookParams;
    // One row per look stage. The references point into the local `args`, so the loop writes each
    // stage's dimension and flag in place, and `args` may only be copied out after it.
    struct Stage {
        const std::optional<std::string>& uuid;
        const char* path;
        bool preProc;
        unsigned binding;
        std::int32_t& dims;
        std::uint8_t& flag;
    };
    const Stage stages[] = {
        {_lookPreProcessUUID, VXResourceCMShowLooks, true, eBindPreProcess, args.lookPreProcDims, args.look.preProcessFlag},
        {_lookNegativeUUID, VXResourceCMNegativeGamut, false, eBindNegative, args.lookNegativeDims, args.look.negativeFlag},
        {_lookContrastUUID, VXResourceCMContrast, false, eBindContrast, args.lookContrastDims, args.look.printContrastFlag},
        {_lookPrintUUID, VXResourceCMPrint, false, eBindPrint, args.lookPrintDims, args.look.printGamutFlag},
        {_lookPostProcessUUID, VXResourceCMPostProcess, false, eBindPostProcess, args.lookPostProcDims, args.look.postProcessFlag},
    };
    for (const Stage& s : stages) {
        at(s.binding) = lutForUUID(s.uuid, s.path, s.preProc, &failure);
        s.dims = DimsOf(at(s.binding));
        // The flag follows the LUT really found, so a UUID that failed to load cannot leave its
        // stage switched on.
        s.flag = s.dims != 0 ? 1 : 0;
    }
    at(eBindODT) = lutForUUID(_ODTUUID, VXResourceODT, false, &failure);
    args.ODTDims = DimsOf(at(eBindODT));
    args.ODTShaperDims = ShaperOf(at(eBindODT));

    _arguments = args;
    for (unsigned i = 0; i < 10; ++i) {
        _luts[i] = std::move(luts[i]);
    }
    // Bound wherever a LUT is absent, so that each LUT slot of the kernel has a buffer. Its
    // contents are never written here; the zero dimensions mark the slot as empty.
    _dummyBuffer = _device->newBuffer(64, kResourceStorageModePrivate);
    if (failure) {
        if (error) {
            *error = std::move(failure);
        }
        return false;
    }
    return true;
}

// Takes the binding number, not the slot: valid from eBindGamutR to eBindODT. Before the first
// configureWithError the fallback itself has not been created.
std::shared_ptr<MetalBuffer> VXAiFXMetalRenderer::boundLUTBuffer(unsigned index) const {
    const auto& lut = _luts[index - eBindGamutR];
    return lut ? lut->buffer() : _dummyBuffer;
}

// Wraps the buffer as one flat run of height * rowLength texels, with rowLength in texels and not
// bytes. For 1080 rows of 2048 in RGBA16Float that is 2211840 texels, or 17694720 bytes the buffer
// must hold. Formats other than the four frame formats are refused, as are a null buffer and a row
// length of zero or less.
std::shared_ptr<MetalTexture> VXAiFXMetalRenderer::newTextureForBuffer(const std::shared_ptr<MetalBuffer>& buffer,
                                                                       std::uint32_t /*width*/, std::uint32_t height,
                                                                       std::int32_t rowLength,
                                                                       PixelFormat format) const {
    const bool frameFormat = format == PixelFormat::eRGBA8Unorm || format == PixelFormat::eRGBA16Unorm ||
                             format == PixelFormat::eRGBA16Float || format == PixelFormat::eRGBA32Float;
    const std::size_t bytesPerTexel = BytesPerTexel(format);
    if (!buffer || !frameFormat || rowLength <= 0) {
        return nullptr;
    }
    const std::uint64_t texels = std::uint64_t{height} * static_cast<std::uint64_t>(rowLength);
    // Dividing the length, rather than multiplying the texel count, keeps the comparison free of
    // overflow.
    if (texels == 0 || texels > buffer->length() / bytesPerTexel) {
        return nullptr;  // the view never reaches past the buffer
    }
    return std::make_shared<MetalTexture>(buffer, format, static_cast<std::size_t>(texels));
}

namespace {

// A pooled argument buffer holding the block; none when the pool cannot give
// one (the device is out of memory).
template <class Block>
std::shared_ptr<MetalBuffer> ArgumentBuffer(VXFXMetalPool& pool, const Block& block) {
    // Write-combined memory suits a block the CPU writes once and does not read back. The buffer
    // belongs to the caller, which hands it back to the pool when the GPU is done.
    auto buffer = pool.bufferWithLength(sizeof block, kResourceCPUCacheModeWriteCombined | kResourceStorageModeManaged);
    if (!buffer || !buffer->contents()) {
        Log()->error("ERR: no argument buffer of {} bytes for the render in {}", sizeof block, "encode");
        return nullptr;
    }
    std::memcpy(buffer->contents(), &block, sizeof block);
    // Managed storage keeps separate CPU and GPU copies on some Macs, so the GPU must be told
    // which bytes changed.
    buffer->didModifyRange(0, sizeof block);
    return buffer;
}

}  // namespace

// Adds the grade pass to the command buffer without committing it. Index 0 grades in place and
// uses only `in`, at texture slot 0; otherwise `in` goes to slot 1 and `out` to slot 2. False
// means that no argument buffer was available and nothing was dispatched.
bool VXAiFXMetalRenderer::encodeGrade(VXCommandBuffer& commandBuffer, unsigned pipelineIndex,
                                      std::shared_ptr<MetalTexture> in, std::shared_ptr<MetalTexture> out,
                                      std::uint32_t width, std::uint32_t height, std::int32_t rowLength, bool bgra) {
    VXCommandBuffer::Pass pass;
    pass.pipeline = *_library->computePipelineState(pipelineIndex);
    pass.width = width;
    pass.height = height;
    VXAiFxRenderArguments render;
    // The whole struct is copied to the GPU, so its padding is cleared along with its fields.
    std::memset(static_cast<void*>(&render), 0, sizeof render);
    render.bgra = bgra ? 1 : 0;
    render.rowLength = rowLength;
    render.arguments = _arguments;
    auto argumentBuffer = ArgumentBuffer(*_pool, render);
    if (!argumentBuffer) {
        return false;
    }
    pass.bindings.buffers[0] = argumentBuffer;
    for (unsigned i = eBindGamutR; i <= eBindODT; ++i) {
        pass.bindings.buffers[i] = boundLUTBuffer(i);
    }
    if (pipelineIndex == 0) {
        pass.bindings.textures[0] = std::move(in);
    } else {
        pass.bindings.textures[1] = std::move(in);
        pass.bindings.textures[2] = std::move(out);
    }
    commandBuffer.dispatch(std::move(pass));
    // The buffer returns to the pool only after the GPU has finished; any earlier and another
    // render could overwrite arguments still in use. The handler captures the pool and buffer, not
    // the renderer.
    commandBuffer.addCompletedHandler([pool = _pool, argumentBuffer] { pool->returnBuffer(argumentBuffer); });
    return true;
}

void VXAiFXMetalRenderer::insertOverlay(std::shared_ptr<MetalTexture> texture, float scale, float verticalPosition,
                                        std::size_t index) {
    // An index equal to the size is allowed and appends.
    if (index > _overlays.size()) {
        Log()->error("ERR: insertOverlay: index {} beyond {} overlays", index, _overlays.size());
        return;
    }
    // Order decides what is seen, since only the first two are drawn: with A and B present,
    // inserting C at 0 draws C and A and drops B from view.
    _overlays.insert(_overlays.begin() + static_cast<std::ptrdiff_t>(index),
                     VXAiFxOverlay{std::move(texture), scale, verticalPosition});
}

void VXAiFXMetalRenderer::removeOverlayAtIndex(std::size_t index) {
    if (index >= _overlays.size()) {
        Log()->error("ERR: removeOverlayAtIndex: index {} beyond {} overlays", index, _overlays.size());
        return;
    }
    // Later overlays move down by one, so removing one of the first two brings a third into view.
    _overlays.erase(_overlays.begin() + static_cast<std::ptrdiff_t>(index));
}

// Counterpart of encodeGrade for the overlay kernels: index 2 draws in place, otherwise `in` is
// read and `out` written. Positions and scales are worked out afresh for this frame size.
bool VXAiFXMetalRenderer::encodeOverlay(VXCommandBuffer& commandBuffer, unsigned pipelineIndex,
                                        std::shared_ptr<MetalTexture> in, std::shared_ptr<MetalTexture> out,
                                        std::uint32_t width, std::uint32_t height, std::int32_t rowLength, bool bgra,
                                        bool vflip) {
    VXCommandBuffer::Pass pass;
    pass.pipeline = *_library->computePipelineState(pipelineIndex);
    pass.width = width;
    pass.height = height;
    auto argumentBuffer = ArgumentBuffer(*_pool, OverlayArguments(width, height, rowLength, bgra, vflip, _overlays));
    if (!argumentBuffer) {
        return false;
    }
    pass.bindings.buffers[0] = argumentBuffer;
    if (pipelineIndex == 2) {
        pass.bindings.textures[0] = std::move(in);
    } else {
        pass.bindings.textures[1] = std::move(in);
        pass.bindings.textures[2] = std::move(out);
    }
    // Overlay textures take slots 3 and 4, in the same order and with the same limit of two as in
    // OverlayArguments, so texture and placement stay paired.
    for (std::size_t i = 0; i < std::min<std::size_t>(_overlays.size(), 2); ++i) {
        pass.bindings.textures[3 + i] = _overlays[i].texture;
    }
    commandBuffer.dispatch(std::move(pass));
    commandBuffer.addCompletedHandler([pool = _pool, argumentBuffer] { pool->returnBuffer(argumentBuffer); });
    return true;
}

// Renders in place. Without tier 2 read-write textures a pass cannot read and write the same
// texture here, so the work goes through an intermediate buffer: grade from buffer to
// intermediate, overlay from there back. With no overlays there is no second pass to bring the
// result back, and the call is refused.
bool VXAiFXMetalRenderer::renderForWidth(std::uint32_t width, std::uint32_t height, std::int32_t rowLength,
                                         const std::shared_ptr<MetalBuffer>& buffer, PixelFormat format, bool vflip,
                                         bool bgra, VXCommandQueue& queue) {
    if (!_device->supportsReadWriteTextureTier2()) {
        if (_overlays.empty() || !buffer) {
            return false;
        }
        auto intermediate = _pool->bufferWithLength(buffer->length(), kResourceStorageModePrivate);
        return renderForWidth(width, height, rowLength, buffer, intermediate, buffer, format, vflip, bgra, queue);
    }
    auto texture = newTextureForBuffer(buffer, width, height, rowLength, format);
    if (!texture) {
        return false;
    }
    auto commandBuffer = queue.commandBuffer();
    commandBuffer->setLabel("VX Engine");
    // Takes the place in the queue before encoding, so execution follows the order of these calls
    // and not the order of commits.
    commandBuffer->enqueue();
    // A command buffer left uncommitted gives its place in the queue up when it goes.
    if (!encodeGrade(*commandBuffer, 0, texture, texture, width, height, rowLength, bgra) ||
        (!_overlays.empty() &&
         !encodeOverlay(*commandBuffer, 2, texture, texture, width, height, rowLength, bgra, vflip))) {
        return false;
    }
    commandBuffer->commit();
    // Without the wait, true only means that the work was committed; the buffer may still be in
    // use by the GPU.
    if (_waitToComplete) {
        commandBuffer->waitUntilCompleted();
    }
    return true;
}

bool VXAiFXMetalRenderer::renderForWidth(std::uint32_t width, std::uint32_t height, std::int32_t rowLength,
                                         const std::shared_ptr<MetalBuffer>& input,
                                         const std::shared_ptr<MetalBuffer>& output, PixelFormat format, bool vflip,
                                         bool bgra, VXCommandQueue& queue) {
    std::shared_ptr<MetalBuffer> intermediate;
    // The intermediate is needed only between two passes, so none is requested without overlays. A
    // null input is passed on and refused by the overload below.
    if (!_overlays.empty() && input) {
        intermediate = _pool->bufferWithLength(input->length(), kResourceStorageModePrivate);
    }
    return renderForWidth(width, height, rowLength, input, intermediate, output, format, vflip, bgra, queue);
}

// With overlays the image goes input, intermediate, output in two passes; without them one pass
// goes straight from input to output and the intermediate may be null. Each buffer used must hold
// height * rowLength texels, or nothing is encoded.
bool VXAiFXMetalRenderer::renderForWidth(std::uint32_t width, std::uint32_t height, std::int32_t rowLength,
                                         const std::shared_ptr<MetalBuffer>& input,
                                         const std::shared_ptr<MetalBuffer>& intermediate,
                                         const std::shared_ptr<MetalBuffer>& output, PixelFormat format, bool vflip,
                                         bool bgra, VXCommandQueue& queue) {
    const bool overlays = !_overlays.empty();
    if (!input || !output || (overlays && !intermediate)) {
        return false;
    }
    auto in = newTextureForBuffer(input, width, height, rowLength, format);
    auto mid = overlays ? newTextureForBuffer(intermediate, width, height, rowLength, format) : nullptr;
    // Input and output are the same buffer when the in-place overload falls back to this one; a
    // single view then serves both ends.
    auto out = output == input ? in : newTextureForBuffer(output, width, height, rowLength, format);
    if (!in || !out || (overlays && !mid)) {
        return false;
    }
    auto commandBuffer = queue.commandBuffer();
    commandBuffer->setLabel("VX Engine");
    commandBuffer->enqueue();
    if (!encodeGrade(*commandBuffer, 1, in, overlays ? mid : out, width, height, rowLength, bgra) ||
        (overlays && !encodeOverlay(*commandBuffer, 3, mid, out, width, height, rowLength, bgra, vflip))) {
        return false;
    }
    commandBuffer->commit();
    if (_waitToComplete) {
        commandBuffer->waitUntilCompleted();
    }
    return true;
}

}  // namespace vxai::vxengine
