#pragma once
// The twelve models of the framework: ONNX files in the resource folder
// "Prismind", run with OpenCV's dnn module. Each model is reached through a
// typed input (its one feature), a typed output (the features the evaluation
// returned) and the model class that finds, loads and evaluates the file.

#include "images/ImageTypes.h"
#include "tensor/MultiArray.h"

#include <tl/expected.hpp>

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vxai::prismind {

// Which processing units may run a model; 2 is all of them. The dnn module
// runs every model on the CPU, so the value is recorded only.
struct MLModelConfiguration {
    int computeUnits = 2;
};

using FeatureValue = std::variant<MultiArray, PixelBufferARGB>;

class FeatureProvider {
public:
    virtual ~FeatureProvider() = default;
    virtual std::set<std::string> featureNames() const = 0;
    // No value for any name the provider does not hold (names are case-sensitive).
    virtual const FeatureValue* featureValueForName(std::string_view name) const = 0;
};

enum class FeatureKind { eMultiArray, ePixelBuffer };

struct ModelSpec {
    const char* name;
    const char* inputName;
    FeatureKind inputKind;
    std::vector<const char*> outputs;
};

// The twelve models, in the order the model instance loads them.
const std::vector<ModelSpec>& ModelSpecs();
const ModelSpec* FindModelSpec(std::string_view name);

// The folder "Prismind" of the resources: under $VXAI_RESOURCE_DIR when set,
// else share/vexmere beside the folder that holds this library.
std::optional<std::filesystem::path> PrismindResourceFolder();

// One feature under one name.
class ModelInput final : public FeatureProvider {
public:
    ModelInput(std::string name, FeatureValue value) : _name(std::move(name)), _value(std::move(value)) {}
    std::set<std::string> featureNames() const override { return {_name}; }
    const FeatureValue* featureValueForName(std::string_view name) const override {
        return name == _name ? &_value : nullptr;
    }

private:
    std::string _name;
    FeatureValue _value;
};

class ModelOutput final : public FeatureProvider {
public:
    explicit ModelOutput(std::map<std::string, FeatureValue, std::less<>> provider) : _provider(std::move(provider)) {}
    std::set<std::string> featureNames() const override;
    const FeatureValue* featureValueForName(std::string_view name) const override;
    // The named multi-array, or an error naming what is missing.
    [[nodiscard]] tl::expected<MultiArray, std::string> multiArray(std::string_view name) const;

private:
    std::map<std::string, FeatureValue, std::less<>> _provider;
};

class CompiledModel {
public:
    // The model's file; nullopt when the resource folder or the file is missing.
    static std::optional<std::filesystem::path> modelResourceURL(std::string_view name);
    // Loads the named model; the error names the model and the reason.
    [[nodiscard]] static tl::expected<std::unique_ptr<CompiledModel>, std::string> Load(
        const ModelSpec& spec, const MLModelConfiguration& configuration);

    const ModelSpec& spec() const { return _spec; }
    // Runs the model on its one input feature. Not thread-safe (the network
    // keeps its buffers between runs).
    [[nodiscard]] tl::expected<ModelOutput, std::string> evaluate(const FeatureProvider& input);

    ~CompiledModel();

private:
    struct Net;
    CompiledModel(const ModelSpec& spec, std::unique_ptr<Net> net);
    const ModelSpec& _spec;
    std::unique_ptr<Net> _net;  // the dnn module's network
};

// Loads a weight store, evaluates it once on a one-element placeholder and
// returns its outputs in `names` order.
[[nodiscard]] tl::expected<std::vector<MultiArray>, std::string> ReadWeightStore(std::string_view modelName);

}  // namespace vxai::prismind
