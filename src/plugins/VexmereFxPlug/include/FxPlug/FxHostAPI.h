#pragma once
// The host interface the Final Cut Pro effect is written against, declared
// here in our own terms: the API manager that hands out the host's APIs by
// protocol name, the parameter creation and retrieval APIs, image tiles with
// their pixel bounds, device and shared pixel surface, error records, and the
// effect's own tileable-effect interface. The plug-in is a shared object that
// exports the C factory below; a host (or the test host vxai-fxplughost)
// loads it and drives the effect through these classes.
//
// Both sides must be built from this header with the same compiler.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vxai::fxplug {

// Error records handed to the host.
inline constexpr char FxPlugErrorDomain[] = "FxPlugErrorDomain";
struct FxError {
    std::string domain;
    long code = 0;
    std::string localizedDescription;
};

// A frame time, in seconds of the clip.
struct FxTime {
    double seconds = 0.0;
};

// Pixel bounds: left and bottom inclusive, right and top exclusive.
struct FxRect {
    std::int32_t left = 0, bottom = 0, right = 0, top = 0;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return top - bottom; }
    bool operator==(const FxRect&) const = default;
};

// Texel formats of shared pixel surfaces: four channels R, G, B, A.
enum class FxPixelFormat : std::uint32_t { RGBA8Unorm = 70, RGBA16Float = 115, RGBA32Float = 125 };
[[nodiscard]] constexpr std::size_t FxBytesPerPixel(FxPixelFormat f) {
    return f == FxPixelFormat::RGBA8Unorm ? 4 : f == FxPixelFormat::RGBA16Float ? 8 : 16;
}

// Pixel memory that host and effect share (the host's surface of a frame).
// `height` rows of `width` pixels, `bytesPerRow` apart.
struct FxPixelSurface {
    std::uint32_t width = 0, height = 0;
    std::size_t bytesPerRow = 0;
    FxPixelFormat format = FxPixelFormat::RGBA32Float;
    std::shared_ptr<std::byte[]> pixels;
};

// An image tile of the host: its pixel bounds, the registry ID of the GPU it
// lives on and its surface (none when the host hands the image without one).
struct FxImageTile {
    FxRect imagePixelBounds;
    std::uint64_t deviceRegistryID = 0;
    std::shared_ptr<FxPixelSurface> ioSurface;
};

// Parameter creation (protocol "FxParameterCreationAPI_v5"). Each answers
// whether the parameter was added.
class FxParameterCreationAPI_v5 {
public:
    virtual ~FxParameterCreationAPI_v5() = default;
    virtual bool addFloatSliderWithName(const std::string& name, std::uint32_t parameterID, double defaultValue,
                                        double parameterMin, double parameterMax, double sliderMin, double sliderMax,
                                        double delta, std::uint32_t parameterFlags) = 0;
    virtual bool addIntSliderWithName(const std::string& name, std::uint32_t parameterID, std::int32_t defaultValue,
                                      std::int32_t parameterMin, std::int32_t parameterMax, std::int32_t sliderMin,
                                      std::int32_t sliderMax, std::int32_t delta, std::uint32_t parameterFlags) = 0;
    virtual bool addToggleButtonWithName(const std::string& name, std::uint32_t parameterID, bool defaultValue,
                                         std::uint32_t parameterFlags) = 0;
    virtual bool addStringParameterWithName(const std::string& name, std::uint32_t parameterID,
                                            const std::string& defaultValue, std::uint32_t parameterFlags) = 0;
};

// Parameter retrieval (protocol "FxParameterRetrievalAPI_v6"). Each answers
// whether the host gave a value.
class FxParameterRetrievalAPI_v6 {
public:
    virtual ~FxParameterRetrievalAPI_v6() = default;
    virtual bool getFloatValue(double* value, std::uint32_t parameterID, FxTime time) = 0;
    virtual bool getIntValue(std::int32_t* value, std::uint32_t parameterID, FxTime time) = 0;
    virtual bool getStringParameterValue(std::string* value, std::uint32_t parameterID) = 0;
};

inline constexpr char kFxParameterCreationAPI_v5[] = "FxParameterCreationAPI_v5";
inline constexpr char kFxParameterRetrievalAPI_v6[] = "FxParameterRetrievalAPI_v6";

// The host's accessor of its APIs: the object for a protocol name, or null.
class FxAPIManager {
public:
    virtual ~FxAPIManager() = default;
    virtual void* apiForProtocol(const std::string& protocolName) = 0;

    FxParameterCreationAPI_v5* parameterCreationAPI() {
        return static_cast<FxParameterCreationAPI_v5*>(apiForProtocol(kFxParameterCreationAPI_v5));
    }
    FxParameterRetrievalAPI_v6* parameterRetrievalAPI() {
        return static_cast<FxParameterRetrievalAPI_v6*>(apiForProtocol(kFxParameterRetrievalAPI_v6));
    }
};

// Property values of an effect.
using FxPropertyValue = std::variant<bool, std::int64_t>;
using FxProperties = std::map<std::string, FxPropertyValue>;

// A tileable effect. Operations answer success; `error` (may be null) gets
// the reason of a failure that has one.
class FxTileableEffect {
public:
    virtual ~FxTileableEffect() = default;
    virtual bool properties(FxProperties* properties, FxError* error) = 0;
    virtual bool addParameters(FxError* error) = 0;
    virtual bool pluginState(std::vector<std::byte>* state, FxTime time, int quality, FxError* error) = 0;
    virtual bool destinationImageRect(FxRect* rect, const std::vector<FxImageTile>& sourceImages,
                                      const FxImageTile& destinationImage, const std::vector<std::byte>* state,
                                      FxTime time, FxError* error) = 0;
    virtual bool sourceTileRect(FxRect* sourceTileRect, std::uint32_t sourceImageIndex,
                                const std::vector<FxImageTile>& sourceImages, const FxRect& destinationTileRect,
                                const FxImageTile& destinationImage, const std::vector<std::byte>* state, FxTime time,
                                FxError* error) = 0;
    virtual bool renderDestinationImage(const FxImageTile& destinationImage,
                                        const std::vector<FxImageTile>& sourceImages,
                                        const std::vector<std::byte>* state, FxTime time, FxError* error) = 0;
};

}  // namespace vxai::fxplug

// The plug-in's C factory: a new effect instance over the host's API
// manager (kept, not owned), and its release.
extern "C" {
typedef vxai::fxplug::FxTileableEffect* (*VexmereAiFxPlugCreateEffectFn)(vxai::fxplug::FxAPIManager* apiManager);
typedef void (*VexmereAiFxPlugDestroyEffectFn)(vxai::fxplug::FxTileableEffect* effect);
// The machine's GPUs by registry ID (the host's view of the device list):
// writes up to `capacity` IDs and answers how many there are.
typedef std::size_t (*VexmereAiFxPlugDeviceRegistryIDsFn)(std::uint64_t* ids, std::size_t capacity);
}
inline constexpr char kVexmereAiFxPlugCreateEffect[] = "VexmereAiFxPlugCreateEffect";
inline constexpr char kVexmereAiFxPlugDestroyEffect[] = "VexmereAiFxPlugDestroyEffect";
inline constexpr char kVexmereAiFxPlugDeviceRegistryIDs[] = "VexmereAiFxPlugDeviceRegistryIDs";
