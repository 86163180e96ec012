#pragma once
// The service's one effect: a tileable effect that declares the 64 grade
// parameters, packs their values at a frame time into the 400-byte plug-in
// state, and renders a frame by running "applyEffectKernelTex" once over the
// destination on the host's GPU. LUTs come from the process-wide plug-in
// context (loaded when the first instance is made), queues and pipelines
// from the device cache.
//
// Each state read fills a private record that starts from the defaults, so
// instances and threads never see each other's values. The render is
// synchronous: the destination is written when it returns.

#include "FxPlug/FxHostAPI.h"
#include "PluginContext.h"

#include <memory>
#include <string>

namespace vxai::fxplug {

// Error texts (FxPlugErrorDomain).
inline constexpr long kFxErrorNoAPI = 14;
inline constexpr long kFxErrorFailed = 5;
inline constexpr long kFxErrorStateRead = 100020;
inline constexpr char kNoFxPlugAPIMessage[] = "Unable to obtain an FxPlug API Object";
inline constexpr char kParametersFailedMessage[] = "One or more parameters failed";
inline constexpr char kNoRetrievalAPIMessage[] =
    "Unable to retrieve FxParameterRetrievalAPI_v6 in                                            [-pluginStateAtTime:]";
inline constexpr char kInvalidParameterMessage[] =
    "Invalid parameter id encountered in                                                         [-pluginStateAtTime:]";
inline constexpr char kInvalidStateMessage[] = "Invalid plugin state received from host";
inline constexpr char kCommandBufferLabel[] = "VX-Ai Command Buffer";

class VexmereAiFxPlugPlugIn final : public FxTileableEffect {
public:
    explicit VexmereAiFxPlugPlugIn(FxAPIManager* apiManager);

    // The process-wide context; made and loaded on the first instance, with
    // that instance's device and every look document below the shared folder.
    static PluginContext* gPluginContext();

    bool properties(FxProperties* properties, FxError* error) override;
    bool addParameters(FxError* error) override;
    bool pluginState(std::vector<std::byte>* state, FxTime time, int quality, FxError* error) override;
    bool destinationImageRect(FxRect* rect, const std::vector<FxImageTile>& sourceImages,
                              const FxImageTile& destinationImage, const std::vector<std::byte>* state, FxTime time,
                              FxError* error) override;
    bool sourceTileRect(FxRect* sourceTileRect, std::uint32_t sourceImageIndex,
                        const std::vector<FxImageTile>& sourceImages, const FxRect& destinationTileRect,
                        const FxImageTile& destinationImage, const std::vector<std::byte>* state, FxTime time,
                        FxError* error) override;
    bool renderDestinationImage(const FxImageTile& destinationImage, const std::vector<FxImageTile>& sourceImages,
                                const std::vector<std::byte>* state, FxTime time, FxError* error) override;

    const std::shared_ptr<MetalDevice>& activeDevice() const { return _activeDevice; }

private:
    FxAPIManager* _apiManager;
    std::shared_ptr<MetalDevice> _activeDevice;
};

// The service principal: hands the process to the host framework. Without a
// host (always, on this platform) it logs so and answers 0.
int startServicePrincipal();

}  // namespace vxai::fxplug
