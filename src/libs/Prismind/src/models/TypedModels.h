/*
 * Binds each entry of ModelSpecs() to its own C++ types at compile time, with a ModelId as the
 * template argument. Create looks up the spec through SpecOf and has CompiledModel load it;
 * evaluate then takes the input wrapper, whose value is filed under the spec's input name, and
 * wraps the result for lookup by feature name. Since the id is part of the type, an input built
 * for one model does not compile as the input of another. Failures come back as strings in
 * tl::expected.
 */
#pragma once
// The three typed classes of every model, named after it: <Model>Input holds
// the one input feature under the model's input name, <Model>Output gives
// the features the evaluation returned, and <Model> finds, loads and
// evaluates the file.

#include "models/CompiledModel.h"

#include <fmt/format.h>

namespace vxai::prismind {

// Index of each model in ModelSpecs().
enum class ModelId : int {
    // The enumerators carry no explicit values, so their order is the contract: each must stand at
    // the position of its spec in ModelSpecs(). eV2ePluginStandardCube, for instance, is 9 and
    // picks the tenth spec; an entry inserted here alone would shift the later models onto the
    // wrong specs.
    eV2eCoreEncoder,
    eV2eCoreNNCMPredictor,
    eV2eCoreNNCMPerformerParameter,
    eV2eCoreSNCMPredictor,
    eV2eCoreSNCMPerformerParameter,
    eV2ePluginLiteSNCMPredictor,
    eV2ePluginLiteSNCMPerformerParameter,
    eV2ePluginSigmaSNCMPredictor,
    eV2ePluginSigmaSNCMPerformerParameter,
    eV2ePluginStandardCube,
    eV2ePluginAWBSNCMPredictor,
    eV2ePluginAWBSNCMPerformerParameter,
};

template <ModelId kId>
const ModelSpec& SpecOf() {
    return ModelSpecs()[static_cast<std::size_t>(kId)];
}

template <ModelId kId>
class TypedModelInput final : public FeatureProvider {
public:
    explicit TypedModelInput(FeatureValue value) : _input(SpecOf<kId>().inputName, std::move(value)) {}
    std::set<std::string> featureNames() const override { return _input.featureNames(); }
    const FeatureValue* featureValueForName(std::string_view name) const override {
        return _input.featureValueForName(name);
    }

private:
    ModelInput _input;
};

template <ModelId kId>
class TypedModelOutput final : public FeatureProvider {
public:
    explicit TypedModelOutput(ModelOutput provider) : provider(std::move(provider)) {}
    std::set<std::string> featureNames() const override { return provider.featureNames(); }
    const FeatureValue* featureValueForName(std::string_view name) const override {
        return provider.featureValueForName(name);
    }
    [[nodiscard]] tl::expected<MultiArray, std::string> multiArray(std::string_view name) const {
        auto array = provider.multiArray(name);
        // The model's name goes in front of the error so that a caller working with several models
        // can tell which one it came from.
        if (!array) return tl::unexpected(fmt::format("model {}: {}", SpecOf<kId>().name, array.error()));
        return array;
    }

    ModelOutput provider;
};

template <ModelId kId>
class TypedModel {
public:
    using Input = TypedModelInput<kId>;
    using Output = TypedModelOutput<kId>;

    static std::optional<std::filesystem::path> modelResourceURL() {
        return CompiledModel::modelResourceURL(SpecOf<kId>().name);
    }
    // The error names the model and why it did not load (a missing file included).
    [[nodiscard]] static tl::expected<std::unique_ptr<TypedModel>, std::string> Create(
        const MLModelConfiguration& configuration) {
        auto model = CompiledModel::Load(SpecOf<kId>(), configuration);
        if (!model) return tl::unexpected(model.error());
        // The constructor is private, so std::make_unique cannot reach it and the object is
        // created with a plain new.
        return std::unique_ptr<TypedModel>(new TypedModel(std::move(*model)));
    }
    [[nodiscard]] tl::expected<Output, std::string> evaluate(const Input& input) {
        auto output = model->evaluate(input);
        if (!output) return tl::unexpected(output.error());
        return Output(std::move(*output));
    }

    std::unique_ptr<CompiledModel> model;

private:
    explicit TypedModel(std::unique_ptr<CompiledModel> m) : model(std::move(m)) {}
};

// Token pasting ties the names together: V2eCoreEncoder refers to ModelId::eV2eCoreEncoder and
// yields V2eCoreEncoder, V2eCoreEncoderInput and V2eCoreEncoderOutput. A new model needs an
// enumerator spelled "e" plus its name, or its line does not compile.
#define VXAI_PRISMIND_MODEL(Name)                              \
    using Name = TypedModel<ModelId::e##Name>;                 \
    using Name##Input = TypedModelInput<ModelId::e##Name>;     \
    using Name##Output = TypedModelOutput<ModelId::e##Name>;
VXAI_PRISMIND_MODEL(V2eCoreEncoder)
VXAI_PRISMIND_MODEL(V2eCoreNNCMPredictor)
VXAI_PRISMIND_MODEL(V2eCoreNNCMPerformerParameter)
VXAI_PRISMIND_MODEL(V2eCoreSNCMPredictor)
VXAI_PRISMIND_MODEL(V2eCoreSNCMPerformerParameter)
VXAI_PRISMIND_MODEL(V2ePluginLiteSNCMPredictor)
VXAI_PRISMIND_MODEL(V2ePluginLiteSNCMPerformerParameter)
VXAI_PRISMIND_MODEL(V2ePluginSigmaSNCMPredictor)
VXAI_PRISMIND_MODEL(V2ePluginSigmaSNCMPerformerParameter)
VXAI_PRISMIND_MODEL(V2ePluginStandardCube)
VXAI_PRISMIND_MODEL(V2ePluginAWBSNCMPredictor)
VXAI_PRISMIND_MODEL(V2ePluginAWBSNCMPerformerParameter)
#undef VXAI_PRISMIND_MODEL

}  // namespace vxai::prismind
