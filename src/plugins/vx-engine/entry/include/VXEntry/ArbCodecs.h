#pragma once
// The arbitrary-data parameters: text values (UTF-16LE bytes without
// terminator in a host handle: the four UUID texts and the "Directory" JSON)
// and the 220-byte VXx::Parameters record, created, copied, flattened,
// compared, printed and scanned for the host through one family of handlers.

#include "AEHost/Effect.h"
#include "VXEntry/VXx.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vxai::vxengine {

// UTF-8 <-> UTF-16LE. Malformed UTF-8 gives none; unpaired UTF-16 surrogates
// decode as U+FFFD.
std::optional<std::u16string> Utf8ToUtf16(const char* text, std::size_t length);
std::string Utf16LEToUtf8(const void* bytes, std::size_t byteCount);

struct VXAEString {
    static std::size_t sizeDefault(int id);
    static bool outDefault(int id, void* out, std::size_t size);
    static std::size_t sizeFlat(const void*, std::size_t n) { return n; }
    static std::size_t sizeUnflat(const void*, std::size_t n) { return n; }
    static bool flatten(const void* src, std::size_t n, void* dst, std::size_t dstSize);
    static bool unflatten(const void* src, std::size_t n, void* dst, std::size_t dstSize);
    static std::string unflatten(const void* p, std::size_t n);
    static std::size_t sizeString(const void* p, std::size_t n);
    static bool outString(const void* p, std::size_t n, char* buffer, std::size_t size);
    static std::size_t sizeFromString(const char* text, std::size_t n);
    static bool fromString(const char* text, std::size_t n, void* dst, std::size_t dstSize);
};

template <class T>
struct VXAEVXxFlat {
    static constexpr std::size_t kSize = sizeof(T);
};

// The decoded text of n UTF-16LE bytes; empty when p is null or n <= 1.
std::string GetArbNSStringFromFlat(const void* p, std::size_t n);
std::string GetArbStringFromFlat(const void* p, std::size_t n);
std::string GetArbString(PF_Handle handle, const PF_HandleSuite2* suite);
// Writes the text into a text handle resized to exactly its UTF-16LE size
// (so no tail of a longer old text survives) and returns the handle to keep;
// `changed` tells whether the bytes differ from before. Null when the handle
// cannot be allocated (the old one is then kept by the caller).
PF_Handle SetArbString(PF_Handle handle, const PF_HandleSuite2* suite, const std::string& text, bool& changed);
PF_Handle SetArbParameters(PF_Handle handle, const PF_HandleSuite2* suite, const VXx::Parameters& record);

PF_Err HandleArbitrary(PF_InData* in_data, PF_OutData* out_data, PF_ArbParamsExtra* extra);
PF_Err CreateDefaultArb(PF_InData* in_data, PF_OutData* out_data, int id, PF_ArbitraryH& handle);

}  // namespace vxai::vxengine
