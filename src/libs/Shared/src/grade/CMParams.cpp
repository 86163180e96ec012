/*
 * Turns the look parameters into the flat structs that hold them as floats and integer flags. Both
 * exports first call bakeCDL, which replaces switched-off parts of the grade with neutral values,
 * and then convert the result to slope, offset and power. Most other settings are written next to
 * their own flag.
 */
#include "Shared/CMParams.h"

namespace vxai {
namespace {

uint32_t Flag(bool b) { return b ? 1u : 0u; }

ColorWheelValue BakeWheel(ColorWheelValue::ControlMode mode, bool modifiers,
                          const PrinterLightsValue& offsets, double masterOffset) {
    // The wheel is built up from the neutral one for its mode, so zero offsets leave it neutral.
    // Colour and master are added in normalized space and converted back by fromNormalized.
    const ColorWheelValue neutral = ColorWheelValue::identity(mode);
    if (!modifiers) return neutral;
    const glm::vec4 offsetColour = offsets.valueAsColor();
    // Only the first three components of the offset colour are used; the master comes from its own
    // offset instead.
    const glm::vec3 colour = neutral.normalizedColor() + glm::vec3(offsetColour);
    const float master = float(double(neutral.normalizedMasterComponent()) + masterOffset);
    return ColorWheelValue::fromNormalized(colour, master, mode);
}

}  // namespace

CDLValue bakeCDL(const CMParams& p) {
    // Works on a copy, so the settings behind a switched-off flag survive in p and return when the
    // flag is set again.
    CDLValue cdl = p.cdl;
    if (!p.exposureFlag) cdl.plValue.luma = 0.0;
    // The exposure flag governs luma alone, while this flag covers the rgb and cmy lights and,
    // further down, the three wheels.
    if (!p.modifiersFlag) {
        cdl.plValue.rgb = glm::vec3(0.0f);
        cdl.plValue.cmy = glm::vec3(0.0f);
    }
    if (!p.contrastFlag) cdl.contrast = 1.0;
    // With contrast on and the pivot flag off, contrast still applies but turns about 0.4.
    if (!p.pivotFlag) cdl.pivot = 0.4;
    // The wheels held in p.cdl are overwritten here, so only the separate offsets and masters
    // shape them. Temperature and saturation of p.cdl pass through untouched.
    cdl.liftValue = BakeWheel(ColorWheelValue::Lift, p.modifiersFlag, p.liftOffsets, p.liftMaster);
    cdl.gammaValue =
        BakeWheel(ColorWheelValue::Gamma, p.modifiersFlag, p.gammaOffsets, p.gammaMaster);
    cdl.gainValue = BakeWheel(ColorWheelValue::Gain, p.modifiersFlag, p.gainOffsets, p.gainMaster);
    return cdl;
}

void CMParams::clampToRange() { ClampFields(*this); }

// The member defaults define the identity, so changing one of them changes what this reports.
bool CMParams::isIdentity() const { return *this == CMParams{}; }

bool CMParams::isEqualTo(const CMParams& o) const {
    if (!cdl.isEqualTo(o.cdl)) return false;
    // Giving the copy the other side's cdl takes that member out of the comparison below, after it
    // has been judged by isEqualTo above. Members covered by operator== need no separate listing
    // here.
    CMParams others = *this;  // every other member by the plain equality
    others.cdl = o.cdl;
    return others == o;
}

CMParamsStruct CMParams::toCMParamsStruct() const {
    CMParamsStruct s;
    // The exposure, modifiers, contrast and pivot flags are not written to the struct, so they
    // have to be settled by baking before the conversion.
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
    // Saturation is zeroed when its flag is off. The other amounts are written as they are, and a
    // reader has to check their flags.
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

void CMParams::populateStruct(LookParamsBlock* block) const {
    if (!block)
        return;
    // Flags are single bytes in this block, unlike the 32-bit ones in CMParamsStruct.
    auto flag = [](bool b) { return std::uint8_t(b ? 1 : 0); };
    block->preProcessFlag = flag(preProcessFlag);
    block->preProcessMix = float(preProcessMix);
    block->crunchFlag = flag(crunchFlag);
    block->crunchAmount = float(crunchAmount);
    // Fills the nested block in place from the baked grade, which also sets the fourth element of
    // each of its arrays.
    bakeCDL(*this).populateStruct(&block->sop);
    block->tempFlag = flag(tempFlag);
    block->temp = float(temp);
    block->pushPullFlag = flag(pushPullFlag);
    block->pushPull = float(pushPull);
    block->subtractiveFlag = flag(subtractiveFlag);
    block->subtractive[0] = float(subtractiveC);
    block->subtractive[1] = float(subtractiveM);
    block->subtractive[2] = float(subtractiveY);
    block->satFlag = flag(satFlag);
    block->sat = satFlag ? float(sat) : 0.0f;
    block->negativeFlag = flag(negativeFlag);
    block->negativeGamutMix = float(negativeGamutMix);
    block->printContrastFlag = flag(printContrastFlag);
    block->printContrastMix = float(printContrastMix);
    block->printGamutFlag = flag(printGamutFlag);
    block->printGamutMix = float(printGamutMix);
    block->postProcessFlag = flag(postProcessFlag);
    block->postProcessMix = float(postProcessMix);
    // Only the amount is written here; globalFlag is carried by toCMParamsStruct.
    block->global = float(global);
}

uint64_t CMParams::hash() const { return HashFields(*this); }

}  // namespace vxai
