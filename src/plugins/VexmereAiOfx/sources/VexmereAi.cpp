#include "VexmereAi.h"

#include "PanelControls.h"

#include "ColorSpaceMappings.h"
#include "LUTCache.h"
#include "LookMatching.h"
#include "OpenCLRender.h"
#include "PixelKernel.h"
#include "PluginLog.h"
#include "VexmereAiFactory.h"
#include "files/FileButtons.h"
#include "library/LibraryWindow.h"
#include "match/MatchPanel.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace VexmereBeta2 {

namespace {

constexpr const char* kPluginName = "Vexmere Ai 3.2.10";
constexpr const char* kWorkingSpaceName = "Arri LogC3 | Arri Wide Gamut v3";
// The six negative-stock categories of the snapshot's category map.
constexpr const char* kNegativeCategories[] = {"Cinetone", "Negative Stock", "Negative Stock GEN 2",
                                               "Major",    "Minor",          "Photo Stock"};
// Frames narrower than this are never captured.
constexpr int kCaptureMinWidth = 720;
constexpr double kVramBytes = 100000000;

// A choice's index as a colour-space code through the two name maps.
int ColourSpaceCode(int choiceIndex) {
    std::string name = find_key_by_value(input_localMapping, choiceIndex);
    if (name.empty()) name = kWorkingSpaceName;
    return find_value_or_zero(input_globalMapping, name);
}

}  // namespace

img16& VexmereAi::unprocessedRef = UnprocessedRefCapture();
img16 VexmereAi::processedRef;
RenderParams VexmereAi::internalParams;
std::mutex VexmereAi::internalParamsMutex;
PluginParams VexmereAi::loadedX02Params;
std::string VexmereAi::referenceName;

// ---- The processor ------------------------------------------------------------------------

class VexmereAi::VexmereProcessor final : public OFX::ImageProcessor {
public:
    explicit VexmereProcessor(VexmereAi& effect) : ImageProcessor(effect) {}
    void setParams(const RenderParams& p) { _params = p; }
    RenderParams params() const { return _params; }
    void setSrcImg(OFX::Image* image) { _srcImg = image; }
    // False when the OpenCL path could not draw the frame (then nothing was drawn).
    bool gpuFailed() const { return _gpuFailed; }

    void processImagesOpenCL() override {
        // The render window of the two buffers, whatever their rows' padding and order.
        const std::optional<OpenCLFrame> frame = HostFrame(_srcImg->getBounds(), _srcImg->getRowBytes(),
                                                           _dstImg->getBounds(), _dstImg->getRowBytes(), _renderWindow);
        if (!frame) {
            glLog::GetLogger()->error("OpenCL render: the images' rows or the render window do not fit together");
            _gpuFailed = true;
            return;
        }
        if (RunOpenCLKernel(_pOpenCLCmdQ, *frame, _params, static_cast<const float*>(_srcImg->getPixelData()),
                            static_cast<float*>(_dstImg->getPixelData()), 0, 0))
            return;
        // The window is drawn on the CPU from the host's buffers instead.
        _gpuFailed = !RunOnHostCopies(_pOpenCLCmdQ, *frame, _srcImg->getPixelData(), _dstImg->getPixelData(),
                                      [this, &frame](const float* in, float* out, int count, int x, int y) {
                                          GradePixels(_params, in, out, count, x, y, frame->width, frame->height);
                                      });
    }

    void multiThreadProcessImages(OfxRectI window) override {
        const OfxRectI b = _srcImg ? _srcImg->getBounds() : OfxRectI{};
        const int width = b.x2 - b.x1, height = b.y2 - b.y1;
        const int count = window.x2 - window.x1;
        for (int y = window.y1; y < window.y2; ++y) {
            // A row's pixels lie side by side in both images.
            auto* out = static_cast<float*>(_dstImg->getPixelAddress(window.x1, y));
            if (!out || !_dstImg->getPixelAddress(window.x2 - 1, y)) continue;
            const auto* in = _srcImg ? static_cast<const float*>(_srcImg->getPixelAddress(window.x1, y)) : nullptr;
            if (!in || !_srcImg->getPixelAddress(window.x2 - 1, y)) {
                std::fill(out, out + std::size_t(count) * 4, 0.0f);
                continue;
            }
            // Positions inside the frame: the capture slots and pictures start at the bounds' origin.
            GradePixels(_params, in, out, count, window.x1 - b.x1, y - b.y1, width, height);
        }
    }

private:
    OFX::Image* _srcImg = nullptr;
    RenderParams _params;
    bool _gpuFailed = false;
};

// ---- The instance --------------------------------------------------------------------------

VexmereAi::VexmereAi(OfxImageEffectHandle handle, OFX::ContextEnum)
    : ImageEffect(handle),
      _source(fetchClip(kOfxImageEffectSimpleSourceClipName)),
      _output(fetchClip(kOfxImageEffectOutputClipName)) {
    for (const char* category : kNegativeCategories) negativeStockChoices[category] = nullptr;
    for (const auto& [category, scriptName] : g_negativeParams)
        negativeStockChoices[category] = fetchChoiceParam(scriptName);

    syncFromPrivateData();

    if (OFX::getImageEffectHostDescription()->hostName == "Baselight") {
        fetchStringParam("inputSecret")->setValue("ACES 2065-1 | AP0");
        fetchStringParam("outputSecret")->setValue("ACES 2065-1 | AP0");
    }

    // The colour-space choices from their hidden name twins (the choice lists may have moved).
    const std::string inputName = fetchStringParam("inputSecret")->getValue();
    const std::string outputName = fetchStringParam("outputSecret")->getValue();
    OFX::ChoiceParam* inputProfile = fetchChoiceParam("inputProfile");
    OFX::ChoiceParam* outputProfile = fetchChoiceParam("outputProfile");
    const int inputIndex = find_value_or_zero(input_loadMapping, inputName);
    const int outputIndex = find_value_or_zero(input_loadMapping, outputName);
    if (inputProfile->getValue() != inputIndex) inputProfile->setValue(inputIndex);
    if (outputProfile->getValue() != outputIndex) outputProfile->setValue(outputIndex);
    std::vector<std::int32_t> builtIn{1220, 2220};
    if (const int code = find_value_or_zero(input_globalMapping, inputName); code > 1000) builtIn.push_back(code);
    if (const int code = find_value_or_zero(input_globalMapping, outputName); code > 1000)
        builtIn.push_back(code + 1000);
    internalLUT::preload(std::move(builtIn));

    ValidatePaletteAt(*this, 0);
    if (!loadedX02Params.referenceLoaded && fetchBooleanParam("showRefBool")->getValue())
        fetchBooleanParam("showRefBool")->setValue(false);
    SyncReferenceControls(*this);
    SetPluginMode(*this, fetchChoiceParam("pluginMode")->getValue());

    ConnectAtInstanceCreation(*this);
    MatchProgress() = 0.0;
    // The first instance starts loading the reference library's thumbnails
    // (Baselight's host thread may not be interrupted by it).
    ReferenceLibrary().startBackgroundLoad(OFX::getImageEffectHostDescription()->hostName == "Baselight");
    fetchPushButtonParam("showReference")
        ->setLabel(fetchBooleanParam("showRefBool")->getValue() ? "Hide Reference" : "Show Reference");
}

// A running interruptible thumbnail load is asked to stop.
VexmereAi::~VexmereAi() { ReferenceLibrary().bailFromProcessing(); }

void VexmereAi::changedParam(const OFX::InstanceChangedArgs& args, const std::string& paramName) {
    if (!HandleMatchParamChange(*this, args, paramName) && args.reason != OFX::eChangePluginEdit)
        HandleFileButton(*this, args, paramName);
    if (args.reason != OFX::eChangePluginEdit) {
        if (paramName == "pluginMode") {
            SetPluginMode(*this, fetchChoiceParam("pluginMode")->getValueAtTime(args.time));
        } else if (paramName == "resetShowlook") {
            ResetToDefaults(*this);
            ValidatePaletteAt(*this, args.time);
        } else if (paramName == "contrastOptions" || paramName == "colorPaletteAOptions" ||
                   paramName == "colorPaletteBOptions") {
            ValidatePaletteAt(*this, args.time);
        }
        if (args.reason == OFX::eChangeUserEdit) SetParamEnables(*this, args.time);
        SyncReferenceControls(*this);
    }
    // A profile choice keeps its name in its hidden twin, from which a new
    // instance restores it (the choice lists may have moved meanwhile).
    if (args.reason == OFX::eChangeUserEdit && (paramName == "inputProfile" || paramName == "outputProfile")) {
        const std::string name = find_key_by_value(input_localMapping, fetchChoiceParam(paramName)->getValue());
        OFX::StringParam* twin = fetchStringParam(paramName == "inputProfile" ? "inputSecret" : "outputSecret");
        if (!name.empty() && twin->getValue() != name) twin->setValue(name);
    }
    // The stored choices follow every change the user makes.
    if (args.reason == OFX::eChangeUserEdit) syncPrivateData();
}

bool VexmereAi::isIdentity(const OFX::IsIdentityArguments&, OFX::Clip*&, double&) { return false; }

void VexmereAi::getClipPreferences(OFX::ClipPreferencesSetter& setter) { setter.setOutputFrameVarying(true); }

bool VexmereAi::setVRAMRequirements(const OFX::VRAMRequirementArguments&, OFX::VRAMRequirements& out) {
    out.bytes = kVramBytes;
    out.extra = 0;
    return true;
}

std::string VexmereAi::getPluginName() { return kPluginName; }

// The actions in which the host takes parameter writes without a user's
// change: the connection controls catch up with the server there.
void VexmereAi::beginEdit() { RefreshConnectionControls(*this); }

void VexmereAi::syncPrivateData() {
    RefreshConnectionControls(*this);
    const std::string text = serializeToString();
    OFX::StringParam* stored = fetchStringParam("choiceMatchParam");
    if (!text.empty() && stored->getValue() != text) stored->setValue(text);
}

void VexmereAi::syncFromPrivateData() {
    deserializeFromString(fetchStringParam("choiceMatchParam")->getValueAtTime(0));
}

OFX::ChoiceParam* VexmereAi::stockChoice(const std::string& table) {
    for (const auto& [palette, options] : g_paletteAOptionsArray) {
        if (options.tableKey != table) continue;
        const auto it = negativeStockChoices.find(palette);
        return it == negativeStockChoices.end() ? nullptr : it->second;
    }
    return nullptr;
}

namespace {
OFX::ChoiceParam* NamedChoice(OFX::ImageEffect& e, const std::string& table) {
    if (table == "g_contrastLUTs") return e.fetchChoiceParam("contrastOptions");
    if (table == "g_negativeOptions") return e.fetchChoiceParam("colorPaletteAOptions");
    if (table == "g_printLutNames") return e.fetchChoiceParam("colorPaletteBOptions");
    if (table == "g_postProcessLUT") return e.fetchChoiceParam("postProcessOptions");
    return nullptr;
}
int DefaultOf(OFX::ChoiceParam& c) { return c.getPropertySet().propGetIntOr(kOfxParamPropDefault, 0); }
}  // namespace

int VexmereAi::getDropdownIndex(const std::string& table, int& defaultIndex) {
    if (table == "g_idtProfileLUTs" || table == "g_outProfileLUTs") return 0;
    OFX::ChoiceParam* choice = NamedChoice(*this, table);
    if (!choice) choice = stockChoice(table);
    if (!choice) return -1;
    defaultIndex = DefaultOf(*choice);
    return choice->getValueAtTime(0);
}

void VexmereAi::setDropdownIndex(const std::string& table, int index) {
    if (table == "g_idtProfileLUTs" || table == "g_outProfileLUTs") return;
    OFX::ChoiceParam* choice = NamedChoice(*this, table);
    if (!choice) choice = stockChoice(table);
    if (choice && choice->getValue() != index) choice->setValue(index);
}

void VexmereAi::fetchParamsAtTime(double time, PluginParams& out) {
    const auto d = [&](const char* name) { return static_cast<float>(fetchDoubleParam(name)->getValueAtTime(time)); };
    const auto b = [&](const char* name) { return fetchBooleanParam(name)->getValueAtTime(time); };
    const auto c = [&](const char* name) { return fetchChoiceParam(name)->getValueAtTime(time); };

    out.gamutLimitR = d("gamutRAdjustValue") / 100.0f;
    out.gamutLimitREnabled = b("gamutRAdjust");
    out.gamutLimitG = d("gamutGAdjustValue") / 100.0f;
    out.gamutLimitGEnabled = b("gamutGAdjust");
    out.gamutLimitB = d("gamutBAdjustValue") / 100.0f;
    out.gamutLimitBEnabled = b("gamutBAdjust");

    // A wheel: its master, red, green and blue values and its switch, named
    // by a stem and the endings of its kind; answers the switch.
    struct WheelNames {
        const char *master, *red, *green, *blue, *toggle;
    };
    constexpr WheelNames kMatchWheel{"White", "Red", "Green", "Blue", "Bypass"};
    constexpr WheelNames kLookWheel{"", "R", "G", "B", "Toggle"};
    const auto wheel = [&](const std::string& stem, const WheelNames& n, float& master, float& r, float& g,
                           float& bl) {
        master = d((stem + n.master).c_str());
        r = d((stem + n.red).c_str());
        g = d((stem + n.green).c_str());
        bl = d((stem + n.blue).c_str());
        return b((stem + n.toggle).c_str());
    };
    out.matchLiftBypass =
        wheel("lift", kMatchWheel, out.matchLiftMaster, out.matchLiftR, out.matchLiftG, out.matchLiftB);
    out.matchGammaBypass =
        wheel("gamma", kMatchWheel, out.matchGammaMaster, out.matchGammaR, out.matchGammaG, out.matchGammaB);
    out.matchGainBypass =
        wheel("gain", kMatchWheel, out.matchGainMaster, out.matchGainR, out.matchGainG, out.matchGainB);
    out.matchPrinterLightsBypass = wheel("printerLights", kMatchWheel, out.matchPrinterLightsMaster,
                                         out.matchPrinterLightsR, out.matchPrinterLightsG, out.matchPrinterLightsB);
    out.matchSaturation = d("matchSaturation");
    out.matchSaturationBypass = b("matchSaturationBypass");

    out.printerLightEnabled =
        !wheel("PrinterLight", kLookWheel, out.printerLight, out.printerLightR, out.printerLightG, out.printerLightB);
    out.liftEnabled = !wheel("lift", kLookWheel, out.lift, out.liftR, out.liftG, out.liftB);
    out.gammaEnabled = !wheel("gamma", kLookWheel, out.gamma, out.gammaR, out.gammaG, out.gammaB);
    out.gainEnabled = !wheel("gain", kLookWheel, out.gain, out.gainR, out.gainG, out.gainB);
    out.cmyAmount = d("CMYAmount");
    out.cmyC = d("C");
    out.cmyM = d("M");
    out.cmyY = d("Y");
    out.cmyEnabled = !b("CMYToggle");
    out.pushPullLight = d("PushPullLight");
    out.pushPullLightEnabled = !b("PushPullLightToggle");
    out.temperature = d("temperature");
    out.temperatureEnabled = !b("temperatureToggle");
    out.saturation = d("saturation");
    out.saturationEnabled = !b("saturationToggle");
    out.negativeIntensity = d("colorPaletteAIntensity");
    out.negativeEnabled = !b("negativeToggle");
    out.printContrastIntensity = d("contrastIntensity");
    out.printContrastEnabled = !b("printContrastToggle");
    out.preProcessFile = fetchStringParam("showlookPreProcessFile")->getValue();
    out.preProcessEnabled = b("showlookPreProcess");
    out.preProcessMix = d("showlookPreProcessMix");
    out.crunchAmount = d("crunchAmount");
    out.crunchEnabled = !b("crunchBypass");
    out.printIntensity = d("colorPaletteBIntensity");
    out.printEnabled = !b("printToggle");
    out.postProcessValue = d("postProcessValue");
    out.postProcessEnabled = b("postProcessAdjust");
    out.globalBlend = d("globalBlend");
    out.globalBlendEnabled = b("globalBlendEnabled");
    out.testOVLut = b("testOVLUTToggle");
    out.testOVOverlay = b("testOVOverlayToggle");
    out.testSatRamp = b("testSatToggle");
    out.testLightRamp = b("testRampToggle");
    out.testToneMap = b("testToneToggle");
    out.showRefOverlay = fetchBooleanParam("showRefBool")->getValue();
    out.referencePosition = c("referencePosition");
    out.refUid = loadedX02Params.refUid;

    const int mode = fetchChoiceParam("pluginMode")->getValue();
    if (b("bypassMatch") || mode == 2) {
        out.matchLiftBypass = out.matchGammaBypass = out.matchGainBypass = true;
        out.matchSaturationBypass = out.matchPrinterLightsBypass = true;
    }

    std::map<std::string, int> negativeChoices;
    for (const char* category : kNegativeCategories) negativeChoices[category] = 0;
    for (const auto& [category, choice] : negativeStockChoices)
        if (choice) negativeChoices[category] = choice->getValueAtTime(time) - 1;
    lutIndex2lutInfo(-1, -1, c("colorPaletteAOptions") - 1, negativeChoices, c("contrastOptions") - 1,
                     c("colorPaletteBOptions") - 1, c("postProcessOptions"), out);

    if (b("bypassShowlook") || mode == 1) {
        out.gamutLimitREnabled = out.gamutLimitGEnabled = out.gamutLimitBEnabled = false;
        out.cmyEnabled = out.pushPullLightEnabled = out.temperatureEnabled = false;
        out.liftEnabled = out.gammaEnabled = out.gainEnabled = out.saturationEnabled = false;
        out.printerLightEnabled = out.negativeEnabled = out.printContrastEnabled = false;
        out.crunchEnabled = out.printEnabled = out.postProcessEnabled = false;
        out.preProcessEnabled = false;
    }

    out.inputColourSpace = ColourSpaceCode(fetchChoiceParam("inputProfile")->getValue());
    const int output = ColourSpaceCode(fetchChoiceParam("outputProfile")->getValue());
    out.outputColourSpace = output <= 1000 ? output : output + 1000;
}

void VexmereAi::render(const OFX::RenderArguments& args) {
    // Parameter values are never set here (the standard forbids it during a
    // render): the connection controls follow the change handler.
    if (_output->getPixelDepth() != OFX::eBitDepthFloat || _output->getPixelComponents() != OFX::ePixelComponentRGBA)
        OFX::throwSuiteStatusException(kOfxStatErrUnsupported);
    VexmereProcessor processor(*this);
    setupAndProcess(processor, args);
}

void VexmereAi::setupAndProcess(VexmereProcessor& processor, const OFX::RenderArguments& args) {
    const auto& log = glLog::GetLogger();
    std::unique_ptr<OFX::Image> dst(_output->fetchImage(args.time));
    if (!dst) {
        log->error("Empty destination clip handle. Exiting render pass");
        return;
    }
    std::unique_ptr<OFX::Image> src(_source->fetchImage(args.time));
    if (!src) {
        log->error("Empty source clip handle. Exiting render pass");
        return;
    }
    if (src->getPixelDepth() != dst->getPixelDepth() || src->getPixelComponents() != dst->getPixelComponents())
        OFX::throwSuiteStatusException(kOfxStatErrValue);
    if (dst->getPixelDepth() != OFX::eBitDepthFloat || dst->getPixelComponents() != OFX::ePixelComponentRGBA)
        OFX::throwSuiteStatusException(kOfxStatErrUnsupported);
    if (abort()) return;

    PluginParams snapshot;
    fetchParamsAtTime(args.time, snapshot);

    const OfxRectI bounds = src->getBounds();
    const int width = bounds.x2 - bounds.x1, height = bounds.y2 - bounds.y1;
    if (width <= 0 || height <= 0) return;
    RenderParams block;
    if (!preprocessParams(snapshot, width, height, block)) {
        // Failed, with the reason on the effect until a render succeeds again.
        setPersistentMessage(kOfxMessageError, "renderFailed", "Vexmere Ai cannot render this frame: " + block.failure);
        OFX::throwSuiteStatusException(kOfxStatFailed);
    }
    clearPersistentMessage();

    // The render window must lie inside the destination.
    const OfxRectI db = dst->getBounds();
    const OfxRectI w = args.renderWindow;
    if (w.x1 < db.x1 || w.y1 < db.y1 || w.x2 > db.x2 || w.y2 > db.y2) return;
    const bool whole = w.x1 <= bounds.x1 && w.y1 <= bounds.y1 && w.x2 >= bounds.x2 && w.y2 >= bounds.y2;

    // The frame is captured into buffers of its own, swapped into the
    // process-wide captures (with its size, under their locks) once drawn, so
    // a match job never reads a capture that is half this frame. A frame
    // drawn as several windows collects its windows first.
    block.skipCapture = width < kCaptureMinWidth || args.thumbnail;
    const std::size_t samples = std::size_t(width) * std::size_t(height) * 4;
    std::vector<std::uint16_t> unprocessed, processed;
    if (!block.skipCapture && whole) {
        unprocessed.assign(samples, 0);
        processed.assign(samples, 0);
        block.unprocessedCapture = unprocessed.data();
        block.processedCapture = processed.data();
    } else if (!block.skipCapture) {
        if (_tiled.time != args.time || _tiled.width != width || _tiled.height != height || _tiled.drawn.empty()) {
            _tiled.time = args.time;
            _tiled.width = width;
            _tiled.height = height;
            _tiled.unprocessed.assign(samples, 0);
            _tiled.processed.assign(samples, 0);
            _tiled.drawn.assign(std::size_t(width) * std::size_t(height), 0);
            _tiled.remaining = _tiled.drawn.size();
        }
        block.unprocessedCapture = _tiled.unprocessed.data();
        block.processedCapture = _tiled.processed.data();
    }
    block.unprocessedCaptureLock = &unprocessedRef.mutex;
    block.processedCaptureLock = &processedRef.mutex;

    processor.setParams(block);
    processor.setDstImg(dst.get());
    processor.setSrcImg(src.get());
    processor.setGPURenderArgs(args);
    processor.setRenderWindow(w);
    processor.process();
    if (processor.gpuFailed()) OFX::throwSuiteStatusException(kOfxStatFailed);

    bool complete = whole;
    if (!block.skipCapture && !whole && !abort()) {
        // The window's pixels of the frame are drawn now.
        for (int y = std::max(w.y1, bounds.y1); y < std::min(w.y2, bounds.y2); ++y)
            for (int x = std::max(w.x1, bounds.x1); x < std::min(w.x2, bounds.x2); ++x) {
                std::uint8_t& drawn = _tiled.drawn[std::size_t(y - bounds.y1) * std::size_t(width) + (x - bounds.x1)];
                if (!drawn) {
                    drawn = 1;
                    --_tiled.remaining;
                }
            }
        complete = _tiled.remaining == 0;
        if (complete) {
            unprocessed.swap(_tiled.unprocessed);
            processed.swap(_tiled.processed);
            _tiled = TiledCapture{};
        }
    }
    if (!block.skipCapture && complete && !abort()) {
        for (auto [capture, frame] : {std::pair{&unprocessedRef, &unprocessed}, std::pair{&processedRef, &processed}}) {
            std::lock_guard lock(capture->mutex);
            capture->samples.swap(*frame);
            capture->width.store(static_cast<std::uint32_t>(width));
            capture->height.store(static_cast<std::uint32_t>(height));
        }
    }
    block.unprocessedCapture = block.processedCapture = nullptr;
    std::lock_guard lock(internalParamsMutex);
    internalParams = block;
}

}  // namespace VexmereBeta2
