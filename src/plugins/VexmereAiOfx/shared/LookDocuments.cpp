// Look (X01) and reference (X02) documents against the parameter snapshot.

#include "LUTLoader.h"
#include "PluginLog.h"
#include "PluginParams.h"

#include "Shared/Json.h"
#include "Shared/X01Doc.h"
#include "Util/UUID.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <variant>

namespace {

using vxai::CMParams;
using vxai::ColorWheelValue;
using vxai::PrinterLightsValue;

// Written into each exported reference by ReferenceFromParams, whatever idtName and odtName the
// snapshot holds.
constexpr const char* kReferenceIDT = "5D486E43-BCE8-40E5-9471-D3EE4AD44245";
constexpr const char* kReferenceODT = "88181F53-F403-41D6-BC80-D199E01D0C62";

// Fixes the type to double, since std::clamp deduces one type from all three arguments and would
// not compile for a float value with double bounds.
double Clamp(double x, double lo, double hi) { return std::clamp(x, lo, hi); }

// Maps a gamma factor, neutral at 1, to a document offset, neutral at 0. The lower side is
// stretched so that 0.1..1 covers -1..0, while 1..2 maps straight to 0..1. For example 0.55 gives
// 0.45 / 0.9 - 1 = -0.5, and 1.5 gives 0.5.
double GammaToOffset(double g) {
    const double b = Clamp(g, 0.1, 2.0);
    if (g < 1.0) return (b - 0.1) / 0.9 - 1.0;
    if (g > 1.0) return b - 1.0;
    return 0.0;
}

// Inverse of GammaToOffset within its range: -0.5 becomes 0.9 * 0.5 + 0.1 = 0.55, and 0.5 becomes
// 1.5. The two must be changed together, or a look drifts with each export and import.
double OffsetToGamma(double o) {
    const double c = Clamp(o, -1.0, 1.0) + 1.0;
    if (o < 0.0) return 0.9 * c + 0.1;
    if (o > 0.0) return c;
    return 1.0;
}

// Undoes the "gain - 1" of LookFromParams: 0.25 gives 1.25, and offsets beyond -1..1 stop at gains
// of 0 and 2.
double OffsetToGain(double o) { return Clamp(o, -1.0, 1.0) + 1.0; }

// Red, green and blue of an offset group: rgb plus the cmy lights that hold each channel.
double SumR(const PrinterLightsValue& v) { return double(v.rgb.x) + v.cmy.y + v.cmy.z; }
double SumG(const PrinterLightsValue& v) { return double(v.rgb.y) + v.cmy.x + v.cmy.z; }
double SumB(const PrinterLightsValue& v) { return double(v.rgb.z) + v.cmy.x + v.cmy.y; }

PrinterLightsValue Offsets(double r, double g, double b) {
    PrinterLightsValue v;
    v.rgb = glm::vec3(float(r), float(g), float(b));
    return v;
}

// An unset look is an empty string in the snapshot and an absent value in the document;
// LookIntoParams turns it back with value_or("").
std::optional<std::string> UidOrNone(const std::string& uid) {
    return uid.empty() ? std::nullopt : std::optional<std::string>(uid);
}

// Builds the document's look values from the snapshot, the counterpart of LookIntoParams. The
// table of the pre-process stage is not handled here; PreProcessIntoDocument adds it.
CMParams LookFromParams(const PluginParams& p) {
    CMParams c;
    c.preProcessFlag = p.preProcessEnabled && !p.preProcessFile.empty();
    c.preProcessMix = p.preProcessMix;
    c.crunchFlag = p.crunchEnabled;
    c.crunchAmount = p.crunchAmount;
    // The document has one switch for lift, gamma and gain together. A snapshot with only lift on
    // therefore reads back with all three on.
    c.modifiersFlag = p.liftEnabled || p.gammaEnabled || p.gainEnabled;
    // Contrast and pivot have no fields of their own in the snapshot: LookIntoParams has folded
    // them into gain and printer light. With the flags set here, the next import would add them a
    // second time.
    c.contrastFlag = false;
    c.pivotFlag = false;
    c.liftMaster = p.lift;
    c.liftOffsets = Offsets(p.liftR, p.liftG, p.liftB);
    c.gammaMaster = GammaToOffset(p.gamma);
    c.gammaOffsets = Offsets(GammaToOffset(p.gammaR), GammaToOffset(p.gammaG), GammaToOffset(p.gammaB));
    c.gainMaster = double(p.gain) - 1.0;
    c.gainOffsets = Offsets(double(p.gainR) - 1.0, double(p.gainG) - 1.0, double(p.gainB) - 1.0);
    c.exposureFlag = p.printerLightEnabled;
    c.cdl.plValue.luma = p.printerLight;
    c.cdl.plValue.rgb = glm::vec3(p.printerLightR, p.printerLightG, p.printerLightB);
    c.tempFlag = p.temperatureEnabled;
    c.temp = p.temperature;
    c.pushPullFlag = p.pushPullLightEnabled;
    c.pushPull = Clamp(p.pushPullLight, 0.01, 3.0);
    c.subtractiveFlag = p.cmyEnabled;
    // Only the product of channel and amount is stored, so 0.6 at an amount of 0.5 is written as
    // 0.3 and the two factors cannot be recovered.
    c.subtractiveC = Clamp(double(p.cmyC) * p.cmyAmount, 0.0, 1.5);
    c.subtractiveM = Clamp(double(p.cmyM) * p.cmyAmount, 0.0, 1.5);
    c.subtractiveY = Clamp(double(p.cmyY) * p.cmyAmount, 0.0, 1.5);
    c.satFlag = p.saturationEnabled;
    c.sat = p.saturation;
    c.negativeFlag = p.negativeEnabled;
    c.negativeGamutUID = UidOrNone(p.negativeUid);
    c.negativeGamutMix = p.negativeIntensity;
    c.printContrastFlag = p.printContrastEnabled;
    c.printContrastUID = UidOrNone(p.printContrastUid);
    c.printContrastMix = p.printContrastIntensity;
    c.printGamutFlag = p.printEnabled;
    c.printGamutUID = UidOrNone(p.printUid);
    c.printGamutMix = p.printIntensity;
    c.postProcessFlag = p.postProcessEnabled;
    c.postProcessUID = UidOrNone(p.postProcessUid);
    c.postProcessMix = p.postProcessValue;
    c.globalFlag = p.globalBlendEnabled;
    c.global = p.globalBlend;
    return c;
}

// Writes the look part of the snapshot, clamping values to the ranges used here. The document has
// no separate amount for the cmy stage, so the caller supplies cmyAmount. The pre-process fields
// are left to PreProcessIntoParams.
void LookIntoParams(const CMParams& c, PluginParams& p, float cmyAmount) {
    auto f = [](double v) { return static_cast<float>(v); };
    p.crunchEnabled = c.crunchFlag;
    p.crunchAmount = f(c.crunchAmount);
    p.liftEnabled = p.gammaEnabled = p.gainEnabled = c.modifiersFlag;
    p.lift = f(Clamp(c.liftMaster, -1.0, 1.0));
    // The sum is clamped, not its parts: rgb 0.1 with cmy lights of 0.2 and 0.05 gives 0.35. A
    // later export writes that result as rgb alone.
    p.liftR = f(Clamp(SumR(c.liftOffsets), -1.0, 1.0));
    p.liftG = f(Clamp(SumG(c.liftOffsets), -1.0, 1.0));
    p.liftB = f(Clamp(SumB(c.liftOffsets), -1.0, 1.0));
    p.gamma = f(OffsetToGamma(c.gammaMaster));
    p.gammaR = f(OffsetToGamma(SumR(c.gammaOffsets)));
    p.gammaG = f(OffsetToGamma(SumG(c.gammaOffsets)));
    p.gammaB = f(OffsetToGamma(SumB(c.gammaOffsets)));
    // Contrast becomes extra master gain: a contrast of 0.5 gives tan(pi / 8), about 0.414, so a
    // gainMaster of 0 ends as a gain of about 1.414.
    const double t = c.contrastFlag ? std::tan(M_PI / 4.0 * c.cdl.contrast) : 0.0;
    p.gain = f(OffsetToGain(c.gainMaster + t));
    p.gainR = f(OffsetToGain(SumR(c.gainOffsets)));
    p.gainG = f(OffsetToGain(SumG(c.gainOffsets)));
    p.gainB = f(OffsetToGain(SumB(c.gainOffsets)));
    p.printerLightEnabled = c.exposureFlag;
    // Uses the gain just stored, contrast and clamping included, so it has to come after that
    // assignment. With a gain of 1.414 and a pivot of 0.4 the printer light moves by about -0.166.
    const double pivot = c.pivotFlag ? (1.0 - double(p.gain)) * c.cdl.pivot : 0.0;
    p.printerLight = f(Clamp(c.cdl.plValue.luma + pivot, -1.0, 1.0));
    p.printerLightR = f(Clamp(SumR(c.cdl.plValue), -1.0, 1.0));
    p.printerLightG = f(Clamp(SumG(c.cdl.plValue), -1.0, 1.0));
    p.printerLightB = f(Clamp(SumB(c.cdl.plValue), -1.0, 1.0));
    p.temperatureEnabled = c.tempFlag;
    p.temperature = f(Clamp(c.temp, -1500.0, 1500.0));
    p.pushPullLightEnabled = c.pushPullFlag;
    p.pushPullLight = f(Clamp(c.pushPull, 0.0, 2.0));
    p.cmyEnabled = c.subtractiveFlag;
    p.cmyC = f(Clamp(c.subtractiveC, 0.0, 1.5));
    p.cmyM = f(Clamp(c.subtractiveM, 0.0, 1.5));
    p.cmyY = f(Clamp(c.subtractiveY, 0.0, 1.5));
    p.cmyAmount = cmyAmount;
    p.saturationEnabled = c.satFlag;
    p.saturation = f(Clamp(c.sat, -1.0, 1.0));
    p.negativeEnabled = c.negativeFlag;
    p.negativeUid = c.negativeGamutUID.value_or("");
    p.negativeIntensity = f(Clamp(c.negativeGamutMix, 0.0, 1.0));
    p.printContrastEnabled = c.printContrastFlag;
    p.printContrastUid = c.printContrastUID.value_or("");
    p.printContrastIntensity = f(Clamp(c.printContrastMix, 0.0, 1.0));
    p.printEnabled = c.printGamutFlag;
    p.printUid = c.printGamutUID.value_or("");
    p.printIntensity = f(Clamp(c.printGamutMix, 0.0, 1.0));
    p.postProcessEnabled = c.postProcessFlag;
    p.postProcessUid = c.postProcessUID.value_or("");
    p.postProcessValue = f(Clamp(c.postProcessMix, 0.0, 1.0));
    p.globalBlendEnabled = c.globalFlag;
    p.globalBlend = f(Clamp(c.global, 0.0, 1.0));
}

// A pre-process table the stage can sample: a 3D table the plug-in holds.
bool IsStageTable(const vxai::X01CompressedLUT& t) {
    return t.numDimensions == 3 && t.size >= 1 && unsigned(t.size) <= LUTLoader::kMaxSize3D;
}

// The show look's pre-process stage from a document read from path: its
// switch and mix, and the document itself as the stage's table when it holds
// a pre-process table of the stage's kind. A document without one leaves the
// stage off (as before the stage existed); a 1D one is a transform's shaper,
// no stage, and is said.
void PreProcessIntoParams(vxai::X01Doc& doc, const std::string& path, PluginParams& p) {
    // Reset first, so that the early returns below leave no stage of a previously loaded look
    // behind.
    p.preProcessFile.clear();
    p.preProcessEnabled = false;
    p.preProcessMix = static_cast<float>(Clamp(doc.lookParams.preProcessMix, 0.0, 1.0));
    const auto& table = doc.compressedPreProcessLUT();
    if (!table) return;
    if (!IsStageTable(*table)) {
        glLog::GetLogger()->warn("The pre-process table of {} is a {}D table of size {}: no pre-process stage",
                                 path, table->numDimensions, table->size);
        return;
    }
    // The path is kept and opened again at export, when the working directory may be another one,
    // so it is made absolute. If that fails, the path is kept as given.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    p.preProcessFile = ec ? path : absolute.string();
    p.preProcessEnabled = doc.lookParams.preProcessFlag;
}

// The stage's table into a document written from the snapshot, taken from
// the show look the stage reads; false (logged) when that one no longer
// holds it, so that a written look never silently lacks its stage.
bool PreProcessIntoDocument(const PluginParams& p, vxai::X01Doc& doc) {
    // The file decides, not the switch: a stage that is turned off but has a file still gets its
    // table copied, and the document records it as off.
    if (p.preProcessFile.empty()) return true;
    // The source document lives inside read, and table points into it, so read must stay alive
    // until the table has been copied.
    auto read = vxai::X01Doc::fromFile(p.preProcessFile, {}, true);
    vxai::X01Doc* source = std::get_if<vxai::X01Doc>(&read);
    const auto* table = source ? &source->compressedPreProcessLUT() : nullptr;
    if (!table || !*table || !IsStageTable(**table)) {
        glLog::GetLogger()->error("The pre-process table of the show look {} cannot be read: nothing was written",
                                  p.preProcessFile);
        return false;
    }
    doc.preProcessLUT.value = **table;
    doc.preProcessLUT.loaded = true;
    // Takes the uid the document has at this moment, so a caller that assigns one must do so
    // before calling.
    doc.lookParams.preProcessUID = doc.uid;
    return true;
}

// A multiplicative wheel (gamma, gain) into master and channel ratios; a
// master at or below 0 has no ratios: the channels are written neutral.
void WheelIntoParams(const ColorWheelValue& w, float& master, float& r, float& g, float& b) {
    master = static_cast<float>(Clamp(w.master(), 0.0, 2.0));
    // Written as a negated test so that a NaN master also takes this branch and is never used as a
    // divisor.
    if (!(master > 0.0f)) {
        r = g = b = 1.0f;
        return;
    }
    // Divides by the clamped master, the value the snapshot keeps: a master of 0.8 and a red of
    // 1.2 give a ratio of 1.5.
    r = static_cast<float>(Clamp(w.red() / master, 0.0, 2.0));
    g = static_cast<float>(Clamp(w.green() / master, 0.0, 2.0));
    b = static_cast<float>(Clamp(w.blue() / master, 0.0, 2.0));
}

// Splits each wheel into a master and channel values relative to it: differences for lift, ratios
// for gamma and gain. ReferenceFromParams puts them together again.
void ReferenceIntoParams(const vxai::X01Ref& ref, PluginParams& p) {
    p.refImageData = ref.fullHDImageData;
    const auto& cdl = ref.cdl;
    p.matchLiftMaster = static_cast<float>(Clamp(cdl.liftValue.master(), -1.0, 1.0));
    // Lift is additive, so the channel is kept as its distance from the clamped master: red 0.15
    // over a master of 0.1 gives 0.05.
    p.matchLiftR = static_cast<float>(Clamp(cdl.liftValue.red() - p.matchLiftMaster, -1.0, 1.0));
    p.matchLiftG = static_cast<float>(Clamp(cdl.liftValue.green() - p.matchLiftMaster, -1.0, 1.0));
    p.matchLiftB = static_cast<float>(Clamp(cdl.liftValue.blue() - p.matchLiftMaster, -1.0, 1.0));
    WheelIntoParams(cdl.gammaValue, p.matchGammaMaster, p.matchGammaR, p.matchGammaG, p.matchGammaB);
    WheelIntoParams(cdl.gainValue, p.matchGainMaster, p.matchGainR, p.matchGainG, p.matchGainB);
    p.matchPrinterLightsMaster = static_cast<float>(Clamp(cdl.plValue.luma, -1.0, 1.0));
    p.matchPrinterLightsR = static_cast<float>(Clamp(SumR(cdl.plValue), -1.0, 1.0));
    p.matchPrinterLightsG = static_cast<float>(Clamp(SumG(cdl.plValue), -1.0, 1.0));
    p.matchPrinterLightsB = static_cast<float>(Clamp(SumB(cdl.plValue), -1.0, 1.0));
    // The document's saturation is neutral at 1, the snapshot's at 0: 1.2 is held as 0.2.
    p.matchSaturation = static_cast<float>(Clamp(cdl.saturation - 1.0, -1.0, 1.0));
    p.idtName = ref.idt.value_or("");
    p.odtName = ref.odt.value_or("");
}

vxai::X01Ref ReferenceFromParams(const PluginParams& p, const std::string& imageText) {
    vxai::X01Ref ref;
    ref.fullHDImageData = imageText;
    auto& cdl = ref.cdl;
    cdl = vxai::CDLValue::identity();
    // Setting the components moves each master to their midpoint.
    cdl.liftValue = ColorWheelValue(glm::vec3(p.matchLiftMaster + p.matchLiftR, p.matchLiftMaster + p.matchLiftG,
                                              p.matchLiftMaster + p.matchLiftB),
                                    ColorWheelValue::Lift);
    // Ratios are multiplied back into absolute channels: a master of 0.8 with a red ratio of 1.5
    // gives 1.2.
    cdl.gammaValue = ColorWheelValue(glm::vec3(p.matchGammaMaster * p.matchGammaR, p.matchGammaMaster * p.matchGammaG,
                                               p.matchGammaMaster * p.matchGammaB),
                                     ColorWheelValue::Gamma);
    cdl.gainValue = ColorWheelValue(glm::vec3(p.matchGainMaster * p.matchGainR, p.matchGainMaster * p.matchGainG,
                                              p.matchGainMaster * p.matchGainB),
                                    ColorWheelValue::Gain);
    cdl.plValue.luma = p.matchPrinterLightsMaster;
    cdl.plValue.rgb = glm::vec3(p.matchPrinterLightsR, p.matchPrinterLightsG, p.matchPrinterLightsB);
    // The rgb values already hold the full sums made by SumR, SumG and SumB on reading; any cmy
    // light left here would be counted again.
    cdl.plValue.cmy = glm::vec3(0.0f);
    cdl.saturation = double(p.matchSaturation) + 1.0;
    // Temperature, contrast and pivot are written as fixed values, and ReferenceIntoParams does
    // not read them back.
    cdl.temperature = 0.0;
    cdl.contrast = 1.0;
    cdl.pivot = 0.4;
    ref.idt = kReferenceIDT;
    ref.odt = kReferenceODT;
    return ref;
}

bool Write(vxai::X01Doc& doc, const std::string& path) {
    if (auto written = doc.tryExportToFile(path); !written) {
        glLog::GetLogger()->error("Unable to write {}: {}", path, written.error());
        return false;
    }
    return true;
}

// Declared ahead because the public members below call them before their definitions, which follow
// in reopened blocks of the same unnamed namespace.
bool ExportX01(const std::string& path, const PluginParams& params, const std::string& name,
               const std::string& note, const std::string& categories, const std::string& tags);
bool ExportX02(PluginParams& params, const std::string& imageText, vxai::X01Doc* outDoc);

// The writers run on the host's threads: nothing may leave them as an
// exception (a failing random source for the UUID included).
template <class F>
bool NoThrow(const char* what, F f) {
    try {
        return f();
    } catch (const std::exception& e) {
        glLog::GetLogger()->error("{} failed: {}", what, e.what());
        return false;
    }
}

}  // namespace

bool LUTLoader::exportX01(const std::string& path, const PluginParams& params, const std::string& name,
                          const std::string& note, const std::string& categories, const std::string& tags) {
    return NoThrow("Writing the look", [&] { return ExportX01(path, params, name, note, categories, tags); });
}

bool LUTLoader::exportX02(PluginParams& params, const std::string& imageText, vxai::X01Doc* outDoc) {
    return NoThrow("Writing the reference", [&] { return ExportX02(params, imageText, outDoc); });
}

namespace {

bool ExportX01(const std::string& path, const PluginParams& params, const std::string& name,
               const std::string& note, const std::string& categories, const std::string& tags) {
    vxai::X01Doc doc;
    doc.setTagsFromTokenString(tags);
    doc.setCategoriesFromTokenString(categories);
    doc.name = name;
    doc.note = note;
    doc.hostInfo = "Created with Chromaloom 3.2.10";
    // Must precede PreProcessIntoDocument, which copies this uid into the look's preProcessUID.
    doc.uid = vxai::GenerateUUID();
    doc.intent = vxai::X01DocIntent{0};
    doc.madeWithChromaloom = true;
    doc.lookParams = LookFromParams(params);
    if (!PreProcessIntoDocument(params, doc)) return false;
    return Write(doc, path);
}

}  // namespace

bool LUTLoader::importX01(const std::string& path, PluginParams& params) {
    auto read = vxai::X01Doc::fromFile(path, {}, true);
    if (const auto* error = std::get_if<std::string>(&read)) {
        glLog::GetLogger()->error("Unable to open and parse x01: {}", path);
        glLog::GetLogger()->error("Reason: {}", *error);
        return false;
    }
    vxai::X01Doc& doc = std::get<vxai::X01Doc>(read);
    // First change to params. The error return lies above it, so a document that cannot be read
    // leaves the snapshot as it was.
    params.refName = doc.name;
    LookIntoParams(doc.lookParams, params, 0.0f);
    PreProcessIntoParams(doc, path, params);
    return true;
}

namespace {

// Writes the look together with the match values and the picture as one reference, named after the
// document's uid.
bool ExportX02(PluginParams& params, const std::string& imageText, vxai::X01Doc* outDoc) {
    std::string folder = getX02Path(UserReferences);
    // Tested before back(), which is undefined on an empty string.
    if (folder.empty()) return false;
    if (folder.back() != '/') folder += '/';
    vxai::X01Doc doc;
    if (!params.refName.empty()) doc.name = params.refName;
    doc.hostInfo = "Created with VXAi OFX 3.2.10";
    doc.intent = vxai::X01DocIntent{2};
    doc.madeWithChromaloom = false;
    doc.lookParams = LookFromParams(params);
    if (!PreProcessIntoDocument(params, doc)) return false;
    const vxai::X01Ref ref = ReferenceFromParams(params, imageText);
    // dump throws on text that is not valid UTF-8, the picture text included; NoThrow in the
    // public member turns that into a logged false.
    doc.refText = nlohmann::json(ref).dump();
    doc.refRecord = ref;
    if (!Write(doc, folder + doc.uid + ".x02")) return false;
    // Set only after the file is written, so after a failed export params still names its earlier
    // reference.
    params.refUid = doc.uid;
    if (outDoc) *outDoc = doc;
    return true;
}

}  // namespace

bool LUTLoader::importX02(const std::string& path, PluginParams& params, vxai::X01Doc* outDoc) {
    auto read = vxai::X01Doc::fromFile(path, {}, true);
    if (const auto* error = std::get_if<std::string>(&read)) {
        glLog::GetLogger()->error("Unable to open and parse x02: {}", path);
        glLog::GetLogger()->error("Reason: {}", *error);
        return false;
    }
    vxai::X01Doc& doc = std::get<vxai::X01Doc>(read);
    // Into a copy, committed only when the whole reference reads.
    PluginParams next = params;
    next.refName = doc.name;
    next.refUid = doc.uid;
    // With an amount of 1 the stored products act unchanged: a document value of 0.3 stays 0.3
    // when it is exported again.
    LookIntoParams(doc.lookParams, next, 1.0f);
    PreProcessIntoParams(doc, path, next);
    // A document without reference text is accepted; the picture and match values then stay those
    // of the incoming params.
    if (doc.refText && !doc.refText->empty()) {
        // With exceptions switched off, malformed text yields a discarded JSON value instead of a
        // throw.
        auto ref = vxai::FromJson<vxai::X01Ref>(nlohmann::json::parse(*doc.refText, nullptr, false));
        if (!ref) {
            glLog::GetLogger()->error("x02 has invalid reference data {}", path);
            return false;
        }
        ReferenceIntoParams(*ref, next);
    }
    // Nothing can be refused after this point, so the snapshot and outDoc change only for a
    // complete read.
    params = std::move(next);
    if (outDoc) *outDoc = doc;
    return true;
}
