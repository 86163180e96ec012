/*
 * Moves the effect's arbitrary parameters between the host's handles, flat bytes and printable
 * text. HandleArbitrary picks a codec by parameter id, and HandleArbitraryClass turns the host's
 * request into a call on it: TextCodec stores UTF-16LE text through VXAEString, RecordCodec stores
 * one fixed-size VXx::Parameters and prints it as JSON. Both make handles with NewHandleWith and
 * reach the bytes through Locked, which pairs the lock with its unlock. GetArbString, SetArbString
 * and SetArbParameters work on the same layouts for direct callers. No state is kept between
 * calls; the data lives in the handles.
 */
#include "VXEntry/ArbCodecs.h"

#include "VXEntry/Params.h"
#include "VXEntry/Suites.h"

#include <algorithm>
#include <cstring>

namespace vxai::vxengine {

// ---- UTF conversions ----------------------------------------------------------------

std::optional<std::u16string> Utf8ToUtf16(const char* text, std::size_t length) {
    // Strict decoder: one bad byte makes the whole result nullopt, so callers can tell refused
    // text from empty text. A null pointer counts as empty. `length` is in bytes, without a
    // terminator.
    std::u16string out;
    if (!text) return out;
    // UTF-16 needs at most one unit per UTF-8 byte (four bytes give two units), so this holds the
    // whole result.
    out.reserve(length);
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < length) {
        const unsigned char c = s[i];
        char32_t cp;
        std::size_t extra;
        // The lead byte gives the top bits and the number of continuation bytes. For E2 82 AC the
        // lead leaves cp = 2 and extra = 2; the loop below makes that 0x82 and then 0x20AC.
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            // A stray continuation byte (80 to BF) or a byte from F8 up cannot begin a character.
            return std::nullopt;
        }
        // Must stay ahead of the loop, which reads up to s[i + extra]. With length 3 and a
        // two-byte lead at i = 2, 2 + 1 >= 3 refuses the text.
        if (i + extra >= length) return std::nullopt;  // a sequence cut short
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return std::nullopt;
            cp = cp << 6 | (s[i + k] & 0x3F);
        }
        // The smallest code point for each sequence length, indexed by extra. It refuses overlong
        // forms: C0 80 decodes to 0, below the 0x80 that a two-byte sequence must reach.
        static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        if (cp >= 0x10000) {
            // The 20 bits left after the subtraction are split into two tens. U+1F600 leaves
            // 0xF600, whose parts 0x3D and 0x200 give the pair D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += extra + 1;
    }
    return out;
}

std::string Utf16LEToUtf8(const void* bytes, std::size_t byteCount) {
    // Lenient where Utf8ToUtf16 is strict: there is no failure result, and damaged stored text
    // still comes out as valid UTF-8. An odd last byte is dropped by the division below.
    std::string out;
    if (!bytes) return out;
    const auto* b = static_cast<const unsigned char*>(bytes);
    const std::size_t units = byteCount / 2;
    // Builds the unit from single bytes, so the source needs no alignment and the machine's byte
    // order does not matter.
    auto unit = [&](std::size_t i) { return static_cast<char32_t>(b[2 * i] | b[2 * i + 1] << 8); };
    for (std::size_t i = 0; i < units; ++i) {
        char32_t cp = unit(i);
        // `i + 1 < units` has to be tested before unit(i + 1) is read, since a high surrogate can
        // be the last unit. The inner ++i skips the low half of a pair.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner becomes U+FFFD, because encoding it directly would
            // give invalid UTF-8.
            cp = 0xFFFD;
        }
        // Each trailing byte carries six bits and the lead byte the rest: 0x1F600 comes out as F0
        // 9F 98 80.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | cp >> 6));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | cp >> 12));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | cp >> 18));
            out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

namespace {

// Writes exactly 2 * text.size() bytes, low byte first, and no terminator. The caller must have
// made sure that dst has that room.
void PutUtf16LE(const std::u16string& text, void* dst) {
    auto* d = static_cast<unsigned char*>(dst);
    for (std::size_t i = 0; i < text.size(); ++i) {
        d[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
        d[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
    }
}

// Null means that the parameter has no default text and starts empty. A text returned here must be
// 36 characters long, since sizeDefault and outDefault count on 72 bytes.
const char* DefaultText(int id) {
    switch (id) {
        case kParamIDTUUID: return kVXUUID709IDT;
        case kParamODTUUID: return kVXUUID709ODT;
        case kParamShowLookUUID:
        case kParamShotUUID: return kNilUUIDText;
        default: return nullptr;
    }
}

}  // namespace

// ---- VXAEString -----------------------------------------------------------------------

std::size_t VXAEString::sizeDefault(int id) {
    // 36 characters of one UTF-16 unit each take 36 * 2 = 72 bytes.
    return DefaultText(id) ? 72 : 0;
}

// Fails only when a default text exists and does not fit. The conversion result is dereferenced
// without a test, so the default texts must be valid UTF-8.
bool VXAEString::outDefault(int id, void* out, std::size_t size) {
    if (const char* text = DefaultText(id)) {
        if (!out || size < 72) return false;
        PutUtf16LE(*Utf8ToUtf16(text, 36), out);
        return true;
    }
    // Without a default text one zero unit is written if there is room; with the size 0 that
    // sizeDefault gives, nothing is written.
    if (out && size > 1) std::memset(out, 0, 2);
    return true;
}

bool VXAEString::flatten(const void* src, std::size_t n, void* dst, std::size_t dstSize) {
    // Nothing to copy is a success, so null pointers are accepted along with a zero size. A
    // smaller destination receives only the first dstSize bytes.
    if (n == 0 || dstSize == 0) return true;
    if (!src || !dst) return false;
    std::memcpy(dst, src, std::min(n, dstSize));
    return true;
}

bool VXAEString::unflatten(const void* src, std::size_t n, void* dst, std::size_t dstSize) {
    // Stored text and flat text are the same bytes, so one copy serves both directions.
    return flatten(src, n, dst, dstSize);
}

std::string VXAEString::unflatten(const void* p, std::size_t n) {
    if (!p || n <= 1) return {};
    return Utf16LEToUtf8(p, n);
}

// The room outString needs, in UTF-8 bytes with the terminator: the 72 bytes of a UUID text give
// 37, and empty text still needs 1.
std::size_t VXAEString::sizeString(const void* p, std::size_t n) {
    if (n < 2) return 1;
    return unflatten(p, n).size() + 1;
}

bool VXAEString::outString(const void* p, std::size_t n, char* buffer, std::size_t size) {
    if (n < 2) {
        if (buffer && size > 0) buffer[0] = '\0';
        return true;
    }
    // From here on it is all or nothing: text that does not fit with its terminator is refused, as
    // cutting it could split a UTF-8 sequence.
    if (!p || !buffer) return false;
    const std::string text = unflatten(p, n);
    if (text.size() + 1 > size) return false;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return true;
}

// The last of the n bytes is taken as the terminator and left out, so n = 37 gives 36 characters
// and 72 bytes. Invalid UTF-8 gives 0, just as empty text does; fromString tells the two apart.
std::size_t VXAEString::sizeFromString(const char* text, std::size_t n) {
    if (!text) return 0;
    if (n == 0) return 1;
    const auto u16 = Utf8ToUtf16(text, n - 1);
    return u16 ? u16->size() * 2 : 0;
}

bool VXAEString::fromString(const char* text, std::size_t n, void* dst, std::size_t dstSize) {
    if (n == 0) return true;
    if (!text || !dst) return false;
    const auto u16 = Utf8ToUtf16(text, n - 1);
    // Both tests come before the first write, so a refused text leaves dst untouched.
    if (!u16 || u16->size() * 2 > dstSize) return false;
    PutUtf16LE(*u16, dst);
    return true;
}

// ---- Text functions ---------------------------------------------------------------------

std::string GetArbNSStringFromFlat(const void* p, std::size_t n) {
    return VXAEString::unflatten(p, n);
}

std::string GetArbStringFromFlat(const void* p, std::size_t n) {
    const std::size_t size = VXAEString::sizeString(p, n);
    std::string out(size, '\0');
    if (!VXAEString::outString(p, n, out.data(), size)) return {};
    // outString needed room for the terminator, which a std::string does not count in its size.
    out.resize(size - 1);
    return out;
}

std::string GetArbString(PF_Handle handle, const PF_HandleSuite2* suite) {
    // The text is converted before the unlock, so the result does not depend on the handle
    // afterwards. A missing handle or suite, an empty handle and a failed lock all read as empty
    // text.
    if (!handle || !suite) return {};
    const std::size_t size = suite->host_get_handle_size(handle);
    if (size == 0) return {};
    const void* p = suite->host_lock_handle(handle);
    std::string text = p ? GetArbStringFromFlat(p, size) : std::string{};
    suite->host_unlock_handle(handle);
    return text;
}

PF_Handle SetArbString(PF_Handle handle, const PF_HandleSuite2* suite, const std::string& text, bool& changed) {
    // The caller must go on with the returned handle, because a resize may move the old one and
    // the fallback disposes of it. `changed` turns true when a handle is created or resized, or
    // when text of equal size differs.
    changed = false;
    const auto u16 = Utf8ToUtf16(text.data(), text.size());
    // Text that is not valid UTF-8 leaves the handle and its contents as they were.
    if (!suite || !u16) return handle;
    const std::size_t size = u16->size() * 2;
    if (!handle) {
        handle = suite->host_new_handle(size);
        if (!handle) return nullptr;
        changed = true;
    } else if (suite->host_get_handle_size(handle) != size) {
        // Exactly the text's size: a longer handle would keep an old tail.
        if (suite->host_resize_handle(size, &handle) != PF_Err_NONE) {
            // The new handle is obtained before the old one is disposed of, so when memory runs
            // out the caller still has the old one.
            PF_Handle fresh = suite->host_new_handle(size);
            if (!fresh) return handle;
            suite->host_dispose_handle(handle);
            handle = fresh;
        }
        changed = true;
    }
    void* p = suite->host_lock_handle(handle);
    if (!p && size > 0) {
        suite->host_unlock_handle(handle);
        return handle;
    }
    // Equal size does not mean equal text: two different UUIDs both take 72 bytes. Only in this
    // case are the contents compared, and equal text is not written again.
    if (!changed) changed = size > 0 && Utf16LEToUtf8(p, size) != text;
    if (changed && size > 0) PutUtf16LE(*u16, p);
    suite->host_unlock_handle(handle);
    return handle;
}

PF_Handle SetArbParameters(PF_Handle handle, const PF_HandleSuite2* suite, const VXx::Parameters& record) {
    // A handle shorter than the record is replaced and disposed of, so the caller must use the one
    // returned. A long enough handle is reused, and its bytes past the record stay. If no new
    // handle can be had, the old one comes back unchanged.
    if (!suite) return handle;
    if (!handle || suite->host_get_handle_size(handle) < sizeof record) {
        PF_Handle fresh = suite->host_new_handle(sizeof record);
        if (!fresh) return handle;
        if (handle) suite->host_dispose_handle(handle);
        handle = fresh;
    }
    if (void* p = suite->host_lock_handle(handle)) std::memcpy(p, &record, sizeof record);
    suite->host_unlock_handle(handle);
    return handle;
}

// ---- The handler family --------------------------------------------------------------------

namespace {

// Locks a handle for one scope.
class Locked {
public:
    // A null handle is allowed: it is never locked, get() gives null and size() gives 0. get() can
    // also be null for a real handle whose lock failed, so callers test it.
    Locked(const PF_HandleSuite2* suite, PF_Handle h) : _suite(suite), _h(h), _p(h ? suite->host_lock_handle(h) : nullptr) {}
    ~Locked() {
        if (_h) _suite->host_unlock_handle(_h);
    }
    void* get() const { return _p; }
    std::size_t size() const { return _h ? _suite->host_get_handle_size(_h) : 0; }

private:
    const PF_HandleSuite2* _suite;
    PF_Handle _h;
    void* _p;
};

// A new handle holding `n` bytes of `src` (none: zero-filled).
PF_Err NewHandleWith(const PF_HandleSuite2* suite, std::size_t size, const void* src, std::size_t n,
                     PF_ArbitraryH* out) {
    PF_Handle h = suite->host_new_handle(size);
    *out = h;
    // *out is already set at this point, so on failure the caller sees a null handle and not an
    // old value.
    if (!h) return PF_Err_OUT_OF_MEMORY;
    Locked l(suite, h);
    if (size > 0 && l.get()) {
        // Clearing comes first, so when src is shorter than the handle the remaining bytes are
        // zero.
        std::memset(l.get(), 0, size);
        if (src && n > 0) std::memcpy(l.get(), src, std::min(size, n));
    }
    return PF_Err_NONE;
}

// Text handles vary in size and hold no terminator; the handle's size is the only record of the
// text's length.
struct TextCodec {
    static PF_Err newDefault(const PF_HandleSuite2* s, int id, PF_ArbitraryH* out) {
        const std::size_t size = VXAEString::sizeDefault(id);
        PF_Err err = NewHandleWith(s, size, nullptr, 0, out);
        if (err) return err;
        Locked l(s, *out);
        VXAEString::outDefault(id, l.get(), size);
        return PF_Err_NONE;
    }
    static std::size_t flatSize(const PF_HandleSuite2* s, PF_ArbitraryH h) { return s->host_get_handle_size(h); }
    static PF_Err flatten(const PF_HandleSuite2* s, PF_ArbitraryH h, void* buffer, std::size_t bufferSize) {
        const std::size_t size = s->host_get_handle_size(h);
        if (size == 0 || bufferSize == 0) return PF_Err_NONE;
        Locked l(s, h);
        if (!l.get()) return PF_Err_INTERNAL_STRUCT_DAMAGED;
        VXAEString::flatten(l.get(), size, buffer, bufferSize);
        return PF_Err_NONE;
    }
    static PF_Err unflatten(const PF_HandleSuite2* s, const void* flat, std::size_t n, PF_ArbitraryH* out) {
        return NewHandleWith(s, n, flat, n, out);
    }
    static std::uint32_t printSize(const PF_HandleSuite2* s, PF_ArbitraryH h) {
        // Uses the same conversion as print, so a buffer of this size is large enough for it.
        Locked l(s, h);
        return static_cast<std::uint32_t>(VXAEString::sizeString(l.get(), l.size()));
    }
    static void print(const PF_HandleSuite2* s, PF_ArbitraryH h, char* buffer, std::size_t size) {
        Locked l(s, h);
        VXAEString::outString(l.get(), l.size(), buffer, size);
    }
    static PF_Err scan(const PF_HandleSuite2* s, const char* text, std::size_t n, PF_ArbitraryH* out) {
        // Text that cannot be converted gives size 0, and so an empty handle instead of an error.
        const std::size_t size = VXAEString::sizeFromString(text, n);
        PF_Err err = NewHandleWith(s, size, nullptr, 0, out);
        if (err) return err;
        Locked l(s, *out);
        VXAEString::fromString(text, n, l.get(), size);
        return PF_Err_NONE;
    }
};

// A handle holds the raw bytes of one record, kSize long. Only print and scan go through JSON.
struct RecordCodec {
    using T = VXx::Parameters;
    static constexpr std::size_t kSize = VXAEVXxFlat<T>::kSize;
    static PF_Err newDefault(const PF_HandleSuite2* s, int, PF_ArbitraryH* out) {
        const T record{};
        return NewHandleWith(s, kSize, &record, kSize, out);
    }
    static std::size_t flatSize(const PF_HandleSuite2*, PF_ArbitraryH) { return kSize; }
    static PF_Err flatten(const PF_HandleSuite2* s, PF_ArbitraryH h, void* buffer, std::size_t bufferSize) {
        // Unlike text, a record is not cut to fit a smaller buffer.
        if (bufferSize < kSize || !buffer) return PF_Err_INTERNAL_STRUCT_DAMAGED;
        const T record = get(s, h);
        std::memcpy(buffer, &record, kSize);
        return PF_Err_NONE;
    }
    static PF_Err unflatten(const PF_HandleSuite2* s, const void* flat, std::size_t n, PF_ArbitraryH* out) {
        // Starting from the defaults lets short flat data work: with n = kSize - 4 the last four
        // bytes keep their default values. Longer data is cut to kSize.
        T record{};
        if (flat) std::memcpy(&record, flat, std::min(n, kSize));
        // Flat bytes can hold any bit pattern, NaN and infinity included, so the record passes
        // through make_finite before it reaches a handle.
        record = VXx::make_finite(record);
        return NewHandleWith(s, kSize, &record, kSize, out);
    }
    static std::uint32_t printSize(const PF_HandleSuite2* s, PF_ArbitraryH h) {
        return static_cast<std::uint32_t>(VXx::as_json(get(s, h)) + 1);
    }
    static void print(const PF_HandleSuite2* s, PF_ArbitraryH h, char* buffer, std::size_t size) {
        VXx::to_json(get(s, h), buffer, size);
    }
    static PF_Err scan(const PF_HandleSuite2* s, const char* text, std::size_t n, PF_ArbitraryH* out) {
        T record{};
        if (text) VXx::from_json(text, strnlen(text, n), record);
        return NewHandleWith(s, kSize, &record, kSize, out);
    }
    // The record of a handle; a short handle's missing bytes are the default's.
    static T get(const PF_HandleSuite2* s, PF_ArbitraryH h) {
        T record{};
        Locked l(s, h);
        if (l.get()) std::memcpy(&record, l.get(), std::min(l.size(), kSize));
        return record;
    }
};

PF_Err CopyHandle(const PF_HandleSuite2* s, PF_ArbitraryH src, PF_ArbitraryH* dst) {
    // The copy is of raw bytes and needs no codec. The source stays locked until the new handle is
    // filled, since its pointer is read there.
    Locked l(s, src);
    return NewHandleWith(s, l.size(), l.get(), l.size(), dst);
}

template <class Codec>
PF_Err HandleArbitraryClass(PF_InData* in_data, PF_OutData* out_data, PF_ArbParamsExtra* extra) {
    // The codec supplies what depends on the layout; dispose, copy, interpolation and comparison
    // work on plain handles and are shared. Where a case tests its pointers, a missing one makes
    // the request a no-op that still returns PF_Err_NONE.
    auto suite = AcquireHandleSuite(in_data, out_data);
    const PF_HandleSuite2* s = suite.get();
    auto& u = extra->u;
    switch (extra->which_function) {
        case PF_Arbitrary_NEW_FUNC:
            if (!u.new_func_params.arbPH) return PF_Err_NONE;
            return Codec::newDefault(s, extra->id, u.new_func_params.arbPH);
        case PF_Arbitrary_DISPOSE_FUNC:
            if (u.dispose_func_params.arbH) s->host_dispose_handle(u.dispose_func_params.arbH);
            return PF_Err_NONE;
        case PF_Arbitrary_COPY_FUNC:
            if (!u.copy_func_params.src_arbH || !u.copy_func_params.dst_arbPH) return PF_Err_NONE;
            return CopyHandle(s, u.copy_func_params.src_arbH, u.copy_func_params.dst_arbPH);
        case PF_Arbitrary_FLAT_SIZE_FUNC:
            if (!u.flat_size_func_params.arbH || !u.flat_size_func_params.flat_data_sizePLu) return PF_Err_NONE;
            *u.flat_size_func_params.flat_data_sizePLu =
                static_cast<std::uint32_t>(Codec::flatSize(s, u.flat_size_func_params.arbH));
            return PF_Err_NONE;
        case PF_Arbitrary_FLATTEN_FUNC:
            if (!u.flatten_func_params.arbH) return PF_Err_NONE;
            return Codec::flatten(s, u.flatten_func_params.arbH, u.flatten_func_params.flat_dataPV,
                                  u.flatten_func_params.buf_sizeLu);
        case PF_Arbitrary_UNFLATTEN_FUNC:
            if (!u.unflatten_func_params.arbPH) return PF_Err_NONE;
            return Codec::unflatten(s, u.unflatten_func_params.flat_dataPV, u.unflatten_func_params.buf_sizeLu,
                                    u.unflatten_func_params.arbPH);
        case PF_Arbitrary_INTERP_FUNC:
            // There is no blending: the value between two keyframes is a copy of the left one.
            if (!u.interp_func_params.left_arbH || !u.interp_func_params.interpPH) return PF_Err_NONE;
            return CopyHandle(s, u.interp_func_params.left_arbH, u.interp_func_params.interpPH);
        case PF_Arbitrary_COMPARE_FUNC: {
            auto& c = u.compare_func_params;
            if (!c.a_arbH || !c.b_arbH || !c.compareP) return PF_Err_NONE;
            Locked a(s, c.a_arbH), b(s, c.b_arbH);
            // Equality is by bytes. The sizes are compared first because memcmp reads a.size()
            // bytes from both sides. Two empty handles are equal, and a failed lock counts as not
            // equal.
            if (a.size() != b.size()) {
                *c.compareP = PF_ArbCompare_NOT_EQUAL;
            } else {
                const bool same = a.size() == 0 || (a.get() && b.get() && std::memcmp(a.get(), b.get(), a.size()) == 0);
                *c.compareP = same ? PF_ArbCompare_EQUAL : PF_ArbCompare_NOT_EQUAL;
            }
            return PF_Err_NONE;
        }
        case PF_Arbitrary_PRINT_SIZE_FUNC:
            if (!u.print_size_func_params.arbH || !u.print_size_func_params.print_sizePLu) return PF_Err_NONE;
            *u.print_size_func_params.print_sizePLu = Codec::printSize(s, u.print_size_func_params.arbH);
            return PF_Err_NONE;
        case PF_Arbitrary_PRINT_FUNC:
            if (!u.print_func_params.arbH || !u.print_func_params.print_bufferPC) return PF_Err_NONE;
            Codec::print(s, u.print_func_params.arbH, u.print_func_params.print_bufferPC,
                         u.print_func_params.print_sizeLu);
            return PF_Err_NONE;
        case PF_Arbitrary_SCAN_FUNC:
            if (!u.scan_func_params.arbPH) return PF_Err_NONE;
            return Codec::scan(s, u.scan_func_params.bufPC, u.scan_func_params.bytes_to_scanLu,
                               u.scan_func_params.arbPH);
        default:
            return PF_Err_NONE;
    }
}

bool IsTextParam(int id) {
    // The range test depends on the order of the ids: one numbered between kParamIDTUUID and
    // kParamShotUUID is treated as text.
    return (id >= kParamIDTUUID && id <= kParamShotUUID) || id == kParamDirectory;
}

}  // namespace

PF_Err HandleArbitrary(PF_InData* in_data, PF_OutData* out_data, PF_ArbParamsExtra* extra) {
    if (!extra) return PF_Err_NONE;
    if (IsTextParam(extra->id)) return HandleArbitraryClass<TextCodec>(in_data, out_data, extra);
    if (extra->id == kParamAlternativeParameters) return HandleArbitraryClass<RecordCodec>(in_data, out_data, extra);
    return PF_Err_NONE;
}

PF_Err CreateDefaultArb(PF_InData* in_data, PF_OutData* out_data, int id, PF_ArbitraryH& handle) {
    // For an id without arbitrary data the handle is left untouched. The others use the same
    // newDefault as PF_Arbitrary_NEW_FUNC, so both ways give the same default.
    if (!IsTextParam(id) && id != kParamAlternativeParameters) return PF_Err_NONE;
    auto suite = AcquireHandleSuite(in_data, out_data);
    return IsTextParam(id) ? TextCodec::newDefault(suite.get(), id, &handle)
                           : RecordCodec::newDefault(suite.get(), id, &handle);
}

}  // namespace vxai::vxengine
