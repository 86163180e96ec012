/*
 * Puts the instance's steps in sequence and keeps two codes between calls: prepareTarget stores
 * one, setStyle the other, and transferStyle needs both. White balance and the LUT operations work
 * out their codes from their arguments and store nothing. The bool methods report through fail,
 * which logs and records the reason, while the others return the error text and leave lastError
 * alone.
 */
#include <Prismind/PrismindWrapper.h>

#include "PrismindV2eInstance.h"

#include <Util/Log.h>

namespace vxai::prismind {

// Defined here and not in the header, where the types behind the unique_ptr members are only
// declared and could not be deleted.
PrismindWrapper::PrismindWrapper() = default;
PrismindWrapper::~PrismindWrapper() = default;

// Logs before the text is moved away, and returns false so that callers can return the call
// itself.
bool PrismindWrapper::fail(std::string reason) {
    Log()->warn("Prismind: {}", reason);
    _lastError = std::move(reason);
    return false;
}

// The new instance is complete before it replaces the old one, so a failed load keeps the earlier
// models working, but both sets are in memory meanwhile. The stored codes are left as they are.
bool PrismindWrapper::initializeModels() {
    auto instance = PrismindV2eInstance::Create();
    if (!instance) return fail("the models cannot be loaded: " + instance.error());
    _prismind = std::move(*instance);
    // Only this success clears the text; a later successful setStyle or prepareTarget leaves an
    // older reason standing.
    _lastError.clear();
    return true;
}

void PrismindWrapper::deInitialize() {
    _prismind.reset();
    _nncm.reset();
    _sncm.reset();
}

// The stored code is replaced in the last step, so after a failure the previous style stays in
// force.
bool PrismindWrapper::setStyle(const Image8& style) {
    if (!_prismind) return fail("setStyle: the models are not initialised");
    auto feature = _prismind->apiCoreEncoderWithImage(style);
    if (!feature) return fail("setStyle: " + feature.error());
    auto code = _prismind->apiCoreSNCMPredictorWithFeature(*feature);
    if (!code) return fail("setStyle: " + code.error());
    _sncm = std::make_unique<MultiArray>(std::move(*code));
    return true;
}

bool PrismindWrapper::prepareTarget(const Image8& target) {
    if (!_prismind) return fail("prepareTarget: the models are not initialised");
    auto feature = _prismind->apiCoreEncoderWithImage(target);
    if (!feature) return fail("prepareTarget: " + feature.error());
    auto code = _prismind->apiCoreNNCMPredictorWithFeature(*feature);
    if (!code) return fail("prepareTarget: " + code.error());
    _nncm = std::make_unique<MultiArray>(std::move(*code));
    return true;
}

// The order matters: the second performer works on the first one's output. The image itself is
// never encoded, so one pair of codes serves any number of images.
tl::expected<Image8, std::string> PrismindWrapper::transferStyle(const Image8& image) {
    if (!_prismind) return tl::unexpected(std::string("transferStyle: the models are not initialised"));
    if (!_nncm) return tl::unexpected(std::string("transferStyle: no target prepared (prepareTarget)"));
    if (!_sncm) return tl::unexpected(std::string("transferStyle: no style set (setStyle)"));
    auto normalised = _prismind->apiCoreNNCMPerformerImageWithImage(image, *_nncm);
    if (!normalised) return tl::unexpected("transferStyle: " + normalised.error());
    auto styled = _prismind->apiCoreSNCMPerformerImageWithImage(*normalised, *_sncm);
    if (!styled) return tl::unexpected("transferStyle: " + styled.error());
    return styled;
}

// The image supplies its own code, so neither prepareTarget nor setStyle has to come first.
tl::expected<Image8, std::string> PrismindWrapper::transferAWBStyle(const Image8& image) {
    if (!_prismind) return tl::unexpected(std::string("transferAWBStyle: the models are not initialised"));
    auto feature = _prismind->apiCoreEncoderWithImage(image);
    if (!feature) return tl::unexpected("transferAWBStyle: " + feature.error());
    auto code = _prismind->apiPluginAWBSNCMPredictorWithFeature(*feature);
    if (!code) return tl::unexpected("transferAWBStyle: " + code.error());
    auto result = _prismind->apiPluginAWBSNCMPerformerImageWithImage(image, *code);
    if (!result) return tl::unexpected("transferAWBStyle: " + result.error());
    return result;
}

tl::expected<std::vector<float>, std::string> PrismindWrapper::getStyleLUTWithTarget(const Image8& target,
                                                                                     const Image8& style) {
    if (!_prismind) return tl::unexpected(std::string("getStyleLUTWithTarget: the models are not initialised"));
    auto cube = _prismind->opV2eCalcNormalizationCubeWithImage(target);
    if (!cube) return tl::unexpected("getStyleLUTWithTarget: " + cube.error());
    auto styled = _prismind->opV2eCalcStylizationCubeWithNormalizationCube(*cube, style);
    if (!styled) return tl::unexpected("getStyleLUTWithTarget: " + styled.error());
    // An error from this last conversion is passed on without the method's name in front.
    return _prismind->opV2eCubeTensorDtaToCubeArrWithCubeTensorData(*styled);
}

tl::expected<std::vector<float>, std::string> PrismindWrapper::getAWBLUTWithTarget(const Image8& target) {
    if (!_prismind) return tl::unexpected(std::string("getAWBLUTWithTarget: the models are not initialised"));
    auto cube = _prismind->opV2eCalcAWBCubeWithImage(target);
    if (!cube) return tl::unexpected("getAWBLUTWithTarget: " + cube.error());
    return _prismind->opV2eCubeTensorDtaToCubeArrWithCubeTensorData(*cube);
}

// An absent code gives an empty vector, so this can be called in any state.
std::vector<float> PrismindWrapper::styleCode() const { return _sncm ? _sncm->floats() : std::vector<float>{}; }
std::vector<float> PrismindWrapper::targetCode() const { return _nncm ? _nncm->floats() : std::vector<float>{}; }

}  // namespace vxai::prismind
