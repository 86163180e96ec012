/*
 * Wraps the encoder and the code predictors behind factories and checked calls. The encoder
 * shrinks an image to the thumbnail size, draws it into an ARGB buffer and returns the model's
 * feature; a predictor turns such an array into a code and accepts it only in the shape fixed when
 * the predictor was created. The factories load the model first, so an object exists only with a
 * loaded network.
 */
#include "models/Predictors.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace vxai::prismind {

tl::expected<std::unique_ptr<Prismind_V2e_Core_Encoder>, std::string> Prismind_V2e_Core_Encoder::Create() {
    auto model = V2eCoreEncoder::Create(MLModelConfiguration{});
    if (!model) return tl::unexpected(model.error());
    return std::unique_ptr<Prismind_V2e_Core_Encoder>(new Prismind_V2e_Core_Encoder(std::move(*model)));
}

tl::expected<MultiArray, std::string> Prismind_V2e_Core_Encoder::encode(const Image8& image) {
    // Fails as well for an image without a colour space, not only for bad sizes.
    auto thumbnail = resized(image, kThumbnailWidth, kThumbnailHeight);
    if (!thumbnail) return tl::unexpected(std::string("the image cannot be resampled for the encoder"));
    // Keeps the thumbnail's size but makes it opaque, blending transparent parts with black; the
    // encoder's blob skips the alpha byte.
    auto buffer = getCVPixelBufferARGB(*thumbnail);
    if (!buffer) return tl::unexpected(std::string("the image cannot be drawn into a pixel buffer"));
    auto output = _model->evaluate(V2eCoreEncoderInput(std::move(*buffer)));
    if (!output) return tl::unexpected(output.error());
    return output->multiArray("feature");
}

tl::expected<std::unique_ptr<CompiledModel>, std::string> SNCMPredictor::LoadModel(const char* name) {
    // The lookup is dereferenced unchecked, so the name must be in ModelSpecs, as the names passed
    // below are.
    return CompiledModel::Load(*FindModelSpec(name), MLModelConfiguration{});
}

tl::expected<MultiArray, std::string> SNCMPredictor::predict(const MultiArray& feature) {
    auto output = _model->evaluate(ModelInput("feature", feature));
    if (!output) return tl::unexpected(output.error());
    auto ncm = output->multiArray("ncm");
    if (!ncm) return tl::unexpected(fmt::format("model {}: {}", _model->spec().name, ncm.error()));
    // Rejects a model file whose output does not fit, so callers can index the code by its
    // expected shape.
    if (ncm->shape != _codeShape)
        return tl::unexpected(fmt::format("model {} gave a code of shape [{}], not [{}]", _model->spec().name,
                                          fmt::join(ncm->shape, ", "), fmt::join(_codeShape, ", ")));
    return ncm;
}

// Generates a Create function; the trailing arguments become the expected code shape, and being
// variadic lets them contain commas.
#define VXAI_PRISMIND_PREDICTOR(Class, Model, ...)                                                          \
    tl::expected<std::unique_ptr<Class>, std::string> Class::Create() {                                     \
        auto model = LoadModel(Model);                                                                      \
        if (!model) return tl::unexpected(model.error());                                                   \
        return std::unique_ptr<Class>(new Class(std::move(*model), std::vector<std::int64_t>{__VA_ARGS__})); \
    }
// The shapes differ by model: [2, 16, 16] holds 512 values, [3, 3, 16] holds 144 and [2, 32, 32]
// holds 2048.
VXAI_PRISMIND_PREDICTOR(Prismind_V2e_Core_NNCMPredictor, "V2eCoreNNCMPredictor", 2, 16, 16)
VXAI_PRISMIND_PREDICTOR(Prismind_V2e_Core_SNCMPredictor, "V2eCoreSNCMPredictor", 2, 16, 16)
VXAI_PRISMIND_PREDICTOR(Prismind_V2e_Plugin_LiteSNCMPredictor, "V2ePluginLiteSNCMPredictor", 3, 3, 16)
VXAI_PRISMIND_PREDICTOR(Prismind_V2e_Plugin_SigmaSNCMPredictor, "V2ePluginSigmaSNCMPredictor", 2, 16, 16)
VXAI_PRISMIND_PREDICTOR(Prismind_V2e_Plugin_AWBSNCMPredictor, "V2ePluginAWBSNCMPredictor", 2, 32, 32)
#undef VXAI_PRISMIND_PREDICTOR

}  // namespace vxai::prismind
