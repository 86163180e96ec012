#pragma once
// Grades one frame on the device. The configurator sets the grade and the
// look; configureWithError() resolves every stage's UUID into a LUT buffer
// (through the look folder directory and the resource cache) and builds the
// kernel's argument block; the render calls view the host's frame buffers as
// textures in place and run the grading kernel in one command buffer. A
// configured renderer renders any number of frames until configured again.
//
// One thread at a time configures and uses a renderer; the pool, cache,
// library registry and directory it uses carry their own locks.

#include "VXEngine/MetalDevice.h"
#include "VXEngine/VXAiFxArguments.h"
#include "VXEngine/VXCommandQueue.h"
#include "VXEngine/VXFXMetalLibrary.h"
#include "VXEngine/VXFXMetalPool.h"
#include "VXEngine/VXFileDirectory.h"
#include "VXEngine/VXMetalCache.h"
#include "VXEngine/VXOpticsProcessor.h"

#include "Shared/CDLValue.h"
#include "Shared/CMParams.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vxai::vxengine {

inline constexpr const char* VXAiFxErrorDomain = "ai.vxengine.ae.errordomain";
inline constexpr const char* VXAiFxFailedRenderStageKey = "ai.vxengine.ae.error.renderstage";

// The built-in gamut limit looks of the "gamut_limit" sub-folder.
inline constexpr const char* kGamutLimitRUUID = "2971BD49-79FA-4487-A0DF-6F8E0719C7CB";
inline constexpr const char* kGamutLimitGUUID = "9CD7E73C-32DE-4EED-A9D9-07FB451BA422";
inline constexpr const char* kGamutLimitBUUID = "06A3154F-4CA1-4CE8-B8C0-6D90B6158AF3";

struct VXAiFxError {
    std::string domain = VXAiFxErrorDomain;
    int code = 0;
    std::string localizedDescription = "A required X01 is not available.";
    std::optional<std::string> failedRenderStage;  // under VXAiFxFailedRenderStageKey
    std::optional<std::filesystem::path> url;      // the document, when found but its LUT did not load
};

// An image drawn over the graded frame: `scale` relative to the size that
// fits the frame, `position` the vertical place (0 against the buffer's first
// row, 1 against its last, before any flip; clamped to 0..1). Overlay images
// are RGBA8 or RGBA32F textures in R, G, B, A order, composited by their alpha.
struct VXAiFxOverlay {
    std::shared_ptr<MetalTexture> texture;
    double scale = 1.0;
    double position = 0.0;
};

// The overlay pass's block for a frame of width x height: the first two
// overlays placed and scaled (further ones are not drawn).
[[nodiscard]] VXAiFxOverlayArguments OverlayArguments(std::uint32_t width, std::uint32_t height,
                                                      std::int32_t rowLength, bool bgra, bool vflip,
                                                      const std::vector<VXAiFxOverlay>& overlays);

class VXAiFXMetalRenderer {
public:
    // None when the kernels cannot be made; `error` then holds the library's
    // reason (none when a kernel was missing). `directory` defaults to the
    // process-wide one.
    static std::unique_ptr<VXAiFXMetalRenderer> initForDevice(const std::shared_ptr<MetalDevice>& device,
                                                              std::optional<std::string>* error,
                                                              VXFileDirectory* directory = nullptr);

    void setSOP(std::optional<SOPValue> sop) { _SOP = std::move(sop); }
    void setLookParams(const LookParamsBlock& look) { _lookParams = look; }
    void setIDTUUID(std::optional<std::string> uuid) { _IDTUUID = std::move(uuid); }
    void setODTUUID(std::optional<std::string> uuid) { _ODTUUID = std::move(uuid); }
    void setLookPreProcessUUID(std::optional<std::string> uuid) { _lookPreProcessUUID = std::move(uuid); }
    void setLookNegativeUUID(std::optional<std::string> uuid) { _lookNegativeUUID = std::move(uuid); }
    void setLookContrastUUID(std::optional<std::string> uuid) { _lookContrastUUID = std::move(uuid); }
    void setLookPrintUUID(std::optional<std::string> uuid) { _lookPrintUUID = std::move(uuid); }
    void setLookPostProcessUUID(std::optional<std::string> uuid) { _lookPostProcessUUID = std::move(uuid); }
    void setWaitToComplete(bool wait) { _waitToComplete = wait; }
    bool waitToComplete() const { return _waitToComplete; }

    // Stores the amounts in gamutLimits and turns gamut limiting on.
    void doGamut(float r, float g, float b);
    // Turns it off; the amounts stay.
    void skipGamut() { _doGamut = false; }
    bool isDoingGamut() const { return _doGamut; }

    // Resolves every stage (also after a failure: the last failure is the one
    // reported) and stores the argument block and a new dummy buffer. False
    // with the error when a stage failed; the renderer stays usable with that
    // stage off.
    bool configureWithError(std::optional<VXAiFxError>* error);
    bool configure() { return configureWithError(nullptr); }

    // One stage's LUT, or none (an empty or all-zero UUID is a stage that is
    // off and no error). A LUT of the wrong kind for its stage (1D in a 3D
    // stage or the reverse) is that stage's error.
    std::shared_ptr<MetalLUT> lutForUUID(const std::optional<std::string>& uuid, const std::string& resourcePath,
                                         bool isPreProc, std::optional<VXAiFxError>* error);
    static std::optional<std::string> errorStageNameForResourcePath(const std::string& resourcePath);

    // A no-copy view of the buffer as height x row length texels; none for
    // another format or a buffer too short for it.
    std::shared_ptr<MetalTexture> newTextureForBuffer(const std::shared_ptr<MetalBuffer>& buffer, std::uint32_t width,
                                                      std::uint32_t height, std::int32_t rowLength,
                                                      PixelFormat format) const;

    // In place: false without tier-2 read-write textures (callers check
    // supportsSingleBuffer()), for an unusable buffer or format, and when the
    // pass's argument buffer cannot be had (nothing is run then). The
    // other forms fail alike.
    bool renderForWidth(std::uint32_t width, std::uint32_t height, std::int32_t rowLength,
                        const std::shared_ptr<MetalBuffer>& buffer, PixelFormat format, bool vflip, bool bgra,
                        VXCommandQueue& queue);
    // Into another buffer (input may equal output).
    bool renderForWidth(std::uint32_t width, std::uint32_t height, std::int32_t rowLength,
                        const std::shared_ptr<MetalBuffer>& input, const std::shared_ptr<MetalBuffer>& output,
                        PixelFormat format, bool vflip, bool bgra, VXCommandQueue& queue);
    // With an intermediate buffer for the overlay pass (unused without overlays).
    bool renderForWidth(std::uint32_t width, std::uint32_t height, std::int32_t rowLength,
                        const std::shared_ptr<MetalBuffer>& input, const std::shared_ptr<MetalBuffer>& intermediate,
                        const std::shared_ptr<MetalBuffer>& output, PixelFormat format, bool vflip, bool bgra,
                        VXCommandQueue& queue);
    bool supportsSingleBuffer() const { return !_overlays.empty() || _device->supportsReadWriteTextureTier2(); }

    // An index beyond the list is a caller error: logged, nothing changes.
    void insertOverlay(std::shared_ptr<MetalTexture> texture, float scale, float verticalPosition, std::size_t index);
    void removeOverlayAtIndex(std::size_t index);
    std::size_t overlayCount() const { return _overlays.size(); }
    const std::vector<VXAiFxOverlay>& overlays() const { return _overlays; }

    const VXAiFxMetalArguments& arguments() const { return _arguments; }
    void setArguments(const VXAiFxMetalArguments& arguments) { _arguments = arguments; }
    const std::shared_ptr<MetalBuffer>& dummyBuffer() const { return _dummyBuffer; }
    // The device's optics stage: always made, never run by the render calls.
    const VXOpticsProcessor& optics() const { return *_optics; }
    // The buffer bound at a LUT index (2 to 11): the LUT's, or the dummy buffer.
    std::shared_ptr<MetalBuffer> boundLUTBuffer(unsigned index) const;
    const std::shared_ptr<MetalLUT>& lutAt(unsigned index) const { return _luts[index - eBindGamutR]; }

    // The process-wide device score; nothing in the render path reads it.
    static std::int32_t deviceScore();
    static void setDeviceScore(std::int32_t score);

private:
    VXAiFXMetalRenderer() = default;
    // Each false, nothing recorded, when its argument buffer cannot be had.
    bool encodeGrade(VXCommandBuffer& commandBuffer, unsigned pipelineIndex, std::shared_ptr<MetalTexture> in,
                     std::shared_ptr<MetalTexture> out, std::uint32_t width, std::uint32_t height,
                     std::int32_t rowLength, bool bgra);

    bool encodeOverlay(VXCommandBuffer& commandBuffer, unsigned pipelineIndex, std::shared_ptr<MetalTexture> in,
                       std::shared_ptr<MetalTexture> out, std::uint32_t width, std::uint32_t height,
                       std::int32_t rowLength, bool bgra, bool vflip);

    std::shared_ptr<MetalDevice> _device;
    std::vector<VXAiFxOverlay> _overlays;
    std::shared_ptr<VXFXMetalPool> _pool;
    std::shared_ptr<VXMetalCache> _cache;
    std::shared_ptr<VXFXMetalLibrary> _library;
    std::unique_ptr<VXOpticsProcessor> _optics;
    VXFileDirectory* _directory = nullptr;

    bool _waitToComplete = false;
    bool _doGamut = false;
    std::optional<std::string> _IDTUUID, _ODTUUID;
    std::optional<SOPValue> _SOP;
    std::optional<std::string> _lookPreProcessUUID, _lookNegativeUUID, _lookContrastUUID, _lookPrintUUID,
        _lookPostProcessUUID;
    LookParamsBlock _lookParams{};
    VXAiFxMetalArguments _arguments;
    std::shared_ptr<MetalLUT> _luts[10];  // by binding index - 2
    std::shared_ptr<MetalBuffer> _dummyBuffer;
};

}  // namespace vxai::vxengine
