#pragma once
// The one object that owns every model of the framework: the encoder, the
// five predictors, the five performers, the standard lattice and the export.
// Each model step is an "api" operation; the "op" operations make colour
// cubes. Image operations run a performer over square patches of at most
// 1024 pixels a side, row by row, left to right.
//
// Not thread-safe: the performers move their size caches; callers serialise.

#include "cube/StandardCube.h"
#include "models/Predictors.h"
#include "performers/Performers.h"

#include <functional>
#include <memory>

namespace vxai::prismind {

enum class PerformerKind : int {
    eCoreNNCM = 0,
    eCoreSNCM = 1,
    eLiteSNCM = 2,
    eSigmaSNCM = 3,
    eAWBSNCM = 4,
};

struct PatchRect {
    int x = 0, y = 0, width = 0, height = 0;  // from the image's top-left corner
    bool operator==(const PatchRect&) const = default;
};

class PrismindV2eInstance {
public:
    // Loads every model in the fixed order; the error names the model that failed.
    [[nodiscard]] static tl::expected<std::unique_ptr<PrismindV2eInstance>, std::string> Create();

    using Result = tl::expected<MultiArray, std::string>;
    using TensorResult = tl::expected<TensorData, std::string>;
    using ImageResult = tl::expected<Image8, std::string>;

    Result apiCoreEncoderWithImage(const Image8& image);
    Result apiCoreNNCMPredictorWithFeature(const MultiArray& feature);
    Result apiCoreSNCMPredictorWithFeature(const MultiArray& feature);
    Result apiPluginLiteSNCMPredictorWithFeature(const MultiArray& feature);
    Result apiPluginSigmaSNCMPredictorWithFeature(const MultiArray& feature);
    Result apiPluginAWBSNCMPredictorWithFeature(const MultiArray& feature);

    TensorResult apiCoreNNCMPerformerWithInputTensorData(const TensorData& input, const MultiArray& nncm);
    TensorResult apiCoreSNCMPerformerWithInputTensorData(const TensorData& input, const MultiArray& sncm);
    TensorResult apiPluginLiteSNCMPerformerWithInputTensorData(const TensorData& input, const MultiArray& sncm);
    TensorResult apiPluginSigmaSNCMPerformerWithInputTensorData(const TensorData& input, const MultiArray& sncm);
    TensorResult apiPluginAWBSNCMPerformerWithInputTensorData(const TensorData& input, const MultiArray& awb_sncm);

    ImageResult apiCoreNNCMPerformerImageWithImage(const Image8& image, const MultiArray& nncm);
    ImageResult apiCoreSNCMPerformerImageWithImage(const Image8& image, const MultiArray& SNCM);
    ImageResult apiPluginLiteSNCMPerformerImageWithImage(const Image8& image, const MultiArray& sncm);
    ImageResult apiPluginSigmaSNCMPerformerImageWithImage(const Image8& image, const MultiArray& sncm);
    ImageResult apiPluginAWBSNCMPerformerImageWithImage(const Image8& image, const MultiArray& sncm);

    TensorData apiPluginStandardCube();
    TensorResult apiPulginToCICubeWithCubeARGB(const TensorData& cubeARGB);

    TensorResult opV2eCalcNormalizationCubeWithImage(const Image8& target);
    TensorResult opV2eCalcStylizationCubeWithNormalizationCube(const TensorData& normalizationCube,
                                                               const Image8& styleImage);
    TensorResult opV2eCalcAWBCubeWithImage(const Image8& image);
    tl::expected<std::vector<float>, std::string> opV2eCubeTensorDtaToCubeArrWithCubeTensorData(
        const TensorData& cube);

    // The patches of an image of that size, in processing order.
    static std::vector<PatchRect> PatchRects(int height, int width, int patchSize = 1024);
    ImageResult performOnImage(const MultiArray& code, const Image8& image, PerformerKind kind);
    // Called with every patch before it runs (tests watch the order).
    void setPatchObserver(std::function<void(const PatchRect&)> observer) { _patchObserver = std::move(observer); }

    const Prismind_V2e_Core_NNCMPerformer& coreNNCMPerformer() const { return *_Prismind_V2e_Core_NNCMPerformer; }

private:
    PrismindV2eInstance() = default;
    TensorResult performTensor(PerformerKind kind, const TensorData& input, const TensorData& code);
    TensorResult performWithCode(PerformerKind kind, const TensorData& input, const MultiArray& code);

    const float patchSize = 1024;
    std::unique_ptr<Prismind_V2e_Core_Encoder> _Prismind_V2e_Core_Encoder;
    std::unique_ptr<Prismind_V2e_Core_NNCMPredictor> _Prismind_V2e_Core_NNCMPredictor;
    std::unique_ptr<Prismind_V2e_Core_NNCMPerformer> _Prismind_V2e_Core_NNCMPerformer;
    std::unique_ptr<Prismind_V2e_Core_SNCMPredictor> _Prismind_V2e_Core_SNCMPredictor;
    std::unique_ptr<Prismind_V2e_Core_SNCMPerformer> _Prismind_V2e_Core_SNCMPerformer;
    std::unique_ptr<Prismind_V2e_Plugin_LiteSNCMPredictor> _Prismind_V2e_Plugin_LiteSNCMPredictor;
    std::unique_ptr<Prismind_V2e_Plugin_LiteSNCMPerformer> _Prismind_V2e_Plugin_LiteSNCMPerformer;
    std::unique_ptr<Prismind_V2e_Plugin_SigmaSNCMPredictor> _Prismind_V2e_Plugin_SigmaSNCMPredictor;
    std::unique_ptr<Prismind_V2e_Plugin_SigmaSNCMPerformer> _Prismind_V2e_Plugin_SigmaSNCMPerformer;
    std::unique_ptr<Prismind_V2e_Plugin_StandardCube> _Prismind_V2e_Plugin_StandardCube;
    std::unique_ptr<Prismind_V2e_Plugin_ToCICube> _Prismind_V2e_Plugin_ToCICube;
    std::unique_ptr<Prismind_V2e_Plugin_AWBSNCMPredictor> _Prismind_V2e_Plugin_AWBSNCMPredictor;
    std::unique_ptr<Prismind_V2e_Plugin_AWBSNCMPerformer> _Prismind_V2e_Plugin_AWBSNCMPerformer;
    std::function<void(const PatchRect&)> _patchObserver;
};

}  // namespace vxai::prismind
