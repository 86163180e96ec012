/*
 * Presents the effect to an OpenFX host. The host loads the factory, has it described, has its
 * clips and parameters defined for a context, and then asks for instances; unloading undoes what
 * loading registered. Describing also settles g_pluginPath, the process-wide bundle path, before
 * any instance exists. The parameter set is built from small helpers that each define one control,
 * or one family of controls, on the descriptor; the order of those calls is the order of the
 * parameters. The choice lists and profile defaults come from the colour-space mappings and look
 * categories, so the mappings are loaded before the first choice is defined.
 */
#include "VexmereAiFactory.h"

#include "ColorSpaceMappings.h"
#include "GpuProbe.h"
#include "LUTCache.h"
#include "LookCategories.h"
#include "OpenFX/OfxHostExtensions.h"
#include "PluginLog.h"
#include "VexmereAi.h"
#include "files/FileButtons.h"
#include "library/LibraryWindow.h"
#include "match/MatchPanel.h"

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <system_error>
#include <vector>

#ifndef VXAI_SOURCE_REVISION
// Stands in when the build passes no revision. The log prints at most eight characters of it, so
// this seven-letter word appears whole.
#define VXAI_SOURCE_REVISION "unknown"
#endif

std::string g_productName = "vexmereai";
// g_pluginPath lives with the LUT cache (LUTCache.cpp), which reads it.

namespace VexmereBeta2 {

// describeInContext walks this map to define one stock choice per entry, so the sorted key order
// is also the parameter order: Cinetone, Major, Minor, Negative Stock, Negative Stock GEN 2, Photo
// Stock. A key serves as label, hint and input to PaletteTableKey, so renaming one can move its
// choice and change the looks it lists. The values are script names and must stay as they are for
// stored projects.
const std::map<std::string, std::string> g_negativeParams = {
    {"Cinetone", "colorPaletteCinetoneSelections"},
    {"Major", "colorPaletteMajorSelections"},
    {"Minor", "colorPaletteMinorSelections"},
    {"Negative Stock", "colorPaletteNegativeSelections"},
    {"Negative Stock GEN 2", "colorPaletteNegativeGEN2Selections"},
    {"Photo Stock", "colorPalettePhotoStockSelections"},
};

// A const at namespace scope is normally private to its file; the extern declarations in the
// included header give these external linkage. Without that include, other files using them would
// fail to link.
const double g_liftDef = 0.0, g_satDef = 0.0, g_tempDef = 0.0, g_postProcessDef = 0.0;
const double g_gammaDef = 1.0, g_gainDef = 1.0, g_cmyDef = 1.0;
// 100 is the upper end of the 0 to 100 range that the gamut sliders are given, so they start at
// the top and can only be lowered.
const double g_gamutRDef = 100.0, g_gamutGDef = 100.0, g_gamutBDef = 100.0;

namespace {

// The bundle folder this binary lies in (<bundle>/Contents/<architecture>/<binary>),
// for a host that does not say where the plug-in is; empty when that layout is not found.
std::string BundleOfThisBinary() {
    // dladdr looks up the loaded object that contains this function's own address, so the answer
    // is the plug-in binary and not the host's executable.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&BundleOfThisBinary), &info) == 0 || !info.dli_fname) return {};
    std::error_code error;
    // Resolving symbolic links first matters because the folder check below works on path names
    // alone. The overload with an error code does not report failure by throwing; if resolving
    // fails, the path as the loader gave it is used.
    std::filesystem::path binary = std::filesystem::weakly_canonical(info.dli_fname, error);
    if (error) binary = info.dli_fname;
    // For /opt/A.bundle/Contents/arch/A.ofx the first parent is the arch folder and the second is
    // Contents; its parent, /opt/A.bundle, is returned. A binary in any other layout fails the
    // name test and gives an empty string.
    const std::filesystem::path contents = binary.parent_path().parent_path();
    if (contents.filename() != "Contents") return {};
    return contents.parent_path().string();
}

// These numbers are not derived from kPluginVersionText in the header, which holds 3.2.10 as
// separate text, so a version change has to touch both places. Hosts match a project's effect to
// the plug-in by this identifier, so changing it would orphan existing projects.
constexpr const char* kPluginIdentifier = "com.tintwise.vexmereai";
constexpr unsigned int kMajorVersion = 3;
constexpr unsigned int kMinorVersion = 2;
constexpr const char* kWorkingSpace = "Arri LogC3 | Arri Wide Gamut v3";
constexpr const char* kBaselightHost = "Baselight";
constexpr const char* kNukeHost = "uk.co.thefoundry.nuke";
constexpr const char* kBaselightProfile = "ACES 2065-1 | AP0";
constexpr const char* kNukeProfile = "ACEScg | AP1";
constexpr const char* kCompatibleColourspace = "aces/linear";

// ---- Small definition helpers (labels: label, short and long label alike) ----

void Labels(OFX::ParamDescriptor& p, const std::string& label, const std::string& hint) {
    // An empty text leaves the property unset instead of blanking it, so the host falls back to
    // its own default. Hidden parameters such as choiceMatchParam pass an empty label for this
    // reason.
    if (!label.empty()) p.setLabels(label, label, label);
    if (!hint.empty()) p.setHint(hint);
}

// The parent is passed as a pointer, so a group has to be defined before anything placed in it;
// null puts the group at the top level.
OFX::GroupParamDescriptor* Group(OFX::ImageEffectDescriptor& desc, const std::string& name, const std::string& label,
                                 const std::string& hint, OFX::GroupParamDescriptor* parent, bool open,
                                 bool secret = false) {
    OFX::GroupParamDescriptor* g = desc.defineGroupParam(name);
    Labels(*g, label, hint);
    g->setOpen(open);
    if (secret) g->setIsSecret(true);
    if (parent) g->setParent(*parent);
    return g;
}

OFX::BooleanParamDescriptor* Bool(OFX::ImageEffectDescriptor& desc, const std::string& name, const std::string& label,
                                  const std::string& hint, OFX::GroupParamDescriptor* parent) {
    OFX::BooleanParamDescriptor* b = desc.defineBooleanParam(name);
    Labels(*b, label, hint);
    b->setDefault(false);
    if (parent) b->setParent(*parent);
    return b;
}

// A bypass switch whose hint is its label.
OFX::BooleanParamDescriptor* Bypass(OFX::ImageEffectDescriptor& desc, const std::string& name,
                                    const std::string& label, OFX::GroupParamDescriptor* parent) {
    // Only the hint rule makes this differ from Bool. Switches labelled as enabling something,
    // such as Post Processing and Global Blend, are made here too, so the label and not this
    // helper's name tells what switching on means. They start off, like every Bool.
    return Bool(desc, name, label, label, parent);
}

// There is no hint argument: the text after the label is the parameter's default value.
OFX::StringParamDescriptor* String(OFX::ImageEffectDescriptor& desc, const std::string& name, const std::string& label,
                                   const std::string& def, OFX::GroupParamDescriptor* parent) {
    OFX::StringParamDescriptor* s = desc.defineStringParam(name);
    Labels(*s, label, "");
    s->setDefault(def);
    if (parent) s->setParent(*parent);
    return s;
}

// The two trailing flags are positional: a lone false greys the button out and leaves it on the
// main thread. A button described as disabled stays grey until the running instance enables it.
OFX::PushButtonParamDescriptor* Button(OFX::ImageEffectDescriptor& desc, const std::string& name,
                                       const std::string& label, const std::string& hint,
                                       OFX::GroupParamDescriptor* parent, bool enabled = true,
                                       bool mainThread = true) {
    OFX::PushButtonParamDescriptor* b = desc.definePushButtonParam(name);
    Labels(*b, label, hint);
    if (!enabled) b->setEnabled(false);
    if (mainThread) b->setActionOnMainThread(true);
    if (parent) b->setParent(*parent);
    return b;
}

// A choice's value is the index of its option, so inserting or reordering options changes what an
// already stored index selects. Index 0 is the default unless the caller sets another afterwards.
OFX::ChoiceParamDescriptor* Choice(OFX::ImageEffectDescriptor& desc, const std::string& name, const std::string& label,
                                   const std::string& hint, OFX::GroupParamDescriptor* parent,
                                   const std::vector<std::string>& options) {
    OFX::ChoiceParamDescriptor* c = desc.defineChoiceParam(name);
    Labels(*c, label, hint);
    for (const std::string& o : options) c->appendOption(o, "");
    c->setDefault(0);
    if (parent) c->setParent(*parent);
    return c;
}

// A leading entry followed by the category's looks.
std::vector<std::string> WithLeading(const std::string& leading, const std::string& category) {
    // The leading entry takes index 0, so the category's looks start at 1: the third look has
    // index 3. Code that turns an index into a look has to allow for that shift.
    std::vector<std::string> options{leading};
    // The keys are moved out of the returned list, which relies on CategoryKeys handing over a
    // list of its own; a reference to a shared table would be emptied here.
    for (std::string& key : CategoryKeys(category)) options.push_back(std::move(key));
    return options;
}

// "Lift Red", "Lift Green", "Lift Blue" after "Lift": the four doubles of one control.
void Channels(OFX::ImageEffectDescriptor& desc, const std::string& all, const std::string& allLabel,
              const std::string& allHint, const std::string (&names)[3], const std::string& labelStem,
              OFX::GroupParamDescriptor* group, double min, double max, double def) {
    // Defines the overall control first and then red, green and blue, all four with the same range
    // and default. The order of names must follow the colour list below, since labels are paired
    // with names by position. A list of four names does not compile, but a list of two does and
    // leaves the third name empty.
    defineScaleParam(desc, all, allLabel, allHint, group, min, max, def);
    const char* colours[3] = {" Red", " Green", " Blue"};
    for (int i = 0; i < 3; ++i) {
        const std::string label = labelStem + colours[i];
        defineScaleParam(desc, names[i], label, label, group, min, max, def);
    }
}

// Turns the name-to-index mapping round, so that option i is the name whose value is i. This needs
// the mapping to be loaded and its values to run from 0 to size minus 1 without gaps or repeats.
std::vector<std::string> ColourSpaceNames() {
    std::vector<std::string> names;
    for (int i = 0; i < static_cast<int>(input_localMapping.size()); ++i)
        names.push_back(find_key_by_value(input_localMapping, i));
    return names;
}

}  // namespace

// Unlike Labels, this sets label and hint even when they are empty. The default is passed on
// unchecked, so the caller has to keep it between min and max. A null group leaves the slider at
// the top level.
OFX::DoubleParamDescriptor* defineScaleParam(OFX::ImageEffectDescriptor& desc, const std::string& scriptName,
                                             const std::string& label, const std::string& hint,
                                             OFX::GroupParamDescriptor* group, double min, double max, double def) {
    OFX::DoubleParamDescriptor* p = desc.defineDoubleParam(scriptName);
    p->setLabels(label, label, label);
    p->setScriptName(scriptName);
    p->setHint(hint);
    p->setDefault(def);
    p->setRange(min, max);
    p->setIncrement(0.001);
    p->setDisplayRange(min, max);
    p->setDoubleType(OFX::eDoubleTypeScale);
    if (group) p->setParent(*group);
    return p;
}

namespace {
// Whether describe has logged the host since the last load.
std::atomic<bool> s_describeLogged{false};
}  // namespace

VexmereAiFactory::VexmereAiFactory() : PluginFactoryHelper(kPluginIdentifier, kMajorVersion, kMinorVersion) {}

void VexmereAiFactory::load() {
    // describe swaps this flag to true and reads the old value in one atomic step, so just the
    // first describe after a load writes the host lines. Resetting it here makes the next load log
    // them again.
    s_describeLogged = false;
    // The logger is registered before the sink below is set, because the sink fetches the logger
    // for each line it receives.
    glLog::RegisterAgain();
    // The support layer's error lines go to the plug-in log as well.
    OFX::Log::setSink([](const std::string& line) { glLog::GetLogger()->error("{}", line); });
    MatchLooks();
}

// Nothing of the plug-in runs or stays registered after unload: the host may
// unmap the binary next.
void VexmereAiFactory::unload() {
    // Order matters. Background loading and the match client are ended while logging still works,
    // so anything they report on the way out has a logger. The sink goes next, since it is a
    // function inside this binary and would dangle once the host unmaps it. The log registration
    // goes last because the sink uses it.
    ReferenceLibrary().stopBackgroundLoad();
    internalLUT::finishPreload();
    ShutdownMatchClient();
    OFX::Log::setSink({});
    glLog::DropRegistration();
}

void VexmereAiFactory::describe(OFX::ImageEffectDescriptor& desc) {
    // The version is part of the visible title, so the name in the host's menus changes with each
    // release while the identifier does not.
    const std::string title = std::string("Vexmere Ai ") + kPluginVersionText;
    desc.setLabels(title, title, title);
    desc.setPluginGrouping("Vexmere");
    desc.setPluginDescription("Advanced look development and colour management");

    desc.addSupportedContext(OFX::eContextFilter);
    desc.addSupportedContext(OFX::eContextGeneral);
    desc.addSupportedBitDepth(OFX::eBitDepthFloat);

    desc.setSingleInstance(false);
    // Unsafe means the host makes one render call at a time across all instances. The tile buffers
    // in VexmereAi count on this; a looser setting would let two windows fill the same capture at
    // once.
    desc.setRenderThreadSafety(OFX::eRenderUnsafe);
    desc.setHostFrameThreading(false);
    desc.setSupportsMultiResolution(false);
    // Asks the host for whole frames. VexmereAi can still gather a frame that arrives in several
    // windows, so its captures do not depend on the host honouring this.
    desc.setSupportsTiles(false);
    desc.setTemporalClipAccess(true);
    desc.setRenderTwiceAlways(false);
    desc.setSupportsMultipleClipPARs(false);
    desc.setSupportsMultipleClipDepths(true);

    // Announces the question that VexmereAi::setVRAMRequirements answers; the two belong together.
    desc.setCanReportVramRequirement(true);
    // Metal does not exist here: only OpenCL on buffers and the CPU.
    desc.setSupportsOpenCLRender(true);
    desc.setSupportsMetalRender(false);
    desc.setSupportsCudaRender(false);

    // Hosts should say where the bundle is; one that does not gets the bundle
    // this binary was loaded from.
    g_pluginPath = desc.getPropertySet().propGetStringOr(kOfxPluginPropFilePath, "");
    const bool pathFromHost = !g_pluginPath.empty();
    // The path is settled ahead of the logging return below, so repeated describes refresh it even
    // when they log nothing. It stays empty if neither the host nor the binary's location gives a
    // bundle.
    if (!pathFromHost) g_pluginPath = BundleOfThisBinary();

    // Hosts describe again on loading what they described when scanning: the
    // log says it once per load.
    if (s_describeLogged.exchange(true)) return;
    // No Metal here; the OpenCL devices for the debug log only.
    LogOpenCLDevices(*glLog::GetLogger());

    const OFX::ImageEffectHostDescription& host = *OFX::getImageEffectHostDescription();
    const auto& log = glLog::GetLogger();
    log->info("Logging started");
    log->info("API Version: {}.{}", host.APIVersionMajor, host.APIVersionMinor);
    log->info("Host: {}:{}", host.hostName, host.hostLabel);
    log->info("Version: {}.{}.{}", host.versionMajor, host.versionMinor, host.versionMicro);
    log->info("Version Label: {}", host.versionLabel);
    // The precision of eight shortens the revision: 0123456789ab is logged as 01234567. The line
    // reads as version, revision and build date joined by underscores.
    log->info("Build {}_{:.8}_{}", kPluginVersionText, VXAI_SOURCE_REVISION, kBuildDate);
    if (pathFromHost) log->info("Bundle: {} (the host's plug-in file path)", g_pluginPath);
    else if (!g_pluginPath.empty()) log->info("Bundle: {} (found from the plug-in binary; the host gave no file path)", g_pluginPath);
    else log->error("Bundle: not found (the host gave no file path, and the binary lies outside a bundle)");
}

void VexmereAiFactory::describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) {
    // Has to run first: both the list of profile names and the lookups of default indices read the
    // mappings it fills. The context argument is ignored, so filter and general contexts get the
    // same clips and parameters.
    loadMappings();

    OFX::ClipDescriptor* source = desc.defineClip(kOfxImageEffectSimpleSourceClipName);
    source->addSupportedComponent(OFX::ePixelComponentRGBA);
    source->setTemporalClipAccess(false);
    source->setSupportsTiles(false);
    source->setIsMask(false);
    source->setCompatibleColourspace(kCompatibleColourspace);
    OFX::ClipDescriptor* output = desc.defineClip(kOfxImageEffectOutputClipName);
    output->addSupportedComponent(OFX::ePixelComponentRGBA);
    output->addSupportedComponent(OFX::ePixelComponentAlpha);
    output->setSupportsTiles(false);
    output->setCompatibleColourspace(kCompatibleColourspace);

    // 1-5: the profiles.
    const std::vector<std::string> spaces = ColourSpaceNames();
    OFX::GroupParamDescriptor* profiles = Group(desc, "profileGroup", "Profiles", "Profiles", nullptr, true);
    OFX::ChoiceParamDescriptor* inputProfile =
        Choice(desc, "inputProfile", "Input Profile", "The colorspace of the incoming footage", profiles, spaces);
    inputProfile->setAnimates(false);
    // The choice holds a position in the list, while this hidden text holds the profile's name.
    // Their defaults state the same fact twice and must be changed together, as the host cases
    // below do.
    OFX::StringParamDescriptor* inputSecret = String(desc, "inputSecret", "inputPrivate", kWorkingSpace, profiles);
    inputSecret->setIsSecret(true);
    OFX::ChoiceParamDescriptor* outputProfile = Choice(desc, "outputProfile", "Output Profile",
                                                       "The desired output colorspace of the plugin", profiles, spaces);
    outputProfile->setAnimates(false);
    OFX::StringParamDescriptor* outputSecret = String(desc, "outputSecret", "", kWorkingSpace, profiles);
    outputSecret->setIsSecret(true);
    // The choices show what their hidden twins name, the profile an
    // untouched instance renders, from its first showing on.
    for (OFX::ChoiceParamDescriptor* c : {inputProfile, outputProfile})
        c->setDefault(find_value_or_zero(input_loadMapping, kWorkingSpace));

    // The hosts whose own colour management expects other defaults.
    const std::string& hostName = OFX::getImageEffectHostDescription()->hostName;
    // The host is recognised by its exact, case-sensitive name, not by its label. Here the profile
    // choices are hidden as well, so the user works with the fixed default.
    if (hostName == kBaselightHost) {
        const int aces = find_value_or_zero(input_loadMapping, kBaselightProfile);
        for (OFX::ChoiceParamDescriptor* c : {inputProfile, outputProfile}) {
            c->setIsSecret(true);
            c->setDefault(aces);
        }
        inputSecret->setDefault(kBaselightProfile);
        outputSecret->setDefault(kBaselightProfile);
    }
    // The same four defaults are replaced as above, but the choices stay visible and can be
    // changed.
    if (hostName == kNukeHost) {
        const int acescg = find_value_or_zero(input_loadMapping, kNukeProfile);
        inputProfile->setDefault(acescg);
        outputProfile->setDefault(acescg);
        inputSecret->setDefault(kNukeProfile);
        outputSecret->setDefault(kNukeProfile);
    }

    // 6-8
    defineScaleParam(desc, "dummyVariable", "DummySlider", "DummySlider", nullptr, 0, 10000, 0)->setIsSecret(true);
    String(desc, "choiceMatchParam", "", "", profiles)->setIsSecret(true);
    Choice(desc, "pluginMode", "Mode", "Which functions of the plugin to enable", nullptr,
           {"Full", "VX Ai Tools", "Showlook"})
        ->setAnimates(false);

    // 9-28: the match tools.
    OFX::GroupParamDescriptor* vxai = Group(desc, "vxaiGroup", "VX Ai Tools", "", nullptr, true);
    OFX::GroupParamDescriptor* server = Group(desc, "vxaiServer", "Server", "", vxai, true);
    String(desc, "addressField", "Server Address", "127.0.0.1", server);
    // Disabling bars the user from typing and still shows the text, so the field works as a
    // display.
    String(desc, "connectStatus", "Connection Status", "Disconnected", server)->setEnabled(false);
    Button(desc, "frameButton", "Connect", "", server);
    Bool(desc, "addrChangeBool", "addressChange", "addressChange", server)->setIsSecret(true);
    OFX::GroupParamDescriptor* match = Group(desc, "vxaiMatch", "Match", "", vxai, true);
    Button(desc, "matchBtn", "Match", "Match the clip to the selected reference", match, false);
    Button(desc, "balanceBtn", "Balance", "Balance the clip to a neutral state", match);
    Button(desc, "whiteBalanceBtn", "White Balance", "White Balance the clip to a neutral state", match);
    Button(desc, "applyBtn", "Apply", "Apply the imported X02", match, false);
    Bool(desc, "bypassMatch", "Match Bypass", "", match)->setAnimates(false);
    Button(desc, "resetMatch", "Reset Match", "Reset the values created by the last match", match);
    OFX::GroupParamDescriptor* reference = Group(desc, "vxaiReference", "Reference", "", vxai, true);
    String(desc, "matchReference", "Match Reference", "Please select match reference", reference)->setEnabled(false);
    Button(desc, "showReference", "Show Reference", "", reference, false);
    Bool(desc, "showRefBool", "ShowRefBool", "ShowRefBool", reference)->setIsSecret(true);
    Choice(desc, "referencePosition", "Reference Position", "Where to display the selected reference", reference,
           {"Top Left", "Top Right", "Bottom Left", "Bottom Right"})
        ->setAnimates(false);
    Button(desc, "selectReference", "Select Reference", "Select the reference to match to", reference);
    Button(desc, "saveReference", "Save as Reference", "Save the current match settings", reference);

    // 29-55: lift, gamma, gain, saturation, printer lights.
    OFX::GroupParamDescriptor* lift = Group(desc, "liftGroup", "Lift", "Lift", nullptr, false);
    // With its group and bypass switch, a Channels family takes six places in the section numbers,
    // which count groups too: lift is 29 to 34, gamma 35 to 40 and gain 41 to 46.
    Channels(desc, "liftWhite", "Lift", "Lift All", {"liftRed", "liftGreen", "liftBlue"}, "Lift", lift, -1, 1, g_liftDef);
    Bypass(desc, "liftBypass", "Lift Bypass", lift);
    OFX::GroupParamDescriptor* gamma = Group(desc, "gammaGroup", "Gamma", "Gamma", nullptr, false);
    // The range starts at 0.1, so unlike gain this control can never be set to zero.
    Channels(desc, "gammaWhite", "Gamma", "Gamma All", {"gammaRed", "gammaGreen", "gammaBlue"}, "Gamma", gamma, 0.1, 2,
             g_gammaDef);
    Bypass(desc, "gammaBypass", "Gamma Bypass", gamma);
    OFX::GroupParamDescriptor* gain = Group(desc, "gainGroup", "Gain", "Gain", nullptr, false);
    Channels(desc, "gainWhite", "Gain", "Gain All", {"gainRed", "gainGreen", "gainBlue"}, "Gain", gain, 0, 2, g_gainDef);
    Bypass(desc, "gainBypass", "Gain Bypass", gain);
    OFX::GroupParamDescriptor* matchSat = Group(desc, "matchSaturationGroup", "Saturation", "", nullptr, false);
    defineScaleParam(desc, "matchSaturation", "Saturation", "Saturation", matchSat, -1, 1, g_satDef);
    Bypass(desc, "matchSaturationBypass", "Saturation Bypass", matchSat);
    OFX::GroupParamDescriptor* printer = Group(desc, "PrinterLightGroup", "Printer Lights", "Printer Lights", nullptr, false);
    Channels(desc, "printerLightsWhite", "Printer Lights All", "Printer Lights All",
             {"printerLightsRed", "printerLightsGreen", "printerLightsBlue"}, "Printer Lights", printer, -1, 1, 0);
    Bypass(desc, "printerLightsBypass", "Printer Lights Bypass", printer);

    // 56-61: show looks.
    OFX::GroupParamDescriptor* showlook = Group(desc, "showlookGroup", "Showlook", "", nullptr, false);
    String(desc, "showlookPresetName", "Showlook Preset", "", showlook)->setEnabled(false);
    Button(desc, "selectShowlook", "Select Showlook", "", showlook);
    Button(desc, "saveShowlook", "Save as Showlook", "", showlook);
    Bool(desc, "bypassShowlook", "Showlook Bypass", "", showlook)->setAnimates(false);
    // The only button that does not ask for its action to run on the main thread.
    Button(desc, "resetShowlook", "Reset Showlook", "", showlook, true, false);
    // The chosen show look's pre-process stage, kept with the project: the
    // look document whose pre-process table it is, its switch and its mix.
    String(desc, "showlookPreProcessFile", "", "", showlook)->setIsSecret(true);
    // An untouched instance has no file name and this switch off, while the mix below starts at
    // its full value of 1. The section numbers 56-61 end at resetShowlook and leave these three
    // hidden parameters out.
    Bool(desc, "showlookPreProcess", "", "", showlook)->setIsSecret(true);
    defineScaleParam(desc, "showlookPreProcessMix", "Showlook Pre-Process Mix", "Showlook Pre-Process Mix", showlook,
                     0, 1, 1)->setIsSecret(true);

    // 62-68: gamut limit.
    OFX::GroupParamDescriptor* gamut = Group(desc, "gamutGroup", "Gamut Limit", "Gamut Limit", nullptr, false, true);
    defineScaleParam(desc, "gamutRAdjustValue", "Gamut Limit Red", "Gamut Limit Red", gamut, 0, 100, g_gamutRDef);
    Bypass(desc, "gamutRAdjust", "Gamut Limit Red", gamut);
    defineScaleParam(desc, "gamutGAdjustValue", "Gamut Limit Green", "Gamut Limit Green", gamut, 0, 100, g_gamutGDef);
    Bypass(desc, "gamutGAdjust", "Gamut Limit Green", gamut);
    defineScaleParam(desc, "gamutBAdjustValue", "Gamut Limit Blue", "Gamut Limit Blue", gamut, 0, 100, g_gamutBDef);
    Bypass(desc, "gamutBAdjust", "Gamut Limit Blue", gamut);

    // 69-80: subtractive colour, push/pull, temperature.
    OFX::GroupParamDescriptor* cmy = Group(desc, "CMYGroup", "Subtractive Color", "Subtractive Color", nullptr, false);
    defineScaleParam(desc, "CMYAmount", "CMY", "CMY", cmy, 0, 1.5, g_cmyDef);
    // These take their default from g_gainDef, as Push/Pull below does, so changing the gain
    // default moves all of them; g_cmyDef reaches only CMYAmount.
    for (const char* c : {"C", "M", "Y"}) defineScaleParam(desc, c, c, c, cmy, 0, 1.5, g_gainDef);
    Bypass(desc, "CMYToggle", "Subtractive Color Bypass", cmy);
    OFX::GroupParamDescriptor* push = Group(desc, "PushPullLightGroup", "Push/Pull", "Push/Pull", nullptr, false);
    defineScaleParam(desc, "PushPullLight", "Push/Pull", "Push/Pull", push, 0, 2, g_gainDef);
    Bypass(desc, "PushPullLightToggle", "Push/Pull Bypass", push);
    OFX::GroupParamDescriptor* temp = Group(desc, "temperatureGroup", "Temperature", "Temperature", nullptr, false);
    defineScaleParam(desc, "temperature", "Temperature", "temperature", temp, -1500, 1500, g_tempDef);
    Bypass(desc, "temperatureToggle", "Temperature Bypass", temp);

    // 81-103: the show look's own lift, gamma, gain, printer lights and saturation.
    OFX::GroupParamDescriptor* sat =
        Group(desc, "saturationGroup", "Showlook LGG PL SAT", "Showlook LGG PL SAT", nullptr, false, true);
    // This hidden set repeats the ranges and labels of the visible controls under script names
    // that differ slightly: lift, liftR and liftToggle here, liftWhite, liftRed and liftBypass
    // there. Mixing them up still compiles but addresses the wrong set.
    Channels(desc, "lift", "Lift", "Lift All", {"liftR", "liftG", "liftB"}, "Lift", sat, -1, 1, g_liftDef);
    Bypass(desc, "liftToggle", "Lift Bypass", sat);
    Channels(desc, "gamma", "Gamma", "Gamma All", {"gammaR", "gammaG", "gammaB"}, "Gamma", sat, 0.1, 2, g_gammaDef);
    Bypass(desc, "gammaToggle", "Gamma Bypass", sat);
    Channels(desc, "gain", "Gain", "Gain All", {"gainR", "gainG", "gainB"}, "Gain", sat, 0, 2, g_gainDef);
    Bypass(desc, "gainToggle", "Gain Bypass", sat);
    Channels(desc, "PrinterLight", "Printer Lights All", "Printer Lights All",
             {"PrinterLightR", "PrinterLightG", "PrinterLightB"}, "Printer Lights", sat, -1, 1, 0);
    Bypass(desc, "PrinterLightToggle", "Printer Lights Bypass", sat);
    defineScaleParam(desc, "saturation", "Saturation", "Saturation", sat, -1, 1, g_satDef);
    Bypass(desc, "saturationToggle", "Saturation Bypass", sat);

    // 104-113: negative stocks.
    OFX::GroupParamDescriptor* negative =
        Group(desc, "negativeGroup", "Negative Options", "Negative Options", nullptr, false);
    Choice(desc, "colorPaletteAOptions", "Negative", "Negative", negative, WithLeading("None Selected", "g_negativeOptions"));
    // The six stock choices are all defined up front and start disabled, because parameters cannot
    // be added once an instance exists; which one is usable is decided at run time.
    for (const auto& [palette, scriptName] : g_negativeParams) {
        std::string leading = "Select " + palette;
        // Avoids doubling the word: Cinetone becomes "Select Cinetone Stock", while Negative Stock
        // GEN 2 already contains it and becomes "Select Negative Stock GEN 2".
        if (leading.find("Stock") == std::string::npos) leading += " Stock";
        Choice(desc, scriptName, palette, palette, negative, WithLeading(leading, PaletteTableKey(palette)))
            ->setEnabled(false);
    }
    defineScaleParam(desc, "colorPaletteAIntensity", "Negative Intensity", "Negative Intensity", negative, 0, 1, 0.5);
    Bypass(desc, "negativeToggle", "Negative Bypass", negative);

    // 114-122: print stocks.
    OFX::GroupParamDescriptor* print = Group(desc, "printGroup", "Print Options", "Print Options", nullptr, false);
    Choice(desc, "contrastOptions", "Contrast Option", "Contrast Option", print,
           WithLeading("Select Contrast", "g_contrastLUTs"));
    defineScaleParam(desc, "contrastIntensity", "Contrast Intensity", "Contrast Intensity", print, 0, 1, 0.5);
    Bypass(desc, "printContrastToggle", "Contrast Bypass", print);
    defineScaleParam(desc, "crunchAmount", "Crunch", "Crunch", print, 0, 1, 0);
    Bypass(desc, "crunchBypass", "Bypass Crunch", print);
    Choice(desc, "colorPaletteBOptions", "Print Stock", "Print Stock", print,
           WithLeading("Select Print Stock", "g_printLutNames"))
        ->setEnabled(true);
    defineScaleParam(desc, "colorPaletteBIntensity", "Print Intensity", "Print Intensity", print, 0, 1, 0.5);
    Bypass(desc, "printToggle", "Print Bypass", print);

    // 123-126: post processing.
    OFX::GroupParamDescriptor* post =
        Group(desc, "postProcessGroup", "Post Processing", "Post Processing", nullptr, false);
    // This list has no leading entry, so index 0 is already a look, unlike the negative and print
    // choices. What keeps a new instance at zero effect strength is the intensity default of 0
    // below.
    Choice(desc, "postProcessOptions", "Post Process Options", "Post Process Options", post,
           CategoryKeys("g_postProcessLUT"))
        ->setEnabled(true);
    defineScaleParam(desc, "postProcessValue", "Post Process Intensity", "Post Process Intensity", post, 0, 1,
                     g_postProcessDef);
    Bypass(desc, "postProcessAdjust", "Enable Post Processing", post);

    // 127-132: test images.
    OFX::GroupParamDescriptor* test = Group(desc, "testGroup", "Test Images", "Test Images", nullptr, false);
    Bypass(desc, "testSatToggle", "Saturation Ramp", test);
    Bypass(desc, "testRampToggle", "Lightness Ramp", test);
    Bypass(desc, "testToneToggle", "Tonemap", test);
    Bypass(desc, "testOVLUTToggle", "Orvelle Zones", test);
    Bypass(desc, "testOVOverlayToggle", "Orvelle Zones Guide", test);

    // 133-140: global blend and the file buttons.
    defineScaleParam(desc, "globalBlend", "Global Blend", "Global Blend", nullptr, 0, 1, 1);
    Bypass(desc, "globalBlendEnabled", "Global Blend Enable", nullptr);
    Button(desc, "export33LUTButton", "Export LUT 33", "Export LUT 33", nullptr, false);
    Button(desc, "export65LUTButton", "Export LUT 65", "Export LUT 65", nullptr, false);
    Button(desc, "importX02", "Import X02", "Import X02", nullptr, false);
    Button(desc, "importX01", "Import X01", "Import X01", nullptr)->setEnabled(true);
    Button(desc, "helpButton", "Show Help", "Show Help", nullptr);
    const std::string version = std::string("Version ") + kPluginVersionText;
    // The version appears in the label and hint only; the script name stays the same across
    // releases.
    Button(desc, "versionButton", version, version, nullptr);
}

OFX::ImageEffect* VexmereAiFactory::createInstance(OfxImageEffectHandle handle, OFX::ContextEnum context) {
    // Ownership passes to the support layer, which deletes the instance when the host destroys it.
    return new VexmereAi(handle, context);
}

}  // namespace VexmereBeta2
