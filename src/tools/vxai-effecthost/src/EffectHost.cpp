/*
 * Loads an effect plug-in and plays the part of its host application, so that its entry points can
 * be called from ordinary code. Host keeps the parameters and sends commands to the plug-in's main
 * entry; GPUHost drives the GPU filter entry and reads its parameter values from a Host. The
 * plug-in calls back through C function tables, which find their host from the effect reference or
 * from thread-local pointers set around a call. paramsSetup comes before rendering or parameter
 * access, and registerFilter before createInstance and GPU rendering.
 */
#include "EffectHost/EffectHost.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

// What a PF_Handle points to. The handle's own address stays fixed while the vector inside may
// move its storage on a resize.
struct PF_OpaqueHandle {
    std::vector<std::byte> bytes;
};

namespace vxai::effecthost {

namespace {

// Counts handles made by NewHandle and not yet passed to DisposeHandle, over all hosts and threads
// of the process, hence atomic.
std::atomic<std::size_t> g_liveHandles{0};
// Thread-local, so hosts on different threads do not disturb one another. A callback made from a
// thread the plug-in started itself sees null here and must pass its effect reference.
thread_local Host* t_host = nullptr;
thread_local GPUHost* t_gpuHost = nullptr;

// Sets the thread's current host for the suites' C callbacks.
struct Current {
    // Saves the earlier host and restores it on scope exit, so a nested call into another Host
    // does not leave the outer one without its context.
    explicit Current(Host* h) : previous(t_host) { t_host = h; }
    ~Current() { t_host = previous; }
    Host* previous;
};

// The reference is the Host's own address, put into effect_ref by the Host constructor. With a
// null reference the result is the thread's current host, which is null outside a call.
Host* Of(PF_ProgPtr ref) {
    return ref ? reinterpret_cast<Host*>(ref) : t_host;
}

// ---- Handle suite ----
PF_Handle HNew(uint64_t size) {
    // Sizes up to and including 4 GiB pass; anything larger yields a null handle and no allocation
    // is tried.
    if (size > (std::uint64_t{1} << 32)) return nullptr;
    return NewHandle(nullptr, static_cast<std::size_t>(size));
}
// The pointer holds until the handle is resized or disposed. Locking pins nothing, which is why
// HUnlock has no work to do.
void* HLock(PF_Handle h) {
    return h ? h->bytes.data() : nullptr;
}
void HUnlock(PF_Handle) {}
void HDispose(PF_Handle h) {
    DisposeHandle(h);
}
uint64_t HSize(PF_Handle h) {
    return h ? h->bytes.size() : 0;
}
// Keeps the existing bytes up to the new size and zero-fills any growth. The handle stays the
// same, but pointers from an earlier HLock may dangle, so the caller has to lock again.
PF_Err HResize(uint64_t size, PF_Handle* h) {
    if (!h || !*h || size > (std::uint64_t{1} << 32)) return PF_Err_OUT_OF_MEMORY;
    (*h)->bytes.resize(static_cast<std::size_t>(size));
    return PF_Err_NONE;
}
const PF_HandleSuite2 kHandleSuite{HNew, HLock, HUnlock, HDispose, HSize, HResize};

// World::Make stores the pixel format number itself in platform_ref, so this casts the pointer
// value back and does not dereference it. Worlds built another way must follow the same
// convention.
PF_Err GetFormat(const PF_EffectWorld* world, PF_PixelFormat* format) {
    if (!world || !format) return PF_Err_BAD_CALLBACK_PARAM;
    *format = static_cast<PF_PixelFormat>(reinterpret_cast<std::uintptr_t>(world->platform_ref));
    return PF_Err_NONE;
}
const PF_WorldSuite2 kWorldSuite{GetFormat};

PF_Err AddFormat(PF_ProgPtr ref, uint32_t f) {
    Of(ref)->supportedFormats.push_back(f);
    return PF_Err_NONE;
}
PF_Err ClearFormats(PF_ProgPtr ref) {
    Of(ref)->supportedFormats.clear();
    return PF_Err_NONE;
}
PF_Err PrGetFormat(const PF_EffectWorld* world, uint32_t* f) {
    return GetFormat(world, f);
}
const PF_PixelFormatSuite1 kPixelFormatSuite{AddFormat, ClearFormats, PrGetFormat};

PF_Err UpdateUI(PF_ProgPtr ref, PF_ParamIndex index, const PF_ParamDef* def) {
    return Of(ref)->updateParamUI(index, def);
}
const PF_ParamUtilsSuite3 kParamUtilsSuite{UpdateUI};

// The GPU host is asked first and the effect host second, so a GPU filter can also reach the
// effect suites. The output is cleared beforehand, so a failed request leaves null in it.
A_Err Acquire(const char* name, int32_t version, const void** suite) {
    *suite = nullptr;
    if (t_gpuHost) *suite = t_gpuHost->suite(name, version);
    if (!*suite && t_host) *suite = t_host->suite(name, version);
    return *suite ? 0 : A_Err_MISSING_SUITE;
}
A_Err Release(const char*, int32_t) {
    return 0;
}

PF_Err CheckoutParam(PF_ProgPtr ref, PF_ParamIndex index, int32_t time, int32_t, uint32_t, PF_ParamDef* def) {
    return Of(ref)->checkoutParam(index, time, def);
}
// Balances the increment in Host::checkoutParam, so a count other than zero after a call reveals
// unpaired checkouts.
PF_Err CheckinParam(PF_ProgPtr ref, PF_ParamDef*) {
    --Of(ref)->checkedOutParams;
    return PF_Err_NONE;
}
PF_Err AddParamCb(PF_ProgPtr ref, PF_ParamIndex, PF_ParamDef* def) {
    return Of(ref)->addParam(def);
}

// Writes at most PF_RETURN_MSG_LEN characters plus the terminator. As with vsnprintf, the result
// is the length of the full text, so it can exceed what was stored when the text is cut.
int HostSprintf(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, PF_RETURN_MSG_LEN + 1, format, args);
    va_end(args);
    return n;
}

// ---- Smart render callbacks ----
PF_Err CheckoutLayer(PF_ProgPtr ref, PF_ParamIndex, int32_t, const PF_RenderRequest* req, int32_t, int32_t,
                     uint32_t, PF_CheckoutResult* result) {
    // smartInput is set just for the length of Host::smartRender, so a checkout outside it is
    // refused. The requested rectangle is not used for cropping: the whole input is reported as
    // available.
    Host* h = Of(ref);
    if (!h->smartInput || !req || !result) return PF_Err_BAD_CALLBACK_PARAM;
    const PF_LRect all{0, 0, h->smartInput->def.width, h->smartInput->def.height};
    result->result_rect = all;
    result->max_result_rect = all;
    return PF_Err_NONE;
}
PF_Err CheckoutPixels(PF_ProgPtr ref, int32_t, PF_EffectWorld** pixels) {
    Host* h = Of(ref);
    if (!h->smartInput) return PF_Err_BAD_CALLBACK_PARAM;
    // Counted here and taken back in CheckinPixels. The effect receives a pointer to the caller's
    // own World, not a copy of its pixels.
    ++h->checkedOutLayers;
    *pixels = &h->smartInput->def;
    return PF_Err_NONE;
}
PF_Err CheckinPixels(PF_ProgPtr ref, int32_t) {
    --Of(ref)->checkedOutLayers;
    return PF_Err_NONE;
}
// The output checkout is not counted, as the callback table has no matching check-in for it.
PF_Err CheckoutOutput(PF_ProgPtr ref, PF_EffectWorld** output) {
    Host* h = Of(ref);
    if (!h->smartOutput) return PF_Err_BAD_CALLBACK_PARAM;
    *output = &h->smartOutput->def;
    return PF_Err_NONE;
}

// Parameter types whose value fits a double. These can carry keyframes and are the cases SetNumber
// and GetNumber handle, so a new numeric type has to be added in all three places.
bool IsNumeric(int type) {
    return type == PF_Param_FLOAT_SLIDER || type == PF_Param_SLIDER || type == PF_Param_CHECKBOX ||
           type == PF_Param_POPUP;
}

// Stores a double in the union member that matches the type. Sliders and popups round to nearest
// with halves away from zero, so 2.5 becomes 3; a checkbox turns any non-zero value, such as 0.2,
// into 1. Other types are left unchanged.
void SetNumber(PF_ParamDef& def, double v) {
    switch (def.param_type) {
        case PF_Param_FLOAT_SLIDER: def.u.fs_d.value = v; break;
        case PF_Param_SLIDER: def.u.sd.value = static_cast<int32_t>(std::lround(v)); break;
        case PF_Param_CHECKBOX: def.u.bd.value = v != 0.0 ? 1 : 0; break;
        case PF_Param_POPUP: def.u.pd.value = static_cast<int32_t>(std::lround(v)); break;
        default: break;
    }
}

double GetNumber(const PF_ParamDef& def) {
    switch (def.param_type) {
        case PF_Param_FLOAT_SLIDER: return def.u.fs_d.value;
        case PF_Param_SLIDER: return def.u.sd.value;
        case PF_Param_CHECKBOX: return def.u.bd.value;
        case PF_Param_POPUP: return def.u.pd.value;
        default: return 0.0;
    }
}

// Places an 8-byte header before the memory handed out and keeps the size in its first four bytes.
// For a request of 100 bytes, 108 are allocated and the caller gets the address 8 bytes in, which
// also keeps it 8-byte aligned.
PrMemoryPtr NewPtr(uint32_t size) {
    auto* block = static_cast<char*>(std::malloc(size + 8));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    return block + 8;
}
// Steps back over the header to the address malloc returned, so it accepts pointers from NewPtr
// and null, nothing else.
void DisposePtr(PrMemoryPtr p) {
    if (p) std::free(p - 8);
}
uint32_t PtrSize(PrMemoryPtr p) {
    uint32_t size = 0;
    if (p) std::memcpy(&size, p - 8, sizeof size);
    return size;
}

}  // namespace

// ---- Plugin ----------------------------------------------------------------------------

Plugin::Plugin(const std::string& path) {
    // RTLD_NOW makes unresolved symbols fail here and not in the middle of a later call;
    // RTLD_LOCAL keeps the plug-in's symbols from being used to resolve those of libraries loaded
    // afterwards.
    _handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!_handle) throw std::runtime_error(std::string("cannot load ") + path + ": " + dlerror());
    main = reinterpret_cast<PF_EffectEntry>(dlsym(_handle, "PluginMain"));
    // The GPU entry and the JSON loader are optional and stay null when the library does not
    // export them. registerFilter tests gpuEntry before use; PluginMain is the one symbol whose
    // absence throws.
    gpuEntry = reinterpret_cast<PrGPUFilterEntry>(dlsym(_handle, "xGPUFilterEntry"));
    loadFileFromJSON = reinterpret_cast<bool (*)(const char*, const char*)>(dlsym(_handle, "VXAiAELoadFileFromJSON"));
    if (!main) throw std::runtime_error(path + " has no PluginMain");
}

Plugin::~Plugin() {
    // Kept loaded: the plug-in's process-wide services live until the process ends.
}

// ---- Handles and texts ----------------------------------------------------------------------

PF_Handle NewHandle(const void* bytes, std::size_t size) {
    auto* h = new PF_OpaqueHandle{std::vector<std::byte>(size)};
    if (bytes && size) std::memcpy(h->bytes.data(), bytes, size);
    ++g_liveHandles;
    return h;
}

// Returns a copy, so the result outlives the handle; null gives an empty vector.
std::vector<std::byte> HandleBytes(PF_Handle h) {
    return h ? h->bytes : std::vector<std::byte>{};
}

void DisposeHandle(PF_Handle h) {
    if (!h) return;
    delete h;
    --g_liveHandles;
}

std::size_t LiveHandleCount() {
    return g_liveHandles;
}

// Decodes UTF-8 to code points and writes them as UTF-16, low byte first, without a byte order
// mark or terminator. The bytes E2 82 AC give 0x20AC, stored as AC 20.
std::vector<std::byte> Utf16LE(const std::string& text) {
    std::vector<std::byte> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        char32_t cp = c;
        std::size_t n = 1;
        // The lead byte decides the sequence length and which of its bits count. A byte below 0xC0
        // is taken as a code point by itself.
        if (c >= 0xF0) cp = c & 0x07, n = 4;
        else if (c >= 0xE0) cp = c & 0x0F, n = 3;
        else if (c >= 0xC0) cp = c & 0x1F, n = 2;
        // Each continuation byte adds six bits: for E2 82 AC, cp goes 0x2, 0x82, 0x20AC. The bound
        // on i + k keeps a sequence cut off at the end of the text from reading past it.
        for (std::size_t k = 1; k < n && i + k < text.size(); ++k) cp = cp << 6 | (text[i + k] & 0x3F);
        i += n;
        auto put = [&](char16_t u) {
            out.push_back(static_cast<std::byte>(u & 0xFF));
            out.push_back(static_cast<std::byte>(u >> 8));
        };
        // Code points above 0xFFFF need two units. For 0x1F600 the remainder is 0xF600, whose
        // upper bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(static_cast<char16_t>(0xD800 + (cp >> 10)));
            put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            put(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string FromUtf16LE(const std::vector<std::byte>& bytes) {
    std::string out;
    // Testing i + 1 ignores an odd byte at the end and makes an empty vector give an empty string.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto u = static_cast<char32_t>(std::to_integer<unsigned>(bytes[i]) | std::to_integer<unsigned>(bytes[i + 1]) << 8);
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            // Two-byte form for units from 0x80 to 0x7FF: 0xE9 becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | u >> 6));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | u >> 12));
            out.push_back(static_cast<char>(0x80 | (u >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

// ---- World ------------------------------------------------------------------------------------

std::size_t World::BytesPerPixel(std::uint32_t f) {
    switch (f) {
        case PF_PixelFormat_ARGB128:
        case PrPixelFormat_BGRA_4444_32f: return 16;
        case PF_PixelFormat_ARGB64:
        case PrPixelFormat_BGRA_4444_16u: return 8;
        // All other formats count as four 8-bit channels, including values this function does not
        // know.
        default: return 4;
    }
}

// Builds a zeroed image whose rows may carry padding and may run upwards in memory. With width 4,
// height 3, 4 bytes per pixel and no padding, a bottom-up world has data at byte 32 and rowbytes
// -16, so row 2 lands on byte 0. def.data points into storage, so storage must not be reallocated
// afterwards.
World World::Make(int width, int height, std::uint32_t format, bool bottomUp, std::size_t padBytes) {
    World w;
    w.format = format;
    w.bottomUp = bottomUp;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * BytesPerPixel(format) + padBytes;
    w.storage.assign(rowBytes * static_cast<std::size_t>(height), std::byte{0});
    w.def.width = width;
    w.def.height = height;
    w.def.rowbytes = static_cast<int32_t>(rowBytes) * (bottomUp ? -1 : 1);
    // The image's first row: the last row in memory when bottom-up.
    w.def.data = w.storage.data() + (bottomUp ? rowBytes * static_cast<std::size_t>(height - 1) : 0);
    w.def.extent_hint = {0, 0, width, height};
    w.def.platform_ref = reinterpret_cast<void*>(static_cast<std::uintptr_t>(format));
    return w;
}

// Row 0 is the top of the image in both layouts, because rowbytes carries the direction in its
// sign. The product is formed in ptrdiff_t so that negative strides work; y is not range-checked.
std::byte* World::row(int y) {
    return static_cast<std::byte*>(def.data) + static_cast<std::ptrdiff_t>(def.rowbytes) * y;
}
const std::byte* World::row(int y) const {
    return static_cast<const std::byte*>(def.data) + static_cast<std::ptrdiff_t>(def.rowbytes) * y;
}

namespace {
bool IsBGRA(std::uint32_t f) {
    return f == PrPixelFormat_BGRA_4444_8u || f == PrPixelFormat_BGRA_4444_16u || f == PrPixelFormat_BGRA_4444_32f;
}
// Memory slot of R, G, B, A.
std::array<int, 4> Slots(std::uint32_t f) {
    return IsBGRA(f) ? std::array<int, 4>{2, 1, 0, 3} : std::array<int, 4>{1, 2, 3, 0};
}
}  // namespace

// Returns R, G, B, A whatever the memory order. Integer channels are scaled to 0..1, while float
// channels are passed through and may lie outside that range. The caller keeps x and y inside the
// image.
std::array<float, 4> World::pixel(int x, int y) const {
    const std::size_t bpp = BytesPerPixel(format), bpc = bpp / 4;
    const std::byte* p = row(y) + static_cast<std::size_t>(x) * bpp;
    const auto slots = Slots(format);
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c) {
        const std::byte* q = p + static_cast<std::size_t>(slots[static_cast<std::size_t>(c)]) * bpc;
        if (bpc == 4) {
            std::memcpy(&out[static_cast<std::size_t>(c)], q, 4);
        } else if (bpc == 2) {
            std::uint16_t v;
            std::memcpy(&v, q, 2);
            out[static_cast<std::size_t>(c)] = static_cast<float>(v) / 65535.0f;
        } else {
            out[static_cast<std::size_t>(c)] = static_cast<float>(std::to_integer<unsigned>(*q)) / 255.0f;
        }
    }
    return out;
}

void World::setPixel(int x, int y, const std::array<float, 4>& rgba) {
    const std::size_t bpp = BytesPerPixel(format), bpc = bpp / 4;
    std::byte* p = row(y) + static_cast<std::size_t>(x) * bpp;
    const auto slots = Slots(format);
    for (int c = 0; c < 4; ++c) {
        std::byte* q = p + static_cast<std::size_t>(slots[static_cast<std::size_t>(c)]) * bpc;
        const float v = rgba[static_cast<std::size_t>(c)];
        if (bpc == 4) {
            std::memcpy(q, &v, 4);
        } else if (bpc == 2) {
            // Clamping comes before the conversion, as a value beyond the range would wrap in the
            // 16-bit code; the 8-bit branch does likewise. There 0.5 becomes 127.5, is stored as
            // 128 and reads back as about 0.502. Floats are stored unclamped.
            const auto code = static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f));
            std::memcpy(q, &code, 2);
        } else {
            *q = static_cast<std::byte>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
        }
    }
}

// ---- Host -------------------------------------------------------------------------------------

Host::Host(const Plugin& plugin, bool premiere) : _plugin(plugin) {
    _utils.ansi_sprintf = HostSprintf;
    _basic.AcquireSuite = Acquire;
    _basic.ReleaseSuite = Release;
    _in.inter.checkout_param = CheckoutParam;
    _in.inter.checkin_param = CheckinParam;
    _in.inter.add_param = AddParamCb;
    _in.utils = &_utils;
    _in.effect_ref = reinterpret_cast<PF_ProgPtr>(this);
    _in.appl_id = premiere ? PF_APPL_ID_PREMIERE : PF_APPL_ID_AFTER_EFFECTS;
    _in.time_step = 1;
    _in.time_scale = 24;
    _in.pica_basicP = &_basic;
}

Host::~Host() {
    for (Param& p : _params) {
        if (p.def.param_type == PF_Param_ARBITRARY_DATA) {
            DisposeHandle(p.def.u.arb_d.value);
            // Value and default are normally separate handles, but an effect may hand back its
            // default as the new value. The comparison prevents freeing that handle twice.
            if (p.def.u.arb_d.dephault != p.def.u.arb_d.value) DisposeHandle(p.def.u.arb_d.dephault);
        }
    }
}

const void* Host::suite(const std::string& name, int version) {
    // Names listed in missingSuites are refused before any lookup, which lets a caller see how the
    // effect behaves without a suite. Otherwise both name and version must match exactly.
    if (missingSuites.count(name)) return nullptr;
    if (name == kPFHandleSuite && version == kPFHandleSuiteVersion2) return &kHandleSuite;
    if (name == kPFWorldSuite && version == kPFWorldSuiteVersion2) return &kWorldSuite;
    if (name == kPFPixelFormatSuite && version == kPFPixelFormatSuiteVersion1) return &kPixelFormatSuite;
    if (name == kPFParamUtilsSuite && version == kPFParamUtilsSuiteVersion3) return &kParamUtilsSuite;
    return nullptr;
}

// Sends one command with parameters evaluated at the current time. The effect gets pointers to
// local copies, so its edits to them are dropped on return; userChanged is the call that reads
// edits back. Before paramsSetup there are no parameters and the list is null.
PF_Err Host::command(PF_Cmd cmd, PF_LayerDef* output, void* extra) {
    Current current(this);
    std::memset(&_out, 0, sizeof _out);
    std::vector<PF_ParamDef> defs = paramsAt(_in.current_time, nullptr);
    std::vector<PF_ParamDef*> list;
    for (PF_ParamDef& d : defs) list.push_back(&d);
    return _plugin.main(cmd, &_in, &_out, list.empty() ? nullptr : list.data(), output, extra);
}

PF_Err Host::paramsSetup() {
    _params.clear();
    Current current(this);
    std::memset(&_out, 0, sizeof _out);
    Param input;
    input.def.param_type = PF_Param_LAYER;
    // The input layer takes index 0 before the effect runs, so the parameters it adds start at 1
    // and num_params includes the layer.
    _params.push_back(input);
    const PF_Err err = _plugin.main(PF_Cmd_PARAMS_SETUP, &_in, &_out, nullptr, nullptr, nullptr);
    _in.num_params = static_cast<int32_t>(_params.size());
    return err;
}

PF_Err Host::addParam(PF_ParamDef* def) {
    if (!def) return PF_Err_BAD_CALLBACK_PARAM;
    Param p;
    p.def = *def;
    switch (def->param_type) {
        case PF_Param_POPUP:
            // The text is copied and the pointer in the stored definition cleared, because the
            // effect's string need not outlive this callback. The checkbox and button cases do the
            // same with their labels.
            p.choices = def->u.pd.namesptr ? def->u.pd.namesptr : "";
            p.def.u.pd.namesptr = nullptr;
            break;
        case PF_Param_CHECKBOX:
            p.label = def->u.bd.nameptr ? def->u.bd.nameptr : "";
            p.def.u.bd.nameptr = nullptr;
            break;
        case PF_Param_BUTTON:
            p.label = def->u.button_d.namesptr ? def->u.button_d.namesptr : "";
            p.def.u.button_d.namesptr = nullptr;
            break;
        case PF_Param_ARBITRARY_DATA: {
            // The value starts as a copy of the default.
            PF_Handle d = def->u.arb_d.dephault;
            const auto bytes = HandleBytes(d);
            // A separate handle lets setText and userChanged dispose the value while the default
            // stays intact.
            p.def.u.arb_d.value = d ? NewHandle(bytes.data(), bytes.size()) : nullptr;
            break;
        }
        default: break;
    }
    _params.push_back(std::move(p));
    return PF_Err_NONE;
}

void Host::setValue(int index, double value) {
    Param& p = param(index);
    // Keyframes take precedence over the stored number in valueAt, so they must go for the new
    // constant to show.
    p.keys.clear();
    SetNumber(p.def, value);
}

void Host::setKeyframes(int index, std::vector<Keyframe> keys) {
    // valueAt relies on ascending times. An empty list returns the parameter to its constant
    // value.
    std::sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    param(index).keys = std::move(keys);
}

// Holds the first and last keys' values outside their range and interpolates linearly between
// keys. With keys 10 at time 0 and 20 at time 10, time 4 gives t = 0.4 and the value 14. A bad
// index throws from at().
double Host::valueAt(int index, std::int32_t time) const {
    const Param& p = _params.at(static_cast<std::size_t>(index));
    if (p.keys.empty()) return GetNumber(p.def);
    if (time <= p.keys.front().time) return p.keys.front().value;
    if (time >= p.keys.back().time) return p.keys.back().value;
    for (std::size_t i = 1; i < p.keys.size(); ++i) {
        const Keyframe &a = p.keys[i - 1], &b = p.keys[i];
        if (time <= b.time) {
            // The divisor cannot be zero even with duplicate key times: earlier tests have
            // established that time is greater than a.time, and it is at most b.time.
            const double t = static_cast<double>(time - a.time) / static_cast<double>(b.time - a.time);
            return a.value + (b.value - a.value) * t;
        }
    }
    return p.keys.back().value;
}

// The index must name an arbitrary-data parameter, since the union is read as one without a check.
// The old handle is freed here, so copies of the definition taken earlier hold a stale handle.
void Host::setText(int index, const std::string& text) {
    Param& p = param(index);
    DisposeHandle(p.def.u.arb_d.value);
    const auto bytes = Utf16LE(text);
    p.def.u.arb_d.value = NewHandle(bytes.data(), bytes.size());
}

std::string Host::text(int index) const {
    return FromUtf16LE(HandleBytes(_params.at(static_cast<std::size_t>(index)).def.u.arb_d.value));
}

// Makes definitions for one moment, with keyframed numbers already evaluated. The copies are
// shallow: arbitrary-data handles are still those owned by _params. Change flags are cleared so
// that flags found after a call were set during it.
std::vector<PF_ParamDef> Host::paramsAt(std::int32_t time, const PF_LayerDef* input) const {
    std::vector<PF_ParamDef> defs;
    for (std::size_t i = 0; i < _params.size(); ++i) {
        PF_ParamDef d = _params[i].def;
        if (IsNumeric(d.param_type) && !_params[i].keys.empty()) SetNumber(d, valueAt(static_cast<int>(i), time));
        if (i == 0 && input) d.u.ld = *input;
        d.change_flags = 0;
        defs.push_back(d);
    }
    return defs;
}

PF_Err Host::checkoutParam(int index, std::int32_t time, PF_ParamDef* def) {
    if (!def || index < 0 || index >= static_cast<int>(_params.size())) return PF_Err_BAD_CALLBACK_PARAM;
    *def = paramsAt(time, nullptr)[static_cast<std::size_t>(index)];
    ++checkedOutParams;
    return PF_Err_NONE;
}

PF_Err Host::updateParamUI(int index, const PF_ParamDef* def) {
    if (!def || index < 0 || index >= static_cast<int>(_params.size())) return PF_Err_BAD_CALLBACK_PARAM;
    // Just records that the effect asked for an update; the definition it passes is not applied to
    // the parameter.
    ++param(index).uiUpdates;
    return PF_Err_NONE;
}

PF_Err Host::render(World& input, World& output) {
    Current current(this);
    std::memset(&_out, 0, sizeof _out);
    // The input image travels as parameter 0, so paramsSetup must have created that entry first.
    std::vector<PF_ParamDef> defs = paramsAt(_in.current_time, &input.def);
    std::vector<PF_ParamDef*> list;
    for (PF_ParamDef& d : defs) list.push_back(&d);
    return _plugin.main(PF_Cmd_RENDER, &_in, &_out, list.data(), &output.def, nullptr);
}

// Runs the pre-render command and, if it succeeds, the render command. Both worlds are published
// before the first step because the checkout callbacks read them, and withdrawn at the end so that
// later checkouts fail.
PF_Err Host::smartRender(World& input, World& output) {
    smartInput = &input;
    smartOutput = &output;
    PF_PreRenderCallbacks preCb{CheckoutLayer};
    PF_PreRenderInput preIn{};
    preIn.output_request.rect = {0, 0, output.def.width, output.def.height};
    PF_PreRenderOutput preOut{};
    PF_PreRenderExtra pre{&preIn, &preOut, &preCb};
    PF_Err err = command(PF_Cmd_SMART_PRE_RENDER, nullptr, &pre);
    if (!err) {
        PF_SmartRenderCallbacks cb{CheckoutPixels, CheckinPixels, CheckoutOutput};
        PF_SmartRenderInput in{};
        PF_SmartRenderExtra extra{&in, &cb};
        // The scope opened inside command() has already ended, so the current host is set again
        // for the second call.
        Current current(this);
        std::memset(&_out, 0, sizeof _out);
        // No parameter list is passed at this stage; the effect obtains values through
        // checkout_param and images through the callbacks in extra.
        err = _plugin.main(PF_Cmd_SMART_RENDER, &_in, &_out, nullptr, nullptr, &extra);
    }
    smartInput = smartOutput = nullptr;
    return err;
}

PF_Err Host::userChanged(int index) {
    Current current(this);
    std::memset(&_out, 0, sizeof _out);
    std::vector<PF_ParamDef> defs = paramsAt(_in.current_time, nullptr);
    std::vector<PF_ParamDef*> list;
    for (PF_ParamDef& d : defs) list.push_back(&d);
    // Cleared before the call, so that afterwards changed and uiUpdates describe this one event.
    for (Param& p : _params) p.changed = false, p.uiUpdates = 0;
    PF_UserChangedParamExtra extra{index};
    const PF_Err err = _plugin.main(PF_Cmd_USER_CHANGED_PARAM, &_in, &_out, list.data(), nullptr, &extra);
    for (std::size_t i = 0; i < defs.size(); ++i) {
        Param& p = _params[i];
        if (p.def.param_type == PF_Param_ARBITRARY_DATA && defs[i].u.arb_d.value != p.def.u.arb_d.value) {
            // A new handle replaces the value only when the effect flags the change.
            if (defs[i].change_flags & PF_ChangeFlag_CHANGED_VALUE) {
                // The host frees the old value itself, so an effect that supplies a new handle
                // must leave the old one alone. Ownership of the new handle passes to the
                // parameter.
                DisposeHandle(p.def.u.arb_d.value);
                p.def.u.arb_d.value = defs[i].u.arb_d.value;
            }
        }
        if (defs[i].change_flags & PF_ChangeFlag_CHANGED_VALUE) {
            p.changed = true;
            if (IsNumeric(p.def.param_type)) {
                // A flagged number becomes a constant, so existing keyframes are removed as in
                // setValue. Edits without the flag are ignored.
                p.keys.clear();
                SetNumber(p.def, GetNumber(defs[i]));
            }
        }
    }
    return err;
}

// ---- GPU host -----------------------------------------------------------------------------------

namespace {

// Sets both thread-local hosts, since Acquire and the GPU callbacks need the GPU host while effect
// callbacks with a null reference need the Host. Both are restored on exit.
struct CurrentGPU {
    CurrentGPU(GPUHost* g, Host* h) : previousGPU(t_gpuHost), previous(t_host) {
        t_gpuHost = g;
        t_host = h;
    }
    ~CurrentGPU() {
        t_gpuHost = previousGPU;
        t_host = previous;
    }
    GPUHost* previousGPU;
    Host* previous;
};

prSuiteError DeviceInfo(uint32_t, uint32_t, PrGPUDeviceInfo* info);
// A PPixHand here is a GPUFrame pointer in disguise, cast in GPUHost::render. The result is the
// address of the frame's buffer member, not the buffer's content, so the plug-in must dereference
// accordingly.
prSuiteError PPixData(PPixHand frame, void** data) {
    auto* f = reinterpret_cast<GPUFrame*>(frame);
    if (!f || !data) return suiteError_InvalidParms;
    *data = &f->buffer;
    return suiteError_NoError;
}
prSuiteError PPixRowBytes(PPixHand frame, int32_t* rowBytes) {
    auto* f = reinterpret_cast<GPUFrame*>(frame);
    if (!f || !rowBytes) return suiteError_InvalidParms;
    *rowBytes = f->rowBytes;
    return suiteError_NoError;
}
prSuiteError PPixFormat(PPixHand frame, uint32_t* format) {
    auto* f = reinterpret_cast<GPUFrame*>(frame);
    if (!f || !format) return suiteError_InvalidParms;
    *format = f->format;
    return suiteError_NoError;
}
prSuiteError PPixBounds(PPixHand frame, prRect* bounds) {
    auto* f = reinterpret_cast<GPUFrame*>(frame);
    if (!f || !bounds) return suiteError_InvalidParms;
    *bounds = f->bounds;
    return suiteError_NoError;
}
// The signature carries no host reference, so this works only on a thread inside a CurrentGPU
// scope. The node ID is ignored.
prSuiteError GetParamCb(PrNodeID, int32_t index, PrTime time, PrParam* param) {
    return t_gpuHost ? t_gpuHost->getParam(index, time, param) : suiteError_Fail;
}
// Fills suites that can be acquired but whose function does nothing beyond reporting that it is
// not implemented.
prSuiteError NotUsed() {
    return suiteError_NotImplemented;
}

const PrSDKGPUDeviceSuite kDeviceSuite{DeviceInfo, PPixData, PPixRowBytes};
const PrSDKGPUImageProcessingSuite kImageSuite{NotUsed};
const PrSDKMemoryManagerSuite kMemorySuite{NewPtr, DisposePtr, PtrSize};
const PrSDKPPixSuite kPPixSuite{PPixFormat, PPixBounds};
const PrSDKPPix2Suite kPPix2Suite{NotUsed};
const PrSDKTransitionSuite kTransitionSuite{NotUsed};
const PrSDKVideoSegmentSuite kSegmentSuite{GetParamCb};

}  // namespace

GPUHost::GPUHost(const Plugin& plugin, Host& host, std::uint32_t fw)
    : framework(fw), _plugin(plugin), _host(host), _device(vxengine::MetalDevice::create()),
      _queue(std::make_unique<vxengine::VXCommandQueue>(_device)) {
    _basic.AcquireSuite = Acquire;
    _basic.ReleaseSuite = Release;
    _suites.basicSuite = &_basic;
    _deviceInfo.outDeviceFramework = framework;
    // Passes the address of the shared_ptr, not of the device. It points at a member, as do the
    // suite pointers, so the GPUHost must stay in place and outlive the plug-in's use of them.
    _deviceInfo.outDeviceHandle = &_device;
    _deviceInfo.outCommandQueueHandle = _queue.get();
    _instance.piSuites = &_suites;
    _instance.inNodeID = 7;
    _instance.inTimelineID = 1;
}

GPUHost::~GPUHost() {
    // The instance goes first because the plug-in may still use the memory blocks while it is
    // being disposed.
    disposeInstance();
    for (PrMemoryPtr p : _memory) DisposePtr(p);
}

namespace {
prSuiteError DeviceInfo(uint32_t, uint32_t, PrGPUDeviceInfo* info) {
    if (!t_gpuHost || !info) return suiteError_InvalidParms;
    *info = PrGPUDeviceInfo{};
    info->outDeviceFramework = t_gpuHost->framework;
    info->outDeviceHandle = const_cast<std::shared_ptr<vxengine::MetalDevice>*>(&t_gpuHost->device());
    info->outCommandQueueHandle = t_gpuHost->queue();
    return suiteError_NoError;
}
}  // namespace

const void* GPUHost::suite(const std::string& name, int version) {
    if (_host.missingSuites.count(name)) return nullptr;
    if (name == kPrSDKGPUDeviceSuite && version == kPrSDKGPUDeviceSuiteVersion) return &kDeviceSuite;
    if (name == kPrSDKGPUImageProcessingSuite && version == kPrSDKGPUImageProcessingSuiteVersion) return &kImageSuite;
    if (name == kPrSDKMemoryManagerSuite && version == kPrSDKMemoryManagerSuiteVersion) return &kMemorySuite;
    if (name == kPrSDKPPixSuite && version == kPrSDKPPixSuiteVersion) return &kPPixSuite;
    if (name == kPrSDKPPix2Suite && version == kPrSDKPPix2SuiteVersion) return &kPPix2Suite;
    if (name == kPrSDKTransitionSuite && version == kPrSDKTransitionSuiteVersion) return &kTransitionSuite;
    if (name == kPrSDKVideoSegmentSuite && version == kPrSDKVideoSegmentSuiteVersion) return &kSegmentSuite;
    return nullptr;
}

prSuiteError GPUHost::getParam(int hostIndex, PrTime time, PrParam* out) {
    // Host index 0 therefore means parameter 1, and -1 would reach the input layer, which the
    // range check below rejects.
    const int index = hostIndex + 1;  // the host does not count the input layer
    if (!out || index <= 0 || index >= static_cast<int>(_host.params().size())) return suiteError_InvalidParms;
    const Param& p = _host.param(index);
    std::memset(out, 0, sizeof *out);
    const auto t = static_cast<std::int32_t>(time);
    switch (p.def.param_type) {
        case PF_Param_CHECKBOX:
            out->mType = kPrParamType_Bool;
            out->mBool = _host.valueAt(index, t) != 0.0;
            break;
        case PF_Param_FLOAT_SLIDER:
            out->mType = kPrParamType_Float64;
            out->mFloat64 = _host.valueAt(index, t);
            break;
        case PF_Param_SLIDER:
        case PF_Param_POPUP:
            out->mType = kPrParamType_Int32;
            out->mInt32 = static_cast<int32_t>(std::lround(_host.valueAt(index, t)));
            break;
        case PF_Param_ARBITRARY_DATA: {
            const auto bytes = HandleBytes(p.def.u.arb_d.value);
            PrMemoryPtr ptr = NewPtr(static_cast<uint32_t>(bytes.size()));
            if (!bytes.empty()) std::memcpy(ptr, bytes.data(), bytes.size());
            out->mType = kPrParamType_PrMemoryPtr;
            out->mMemoryPtr = ptr;
            // The block stays owned by this GPUHost and is freed in its destructor, so repeated
            // text reads add up until then.
            _memory.push_back(ptr);
            break;
        }
        default: return suiteError_InvalidParms;
    }
    return suiteError_NoError;
}

// Fills filter and info through the plug-in's GPU entry. Until this has succeeded, filter may have
// no functions to call.
prSuiteError GPUHost::registerFilter(std::int32_t index) {
    if (!_plugin.gpuEntry) return suiteError_Fail;
    CurrentGPU current(this, &_host);
    return _plugin.gpuEntry(1, &index, 1, &_suites, &filter, &info);
}

prSuiteError GPUHost::createInstance() {
    CurrentGPU current(this, &_host);
    const prSuiteError err = filter.CreateInstance ? filter.CreateInstance(&_instance) : suiteError_Fail;
    // Disposal is due only when creation did not fail, failures being negative codes, and the
    // plug-in left private data behind.
    _created = err >= 0 && _instance.ioPrivatePluginData;
    return err;
}

prSuiteError GPUHost::render(GPUFrame& frame, PrTime time) {
    CurrentGPU current(this, &_host);
    PrGPUFilterRenderParams params{};
    params.inClipTime = time;
    params.inSequenceTime = time;
    PPixHand out = reinterpret_cast<PPixHand>(&frame);
    // The same handle serves as the single input and as the output, so a plug-in that works in
    // place overwrites the caller's frame.
    return filter.Render ? filter.Render(&_instance, &params, &out, 1, &out) : suiteError_Fail;
}

void GPUHost::disposeInstance() {
    // Makes a repeated call harmless, which matters because the destructor calls this again after
    // an explicit disposal.
    if (!_created) return;
    CurrentGPU current(this, &_host);
    filter.DisposeInstance(&_instance);
    _created = false;
}

}  // namespace vxai::effecthost
