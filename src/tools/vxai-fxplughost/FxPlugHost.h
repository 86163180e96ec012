#pragma once
// A headless host for the Final Cut Pro effect: it serves the parameter
// creation and retrieval APIs from memory (parameters by id with keyframes),
// loads the plug-in shared object with dlopen and makes effect instances.
// Parameter values come from the JSON that `hostfmt_tool fcp-read` prints for
// an FCPXML (a clip's "params" by name) or from a file of our own in which a
// value may be a list of [time, value] keyframes.
//
// Thread safety: one host may serve several effect instances and threads at
// once; every parameter operation takes the host's lock.

#include "FxPlug/FxHostAPI.h"
#include "Shared/FcpParams.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vxai::fxplughost {

using namespace vxai::fxplug;

struct HostParameter {
    std::string name;
    FcpParamKind kind = FcpParamKind::None;
    double defaultValue = 0.0;
    double minimum = 0.0, maximum = 0.0, delta = 0.0;
    std::uint32_t flags = 0;
    std::optional<std::string> text;          // UUID parameters
    std::map<double, double> keyframes;       // time -> value; empty: the default
};

class FxPlugHost final : public FxAPIManager, public FxParameterCreationAPI_v5, public FxParameterRetrievalAPI_v6 {
public:
    // The protocols the host hands out (both by default).
    void setProvides(const std::string& protocol, bool provided);
    // Test switches: creation or reads of these ids are refused.
    void refuseCreation(std::uint32_t id);
    void refuseRead(std::uint32_t id);

    // A value at a time (a keyframe), or the value at every time.
    void setValue(std::uint32_t id, double value, std::optional<double> time = std::nullopt);
    void setText(std::uint32_t id, const std::string& text);

    // Values by parameter name from a clip of `hostfmt_tool fcp-read`'s JSON
    // ({"clips": [{"params": {name: text}}]}), or from {"params": {name:
    // number | text | [[time, number], ...]}}. Answers the error.
    [[nodiscard]] std::optional<std::string> loadValues(const nlohmann::json& document, std::size_t clip = 0);

    std::map<std::uint32_t, HostParameter> parameters() const;
    std::vector<std::uint32_t> creationOrder() const;

    void* apiForProtocol(const std::string& protocolName) override;
    bool addFloatSliderWithName(const std::string& name, std::uint32_t parameterID, double defaultValue,
                                double parameterMin, double parameterMax, double sliderMin, double sliderMax,
                                double delta, std::uint32_t parameterFlags) override;
    bool addIntSliderWithName(const std::string& name, std::uint32_t parameterID, std::int32_t defaultValue,
                              std::int32_t parameterMin, std::int32_t parameterMax, std::int32_t sliderMin,
                              std::int32_t sliderMax, std::int32_t delta, std::uint32_t parameterFlags) override;
    bool addToggleButtonWithName(const std::string& name, std::uint32_t parameterID, bool defaultValue,
                                 std::uint32_t parameterFlags) override;
    bool addStringParameterWithName(const std::string& name, std::uint32_t parameterID,
                                    const std::string& defaultValue, std::uint32_t parameterFlags) override;
    bool getFloatValue(double* value, std::uint32_t parameterID, FxTime time) override;
    bool getIntValue(std::int32_t* value, std::uint32_t parameterID, FxTime time) override;
    bool getStringParameterValue(std::string* value, std::uint32_t parameterID) override;

private:
    bool add(std::uint32_t id, HostParameter parameter);
    std::optional<double> valueAt(std::uint32_t id, double time) const;

    mutable std::mutex _mutex;
    std::set<std::string> _withheld;
    std::set<std::uint32_t> _refusedCreation, _refusedReads;
    std::map<std::uint32_t, HostParameter> _parameters;
    std::vector<std::uint32_t> _order;
};

// The plug-in shared object, loaded with dlopen.
class LoadedFxPlug {
public:
    // None (and the loader's reason in `error`) when it cannot be loaded.
    [[nodiscard]] static std::unique_ptr<LoadedFxPlug> load(const std::filesystem::path& path, std::string* error);
    ~LoadedFxPlug();
    LoadedFxPlug(const LoadedFxPlug&) = delete;
    LoadedFxPlug& operator=(const LoadedFxPlug&) = delete;

    using Effect = std::unique_ptr<FxTileableEffect, VexmereAiFxPlugDestroyEffectFn>;
    [[nodiscard]] Effect createEffect(FxAPIManager* apiManager) const;
    // The registry IDs of the machine's GPUs, as the plug-in sees them.
    [[nodiscard]] std::vector<std::uint64_t> deviceRegistryIDs() const;

private:
    LoadedFxPlug() = default;
    void* _handle = nullptr;
    VexmereAiFxPlugCreateEffectFn _create = nullptr;
    VexmereAiFxPlugDestroyEffectFn _destroy = nullptr;
    VexmereAiFxPlugDeviceRegistryIDsFn _devices = nullptr;
};

// The plug-in this build made.
[[nodiscard]] std::filesystem::path DefaultPluginPath();

}  // namespace vxai::fxplughost
