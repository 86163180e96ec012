/*
 * Implements the host-facing side of a Metal colour effect: one entry point receives a host
 * command and routes it to setup, rendering, arbitrary data handling or a reaction to a user's
 * edit. Setup appends parameters in a fixed order, and the later code finds them by that same
 * index. A menu choice is turned into a document UUID and stored in an arbitrary data parameter.
 * Rendering copies the input world into a pooled buffer, configures a renderer from the parameter
 * list, runs it and copies the result to the output world. Smart rendering first builds the same
 * kind of parameter list through checkouts, then calls the plain render. Failures travel as error
 * codes or exceptions, and the entry point turns both into a code for the host.
 */
#include "VXEntry/ArbCodecs.h"
#include "VXEntry/Configurator.h"
#include "VXEntry/Effect.h"
#include "VXEntry/Params.h"
#include "VXEntry/Suites.h"

#include "VXEngine/VXAiFXMetalRenderer.h"
#include "VXEngine/VXCommandQueue.h"
#include "VXEngine/VXFXMetalPool.h"
#include "VXEngine/VXFileDirectory.h"

#include "Shared/ColorWheelValue.h"
#include "Util/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// POSIX leaves it to the program to declare this variable. OpenHelp passes it on so that the child
// process gets the host's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace vxai::vxengine {

// Each entry ties a popup to the parameter that stores the chosen document's UUID and to the
// resource path that supplies the popup's documents. ParamsSetup builds the popup from an entry
// and UserChangedMenuParam decodes the choice with the same entry, so both agree on where the
// documents start.
const Menu kInputProfileMenu{kParamInputProfile, kParamIDTUUID, VXResourceIDT, false, true};
const Menu kOutputProfileMenu{kParamOutputProfile, kParamODTUUID, VXResourceODT, false, true};
const Menu kShowLookMenu{kParamShowLook, kParamShowLookUUID, VXResourceCMShowLooks, true, true};

// ---- Resources ---------------------------------------------------------------------------

fs::path ResourceFolder() {
    // A set but empty variable counts as unset, so the search goes on to the module's own
    // location.
    if (const char* dir = std::getenv("VXAI_RESOURCE_DIR"); dir && *dir) return dir;
    Dl_info info{};
    // Looks up this function's own address to get the path of the module that contains it, which
    // need not be the host's executable. If that fails, the result is an empty path, and names
    // appended to it resolve against the current directory.
    if (dladdr(reinterpret_cast<void*>(&ResourceFolder), &info) && info.dli_fname) {
        return fs::path(info.dli_fname).parent_path();
    }
    return {};
}

std::shared_ptr<MetalDevice> DefaultDevice() {
    // The initialiser runs once, and the language makes concurrent first callers wait for it. A
    // null result is kept as well, so a failed creation is not tried again while the process
    // lives.
    static const std::shared_ptr<MetalDevice> device = [] {
        const fs::path manifest = ResourceFolder() / "vx-engine.metallib";
        // The error_code overload keeps a failed file check from throwing. An unreadable or absent
        // library file simply selects the create call without a path.
        std::error_code ec;
        return fs::is_regular_file(manifest, ec) ? MetalDevice::create(manifest) : MetalDevice::create();
    }();
    return device;
}

// ---- Menus --------------------------------------------------------------------------------

std::string MenuChoiceName(const std::string& name) {
    if (name.empty()) return "Untitled";
    std::string out = name;
    // The host splits popup text at each bar, so a bar inside a name would add an item and shift
    // the index of every later document.
    std::replace(out.begin(), out.end(), '|', '/');
    // An item starting with "(-" is drawn as a separator and cannot be chosen. The inserted space
    // prevents that: "(-Night" becomes "( -Night".
    if (out.rfind("(-", 0) == 0) out = "( " + out.substr(1);
    return out;
}

// Builds the bar-separated popup text and its item count together; the two must agree. Items count
// from 1: the title is 1 and a separator is 2, so documents start at 3. With a None entry, None is
// 3 and another separator is 4, so documents start at 5. Two documents with None and Custom give 4
// + 2 + 2 = 8 items. UserChangedMenuParam relies on these start positions.
std::pair<std::string, int> MenuChoices(const char* name, const Menu& menu, const std::vector<std::string>& documents) {
    std::string text = std::string(name) + "|(-";
    int count = 2;
    if (menu.hasNone) {
        text += "|None|(-";
        count = 4;
    }
    for (const std::string& doc : documents) {
        if (!text.empty()) text += "|";
        text += MenuChoiceName(doc);
        ++count;
    }
    if (menu.hasCustom) {
        if (!text.empty()) text += "|(-|";
        text += "Custom";
        // The separator takes an item number of its own, so Custom adds two.
        count += 2;
    }
    return {text, count};
}

namespace {

// Both the popup text and the decoding of a choice read this list, and only a position links them,
// so its order must be the same at both times. An absent list counts as empty.
std::vector<VXFileRef> MenuDocuments(const Menu& menu) {
    const VXFileList list = VXFileDirectory::sharedDirectory().X01ForResourcePath(menu.resourcePath);
    return list ? *list : std::vector<VXFileRef>{};
}

// ---- Parameter setup ---------------------------------------------------------------------------

PF_Err AddParam(PF_InData* in_data, PF_ParamDef& def) {
    if (!in_data->inter.add_param) return PF_Err_BAD_CALLBACK_PARAM;
    // The index -1 appends the parameter at the end. Its position therefore comes from the order
    // of the calls, and that order must follow the kParam constants used to index params
    // elsewhere.
    return in_data->inter.add_param(in_data->effect_ref, -1, &def);
}

PF_ParamDef NewDef(int index, int type, const char* name, int uiFlags = 0, int flags = 0) {
    PF_ParamDef def;
    // Zeroes the whole definition, including the union, so that the callers need to set only the
    // fields of their own parameter type.
    std::memset(&def, 0, sizeof def);
    def.param_type = type;
    def.uu_id = index;
    // A name longer than the field is cut off and still terminated.
    std::snprintf(def.name, sizeof def.name, "%s", name);
    def.ui_flags = uiFlags;
    def.flags = flags;
    return def;
}

// Fills storage with the popup text and points the definition at it. The caller owns storage, so
// the pointer remains valid during the add call, and one string can serve several menus in turn
// because each call replaces the text.
PF_Err AddMenuParam(PF_InData* in_data, const char* name, const Menu& menu, std::string& storage) {
    std::vector<std::string> names;
    for (const VXFileRef& f : MenuDocuments(menu)) names.push_back(f->name());
    auto [text, count] = MenuChoices(name, menu, names);
    storage = std::move(text);
    PF_ParamDef def = NewDef(menu.paramID, PF_Param_POPUP, name, PF_PUI_NO_ECW_UI,
                             PF_ParamFlag_SUPERVISE | PF_ParamFlag_CANNOT_TIME_VARY);
    // The field has 16 bits. Without the limit, a count of 32768 would turn negative in the cast.
    def.u.pd.num_choices = static_cast<int16_t>(std::min(count, 32767));
    def.u.pd.value = 0;
    def.u.pd.dephault = 0;
    def.u.pd.namesptr = storage.c_str();
    return AddParam(in_data, def);
}

PF_Err AddFloat(PF_InData* in_data, int index, const char* name, float lo, float hi, double dflt, int uiFlags = 0) {
    PF_ParamDef def = NewDef(index, PF_Param_FLOAT_SLIDER, name, uiFlags);
    // Within this function the name refers to the slider fields and hides the filesystem alias
    // declared at the top.
    auto& fs = def.u.fs_d;
    // The slider's travel and the accepted range are the same, so a typed value cannot go beyond
    // what the slider can show.
    fs.valid_min = fs.slider_min = lo;
    fs.valid_max = fs.slider_max = hi;
    fs.value = fs.dephault = dflt;
    fs.precision = 3;
    fs.display_flags = 0;
    fs.curve_tolerance = 0.05f;
    return AddParam(in_data, def);
}

PF_Err AddCheckbox(PF_InData* in_data, int index, const char* name, int uiFlags, int flags) {
    PF_ParamDef def = NewDef(index, PF_Param_CHECKBOX, name, uiFlags, flags);
    def.u.bd.nameptr = name;
    return AddParam(in_data, def);
}

PF_Err AddGroup(PF_InData* in_data, int index, int type, const char* name, int uiFlags, int flags) {
    PF_ParamDef def = NewDef(index, type, name, uiFlags, flags);
    return AddParam(in_data, def);
}

// Appends the parameters in index order and stops at the first one the host refuses. A new
// parameter has to be placed where its constant says, because changing the order here moves the
// later ones away from the indices that rendering and user changes use.
PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data) {
    // The popup choice texts must outlive the add call only; the host copies them.
    std::string menuText;
    constexpr int kInv = PF_PUI_INVISIBLE, kCTV = PF_ParamFlag_CANNOT_TIME_VARY;
    PF_Err err = PF_Err_NONE;
// Returns from ParamsSetup itself on an error, which is why this is a macro and not a function. It
// writes to the local err.
#define VX_ADD(expr) \
    if ((err = (expr)) != PF_Err_NONE) return err
    VX_ADD(AddCheckbox(in_data, kParamUseSmartMatch, "Use Smart Match", kInv, kCTV));
    // Group start 2, group end 5, group start 6 and checkbox 7 carry the flags of parameter 1.
    VX_ADD(AddGroup(in_data, kParamProfilesGroup, PF_Param_GROUP_START, "Profiles", kInv, kCTV));
    VX_ADD(AddMenuParam(in_data, "Input Profile", kInputProfileMenu, menuText));
    VX_ADD(AddMenuParam(in_data, "Output Profile", kOutputProfileMenu, menuText));
    VX_ADD(AddGroup(in_data, kParamProfilesGroupEnd, PF_Param_GROUP_END, "", kInv, kCTV));
    VX_ADD(AddGroup(in_data, kParamGamutGroup, PF_Param_GROUP_START, "Gamut Limit", kInv, kCTV));
    VX_ADD(AddCheckbox(in_data, kParamGamutLimit, "Gamut Limit", kInv, kCTV));
    VX_ADD(AddFloat(in_data, kParamGamutRed, "Gamut Limit Red", 0, 1, 1));
    VX_ADD(AddFloat(in_data, kParamGamutGreen, "Gamut Limit Green", 0, 1, 1));
    VX_ADD(AddFloat(in_data, kParamGamutBlue, "Gamut Limit Blue", 0, 1, 1));
    VX_ADD(AddGroup(in_data, kParamGamutGroupEnd, PF_Param_GROUP_END, "", 0, 0));
    VX_ADD(AddGroup(in_data, kParamPrinterGroup, PF_Param_GROUP_START, "Printer Lights", kInv, 0));
    const char* lights[] = {"Luma", "Red", "Green", "Blue", "Cyan", "Magenta", "Yellow"};
    // The seven lights take consecutive indices starting at kParamPrinterLuma, so the order of the
    // names above decides which index each light gets.
    for (int i = 0; i < 7; ++i) VX_ADD(AddFloat(in_data, kParamPrinterLuma + i, lights[i], -150, 150, 0));
    VX_ADD(AddGroup(in_data, kParamPrinterGroupEnd, PF_Param_GROUP_END, "", 0, 0));
    using Mode = ColorWheelValue::ControlMode;
    // Describes one wheel, whose parameters occupy six consecutive indices: group start at group,
    // master at +1, red, green and blue at +2 to +4, and group end at +5. UpdateLGG is later
    // called with the constants for the master and the channels, which must match this layout.
    struct WheelParams {
        int group;
        const char* name;
        const char* channels[3];
        Mode mode;
    };
    const WheelParams wheels[] = {
        {kParamLiftGroup, "Lift", {"Lift Red", "Lift Green", "Lift Blue"}, Mode::Lift},
        {kParamGammaGroup, "Gamma", {"Gamma Red", "Gamma Green", "Gamma Blue"}, Mode::Gamma},
        {kParamGainGroup, "Gain", {"Gain Red", "Gain Green", "Gain Blue"}, Mode::Gain},
    };
    for (const WheelParams& w : wheels) {
        VX_ADD(AddGroup(in_data, w.group, PF_Param_GROUP_START, w.name, kInv, 0));
        // Master and channels start at the mode's identity value. The master has its own limits,
        // which may differ from those of the channels.
        const double identity = ColorWheelValue::identityForMode(w.mode);
        VX_ADD(AddFloat(in_data, w.group + 1, w.name, ColorWheelValue::minMasterForMode(w.mode),
                        ColorWheelValue::maxMasterForMode(w.mode), identity));
        for (int c = 0; c < 3; ++c) {
            VX_ADD(AddFloat(in_data, w.group + 2 + c, w.channels[c], ColorWheelValue::minForMode(w.mode),
                            ColorWheelValue::maxForMode(w.mode), identity));
        }
        VX_ADD(AddGroup(in_data, w.group + 5, PF_Param_GROUP_END, "", 0, 0));
    }
    VX_ADD(AddGroup(in_data, kParamPrimaryGroup, PF_Param_GROUP_START, "Primary Adjustment", kInv, 0));
    VX_ADD(AddFloat(in_data, kParamSaturation, "Saturation", 0, 2, 1));
    VX_ADD(AddFloat(in_data, kParamContrast, "Contrast", 0, 2, 1));
    VX_ADD(AddFloat(in_data, kParamPivot, "Pivot", 0, 1, 0.4));
    {
        // Temperature is an integer slider, unlike its neighbours, so it is filled in here and not
        // through AddFloat.
        PF_ParamDef def = NewDef(kParamTemperature, PF_Param_SLIDER, "Temperature");
        def.u.sd.valid_min = def.u.sd.slider_min = -4500;
        def.u.sd.valid_max = def.u.sd.slider_max = 4500;
        def.u.sd.value = def.u.sd.dephault = 0;
        VX_ADD(AddParam(in_data, def));
    }
    VX_ADD(AddGroup(in_data, kParamPrimaryGroupEnd, PF_Param_GROUP_END, "", 0, 0));
    VX_ADD(AddMenuParam(in_data, "Show Look", kShowLookMenu, menuText));
    VX_ADD(AddFloat(in_data, kParamShowLookBlend, "Show Look Blend", 0, 1, 1));
    {
        PF_ParamDef def = NewDef(kParamShowHelp, PF_Param_BUTTON, "Show Help");
        def.u.button_d.namesptr = "Show Help";
        VX_ADD(AddParam(in_data, def));
    }
    VX_ADD(AddCheckbox(in_data, kParamIgnore, "IGNORE", kInv, kCTV));
    // Indexed by id - kParamIDTUUID below, so the names must stay in the order of the constants
    // and cover the range up to kParamDirectory.
    const char* arbNames[] = {"IDT UUID", "Show Look UUID", "ODT UUID", "Shot UUID", "Alternative Parameters",
                              "Directory"};
    // Remembers the first failure to create a default value. The loop then stops creating defaults
    // but still adds the remaining parameters with a null default, so the indices and the count
    // stay complete. The error is returned at the end.
    PF_Err createErr = PF_Err_NONE;
    for (int id = kParamIDTUUID; id <= kParamDirectory; ++id) {
        PF_ArbitraryH handle = nullptr;
        if (createErr == PF_Err_NONE) createErr = CreateDefaultArb(in_data, out_data, id, handle);
        PF_ParamDef def = NewDef(id, PF_Param_ARBITRARY_DATA, arbNames[id - kParamIDTUUID], PF_PUI_NO_ECW_UI, kCTV);
        def.u.arb_d.id = static_cast<int16_t>(id);
        def.u.arb_d.dephault = createErr == PF_Err_NONE ? handle : nullptr;
        VX_ADD(AddParam(in_data, def));
    }
#undef VX_ADD
    // The count includes the input layer at index 0, which the host supplies itself and which is
    // therefore not added above.
    out_data->num_params = kParamCount;
    return createErr;
}

// ---- About and global setup ---------------------------------------------------------------------

PF_Err About(PF_InData* in_data, PF_OutData* out_data) {
    // The host's message box breaks lines at a carriage return, hence \r and not \n.
    const char* format = "%s - %s\r\rdesigned by %s\r\rv%d.%d - %s\r\r%s\r%s";
    if (in_data->utils && in_data->utils->ansi_sprintf) {
        in_data->utils->ansi_sprintf(out_data->return_msg, format, kEffectName, kEffectDescription, kEffectName,
                                     kEffectMajorVersion, kEffectMinorVersion, kEffectBuildDate, kEffectNotice,
                                     kEffectWebAddress);
    } else {
        std::snprintf(out_data->return_msg, sizeof out_data->return_msg, format, kEffectName, kEffectDescription,
                      kEffectName, kEffectMajorVersion, kEffectMinorVersion, kEffectBuildDate, kEffectNotice,
                      kEffectWebAddress);
    }
    return PF_Err_NONE;
}

PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data) {
    out_data->my_version = kEffectVersion;
    out_data->out_flags = PF_OutFlag_SEND_UPDATE_PARAMS_UI | PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_USE_OUTPUT_EXTENT;
    // Threaded rendering allows the host to run several renders at once, so Render keeps its
    // working state in locals. Smart render support makes the host send the pre-render and smart
    // render commands.
    out_data->out_flags2 = PF_OutFlag2_SUPPORTS_THREADED_RENDERING | PF_OutFlag2_FLOAT_COLOR_AWARE |
                           PF_OutFlag2_SUPPORTS_SMART_RENDER;
    // Premiere negotiates pixel formats through this suite. The old list is cleared first, so the
    // host offers just the three BGRA depths added here, and MapFormat has a case for each of
    // them.
    if (in_data->appl_id == PF_APPL_ID_PREMIERE) {
        ScopedSuite<PF_PixelFormatSuite1> formats(in_data, out_data, kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1);
        formats->ClearSupportedPixelFormats(in_data->effect_ref);
        for (std::uint32_t f : {PrPixelFormat_BGRA_4444_8u, PrPixelFormat_BGRA_4444_16u, PrPixelFormat_BGRA_4444_32f}) {
            formats->AddSupportedPixelFormat(in_data->effect_ref, f);
        }
    }
    return PF_Err_NONE;
}

// ---- The main-memory provider -----------------------------------------------------------------

class VXAiAECPUConfigProvider final : public VXAiAEValueProvider {
public:
    VXAiAECPUConfigProvider(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params)
        : _in(in_data), _out(out_data), _params(params) {}
    // Only the low byte of the checkbox value counts: 0x101 reads as true, 0x100 as false.
    bool boolValueForParam(int i) override { return static_cast<std::uint8_t>(def(i).u.bd.value & 0xFF) != 0; }
    double floatValueForParam(int i) override { return def(i).u.fs_d.value; }
    std::int64_t intValueForParam(int i) override { return def(i).u.sd.value; }
    // Reads the text of an arbitrary data parameter. A null handle gives an empty string. The text
    // is copied into a std::string while the handle is locked, because the pointer may be used
    // only between lock and unlock.
    std::string stringValueForParam(int i) override {
        auto suite = AcquireHandleSuite(_in, _out);
        PF_Handle h = def(i).u.arb_d.value;
        if (!h) return {};
        const std::size_t size = suite->host_get_handle_size(h);
        const void* p = suite->host_lock_handle(h);
        std::string text = GetArbNSStringFromFlat(p, size);
        suite->host_unlock_handle(h);
        return text;
    }
    // Passes the UUID on together with the text of the directory parameter, targeting the same
    // shared directory that the menus list their documents from.
    void willUseUnknownResource(const std::string& uuid) override {
        LoadFileFromJSON(uuid, stringValueForParam(kParamDirectory), VXFileDirectory::sharedDirectory());
    }

private:
    const PF_ParamDef& def(int i) const {
        // Thrown as a PF_Err so that the matching handler in EffectMain returns this code to the
        // host. On the way, SmartRender checks its parameters in again.
        if (!_params || !_params[i]) throw PF_Err{PF_Err_BAD_CALLBACK_PARAM};
        return *_params[i];
    }
    PF_InData* _in;
    PF_OutData* _out;
    PF_ParamDef** _params;
};

// ---- Render ---------------------------------------------------------------------------------

struct FormatInfo {
    PixelFormat format;
    std::size_t bytesPerPixel;
    bool bgra;
};

// After Effects worlds arrive as ARGB and Premiere worlds as BGRA, each in three depths. Four
// channels give 16 bytes for 32-bit float, 8 for 16-bit and 4 for 8-bit. Any other format yields
// nothing, and Render then gives up before touching pixels.
std::optional<FormatInfo> MapFormat(std::uint32_t f) {
    switch (f) {
        case PF_PixelFormat_ARGB128: return FormatInfo{PixelFormat::eRGBA32Float, 16, false};
        case PF_PixelFormat_ARGB64: return FormatInfo{PixelFormat::eRGBA16Unorm, 8, false};
        case PF_PixelFormat_ARGB32: return FormatInfo{PixelFormat::eRGBA8Unorm, 4, false};
        case PrPixelFormat_BGRA_4444_32f: return FormatInfo{PixelFormat::eRGBA32Float, 16, true};
        case PrPixelFormat_BGRA_4444_16u: return FormatInfo{PixelFormat::eRGBA16Unorm, 8, true};
        case PrPixelFormat_BGRA_4444_8u: return FormatInfo{PixelFormat::eRGBA8Unorm, 4, true};
        default: return std::nullopt;
    }
}

std::size_t AbsRowBytes(const PF_LayerDef& w) {
    // Widened to 64 bits first, since the absolute value of the smallest 32-bit integer does not
    // fit in 32 bits.
    return static_cast<std::size_t>(std::abs(static_cast<std::int64_t>(w.rowbytes)));
}

// The first row in memory (the image's last row for negative row bytes).
std::byte* MemoryStart(const PF_LayerDef& w) {
    auto* data = static_cast<std::byte*>(w.data);
    // With negative row bytes, data points at image row 0, which has the highest address. For -400
    // row bytes and a height of 3, the block starts 2 * 400 = 800 bytes before data.
    return w.rowbytes < 0 ? data + static_cast<std::ptrdiff_t>(w.rowbytes) * (w.height - 1) : data;
}

// The image row r of a world, in its own memory.
std::byte* ImageRow(const PF_LayerDef& w, std::byte* memoryStart, int r) {
    const std::size_t rb = AbsRowBytes(w);
    return memoryStart + (w.rowbytes < 0 ? static_cast<std::size_t>(w.height - 1 - r) : static_cast<std::size_t>(r)) * rb;
}

// Holds a pooled buffer for a scope and gives it back on every exit path, including exceptions.
// The pool may supply no buffer, so callers test get() first. Copying is disabled because two
// owners would return the same buffer twice.
class PoolBuffer {
public:
    PoolBuffer(std::shared_ptr<VXFXMetalPool> pool, std::size_t length)
        : _pool(std::move(pool)), _buffer(_pool->bufferWithLength(length, 0)) {}
    ~PoolBuffer() {
        if (_buffer) _pool->returnBuffer(std::move(_buffer));
    }
    PoolBuffer(const PoolBuffer&) = delete;
    PoolBuffer& operator=(const PoolBuffer&) = delete;
    const std::shared_ptr<MetalBuffer>& get() const { return _buffer; }

private:
    // Must be declared before the buffer: members are initialised in this order, and the buffer is
    // requested through this pointer.
    std::shared_ptr<VXFXMetalPool> _pool;
    std::shared_ptr<MetalBuffer> _buffer;
};

}  // namespace

// Builds the message for a failed configuration and names the failing stage if there is one. The
// base has 44 characters and the brackets and space add 3, so a stage of up to 206 characters fits
// the limit of 253. A longer one is dropped whole instead of being cut, and with the final dot the
// message never exceeds 254 characters.
std::string RenderStageMessage(const std::optional<VXAiFxError>& error) {
    const std::string base = "VX Engine could not open a required X01 file";
    std::string text = base;
    const std::string stage = error && error->failedRenderStage ? *error->failedRenderStage : std::string{};
    if (!stage.empty()) {
        text += " (" + stage + ")";
        if (text.size() > 253) text = base;
    }
    return text + ".";
}

namespace {

// Renders one frame from params into output, for the plain command and for SmartRender alike.
// Checks come before allocation, and the output is written only after the renderer has reported
// success, so a failure leaves its pixels untouched.
PF_Err Render(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output) {
    if (!output || !params || !params[kParamInput]) return PF_Err_BAD_CALLBACK_PARAM;
    // 1. The output's pixel format.
    std::uint32_t format = PF_PixelFormat_INVALID;
    PF_Err err;
    // The two hosts report a world's pixel format through different suites, so the application id
    // selects which one is asked.
    if (in_data->appl_id == PF_APPL_ID_PREMIERE) {
        ScopedSuite<PF_PixelFormatSuite1> suite(in_data, out_data, kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1,
                                                PF_Err_BAD_CALLBACK_PARAM);
        err = suite->GetPixelFormat(output, &format);
    } else {
        ScopedSuite<PF_WorldSuite2> suite(in_data, out_data, kPFWorldSuite, kPFWorldSuiteVersion2,
                                          PF_Err_BAD_CALLBACK_PARAM);
        err = suite->PF_GetPixelFormat(output, &format);
    }
    if (err) return err;
    // 2. The device.
    const std::shared_ptr<MetalDevice> device = DefaultDevice();
    if (!device) {
        ShowMessage(out_data, "VX Engine could not create a Metal device.");
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    // 3. The renderer's format.
    const auto info = MapFormat(format);
    if (!info) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    // 4. The input in a pooled buffer.
    const PF_LayerDef& input = params[kParamInput]->u.ld;
    if (!input.data || input.width <= 0 || input.height <= 0 || !output->data) return PF_Err_BAD_CALLBACK_PARAM;
    const std::size_t inRowBytes = AbsRowBytes(input);
    // A row must hold at least width pixels, or the renderer would read past it. An 8-bit row of
    // 100 pixels needs 400 bytes.
    if (inRowBytes < static_cast<std::size_t>(input.width) * info->bytesPerPixel) return PF_Err_BAD_CALLBACK_PARAM;
    const std::size_t length = static_cast<std::size_t>(input.height) * inRowBytes;
    const auto pool = VXFXMetalPool::poolForDevice(device);
    PoolBuffer inBuffer(pool, length);
    if (!inBuffer.get() || !inBuffer.get()->contents()) {
        ShowMessage(out_data, "VX Engine could not allocate resources for rendering.");
        return PF_Err_OUT_OF_MEMORY;
    }
    // Copies the block from its lowest address, with row padding and row order unchanged. The
    // buffer thus has the input's exact layout, which the copy back in step 9 depends on.
    std::memcpy(inBuffer.get()->contents(), MemoryStart(input), length);
    // 5. The renderer.
    std::optional<std::string> initError;
    auto renderer = VXAiFXMetalRenderer::initForDevice(device, &initError);
    if (!renderer) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    // 6. Its configuration.
    VXAiAECPUConfigProvider provider(in_data, out_data, params);
    VXAiAEConfigurator configurator(*renderer);
    std::optional<VXAiFxError> configError;
    if (!configurator.configWithValueProvider(provider, &configError)) {
        ShowMessage(out_data, RenderStageMessage(configError).c_str());
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    // 7. The render.
    VXCommandQueue queue(device);
    // The result is read by the CPU right after the render call, so the call must not return
    // before the GPU has finished.
    renderer->setWaitToComplete(true);
    const auto width = static_cast<std::uint32_t>(input.width), height = static_cast<std::uint32_t>(input.height);
    // The row length is given in pixels and includes padding: 448 bytes per row at 4 bytes per
    // pixel make 112, even if the image is only 100 wide.
    const auto rowLength = static_cast<std::int32_t>(inRowBytes / info->bytesPerPixel);
    const bool vflip = output->rowbytes >= 0;
    // Declared outside the branch because result may point into this buffer until the copy in step
    // 9 is done. It stays empty when the renderer works in place.
    std::optional<PoolBuffer> outBuffer;
    // Starts at the input buffer, which is where an in-place render leaves its result. The
    // two-buffer branch redirects it.
    const MetalBuffer* result = inBuffer.get().get();
    bool ok;
    if (renderer->supportsSingleBuffer()) {
        ok = renderer->renderForWidth(width, height, rowLength, inBuffer.get(), info->format, vflip, info->bgra, queue);
    } else {
        outBuffer.emplace(pool, length);
        ok = outBuffer->get() && renderer->renderForWidth(width, height, rowLength, inBuffer.get(), outBuffer->get(),
                                                          info->format, vflip, info->bgra, queue);
        if (outBuffer->get()) result = outBuffer->get().get();
    }
    // 8.
    if (!ok) {
        ShowMessage(out_data, "VX Engine could not complete rendering.");
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    // 9. Into the output, by image row (either world may run bottom-up).
    const std::size_t outRowBytes = AbsRowBytes(*output);
    std::byte* src = const_cast<std::byte*>(result->contents());
    std::byte* dst = MemoryStart(*output);
    // Equal signed row bytes and equal heights mean the same memory layout, so one copy of the
    // block is enough. A differing sign fails this test even when the sizes match.
    if (output->rowbytes == input.rowbytes && output->height == input.height) {
        std::memcpy(dst, src, length);
    } else {
        // The result buffer has the input's layout and the output may have another stride, height
        // or direction. Taking the smaller sizes keeps both reads and writes in bounds: with
        // strides of 400 and 416, 400 bytes are copied per row.
        const std::size_t rowBytes = std::min(inRowBytes, outRowBytes);
        const int rows = std::min(input.height, output->height);
        for (int r = 0; r < rows; ++r) std::memcpy(ImageRow(*output, dst, r), ImageRow(input, src, r), rowBytes);
    }
    return PF_Err_NONE;
}

// ---- Smart render ------------------------------------------------------------------------------

bool IsEmpty(const PF_LRect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// An empty rectangle is ignored instead of being merged. Otherwise an initial {0, 0, 0, 0} joined
// with {10, 10, 50, 40} would stretch to the origin and give {0, 0, 50, 40}.
PF_LRect Union(const PF_LRect& a, const PF_LRect& b) {
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Requests the input layer for the area the host wants and widens the reported result rectangles
// by what the layer can supply. No pixels are handled yet; SmartRender fetches them later.
PF_Err SmartPreRender(PF_InData* in_data, PF_PreRenderExtra* extra) {
    if (!extra || !extra->input || !extra->output || !extra->cb || !extra->cb->checkout_layer) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    // A copy, so the host's own request stays as it was. The flag set next asks for colour values
    // also where alpha is zero.
    PF_RenderRequest request = extra->input->output_request;
    request.preserve_rgb_of_zero_alpha = 1;
    PF_CheckoutResult checkout{};
    // The 0 after the parameter index is the checkout id. SmartRender must use the same id to
    // fetch and release these pixels.
    const PF_Err err = extra->cb->checkout_layer(in_data->effect_ref, kParamInput, 0, &request, in_data->current_time,
                                                 in_data->time_step, in_data->time_scale, &checkout);
    if (!err) {
        extra->output->result_rect = Union(extra->output->result_rect, checkout.result_rect);
        extra->output->max_result_rect = Union(extra->output->max_result_rect, checkout.max_result_rect);
    }
    return err;
}

// Assembles the parameter list that a plain render would receive, with the input world as entry 0
// and checked out parameters after it, and then calls Render. Whatever was checked out is released
// on success, on an error code and on an exception.
PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra) {
    if (!extra || !extra->cb) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    PF_EffectWorld* input = nullptr;
    PF_EffectWorld* output = nullptr;
    PF_Err err = extra->cb->checkout_layer_pixels(in_data->effect_ref, 0, &input);
    if (!err) err = extra->cb->checkout_output(in_data->effect_ref, &output);
    if (!err && (!input || !output)) err = PF_Err_INTERNAL_STRUCT_DAMAGED;
    std::vector<PF_ParamDef> defs(kParamCount);
    std::vector<PF_ParamDef*> list(kParamCount, nullptr);
    // The highest index checked out so far. Checkout runs upwards from 1 and stops at the first
    // failure, so 1 to this value is exactly the set to release.
    int checkedOut = 0;
    // Everything checked out is checked in again, also when a suite is missing.
    auto checkInAll = [&] {
        PF_Err first = PF_Err_NONE;
        for (int i = 1; i <= checkedOut; ++i) {
            const PF_Err e = in_data->inter.checkin_param(in_data->effect_ref, &defs[static_cast<std::size_t>(i)]);
            if (!first) first = e;
        }
        checkedOut = 0;
        if (input) {
            const PF_Err e = extra->cb->checkin_layer_pixels(in_data->effect_ref, 0);
            if (!first) first = e;
            input = nullptr;
        }
        return first;
    };
    try {
        if (!err) {
            ScopedSuite<PF_WorldSuite2> worlds(in_data, out_data, kPFWorldSuite, kPFWorldSuiteVersion2,
                                               PF_Err_BAD_CALLBACK_PARAM);
            std::memset(defs.data(), 0, defs.size() * sizeof(PF_ParamDef));
            defs[0].param_type = PF_Param_LAYER;
            // The input layer is not checked out as a parameter. Its world comes from the pixel
            // checkout and is placed where Render expects params[kParamInput].
            defs[0].u.ld = *input;
            list[0] = &defs[0];
            for (int i = 1; i < kParamCount && !err; ++i) {
                auto& def = defs[static_cast<std::size_t>(i)];
                err = in_data->inter.checkout_param(in_data->effect_ref, i, in_data->current_time,
                                                    in_data->time_step, in_data->time_scale, &def);
                if (!err) {
                    list[static_cast<std::size_t>(i)] = &def;
                    checkedOut = i;
                }
            }
            if (!err) err = Render(in_data, out_data, list.data(), output);
        }
    } catch (...) {
        // The check-in result is dropped here, because the exception already carries the failure
        // to EffectMain.
        checkInAll();
        throw;
    }
    const PF_Err checkin = checkInAll();
    // A render error takes precedence; a check-in error is reported only if everything before it
    // worked.
    return err ? err : checkin;
}

// ---- User changes ---------------------------------------------------------------------------

PF_Err UserChangedMenuParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], const Menu& menu) {
    const std::vector<VXFileRef> docs = MenuDocuments(menu);
    const int value = params[menu.paramID]->u.pd.value;
    // Undoes the numbering of MenuChoices. With a None entry, value 5 is document 0 and value 3
    // (None) gives -2. With two documents, Custom is value 8 and gives 3, which is past the end.
    // Out-of-range results fall through to the nil UUID.
    const long index = static_cast<long>(value) - (menu.hasNone ? 5 : 3);
    std::string text = kNilUUIDText;
    if (index >= 0 && index < static_cast<long>(docs.size())) {
        if (const auto uuid = CanonicalUUID(docs[static_cast<std::size_t>(index)]->UID())) text = *uuid;
    }
    auto suite = AcquireHandleSuite(in_data, out_data);
    PF_ParamDef& def = *params[menu.uuidParamID];
    bool changed = false;
    PF_Handle h = SetArbString(def.u.arb_d.value, suite.get(), text, changed);
    if (!h) return PF_Err_OUT_OF_MEMORY;
    // The parameter is marked as changed only if the stored text really differs, so choosing the
    // same document again reports no change to the host.
    if (changed) {
        def.u.arb_d.value = h;
        def.change_flags = PF_ChangeFlag_CHANGED_VALUE;
    }
    return PF_Err_NONE;
}

// Keeps a wheel's master and its three channels consistent after one of them was moved. The wheel
// is computed from all current values before any slider is written, so the order of the updates
// below does not affect the result.
PF_Err UpdateLGG(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], int changedIndex, int masterID,
                 int redID, int greenID, int blueID, ColorWheelValue::ControlMode mode) {
    // The sliders hold doubles, and so does the wheel maths here: a lift red of
    // 0.1 gives a master of 0.05, not 0.05000000074505806.
    auto v = [&](int i) { return params[i]->u.fs_d.value; };
    const ColorWheelValue::Sliders wheel = ColorWheelValue::slidersFor(
        glm::dvec3(v(redID), v(greenID), v(blueID)),
        changedIndex == masterID ? std::optional<double>(v(masterID)) : std::nullopt, mode);
    ScopedSuite<PF_ParamUtilsSuite3> utils(in_data, out_data, kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);
    const std::pair<int, double> values[] = {
        {masterID, wheel.master}, {redID, wheel.red}, {greenID, wheel.green}, {blueID, wheel.blue}};
    for (const auto& [index, value] : values) {
        PF_ParamDef& def = *params[index];
        // The slider the user just set keeps the value given; the others move
        // only when the wheel disagrees with them.
        if (index == changedIndex) continue;
        if (value == def.u.fs_d.value) continue;  // NaN on either side differs
        def.u.fs_d.value = value;
        // The flag reports the new value to the host, and the call below refreshes the slider on
        // screen.
        def.change_flags = PF_ChangeFlag_CHANGED_VALUE;
        const PF_ParamDef copy = def;
        if (PF_Err err = utils->PF_UpdateParamUI(in_data->effect_ref, index, &copy)) return err;
    }
    return PF_Err_NONE;
}

void OpenHelp() {
    char program[] = "xdg-open";
    std::string address = kEffectHelpAddress;
    // The argument list takes pointers to mutable characters, so the program name and the address
    // are held in local, writable storage.
    char* argv[] = {program, address.data(), nullptr};
    pid_t pid = 0;
    // This function returns its error code directly and does not report through errno, so rc is
    // what goes to strerror.
    if (const int rc = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ); rc != 0) {
        Log()->error("ERR: VX Engine could not open the help page: {}", std::strerror(rc));
        return;
    }
    // Waiting happens on a detached thread: the host's interface is not blocked, and the finished
    // child does not linger as a zombie. The pid is captured by value because this function
    // returns at once.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();  // reaps the opener
}

PF_Err UserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        const PF_UserChangedParamExtra* extra) {
    if (!extra || !params) return PF_Err_NONE;
    const int i = extra->param_index;
    using Mode = ColorWheelValue::ControlMode;
    switch (i) {
        case kParamInputProfile: return UserChangedMenuParam(in_data, out_data, params, kInputProfileMenu);
        case kParamOutputProfile: return UserChangedMenuParam(in_data, out_data, params, kOutputProfileMenu);
        case kParamShowLook: return UserChangedMenuParam(in_data, out_data, params, kShowLookMenu);
        case kParamShowHelp: OpenHelp(); return PF_Err_NONE;
        default: break;
    }
    // The range tests rely on master, red, green and blue having consecutive indices, as
    // ParamsSetup lays them out. The group start and end lie outside the range, and parameters
    // that match no range need no reaction.
    if (i >= kParamLift && i <= kParamLiftBlue) {
        return UpdateLGG(in_data, out_data, params, i, kParamLift, kParamLiftRed, kParamLiftGreen, kParamLiftBlue, Mode::Lift);
    }
    if (i >= kParamGamma && i <= kParamGammaBlue) {
        return UpdateLGG(in_data, out_data, params, i, kParamGamma, kParamGammaRed, kParamGammaGreen, kParamGammaBlue,
                         Mode::Gamma);
    }
    if (i >= kParamGain && i <= kParamGainBlue) {
        return UpdateLGG(in_data, out_data, params, i, kParamGain, kParamGainRed, kParamGainGreen, kParamGainBlue, Mode::Gain);
    }
    return PF_Err_NONE;
}

}  // namespace

// Dispatches a host command and lets no exception escape into the host. A thrown PF_Err is
// returned as it is, a standard exception is logged and reported as a general failure, and
// anything else gives the same code without a log entry. Commands not listed succeed without doing
// anything.
PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                  void* extra) {
    try {
        // Tested once here, since the handlers use both pointers without checking them again.
        if (!in_data || !out_data) return PF_Err_BAD_CALLBACK_PARAM;
        switch (cmd) {
            case PF_Cmd_ABOUT: return About(in_data, out_data);
            case PF_Cmd_GLOBAL_SETUP: return GlobalSetup(in_data, out_data);
            case PF_Cmd_PARAMS_SETUP: return ParamsSetup(in_data, out_data);
            case PF_Cmd_RENDER: return Render(in_data, out_data, params, output);
            case PF_Cmd_USER_CHANGED_PARAM:
                return UserChangedParam(in_data, out_data, params, static_cast<PF_UserChangedParamExtra*>(extra));
            case PF_Cmd_ARBITRARY_CALLBACK:
                return HandleArbitrary(in_data, out_data, static_cast<PF_ArbParamsExtra*>(extra));
            case PF_Cmd_SMART_PRE_RENDER: return SmartPreRender(in_data, static_cast<PF_PreRenderExtra*>(extra));
            case PF_Cmd_SMART_RENDER: return SmartRender(in_data, out_data, static_cast<PF_SmartRenderExtra*>(extra));
            default: return PF_Err_NONE;
        }
    } catch (PF_Err err) {
        return err;
    } catch (const std::exception& e) {
        Log()->error("ERR: VX Engine command {}: {}", cmd, e.what());
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

// Loads a file into the shared directory from outside the command flow. Null arguments and
// exceptions both come back as false, so the caller needs no exception handling.
bool LoadFileFromJSONEntry(const char* uuid, const char* json) {
    try {
        if (!uuid || !json) return false;
        return LoadFileFromJSON(uuid, json, VXFileDirectory::sharedDirectory());
    } catch (...) {
        return false;
    }
}

}  // namespace vxai::vxengine
