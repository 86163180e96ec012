// The Premiere GPU filter: one filter module whose instances render in the
// host's GPU frame buffers with the effect's renderer and configuration.

#include "VXEntry/ArbCodecs.h"
#include "VXEntry/Configurator.h"
#include "VXEntry/Effect.h"
#include "VXEntry/Params.h"

#include "VXEngine/VXAiFXMetalRenderer.h"
#include "VXEngine/VXCommandQueue.h"
#include "VXEngine/VXFXMetalPool.h"
#include "VXEngine/VXFileDirectory.h"

#include "Util/Log.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace vxai::vxengine {

namespace {

prSuiteError CheckForMetalError(bool failed) {
    // Takes true for a failure, so callers negate the renderer's success flag.
    return failed ? suiteError_Fail : suiteError_NoError;
}

template <class Suite>
const Suite* Acquire(SPBasicSuite* basic, const char* name, int version) {
    const void* suite = nullptr;
    if (!basic || basic->AcquireSuite(name, version, &suite) != 0) return nullptr;
    return static_cast<const Suite*>(suite);
}

// One object serves one filter instance of the host and is reached through ioPrivatePluginData.
// Initialize has to come before Render, which uses the suites, the device info and the renderer
// without testing them. The renderer is kept between frames and set up again for each one.
class VXAiAEGPU {
public:
    // Also runs when Initialize stops half-way, and then gives back the suites acquired up to that
    // point.
    virtual ~VXAiAEGPU() { release(); }

    virtual prSuiteError Initialize(PrGPUFilterInstance* instance);
    virtual prSuiteError GetFrameDependencies(const PrGPUFilterRenderParams*, int32_t*, PrGPUFilterFrameDependency*) {
        return suiteError_NotImplemented;
    }
    virtual prSuiteError Precompute(const PrGPUFilterRenderParams*, int32_t, PPixHand) {
        return suiteError_NotImplemented;
    }
    virtual prSuiteError Render(const PrGPUFilterRenderParams* params, const PPixHand* frames, size_t frameCount,
                                PPixHand* outFrame);

    // The node's parameter at an effect index (the host does not count the input layer).
    bool param(int index, PrTime time, PrParam& out) const {
        // Cleared first, so a failed read leaves zeros and not undefined contents. Effect index 5
        // is asked of the host as 4.
        std::memset(&out, 0, sizeof out);
        return _segment && _segment->GetParam(_nodeID, index - 1, time, &out) == 0;
    }
    std::string text(int index, PrTime time) const {
        PrParam p;
        // The length comes from the size of the memory block, as the stored UTF-16 text carries no
        // terminator. A failed read or a missing pointer gives empty text.
        if (!param(index, time, p) || !p.mMemoryPtr || !_memory) return {};
        return GetArbNSStringFromFlat(p.mMemoryPtr, _memory->GetPtrSize(p.mMemoryPtr));
    }
    void CheckResource(const std::string& uuid, PrTime time) {
        // kParamDirectory holds a JSON list of looks. A matching entry is added to the shared
        // directory, where it serves the whole process and not just this instance.
        LoadFileFromJSON(uuid, text(kParamDirectory, time), VXFileDirectory::sharedDirectory());
    }

private:
    prSuiteError SetupMetal(const std::shared_ptr<MetalDevice>* device);
    prSuiteError Configure(PrTime time);
    prSuiteError RenderMetal(const std::shared_ptr<MetalDevice>& device, VXCommandQueue& queue,
                             const std::shared_ptr<MetalBuffer>& buffer, std::uint32_t width, std::uint32_t height,
                             std::int32_t rowLength, std::uint32_t pixelFormat);
    void release();

    SPBasicSuite* _basic = nullptr;
    std::uint32_t _deviceIndex = 0;
    PrTimelineID _timelineID = 0;
    PrNodeID _nodeID = 0;
    const PrSDKGPUDeviceSuite* _device = nullptr;
    const PrSDKMemoryManagerSuite* _memory = nullptr;
    const PrSDKPPixSuite* _ppix = nullptr;
    const PrSDKVideoSegmentSuite* _segment = nullptr;
    // Filled one suite at a time, so release() gives back exactly what was acquired.
    std::vector<std::pair<const char*, int>> _acquired;
    PrGPUDeviceInfo _info{};
    std::mutex _mutex;  // one render (and configuration) of the instance at a time
    std::unique_ptr<VXAiFXMetalRenderer> _renderer;
};

// Reads the parameters through the filter at one fixed time, so a whole configuration describes
// one moment. It keeps a reference to the filter and must not outlive it; Configure holds it for a
// single call. A parameter that cannot be read gives false, 0 or empty text.
class VXAiAEGPUConfigProvider final : public VXAiAEValueProvider {
public:
    VXAiAEGPUConfigProvider(VXAiAEGPU& filter, PrTime time) : _filter(filter), _time(time) {}
    bool boolValueForParam(int i) override {
        PrParam p;
        return _filter.param(i, _time, p) && p.mBool != 0;
    }
    double floatValueForParam(int i) override {
        PrParam p;
        // Each getter reads its own member of PrParam, so the index must belong to a parameter of
        // that kind.
        return _filter.param(i, _time, p) ? p.mFloat64 : 0.0;
    }
    std::int64_t intValueForParam(int i) override {
        PrParam p;
        return _filter.param(i, _time, p) ? p.mInt32 : 0;
    }
    std::string stringValueForParam(int i) override { return _filter.text(i, _time); }
    // Called from the configurator's checkResource, before the configurator goes on to use the id,
    // so a look registered here counts for the same configuration.
    void willUseUnknownResource(const std::string& uuid) override { _filter.CheckResource(uuid, _time); }

private:
    VXAiAEGPU& _filter;
    PrTime _time;
};

void VXAiAEGPU::release() {
    // _basic needs no test: _acquired has entries only after Initialize found it non-null.
    // Clearing the list makes a second call do nothing.
    for (const auto& [name, version] : _acquired) _basic->ReleaseSuite(name, version);
    _acquired.clear();
}

prSuiteError VXAiAEGPU::Initialize(PrGPUFilterInstance* instance) {
    _basic = instance->piSuites ? instance->piSuites->basicSuite : nullptr;
    _deviceIndex = instance->inDeviceIndex;
    _timelineID = instance->inTimelineID;
    _nodeID = instance->inNodeID;
    if (!_basic) return suiteError_Fail;
    const std::pair<const char*, int> suites[] = {
        {kPrSDKGPUDeviceSuite, kPrSDKGPUDeviceSuiteVersion},
        {kPrSDKGPUImageProcessingSuite, kPrSDKGPUImageProcessingSuiteVersion},
        {kPrSDKMemoryManagerSuite, kPrSDKMemoryManagerSuiteVersion},
        {kPrSDKPPixSuite, kPrSDKPPixSuiteVersion},
        {kPrSDKPPix2Suite, kPrSDKPPix2SuiteVersion},
        {kPrSDKTransitionSuite, kPrSDKTransitionSuiteVersion},
        {kPrSDKVideoSegmentSuite, kPrSDKVideoSegmentSuiteVersion},
    };
    // Runs parallel to `suites`, so the indexes 0, 2, 3 and 6 used below depend on the order of
    // that list. All seven suites are required, even the three whose pointers are not kept.
    const void* got[7] = {};
    for (int i = 0; i < 7; ++i) {
        if (_basic->AcquireSuite(suites[i].first, suites[i].second, &got[i]) != 0 || !got[i]) return suiteError_Fail;
        _acquired.push_back(suites[i]);
    }
    _device = static_cast<const PrSDKGPUDeviceSuite*>(got[0]);
    _memory = static_cast<const PrSDKMemoryManagerSuite*>(got[2]);
    _ppix = static_cast<const PrSDKPPixSuite*>(got[3]);
    _segment = static_cast<const PrSDKVideoSegmentSuite*>(got[6]);
    if (_device->GetDeviceInfo(kPrSDKGPUDeviceSuiteVersion, _deviceIndex, &_info) != 0) return suiteError_Fail;
    // The framework is settled before the device handle is cast, because the cast to a MetalDevice
    // pointer holds only for Metal. CUDA gets its own answer, not implemented, while another
    // framework is a plain failure.
    if (_info.outDeviceFramework == PrGPUDeviceFramework_CUDA) return suiteError_NotImplemented;
    if (_info.outDeviceFramework != PrGPUDeviceFramework_Metal) return suiteError_Fail;
    instance->outIsRealtime = 1;
    return SetupMetal(static_cast<const std::shared_ptr<MetalDevice>*>(_info.outDeviceHandle));
}

prSuiteError VXAiAEGPU::SetupMetal(const std::shared_ptr<MetalDevice>* device) {
    if (!device || !*device) return suiteError_Fail;
    std::optional<std::string> error;
    _renderer = VXAiFXMetalRenderer::initForDevice(*device, &error);
    if (!_renderer) return suiteError_Fail;
    // A first configuration at time 0 lets creation report a problem early. Render configures
    // again for its own time.
    return Configure(0);
}

// Values are read at the given time: keyframed sliders follow the render's time.
prSuiteError VXAiAEGPU::Configure(PrTime time) {
    // Both helpers live for this call only; what lasts is the state they set in the renderer.
    // Render calls this with _mutex held, and Initialize calls it before the instance is stored
    // for the host.
    VXAiAEGPUConfigProvider provider(*this, time);
    VXAiAEConfigurator configurator(*_renderer);
    return configurator.configWithValueProvider(provider) ? suiteError_NoError : suiteError_ConfigurationFailed;
}

prSuiteError VXAiAEGPU::Render(const PrGPUFilterRenderParams* params, const PPixHand*, size_t, PPixHand* outFrame) {
    // Works in place: the buffer of outFrame is both the input and the output, so the list of
    // frames is not read.
    if (!outFrame || !*outFrame) return suiteError_InvalidParms;
    void* data = nullptr;
    std::uint32_t format = PrPixelFormat_Invalid;
    prRect bounds{};
    if (_device->GetGPUPPixData(*outFrame, &data) != 0 || _ppix->GetPixelFormat(*outFrame, &format) != 0 ||
        _ppix->GetBounds(*outFrame, &bounds) != 0) {
        return suiteError_Fail;
    }
    if (_info.outDeviceFramework == PrGPUDeviceFramework_CUDA) return suiteError_NoError;
    if (_info.outDeviceFramework != PrGPUDeviceFramework_Metal) return suiteError_Fail;
    int32_t rowBytes = 0;
    if (_device->GetGPUPPixRowBytes(*outFrame, &rowBytes) != 0 || rowBytes <= 0) return suiteError_Fail;
    const auto* device = static_cast<const std::shared_ptr<MetalDevice>*>(_info.outDeviceHandle);
    auto* queue = static_cast<VXCommandQueue*>(_info.outCommandQueueHandle);
    const auto* buffer = static_cast<const std::shared_ptr<MetalBuffer>*>(data);
    if (!device || !*device || !queue || !buffer || !*buffer) return suiteError_Fail;
    // Turns bytes into pixels: 16 bytes for four 32-bit floats, 8 for four 16-bit ones. A 32-bit
    // row of 30720 bytes is 1920 pixels. An unknown format also gets 8 here, but RenderMetal
    // refuses it before the value is used.
    const std::int32_t rowLength = rowBytes / (format == PrPixelFormat_GPU_BGRA_4444_32f ? 16 : 8);
    const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    if (width <= 0 || height <= 0) return suiteError_InvalidParms;
    // Taken before Configure and held through the render. The renderer holds the settings of one
    // frame, and another thread configuring it in between would mix the values of two times.
    std::lock_guard lock(_mutex);
    if (const prSuiteError err = Configure(params ? params->inClipTime : 0)) return err;
    return RenderMetal(*device, *queue, *buffer, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                       rowLength, format);
}

prSuiteError VXAiAEGPU::RenderMetal(const std::shared_ptr<MetalDevice>& device, VXCommandQueue& queue,
                                    const std::shared_ptr<MetalBuffer>& buffer, std::uint32_t width,
                                    std::uint32_t height, std::int32_t rowLength, std::uint32_t pixelFormat) {
    PixelFormat format;
    if (pixelFormat == PrPixelFormat_GPU_BGRA_4444_32f) format = PixelFormat::eRGBA32Float;
    else if (pixelFormat == PrPixelFormat_GPU_BGRA_4444_16f) format = PixelFormat::eRGBA16Float;
    else return suiteError_UnsupportedPixelFormat;
    // The work has to be finished on return: the copy below reads the scratch buffer at once, and
    // the buffer then goes back to the pool for reuse.
    _renderer->setWaitToComplete(true);
    // With this support the renderer works directly in the host's buffer, and neither a scratch
    // buffer nor a copy back is needed.
    if (_renderer->supportsSingleBuffer()) {
        return CheckForMetalError(!_renderer->renderForWidth(width, height, rowLength, buffer, format, true, true, queue));
    }
    const auto pool = VXFXMetalPool::poolForDevice(device);
    // As long as the host's buffer, because the copy back moves buffer->length() bytes, row
    // padding included.
    std::shared_ptr<MetalBuffer> scratch = pool->bufferWithLength(buffer->length(), 0);
    if (!scratch) return suiteError_Fail;
    const bool ok = _renderer->renderForWidth(width, height, rowLength, buffer, scratch, format, true, true, queue);
    if (ok && buffer->contents() && scratch->contents()) {
        // The blit back into the host's frame ("VX Engine Blitter").
        std::memcpy(buffer->contents(), scratch->contents(), buffer->length());
    }
    // Returned after a failed render too; only the copy depends on ok.
    pool->returnBuffer(std::move(scratch));
    return CheckForMetalError(!ok);
}

// Null for a missing instance or one without a stored filter. The render callbacks answer that
// with suiteError_InvalidParms, while DisposeInstance relies on delete accepting null.
VXAiAEGPU* Stored(PrGPUFilterInstance* instance) {
    return instance ? static_cast<VXAiAEGPU*>(instance->ioPrivatePluginData) : nullptr;
}

// The host calls the entries through function pointers, and a C++ exception must not travel into
// it. Each entry runs its body in here, so an exception becomes suiteError_Fail.
template <class F>
prSuiteError Guarded(F&& f) {
    try {
        return f();
    } catch (const std::exception& e) {
        Log()->error("ERR: VX Engine GPU filter: {}", e.what());
        return suiteError_Fail;
    } catch (...) {
        return suiteError_Fail;
    }
}

prSuiteError CreateInstance(PrGPUFilterInstance* instance) {
    return Guarded([&] {
        if (!instance) return suiteError_InvalidParms;
        auto filter = std::make_unique<VXAiAEGPU>();
        // The unique_ptr still owns the filter here, so a failure or an exception in Initialize
        // destroys it and gives back its suites.
        const prSuiteError err = filter->Initialize(instance);
        if (err < 0) return err;  // a failed instance is not kept
        // From here on the host's instance holds the only pointer, and DisposeInstance must delete
        // it. Zero and positive codes both get this far.
        instance->ioPrivatePluginData = filter.release();
        return err;
    });
}

prSuiteError DisposeInstance(PrGPUFilterInstance* instance) {
    return Guarded([&] {
        delete Stored(instance);
        // Cleared so that a later call finds no filter and not a deleted one.
        if (instance) instance->ioPrivatePluginData = nullptr;
        return suiteError_NoError;
    });
}

prSuiteError GetFrameDependencies(PrGPUFilterInstance* instance, const PrGPUFilterRenderParams* params,
                                  int32_t* ioQueryIndex, PrGPUFilterFrameDependency* outDependency) {
    return Guarded([&] {
        VXAiAEGPU* f = Stored(instance);
        return f ? f->GetFrameDependencies(params, ioQueryIndex, outDependency) : suiteError_InvalidParms;
    });
}

prSuiteError Precompute(PrGPUFilterInstance* instance, const PrGPUFilterRenderParams* params, int32_t index,
                        PPixHand frame) {
    return Guarded([&] {
        VXAiAEGPU* f = Stored(instance);
        return f ? f->Precompute(params, index, frame) : suiteError_InvalidParms;
    });
}

prSuiteError RenderEntry(PrGPUFilterInstance* instance, const PrGPUFilterRenderParams* params, const PPixHand* frames,
                         size_t frameCount, PPixHand* outFrame) {
    return Guarded([&] {
        VXAiAEGPU* f = Stored(instance);
        return f ? f->Render(params, frames, frameCount, outFrame) : suiteError_InvalidParms;
    });
}

}  // namespace

prSuiteError GPUFilterEntry(uint32_t, int32_t* ioIndex, uint8_t startup, PrSuites*, PrGPUFilter* outFilter,
                            PrGPUFilterInfo* outFilterInfo) {
    return Guarded([&] {
        // Nothing is held at module level, so shutdown has nothing to undo; the filters themselves
        // are freed by DisposeInstance.
        if (!startup) return suiteError_NoError;
        if (outFilter) *outFilter = PrGPUFilter{CreateInstance, DisposeInstance, GetFrameDependencies, Precompute, RenderEntry};
        // The module offers a single filter, at index 0. A higher index, or none at all, is
        // refused.
        if (!ioIndex || *ioIndex > 0) return suiteError_InvalidParms;
        if (outFilterInfo) {
            // Cleared first, so the fields that are not set here are zero.
            std::memset(outFilterInfo, 0, sizeof *outFilterInfo);
            outFilterInfo->outInterfaceVersion = PrGPUFilterInterfaceVersion;
        }
        return suiteError_NoError;
    });
}

}  // namespace vxai::vxengine
