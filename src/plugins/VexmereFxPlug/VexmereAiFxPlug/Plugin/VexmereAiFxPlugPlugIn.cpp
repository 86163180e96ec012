/*
 * Implements the effect's side of the host interface, from declaring its parameters to rendering a
 * frame. The host's values travel as raw bytes: pluginState copies a ShotParams record into the
 * state vector, and renderDestinationImage copies it back out, so both must agree on that record's
 * layout. The first constructed instance creates the shared context, which a render needs for its
 * kernel arguments and tables. Pixels pass through textures: the source surface is copied in, one
 * compute pass runs, and the result is copied to the destination surface.
 */
#include "VexmereAiFxPlugPlugIn.h"

#include "MetalDeviceCache.h"

#include "Util/Filesystem.h"
#include "Util/Log.h"

#include <cstring>
#include <mutex>

namespace vxai::fxplug {

namespace {

// The result is false in every case, so a caller can fill the error record and leave in one return
// statement. A null error is allowed and drops the details.
bool Fail(FxError* error, long code, const char* message) {
    if (error) *error = FxError{FxPlugErrorDomain, code, message};
    return false;
}

std::filesystem::path LookRoot() {
    try {
        return vxai_app_shared_path();
    } catch (const std::exception& e) {
        // A missing shared folder is logged and becomes an empty path, so the exception does not
        // leave the constructor that asks for the root.
        Log()->error("ERR: no shared folder for the looks: {}", e.what());
        return {};
    }
}

// A surface the effect can read or write: memory for every row.
bool UsableSurface(const std::shared_ptr<FxPixelSurface>& s) {
    // The width is widened before multiplying, so the product is not cut to 32 bits. A 1920-pixel
    // RGBA16Float row needs 1920 * 8 = 15360 bytes; a larger stride is accepted as padding, a
    // smaller one refused.
    return s && s->pixels && s->width > 0 && s->height > 0 &&
           s->bytesPerRow >= static_cast<std::size_t>(s->width) * FxBytesPerPixel(s->format);
}

// The surface's pixels in a texture of the device, and back.
std::shared_ptr<MetalTexture> TextureOf(MetalDevice& device, const FxPixelSurface& s, bool copyIn) {
    vxengine::TextureDescriptor d;
    d.width = s.width;
    d.height = s.height;
    // The format passes by number, so the FxPixelFormat values have to match those of
    // vxengine::PixelFormat.
    d.pixelFormat = static_cast<vxengine::PixelFormat>(static_cast<std::uint32_t>(s.format));
    d.usage = vxengine::kTextureUsageShaderRead | vxengine::kTextureUsageShaderWrite;
    // Shared storage lets the CPU reach the texels through contents(), which both copy directions
    // depend on.
    d.resourceOptions = vxengine::kResourceStorageModeShared;
    auto t = device.newTexture(d);
    if (!t || !t->contents()) return nullptr;
    if (copyIn) {
        const std::size_t row = static_cast<std::size_t>(s.width) * FxBytesPerPixel(s.format);
        // Rows are copied one at a time because surface and texture may have different strides;
        // only the pixel bytes move, not the padding.
        for (std::uint32_t y = 0; y < s.height; ++y)
            std::memcpy(t->contents() + y * t->bytesPerRow(), s.pixels.get() + y * s.bytesPerRow, row);
    }
    return t;
}

// Takes both strides into account, as the copy in does. The texture must have the surface's size
// and format, and the GPU must have finished writing it.
void CopyOut(MetalTexture& t, FxPixelSurface& s) {
    const std::size_t row = static_cast<std::size_t>(s.width) * FxBytesPerPixel(s.format);
    for (std::uint32_t y = 0; y < s.height; ++y)
        std::memcpy(s.pixels.get() + y * s.bytesPerRow, t.contents() + y * t.bytesPerRow(), row);
}

// Guards the creation of gContext across threads. A null result still counts as done and is not
// retried by later instances; an exception leaves the flag unset, so the next constructor tries
// again.
std::once_flag gContextOnce;
std::unique_ptr<PluginContext> gContext;

}  // namespace

VexmereAiFxPlugPlugIn::VexmereAiFxPlugPlugIn(FxAPIManager* apiManager)
    : _apiManager(apiManager), _activeDevice(MetalDeviceCache::deviceCache().firstDevice()) {
    // Runs after _activeDevice is initialised, since the context is made with it. Later instances
    // share this context whatever their own device is.
    std::call_once(gContextOnce, [this] {
        gContext = PluginContext::initWithDeviceAndBundle(_activeDevice, LookRoot());
    });
}

PluginContext* VexmereAiFxPlugPlugIn::gPluginContext() { return gContext.get(); }

bool VexmereAiFxPlugPlugIn::properties(FxProperties* properties, FxError*) {
    if (properties) {
        *properties = {{"MayRemapTime", false},
                       {"PixelTransformSupport", std::int64_t{3}},
                       {"VariesWhenParamsAreStatic", false},
                       {"DesiredProcessingColorInfo", std::int64_t{2}}};
    }
    return true;
}

bool VexmereAiFxPlugPlugIn::addParameters(FxError* error) {
    FxParameterCreationAPI_v5* api = _apiManager ? _apiManager->parameterCreationAPI() : nullptr;
    if (!api) return Fail(error, kFxErrorNoAPI, kNoFxPlugAPIMessage);
    if (!CreateAllParameters(*api, DefaultShotParams())) return Fail(error, kFxErrorFailed, kParametersFailedMessage);
    return true;
}

bool VexmereAiFxPlugPlugIn::pluginState(std::vector<std::byte>* state, FxTime time, int, FxError* error) {
    FxParameterRetrievalAPI_v6* api = _apiManager ? _apiManager->parameterRetrievalAPI() : nullptr;
    if (!api) return Fail(error, kFxErrorStateRead, kNoRetrievalAPIMessage);
    // Reading into a local record means a failed read leaves the caller's state vector as it was;
    // it is resized and written only once every check has passed.
    ShotParams params = DefaultShotParams();
    if (!ReadAllParameters(*api, time, params)) return Fail(error, kFxErrorStateRead, kInvalidParameterMessage);
    if (!state) return Fail(error, kFxErrorStateRead, kNoRetrievalAPIMessage);
    state->resize(sizeof params);
    std::memcpy(state->data(), &params, sizeof params);
    return true;
}

bool VexmereAiFxPlugPlugIn::destinationImageRect(FxRect* rect, const std::vector<FxImageTile>& sourceImages,
                                                 const FxImageTile&, const std::vector<std::byte>*, FxTime,
                                                 FxError*) {
    if (sourceImages.empty()) {
        Log()->error("No inputImages list");
        return false;
    }
    // The output covers exactly the bounds of the first input; further inputs have no influence.
    if (rect) *rect = sourceImages.front().imagePixelBounds;
    return true;
}

bool VexmereAiFxPlugPlugIn::sourceTileRect(FxRect* sourceTileRect, std::uint32_t, const std::vector<FxImageTile>&,
                                           const FxRect& destinationTileRect, const FxImageTile&,
                                           const std::vector<std::byte>*, FxTime, FxError*) {
    // An output tile needs just the same rectangle of the source, with no margin around it.
    if (sourceTileRect) *sourceTileRect = destinationTileRect;
    return true;
}

bool VexmereAiFxPlugPlugIn::renderDestinationImage(const FxImageTile& destinationImage,
                                                   const std::vector<FxImageTile>& sourceImages,
                                                   const std::vector<std::byte>* state, FxTime, FxError* error) {
    // A state shorter than the record is refused, not read past its end.
    if (!state || state->size() < kShotParamsSize || sourceImages.empty() ||
        !UsableSurface(sourceImages.front().ioSurface) || !UsableSurface(destinationImage.ioSurface))
        return Fail(error, kFxErrorFailed, kInvalidStateMessage);
    ShotParams params;
    // Copying into a local record avoids reading ShotParams in place from a byte buffer, and
    // leaves the host's state unchanged.
    std::memcpy(&params, state->data(), sizeof params);

    PluginContext* context = gPluginContext();
    if (!context) return Fail(error, kFxErrorFailed, kInvalidStateMessage);
    MetalDeviceCache& cache = MetalDeviceCache::deviceCache();
    // The source tile's device decides the queue, the pipeline and both textures, so all of them
    // belong to one GPU.
    const std::uint64_t registryID = sourceImages.front().deviceRegistryID;
    const std::shared_ptr<VXCommandQueue> queue = cache.commandQueueWithRegistryID(registryID);
    if (!queue) {
        Log()->error("No free command queue for device {:#x}", registryID);
        return false;
    }
    // Gives the queue back on every later exit, early returns included. It is declared after the
    // null check, so a null queue is never returned, and before the command buffer, which is
    // therefore destroyed first.
    struct QueueReturn {
        MetalDeviceCache& cache;
        const std::shared_ptr<VXCommandQueue>& queue;
        ~QueueReturn() { cache.returnCommandQueueToCache(queue); }
    } queueReturn{cache, queue};

    auto commandBuffer = queue->commandBuffer();
    commandBuffer->setLabel(kCommandBufferLabel);
    RenderBuffers buffers;
    context->populateGpuParams(params, buffers);

    const auto device = cache.deviceWithRegistryID(registryID);
    const ComputePipelineState* pipeline = cache.effectPipelineStateWithRegistryID(registryID);
    if (!device || !pipeline || !buffers.EffectBuffer) return false;
    FxPixelSurface& destination = *destinationImage.ioSurface;
    // Only the source is filled from its surface. The destination texture starts without the
    // host's pixels, and CopyOut later overwrites whole rows, so the kernel has to write every
    // destination pixel.
    auto sourceTexture = TextureOf(*device, *sourceImages.front().ioSurface, true);
    auto destinationTexture = TextureOf(*device, destination, false);
    if (!sourceTexture || !destinationTexture) return Fail(error, kFxErrorFailed, kInvalidStateMessage);

    vxengine::VXCommandBuffer::Pass pass;
    pass.pipeline = *pipeline;
    auto& b = pass.bindings;
    b.textures[vxengine::eEffectTexSource] = sourceTexture;
    b.textures[vxengine::eEffectTexDestination] = destinationTexture;
    b.buffers[vxengine::eEffectTexParams] = buffers.EffectBuffer;
    // A table the context did not supply leaves its slot unbound; the flags in EffectBuffer tell
    // the kernel which stages have one.
    auto bind = [&](unsigned index, const std::optional<GpuTexture>& t) {
        if (t) b.textures[index] = t->texture;
    };
    bind(vxengine::eEffectTexIDT, buffers.IDTProfile);
    bind(vxengine::eEffectTexPreProcess, buffers.preProcess);
    bind(vxengine::eEffectTexContrast, buffers.contrast);
    bind(vxengine::eEffectTexNegative, buffers.negative);
    bind(vxengine::eEffectTexPrint, buffers.print);
    bind(vxengine::eEffectTexGamutRed, buffers.gamutRed);
    bind(vxengine::eEffectTexGamutGreen, buffers.gamutGreen);
    bind(vxengine::eEffectTexGamutBlue, buffers.gamutBlue);
    bind(vxengine::eEffectTexPostProcess, buffers.postProcess);
    bind(vxengine::eEffectTexODT, buffers.ODTProfile);
    b.textures[vxengine::eEffectTexIDTShaper] = buffers.IDTShaper;
    b.textures[vxengine::eEffectTexODTShaper] = buffers.ODTShaper;
    const DispatchSize grid = DispatchSizeFor(destination.width, destination.height, pipeline->threadExecutionWidth);
    // The pass width counts threads, not groups: 60 groups of 32 threads would give 1920. The
    // height takes groupsY directly.
    pass.width = grid.groupsX * grid.threadsPerGroup;
    pass.height = grid.groupsY;
    commandBuffer->dispatch(std::move(pass));
    commandBuffer->commit();
    // The wait has to come before the error check and the copy, as both need the finished result.
    // On failure the return below skips CopyOut, so the host's surface keeps its former pixels.
    commandBuffer->waitUntilCompleted();
    if (const std::string failed = commandBuffer->error(); !failed.empty()) {
        Log()->error("ERR: render failed: {}", failed);
        return false;
    }
    CopyOut(*destinationTexture, destination);
    return true;
}

// The answer becomes the process's exit status through main, so 0 reports a normal end even though
// nothing was served.
int startServicePrincipal() {
    Log()->info("VexmereAiFxPlug service: no host framework on this platform; nothing to serve");
    return 0;
}

}  // namespace vxai::fxplug
