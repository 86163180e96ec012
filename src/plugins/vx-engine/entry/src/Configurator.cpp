/*
 * Sets up a renderer from the effect's parameters, which it reads through a VXAiAEValueProvider
 * and so without knowing the host. configWithValueProvider hands the stages to the renderer one
 * after another and lets it resolve the LUTs last. On the way, checkResource tells the provider
 * about ids that the file directory does not know; a provider can answer by registering a file
 * with LoadFileFromJSON. Parsed show looks stay in a process-wide cache behind a mutex, shared by
 * all configurators.
 */
#include "VXEntry/Configurator.h"

#include "VXEntry/Params.h"

#include "Shared/CDLValue.h"
#include "Shared/CMParams.h"
#include "Shared/ColorWheelValue.h"
#include "Shared/X01Doc.h"
#include "Util/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <variant>

namespace fs = std::filesystem;

namespace vxai::vxengine {

namespace {

// A function-local static is created on first use, and the language makes that thread-safe.
// Cache() may be touched only while this mutex is held.
std::mutex& CacheMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, CMParams>& Cache() {
    static std::map<std::string, CMParams> cache;
    return cache;
}

// The size limit of the look document reader.
constexpr std::uintmax_t kMaxDocumentBytes = std::uintmax_t{512} << 20;

}  // namespace

VXAiAEConfigurator::VXAiAEConfigurator(VXAiFXMetalRenderer& renderer, VXFileDirectory* directory)
    : _renderer(renderer), _directory(directory ? *directory : VXFileDirectory::sharedDirectory()) {}

void VXAiAEConfigurator::checkResource(const std::optional<std::string>& uuid, const std::string& resourcePath,
                                       VXAiAEValueProvider& provider) {
    // An absent, empty, nil or malformed id names no resource, so there is nothing to report to
    // the provider.
    if (!uuid || uuid->empty() || *uuid == kNilUUIDText || !CanonicalUUID(*uuid)) return;
    if (_directory.hasFileWithUUIDString(*uuid) || _directory.X01WithUIDString(*uuid, resourcePath)) return;
    provider.willUseUnknownResource(*uuid);
}

CMParams VXAiAEConfigurator::showLookParams(const std::string& text) {
    // The canonical form is the cache key, so different spellings of one UUID share an entry.
    const auto uuid = CanonicalUUID(text);
    if (!uuid) return CMParams{};
    // Held until the return, through reading and parsing: two threads that ask for the same look
    // parse it once, and the second finds it in the cache.
    std::lock_guard lock(CacheMutex());
    if (const auto it = Cache().find(*uuid); it != Cache().end()) return it->second;
    VXFileRef file = _directory.X01WithUIDString(*uuid, VXResourceCMShowLooks);
    if (!file) file = _directory.userFileWithUUIDString(*uuid);
    // Failures return default parameters and are not cached, so a look that is registered later is
    // tried again. A look that was read stays cached for the life of the process.
    if (!file) return CMParams{};
    auto doc = X01Doc::fromFile(file->URL(), file->URL().parent_path(), true, X01Dialect::eEffect);
    if (const auto* failed = std::get_if<std::string>(&doc)) {
        Log()->error("ERR: show look {} could not be read: {}", file->URL().string(), *failed);
        return CMParams{};
    }
    const CMParams params = std::get<X01Doc>(doc).cmParams();
    Cache().emplace(*uuid, params);
    return params;
}

bool VXAiAEConfigurator::configWithValueProvider(VXAiAEValueProvider& p, std::optional<VXAiFxError>* error) {
    auto f = [&](int index) { return static_cast<float>(p.floatValueForParam(index)); };
    // 1. Gamut limit.
    if (p.boolValueForParam(kParamGamutLimit)) {
        _renderer.doGamut(f(kParamGamutRed), f(kParamGamutGreen), f(kParamGamutBlue));
    } else {
        // The renderer can outlive one configuration, so switching the limit off has to be told to
        // it as well.
        _renderer.skipGamut();
    }
    // 2. Input profile.
    const std::string idt = p.stringValueForParam(kParamIDTUUID);
    _renderer.setIDTUUID(idt);
    checkResource(idt, VXResourceIDT, p);

    // 3. Shot grade.
    CDLValue cdl;
    PrinterLightsValue& pl = cdl.plValue;
    const auto light = [&](int id) { return p.floatValueForParam(id) / 150.0; };  // 150 points a unit
    // A slider at 75 gives 75 / 150 = 0.5.
    pl.luma = light(kParamPrinterLuma);
    pl.rgb = {light(kParamPrinterRed), light(kParamPrinterGreen), light(kParamPrinterBlue)};
    pl.cmy = {light(kParamPrinterCyan), light(kParamPrinterMagenta), light(kParamPrinterYellow)};
    using Mode = ColorWheelValue::ControlMode;
    auto wheel = [&](int master, int r, int g, int b, Mode mode) {
        return ColorWheelValue(glm::vec3(f(r), f(g), f(b)), f(master), mode);
    };
    cdl.liftValue = wheel(kParamLift, kParamLiftRed, kParamLiftGreen, kParamLiftBlue, Mode::Lift);
    cdl.gammaValue = wheel(kParamGamma, kParamGammaRed, kParamGammaGreen, kParamGammaBlue, Mode::Gamma);
    cdl.gainValue = wheel(kParamGain, kParamGainRed, kParamGainGreen, kParamGainBlue, Mode::Gain);
    cdl.saturation = p.floatValueForParam(kParamSaturation);
    cdl.contrast = p.floatValueForParam(kParamContrast);
    cdl.pivot = p.floatValueForParam(kParamPivot);
    // The slider runs to +-4500; the grade's temperature is defined on +-1500.
    cdl.temperature = std::clamp(static_cast<double>(p.intValueForParam(kParamTemperature)), -1500.0, 1500.0);
    _renderer.setSOP(cdl.sopValue());

    // 4. Show look.
    const std::string look = p.stringValueForParam(kParamShowLookUUID);
    // Must run before showLookParams: the provider may register the missing file here, and the
    // lookup would otherwise not find it.
    checkResource(look, VXResourceCMShowLooks, p);
    const CMParams cm = showLookParams(look);

    // 5. Look parameters, with the effect's own blend.
    LookParamsBlock block{};
    cm.populateStruct(&block);
    // Set after populateStruct, so that the effect's slider has the last word on this member.
    block.global = f(kParamShowLookBlend);
    _renderer.setLookParams(block);

    // 6. Look stages.
    const std::pair<void (VXAiFXMetalRenderer::*)(std::optional<std::string>), std::pair<const std::optional<std::string>*, const char*>>
        stages[] = {
            {&VXAiFXMetalRenderer::setLookPreProcessUUID, {&cm.preProcessUID, VXResourceCMShowLooks}},
            {&VXAiFXMetalRenderer::setLookNegativeUUID, {&cm.negativeGamutUID, VXResourceCMNegativeGamut}},
            {&VXAiFXMetalRenderer::setLookContrastUUID, {&cm.printContrastUID, VXResourceCMContrast}},
            {&VXAiFXMetalRenderer::setLookPrintUUID, {&cm.printGamutUID, VXResourceCMPrint}},
            {&VXAiFXMetalRenderer::setLookPostProcessUUID, {&cm.postProcessUID, VXResourceCMPostProcess}},
        };
    // The setter is called even when the look names no resource for a stage, so that an empty id
    // replaces the one a previous look had set. The table points into cm, which lives until the
    // function returns.
    for (const auto& [setter, stage] : stages) {
        (_renderer.*setter)(*stage.first);
        checkResource(*stage.first, stage.second, p);
    }

    // 7. Output profile.
    const std::string odt = p.stringValueForParam(kParamODTUUID);
    _renderer.setODTUUID(odt);
    checkResource(odt, VXResourceODT, p);

    // 8. Resolve every LUT.
    return _renderer.configureWithError(error);
}

bool LoadFileFromJSON(const std::string& uuid, const std::string& json, VXFileDirectory& directory) {
    // `json` is an array of objects with the strings u (UUID), n (name) and p (path). The first
    // entry whose u equals uuid character for character and whose file passes the checks is
    // registered. Unfit entries are skipped, so they do not hide a later good one; false means
    // that nothing was registered.
    if (json.empty()) return false;
    // With exceptions turned off, a syntax error gives a discarded value instead of a throw.
    const nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
    if (j.is_discarded() || !j.is_array()) return false;
    for (const nlohmann::json& e : j) {
        if (!e.is_object()) continue;
        const auto u = e.find("u"), n = e.find("n"), pth = e.find("p");
        // The order of the tests matters: the entry must exist and be a string before get_ref,
        // which throws on another type.
        if (u == e.end() || !u->is_string() || u->get_ref<const std::string&>() != uuid) continue;
        if (n == e.end() || !n->is_string() || pth == e.end() || !pth->is_string()) continue;
        // The path comes from a project file: only a regular look document is taken.
        const fs::path path = pth->get<std::string>();
        std::error_code ec;
        const auto status = fs::status(path, ec);
        // The extension as the resource cache tests it: a "*.X01" would be
        // registered here and then read as a .cube file by the cache.
        const bool lookDocument = IsLookDocumentPath(path);
        // The size is asked only for a regular file. If that fails, ec is set and the test below
        // refuses the file. A file of exactly 512 << 20 = 536870912 bytes still passes.
        const std::uintmax_t size = fs::is_regular_file(status) ? fs::file_size(path, ec) : 0;
        if (!fs::is_regular_file(status) || !lookDocument || ec || size > kMaxDocumentBytes) {
            Log()->error("ERR: VX Engine refuses the look {} at {}: not a look document file", uuid, path.string());
            continue;
        }
        directory.addUserFile(std::make_shared<VXFile>(path, n->get<std::string>(), uuid, std::nullopt));
        Log()->info("VX Engine registered the look {} ({}) at {}", uuid, n->get<std::string>(), path.string());
        return true;
    }
    return false;
}

}  // namespace vxai::vxengine
