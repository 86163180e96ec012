#pragma once
// The image encoder and the five predictors: image -> feature -> code.

#include "models/CompiledModel.h"
#include "models/TypedModels.h"
#include "performers/Performers.h"

#include <memory>

namespace vxai::prismind {

class Prismind_V2e_Core_Encoder final : public Prismind_V2e_Base {
public:
    [[nodiscard]] static tl::expected<std::unique_ptr<Prismind_V2e_Core_Encoder>, std::string> Create();
    // The feature of a 256 x 256 resampled copy of the image (aspect ratio
    // not kept, alpha skipped). Not thread-safe.
    [[nodiscard]] tl::expected<MultiArray, std::string> encode(const Image8& image);

    static constexpr int kThumbnailWidth = 256, kThumbnailHeight = 256;

private:
    explicit Prismind_V2e_Core_Encoder(std::unique_ptr<V2eCoreEncoder> model) : _model(std::move(model)) {}
    std::unique_ptr<V2eCoreEncoder> _model;
};

// A predictor: hands the feature to its model unchanged and returns "ncm",
// which must have the shape its performer takes.
class SNCMPredictor : public Prismind_V2e_Base {
public:
    [[nodiscard]] tl::expected<MultiArray, std::string> predict(const MultiArray& feature);
    const std::vector<std::int64_t>& codeShape() const { return _codeShape; }

protected:
    [[nodiscard]] static tl::expected<std::unique_ptr<CompiledModel>, std::string> LoadModel(const char* name);
    SNCMPredictor(std::unique_ptr<CompiledModel> model, std::vector<std::int64_t> codeShape)
        : _model(std::move(model)), _codeShape(std::move(codeShape)) {}

private:
    std::unique_ptr<CompiledModel> _model;
    std::vector<std::int64_t> _codeShape;
};

#define VXAI_PRISMIND_PREDICTOR(Class)                                                           \
    class Class final : public SNCMPredictor {                                                   \
    public:                                                                                      \
        [[nodiscard]] static tl::expected<std::unique_ptr<Class>, std::string> Create();        \
                                                                                                 \
    private:                                                                                     \
        using SNCMPredictor::SNCMPredictor;                                                      \
    };
VXAI_PRISMIND_PREDICTOR(Prismind_V2e_Core_NNCMPredictor)
VXAI_PRISMIND_PREDICTOR(Prismind_V2e_Core_SNCMPredictor)
VXAI_PRISMIND_PREDICTOR(Prismind_V2e_Plugin_LiteSNCMPredictor)
VXAI_PRISMIND_PREDICTOR(Prismind_V2e_Plugin_SigmaSNCMPredictor)
VXAI_PRISMIND_PREDICTOR(Prismind_V2e_Plugin_AWBSNCMPredictor)
#undef VXAI_PRISMIND_PREDICTOR

}  // namespace vxai::prismind
