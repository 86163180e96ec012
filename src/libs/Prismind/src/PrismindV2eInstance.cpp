/*
 * Holds the model objects and runs them in chains: the encoder turns a picture into a feature, a
 * predictor turns the feature into a code, and a performer applies the code to a tensor of pixels.
 * The cube operations give the performer the standard lattice as input, while the image operations
 * give it the picture cut into patches. Both routes meet in performTensor, which picks the
 * performer by kind. Each step answers an expected value, and the first error ends the chain and
 * is handed on unchanged.
 */
#include "PrismindV2eInstance.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace vxai::prismind {

namespace {

// Moves a loaded model into its slot, or copies the error text and leaves the slot as it was. The
// bool answer lets Create string many loads together in one condition.
template <typename T>
bool Take(tl::expected<std::unique_ptr<T>, std::string> made, std::unique_ptr<T>& slot, std::string& error) {
    if (!made) {
        error = made.error();
        return false;
    }
    slot = std::move(*made);
    return true;
}

}  // namespace

tl::expected<std::unique_ptr<PrismindV2eInstance>, std::string> PrismindV2eInstance::Create() {
    // The constructor is private, so std::make_unique cannot reach it and the object is made with
    // new inside a member.
    std::unique_ptr<PrismindV2eInstance> p(new PrismindV2eInstance());
    std::string error;
    // The && chain stops at the first load that fails, so `error` holds that model's text and no
    // later model is loaded. Returning then destroys `p` and with it the models already taken.
    const bool ok = Take(Prismind_V2e_Core_Encoder::Create(), p->_Prismind_V2e_Core_Encoder, error) &&
                    Take(Prismind_V2e_Core_NNCMPredictor::Create(), p->_Prismind_V2e_Core_NNCMPredictor, error) &&
                    Take(Prismind_V2e_Core_NNCMPerformer::Create(kCoreNNCMParameters), p->_Prismind_V2e_Core_NNCMPerformer, error) &&
                    Take(Prismind_V2e_Core_SNCMPredictor::Create(), p->_Prismind_V2e_Core_SNCMPredictor, error) &&
                    Take(Prismind_V2e_Core_SNCMPerformer::Create(kCoreSNCMParameters), p->_Prismind_V2e_Core_SNCMPerformer, error) &&
                    Take(Prismind_V2e_Plugin_LiteSNCMPredictor::Create(), p->_Prismind_V2e_Plugin_LiteSNCMPredictor,
                         error) &&
                    Take(Prismind_V2e_Plugin_LiteSNCMPerformer::Create(), p->_Prismind_V2e_Plugin_LiteSNCMPerformer,
                         error) &&
                    Take(Prismind_V2e_Plugin_SigmaSNCMPredictor::Create(),
                         p->_Prismind_V2e_Plugin_SigmaSNCMPredictor, error) &&
                    Take(Prismind_V2e_Plugin_SigmaSNCMPerformer::Create(kSigmaSNCMParameters),
                         p->_Prismind_V2e_Plugin_SigmaSNCMPerformer, error) &&
                    Take(Prismind_V2e_Plugin_StandardCube::Create(), p->_Prismind_V2e_Plugin_StandardCube, error);
    if (!ok) return tl::unexpected(error);
    // This one has no loading step that can answer an error, so it is made directly and not
    // through Take.
    p->_Prismind_V2e_Plugin_ToCICube = std::make_unique<Prismind_V2e_Plugin_ToCICube>();
    if (!Take(Prismind_V2e_Plugin_AWBSNCMPredictor::Create(), p->_Prismind_V2e_Plugin_AWBSNCMPredictor, error) ||
        !Take(Prismind_V2e_Plugin_AWBSNCMPerformer::Create(), p->_Prismind_V2e_Plugin_AWBSNCMPerformer, error))
        return tl::unexpected(error);
    return p;
}

// The model pointers are used without a null check here and below, because Create hands out an
// instance only after every slot has been filled.
PrismindV2eInstance::Result PrismindV2eInstance::apiCoreEncoderWithImage(const Image8& image) {
    return _Prismind_V2e_Core_Encoder->encode(image);
}
PrismindV2eInstance::Result PrismindV2eInstance::apiCoreNNCMPredictorWithFeature(const MultiArray& f) {
    return _Prismind_V2e_Core_NNCMPredictor->predict(f);
}
PrismindV2eInstance::Result PrismindV2eInstance::apiCoreSNCMPredictorWithFeature(const MultiArray& f) {
    return _Prismind_V2e_Core_SNCMPredictor->predict(f);
}
PrismindV2eInstance::Result PrismindV2eInstance::apiPluginLiteSNCMPredictorWithFeature(const MultiArray& f) {
    return _Prismind_V2e_Plugin_LiteSNCMPredictor->predict(f);
}
PrismindV2eInstance::Result PrismindV2eInstance::apiPluginSigmaSNCMPredictorWithFeature(const MultiArray& f) {
    return _Prismind_V2e_Plugin_SigmaSNCMPredictor->predict(f);
}
PrismindV2eInstance::Result PrismindV2eInstance::apiPluginAWBSNCMPredictorWithFeature(const MultiArray& f) {
    return _Prismind_V2e_Plugin_AWBSNCMPredictor->predict(f);
}

// Expects the code already as a tensor, so a caller with many inputs converts it once. The switch
// has no default: a number cast to the enum from outside its five values falls through to the
// error text at the end.
PrismindV2eInstance::TensorResult PrismindV2eInstance::performTensor(PerformerKind kind, const TensorData& input,
                                                                     const TensorData& code) {
    switch (kind) {
        case PerformerKind::eCoreNNCM: return _Prismind_V2e_Core_NNCMPerformer->perform(input, code);
        case PerformerKind::eCoreSNCM: return _Prismind_V2e_Core_SNCMPerformer->perform(input, code);
        case PerformerKind::eLiteSNCM: return _Prismind_V2e_Plugin_LiteSNCMPerformer->perform(input, code);
        case PerformerKind::eSigmaSNCM: return _Prismind_V2e_Plugin_SigmaSNCMPerformer->perform(input, code);
        case PerformerKind::eAWBSNCM: return _Prismind_V2e_Plugin_AWBSNCMPerformer->perform(input, code);
    }
    return tl::unexpected(fmt::format("no performer of kind {}", int(kind)));
}

// Converts the code on every call, which suits a single tensor such as a cube. performOnImage does
// its own conversion ahead of its loop and goes straight to performTensor.
PrismindV2eInstance::TensorResult PrismindV2eInstance::performWithCode(PerformerKind kind, const TensorData& input,
                                                                       const MultiArray& code) {
    auto codeTensor = TensorData::createFromMLMultiArrayFloat32(code);
    if (!codeTensor) return tl::unexpected(codeTensor.error());
    return performTensor(kind, input, *codeTensor);
}

// Stamps out one public operation for each kind. The kind is fixed by the chosen name, while the
// code comes from the caller, who has to pair it with the right predictor.
#define VXAI_TENSOR_OP(Name, Kind)                                                                     \
    PrismindV2eInstance::TensorResult PrismindV2eInstance::Name(const TensorData& input, const MultiArray& code) { \
        return performWithCode(PerformerKind::Kind, input, code);                                      \
    }
VXAI_TENSOR_OP(apiCoreNNCMPerformerWithInputTensorData, eCoreNNCM)
VXAI_TENSOR_OP(apiCoreSNCMPerformerWithInputTensorData, eCoreSNCM)
VXAI_TENSOR_OP(apiPluginLiteSNCMPerformerWithInputTensorData, eLiteSNCM)
VXAI_TENSOR_OP(apiPluginSigmaSNCMPerformerWithInputTensorData, eSigmaSNCM)
VXAI_TENSOR_OP(apiPluginAWBSNCMPerformerWithInputTensorData, eAWBSNCM)
#undef VXAI_TENSOR_OP

#define VXAI_IMAGE_OP(Name, Kind)                                                                      \
    PrismindV2eInstance::ImageResult PrismindV2eInstance::Name(const Image8& image, const MultiArray& code) { \
        return performOnImage(code, image, PerformerKind::Kind);                                       \
    }
VXAI_IMAGE_OP(apiCoreNNCMPerformerImageWithImage, eCoreNNCM)
VXAI_IMAGE_OP(apiCoreSNCMPerformerImageWithImage, eCoreSNCM)
VXAI_IMAGE_OP(apiPluginLiteSNCMPerformerImageWithImage, eLiteSNCM)
VXAI_IMAGE_OP(apiPluginSigmaSNCMPerformerImageWithImage, eSigmaSNCM)
VXAI_IMAGE_OP(apiPluginAWBSNCMPerformerImageWithImage, eAWBSNCM)
#undef VXAI_IMAGE_OP

TensorData PrismindV2eInstance::apiPluginStandardCube() { return _Prismind_V2e_Plugin_StandardCube->perform(); }

PrismindV2eInstance::TensorResult PrismindV2eInstance::apiPulginToCICubeWithCubeARGB(const TensorData& cubeARGB) {
    return _Prismind_V2e_Plugin_ToCICube->perform(cubeARGB);
}

// Runs the lattice, not the target's pixels, through the performer; the target only supplies the
// code. The resulting cube is the input of the stylization step below.
PrismindV2eInstance::TensorResult PrismindV2eInstance::opV2eCalcNormalizationCubeWithImage(const Image8& target) {
    auto feature = _Prismind_V2e_Core_Encoder->encode(target);
    if (!feature) return tl::unexpected(feature.error());
    auto nncm = _Prismind_V2e_Core_NNCMPredictor->predict(*feature);
    if (!nncm) return tl::unexpected(nncm.error());
    return performWithCode(PerformerKind::eCoreNNCM, apiPluginStandardCube(), *nncm);
}

// Starts from the cube of the previous step, so both effects end up in one cube. It uses the Sigma
// predictor and performer, whereas PrismindWrapper's image path uses the Core SNCM pair, so the
// two paths run different models.
PrismindV2eInstance::TensorResult PrismindV2eInstance::opV2eCalcStylizationCubeWithNormalizationCube(
    const TensorData& normalizationCube, const Image8& styleImage) {
    auto feature = _Prismind_V2e_Core_Encoder->encode(styleImage);
    if (!feature) return tl::unexpected(feature.error());
    auto sncm = _Prismind_V2e_Plugin_SigmaSNCMPredictor->predict(*feature);
    if (!sncm) return tl::unexpected(sncm.error());
    return performWithCode(PerformerKind::eSigmaSNCM, normalizationCube, *sncm);
}

PrismindV2eInstance::TensorResult PrismindV2eInstance::opV2eCalcAWBCubeWithImage(const Image8& image) {
    auto feature = _Prismind_V2e_Core_Encoder->encode(image);
    if (!feature) return tl::unexpected(feature.error());
    auto code = _Prismind_V2e_Plugin_AWBSNCMPredictor->predict(*feature);
    if (!code) return tl::unexpected(code.error());
    return performWithCode(PerformerKind::eAWBSNCM, apiPluginStandardCube(), *code);
}

// Gives one float for each byte of the exported cube, in the same order: 0 becomes 0.0, 128 about
// 0.502 and 255 exactly 1.0.
tl::expected<std::vector<float>, std::string> PrismindV2eInstance::opV2eCubeTensorDtaToCubeArrWithCubeTensorData(
    const TensorData& cube) {
    auto rgba = _Prismind_V2e_Plugin_ToCICube->perform(cube);
    if (!rgba) return tl::unexpected(rgba.error());
    std::vector<float> out(rgba->bytes().size());
    std::transform(rgba->bytes().begin(), rgba->bytes().end(), out.begin(),
                   [](std::uint8_t b) { return float(b) / 255.0f; });
    return out;
}

// Covers the image without overlap, trimming the last column and row to what remains. An image
// 2500 wide and 1100 high with patches of 1024 gives 3 columns (1024, 1024 and 452 wide) and 2
// rows (1024 and 76 high), six patches in all. A zero side gives an empty list.
std::vector<PatchRect> PrismindV2eInstance::PatchRects(int height, int width, int patchSize) {
    std::vector<PatchRect> rects;
    // The division is done in double so that ceil sees the fraction: 1100 / 1024 is 1.07 and gives
    // 2 rows, where integer division would give 1 and lose the last 76 lines.
    const int rows = int(std::ceil(double(height) / patchSize));
    const int columns = int(std::ceil(double(width) / patchSize));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int x = c * patchSize, y = r * patchSize;
            rects.push_back({x, y, std::min(patchSize, width - x), std::min(patchSize, height - y)});
        }
    return rects;
}

// Applies one code to the whole picture patch by patch. The answer is premultiplied ARGB whatever
// layout came in, and a failure in any patch drops the canvas, so no partly processed picture gets
// out.
PrismindV2eInstance::ImageResult PrismindV2eInstance::performOnImage(const MultiArray& code, const Image8& image,
                                                                     PerformerKind kind) {
    auto codeTensor = TensorData::createFromMLMultiArrayFloat32(code);
    if (!codeTensor) return tl::unexpected(codeTensor.error());
    // The row copies below index the pixels by width and height, so the buffer must match them
    // exactly. The cast comes first to keep the product out of int: 30000 x 30000 x 4 is 3.6
    // billion, beyond a 32-bit int.
    if (image.width < 1 || image.height < 1 || image.pixels.size() != std::size_t(image.width) * image.height * 4)
        return tl::unexpected(fmt::format("the image ({} x {}) has no pixels", image.width, image.height));
    auto canvas = Image8::Create(image.width, image.height, PixelLayout::eARGB, true);
    if (!canvas) return tl::unexpected(fmt::format("no canvas of {} x {} pixels", image.width, image.height));
    // The performers read alpha first with premultiplied colour, whatever
    // the image's own layout.
    const Image8 argb = convertedImage(image, PixelLayout::eARGB, true);
    // The height goes before the width; both are ints, so a swap would still compile.
    for (const PatchRect& rect : PatchRects(image.height, image.width, int(patchSize))) {
        // The observer runs before the performer, so it also sees a patch that then fails.
        if (_patchObserver) _patchObserver(rect);
        Image8 patch;
        patch.width = rect.width;
        patch.height = rect.height;
        patch.layout = argb.layout;
        patch.premultiplied = argb.premultiplied;
        patch.pixels.resize(std::size_t(rect.width) * rect.height * 4);
        // Rows are copied singly because the source stride is the full image width. For the patch
        // at x 1024 of a 2500 wide image, row 2 starts at byte (2 x 2500 + 1024) x 4 = 24096.
        for (int y = 0; y < rect.height; ++y)
            std::copy_n(argb.pixels.data() + (std::size_t(rect.y + y) * argb.width + rect.x) * 4,
                        std::size_t(rect.width) * 4, patch.pixels.data() + std::size_t(y) * rect.width * 4);
        auto result = performTensor(kind, TensorData::UInt8({rect.height, rect.width, 4}, pixelBytes(patch)),
                                    *codeTensor);
        if (!result) return tl::unexpected(result.error());
        // The copy back trusts the patch's size, so a smaller result would be read past its end
        // without this check.
        const auto& s = result->shape();
        if (s.size() != 3 || s[0] != rect.height || s[1] != rect.width || s[2] != 4)
            return tl::unexpected(std::string("a performer returned a patch of another size"));
        for (int y = 0; y < rect.height; ++y)
            std::copy_n(result->bytes().data() + std::size_t(y) * rect.width * 4, std::size_t(rect.width) * 4,
                        canvas->pixels.data() + (std::size_t(rect.y + y) * canvas->width + rect.x) * 4);
    }
    // `*canvas` is not a plain local name, so without std::move the pixels would be copied.
    return std::move(*canvas);
}

}  // namespace vxai::prismind
