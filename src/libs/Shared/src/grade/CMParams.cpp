#include "Shared/CMParams.h"

#include "Shared/Hash.h"

#include <functional>

namespace vxai {
namespace {

template <class T>
T Clamp(T v, T lo, T hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

uint32_t Flag(bool b) { return b ? 1u : 0u; }

ColorWheelValue BakeWheel(ColorWheelValue::ControlMode mode, bool modifiers,
                          const PrinterLightsValue& offsets, double masterOffset) {
    const ColorWheelValue neutral = ColorWheelValue::identity(mode);
    if (!modifiers) return neutral;
    const glm::vec4 offsetColour = offsets.valueAsColor();
    const glm::vec3 colour = neutral.normalizedColor() + glm::vec3(offsetColour);
    const float master = float(double(neutral.normalizedMasterComponent()) + masterOffset);
    return ColorWheelValue::fromNormalized(colour, master, mode);
}

}  // namespace

CDLValue bakeCDL(const CMParams& p) {
    CDLValue cdl = p.cdl;
    if (!p.exposureFlag) cdl.plValue.luma = 0.0;
    if (!p.modifiersFlag) {
        cdl.plValue.rgb = glm::vec3(0.0f);
        cdl.plValue.cmy = glm::vec3(0.0f);
    }
    if (!p.contrastFlag) cdl.contrast = 1.0;
    if (!p.pivotFlag) cdl.pivot = 0.4;
    cdl.liftValue = BakeWheel(ColorWheelValue::Lift, p.modifiersFlag, p.liftOffsets, p.liftMaster);
    cdl.gammaValue =
        BakeWheel(ColorWheelValue::Gamma, p.modifiersFlag, p.gammaOffsets, p.gammaMaster);
    cdl.gainValue = BakeWheel(ColorWheelValue::Gain, p.modifiersFlag, p.gainOffsets, p.gainMaster);
    return cdl;
}

void CMParams::clampToRange() {
    preProcessMix = Clamp(preProcessMix, 0.0, 1.0);
    crunchAmount = Clamp(crunchAmount, 0.0, 1.0);
    liftOffsets.clampToRange();
    liftMaster = Clamp(liftMaster, -1.0, 1.0);
    gammaOffsets.clampToRange();
    gammaMaster = Clamp(gammaMaster, -1.0, 1.0);
    gainOffsets.clampToRange();
    gainMaster = Clamp(gainMaster, -1.0, 1.0);
    temp = Clamp(temp, -1500.0, 1500.0);
    pushPull = Clamp(pushPull, 0.01, 3.0);
    subtractiveC = Clamp(subtractiveC, 0.5, 1.5);
    subtractiveM = Clamp(subtractiveM, 0.5, 1.5);
    subtractiveY = Clamp(subtractiveY, 0.5, 1.5);
    sat = Clamp(sat, -1.0, 1.0);
    negativeGamutMix = Clamp(negativeGamutMix, 0.0, 1.0);
    printContrastMix = Clamp(printContrastMix, 0.0, 1.0);
    printGamutMix = Clamp(printGamutMix, 0.0, 1.0);
    postProcessMix = Clamp(postProcessMix, 0.0, 1.0);
    global = Clamp(global, 0.0, 1.0);
    cdl.clampToRange();
}

bool CMParams::isIdentity() const { return *this == CMParams{}; }

CMParamsStruct CMParams::toCMParamsStruct() const {
    CMParamsStruct s;
    s.sop = SOPValue::fromCDLValue(bakeCDL(*this)).toSOPValueStruct();
    s.subtractiveC = float(subtractiveC);
    s.subtractiveM = float(subtractiveM);
    s.subtractiveY = float(subtractiveY);
    s.subtractiveW = 1.0f;
    s.subtractiveFlag = Flag(subtractiveFlag);
    s.preProcessFlag = Flag(preProcessFlag);
    s.preProcessMix = float(preProcessMix);
    s.tempFlag = Flag(tempFlag);
    s.temp = float(temp);
    s.pushPullFlag = Flag(pushPullFlag);
    s.pushPull = float(pushPull);
    s.satFlag = Flag(satFlag);
    s.sat = satFlag ? float(sat) : 0.0f;
    s.negativeFlag = Flag(negativeFlag);
    s.negativeGamutMix = float(negativeGamutMix);
    s.crunchFlag = Flag(crunchFlag);
    s.crunchAmount = float(crunchAmount);
    s.printContrastFlag = Flag(printContrastFlag);
    s.printContrastMix = float(printContrastMix);
    s.printGamutFlag = Flag(printGamutFlag);
    s.printGamutMix = float(printGamutMix);
    s.postProcessFlag = Flag(postProcessFlag);
    s.postProcessMix = float(postProcessMix);
    s.globalFlag = Flag(globalFlag);
    s.global = float(global);
    return s;
}

uint64_t CMParams::hash() const {
    uint64_t seed = HashValue(preProcessFlag);
    auto add = [&seed](uint64_t h) { seed = HashCombine(seed, h); };
    add(HashValue(preProcessUID));
    add(HashValue(preProcessMix));
    add(HashValue(crunchFlag));
    add(HashValue(crunchAmount));
    add(HashValue(exposureFlag));
    add(HashValue(modifiersFlag));
    add(HashValue(contrastFlag));
    add(HashValue(pivotFlag));
    add(liftOffsets.hash());
    add(HashValue(liftMaster));
    add(gammaOffsets.hash());
    add(HashValue(gammaMaster));
    add(gainOffsets.hash());
    add(HashValue(gainMaster));
    add(uint64_t(std::hash<CDLValue>{}(cdl)));
    add(HashValue(tempFlag));
    add(HashValue(temp));
    add(HashValue(pushPullFlag));
    add(HashValue(pushPull));
    add(HashValue(subtractiveFlag));
    add(HashValue(subtractiveC));
    add(HashValue(subtractiveM));
    add(HashValue(subtractiveY));
    add(HashValue(satFlag));
    add(HashValue(sat));
    add(HashValue(negativeFlag));
    add(HashValue(negativeGamutUID));
    add(HashValue(negativeGamutMix));
    add(HashValue(printContrastFlag));
    add(HashValue(printContrastUID));
    add(HashValue(printContrastMix));
    add(HashValue(printGamutFlag));
    add(HashValue(printGamutUID));
    add(HashValue(printGamutMix));
    add(HashValue(postProcessFlag));
    add(HashValue(postProcessUID));
    add(HashValue(postProcessMix));
    add(HashValue(globalFlag));
    add(HashValue(global));
    return seed;
}

bool CMParams::operator==(const CMParams& o) const {
    // std::optional's == already treats two empty optionals as equal and an empty
    // one as different from an empty text.
    return preProcessFlag == o.preProcessFlag && preProcessUID == o.preProcessUID &&
           preProcessMix == o.preProcessMix && crunchFlag == o.crunchFlag &&
           crunchAmount == o.crunchAmount && exposureFlag == o.exposureFlag &&
           modifiersFlag == o.modifiersFlag && contrastFlag == o.contrastFlag &&
           pivotFlag == o.pivotFlag && liftOffsets == o.liftOffsets &&
           liftMaster == o.liftMaster && gammaOffsets == o.gammaOffsets &&
           gammaMaster == o.gammaMaster && gainOffsets == o.gainOffsets &&
           gainMaster == o.gainMaster && cdl == o.cdl && tempFlag == o.tempFlag &&
           temp == o.temp && pushPullFlag == o.pushPullFlag && pushPull == o.pushPull &&
           subtractiveFlag == o.subtractiveFlag && subtractiveC == o.subtractiveC &&
           subtractiveM == o.subtractiveM && subtractiveY == o.subtractiveY &&
           satFlag == o.satFlag && sat == o.sat && negativeFlag == o.negativeFlag &&
           negativeGamutUID == o.negativeGamutUID && negativeGamutMix == o.negativeGamutMix &&
           printContrastFlag == o.printContrastFlag && printContrastUID == o.printContrastUID &&
           printContrastMix == o.printContrastMix && printGamutFlag == o.printGamutFlag &&
           printGamutUID == o.printGamutUID && printGamutMix == o.printGamutMix &&
           postProcessFlag == o.postProcessFlag && postProcessUID == o.postProcessUID &&
           postProcessMix == o.postProcessMix && globalFlag == o.globalFlag &&
           global == o.global;
}

}  // namespace vxai
