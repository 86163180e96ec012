#pragma once
// A headless effect host for tests: loads an effect shared object with
// dlopen and drives it as After Effects or Premiere Pro would, with the
// parameters it declared (keyframed values, arbitrary-data handles), the
// named suites, worlds over CPU images and GPU frames of the CPU compute
// backend.
//
// One Host per thread; Hosts on different threads run at the same time.

#include "AEHost/Effect.h"
#include "AEHost/GPUFilter.h"
#include "VXEngine/MetalDevice.h"
#include "VXEngine/VXCommandQueue.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vxai::effecthost {

// The loaded shared object and its entries.
class Plugin {
public:
    // Throws std::runtime_error with dlerror's text.
    explicit Plugin(const std::string& path);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    PF_EffectEntry main = nullptr;
    PrGPUFilterEntry gpuEntry = nullptr;
    bool (*loadFileFromJSON)(const char*, const char*) = nullptr;

private:
    void* _handle = nullptr;
};

// Handles of the host's handle suite.
PF_Handle NewHandle(const void* bytes, std::size_t size);
std::vector<std::byte> HandleBytes(PF_Handle handle);
void DisposeHandle(PF_Handle handle);
std::size_t LiveHandleCount();
// UTF-16LE bytes of a UTF-8 text and back (ASCII and BMP texts).
std::vector<std::byte> Utf16LE(const std::string& text);
std::string FromUtf16LE(const std::vector<std::byte>& bytes);

// A frame in main memory, rows top-down or bottom-up (negative row bytes).
struct World {
    std::uint32_t format = PF_PixelFormat_ARGB128;
    bool bottomUp = false;
    std::vector<std::byte> storage;
    PF_LayerDef def{};

    static std::size_t BytesPerPixel(std::uint32_t format);
    // Row bytes = width x bytes per pixel + padBytes.
    static World Make(int width, int height, std::uint32_t format, bool bottomUp, std::size_t padBytes = 0);
    // Pixel (x, y) of the image (y = 0 the top row) as R, G, B, A in 0..1 units.
    std::array<float, 4> pixel(int x, int y) const;
    void setPixel(int x, int y, const std::array<float, 4>& rgba);
    std::byte* row(int y);
    const std::byte* row(int y) const;
};

struct Keyframe {
    std::int32_t time;
    double value;
};

// One parameter as the effect declared it, with its current value.
struct Param {
    PF_ParamDef def{};
    std::string choices;  // popup choice text (copied)
    std::string label;    // checkbox or button label (copied)
    std::vector<Keyframe> keys;  // numeric values over time (none: the value of def)
    bool changed = false;        // change_flags or a UI update seen
    int uiUpdates = 0;
};

class Host {
public:
    explicit Host(const Plugin& plugin, bool premiere = false);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Suites the host cannot give (by name).
    std::set<std::string> missingSuites;
    PF_InData& inData() { return _in; }
    PF_OutData& outData() { return _out; }
    std::string message() const { return _out.return_msg; }
    bool messageShown() const { return (_out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) != 0; }
    std::vector<std::uint32_t> supportedFormats;

    PF_Err command(PF_Cmd cmd, PF_LayerDef* output = nullptr, void* extra = nullptr);
    PF_Err about() { return command(PF_Cmd_ABOUT); }
    PF_Err globalSetup() { return command(PF_Cmd_GLOBAL_SETUP); }
    // Declares the parameters (and adopts the arbitrary defaults as values).
    PF_Err paramsSetup();
    std::vector<Param>& params() { return _params; }
    Param& param(int index) { return _params.at(static_cast<std::size_t>(index)); }

    // Values. Numbers at a time interpolate linearly between keyframes.
    void setValue(int index, double value);
    void setKeyframes(int index, std::vector<Keyframe> keys);
    double valueAt(int index, std::int32_t time) const;
    void setText(int index, const std::string& text);
    std::string text(int index) const;

    void setTime(std::int32_t time) { _in.current_time = time; }
    // PF_Cmd_RENDER of `input` into `output` at the current time.
    PF_Err render(World& input, World& output);
    // PF_Cmd_SMART_PRE_RENDER then PF_Cmd_SMART_RENDER.
    PF_Err smartRender(World& input, World& output);
    // PF_Cmd_USER_CHANGED_PARAM; change flags are read back into the params.
    PF_Err userChanged(int index);
    // PF_Cmd_ARBITRARY_CALLBACK with a prepared extra.
    PF_Err arbitrary(PF_ArbParamsExtra& extra) { return command(PF_Cmd_ARBITRARY_CALLBACK, nullptr, &extra); }

    // The params array at a time (index 0 the input layer), as handed to the effect.
    std::vector<PF_ParamDef> paramsAt(std::int32_t time, const PF_LayerDef* input) const;

    // Host side of the callbacks.
    PF_Err addParam(PF_ParamDef* def);
    PF_Err checkoutParam(int index, std::int32_t time, PF_ParamDef* def);
    PF_Err updateParamUI(int index, const PF_ParamDef* def);
    const void* suite(const std::string& name, int version);
    int checkedOutParams = 0;
    int checkedOutLayers = 0;
    World* smartInput = nullptr;
    World* smartOutput = nullptr;

private:
    const Plugin& _plugin;
    PF_InData _in{};
    PF_OutData _out{};
    PF_UtilCallbacks _utils{};
    SPBasicSuite _basic{};
    std::vector<Param> _params;
};

// ---- The GPU filter ------------------------------------------------------------------

// A GPU frame: a buffer of the device with its format, bounds and row bytes.
struct GPUFrame {
    std::shared_ptr<vxengine::MetalBuffer> buffer;
    std::uint32_t format = PrPixelFormat_GPU_BGRA_4444_32f;
    prRect bounds{};
    std::int32_t rowBytes = 0;
};

class GPUHost {
public:
    // Parameter values come from `host`'s params (declared by paramsSetup).
    GPUHost(const Plugin& plugin, Host& host, std::uint32_t framework = PrGPUDeviceFramework_Metal);
    ~GPUHost();

    prSuiteError registerFilter(std::int32_t index);
    prSuiteError createInstance();
    prSuiteError render(GPUFrame& frame, PrTime time);
    void disposeInstance();

    const std::shared_ptr<vxengine::MetalDevice>& device() const { return _device; }
    vxengine::VXCommandQueue* queue() const { return _queue.get(); }
    PrGPUFilterInfo info{};
    PrGPUFilter filter{};

    // Host side.
    prSuiteError getParam(int hostIndex, PrTime time, PrParam* out);
    const void* suite(const std::string& name, int version);
    std::uint32_t framework;

private:
    const Plugin& _plugin;
    Host& _host;
    std::shared_ptr<vxengine::MetalDevice> _device;
    std::unique_ptr<vxengine::VXCommandQueue> _queue;
    PrGPUDeviceInfo _deviceInfo{};
    SPBasicSuite _basic{};
    PrSuites _suites{};
    PrGPUFilterInstance _instance{};
    bool _created = false;
    std::vector<PrMemoryPtr> _memory;  // handed out for text parameters, freed with the host
};

}  // namespace vxai::effecthost
