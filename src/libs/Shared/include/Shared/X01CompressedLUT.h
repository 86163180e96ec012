#pragma once
// A look document's colour table as the document stores it: the entries as RGB
// float triples and the compressed bytes that the X01 XML carries as base64.
//
// Uncompressed payload: the entries one after the other, 12 bytes each (red,
// green, blue as little-endian binary32), no header, no alpha, no padding;
// `size` entries for 1D, size^3 for 3D, red index fastest. When both `data` and
// `compressed` are present, `compressed` decodes to `data` bit for bit.
//
// Codes in the XL_C element: LZ4 frame 1, xz 3, raw deflate 4, none 0. The
// desktop writes only these; the effect plug-ins read every other non-zero
// code (2, negative, unknown) as raw deflate, and so does the decoder here when
// `algorithm` is unset and `compressor` holds such a code.

#include "Shared/X01Dialect.h"
#include "Util/Compression.h"

#include <glm/vec3.hpp>
#include <tl/expected.hpp>
#include <glm/vec4.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vxai {

class X01LUT;

static_assert(sizeof(glm::vec3) == 12, "payload triples are copied as raw memory");

class X01CompressedLUT {
public:
    // Payloads whose uncompressed form would reach the codecs' output cap are
    // refused by the document reader before anything is decoded.
    static constexpr std::uint64_t kMaxEntries = (kMaxDecompressedSize - 1) / 12;

    std::vector<glm::vec3> data;          // decoded entries, empty until decoded
    std::vector<std::byte> compressed;    // encoded `data`, as stored in the document
    std::int32_t numDimensions = 0;       // 1 or 3 (checked by consumers, not here)
    std::int32_t size = 0;                // entries per axis
    std::optional<CompressionAlgorithm> algorithm;
    // The XL_C code as stored (0 while unset). `algorithm`, when set, decides
    // the codec; else this code through PluginAlgorithmForCompressionCode.
    std::int64_t compressor = 0;

    X01CompressedLUT() = default;
    // From RGBA entries (alpha dropped); compresses at once. The entry count
    // must be size^dimensions: a mismatch is a fatal assertion (caller's bug).
    X01CompressedLUT(std::vector<glm::vec4>::const_iterator first,
                     std::vector<glm::vec4>::const_iterator last, int dimensions, int size,
                     CompressionAlgorithm algorithm);
    // The same from RGB triples, taken as `data` without a copy.
    X01CompressedLUT(std::vector<glm::vec3> rgb, int dimensions, int size, CompressionAlgorithm algorithm);

    // Fills `data` from `compressed`. False without a log line when the payload
    // is not ready (no bytes, no algorithm, zero dimensions or size); false and
    // one line when the codec refuses the bytes or their length is not a
    // multiple of 12: "Unable to decompress data of length {}" (desktop), or
    // "ERR: unable to decompress data <payload> (<reason>) in
    // processCompressedData" (effect plug-ins).
    bool processCompressedData(X01Dialect dialect = X01Dialect::eDesktop);
    // Whether the payload decodes to exactly expectedByteCount() bytes of
    // finite values, told without holding the table: by the size the
    // payload states in its own headers (an LZ4 frame, an .xz index: their
    // bodies are then read only when decoded), else by decoding through a
    // small window (raw deflate, an xz payload whose index does not read).
    // False when not ready, and false with processCompressedData's log line
    // when the codec refuses the bytes, or "ERR: decompressed x01 size
    // (<bytes>) not a match for target size (<bytes>) in <operation>" (the
    // desktop's: "Unable to decompress data of length {}") for another size.
    [[nodiscard]] bool checkDecodes(X01Dialect dialect, const char* operation) const;
    // Fills `compressed` from `data`; false (nothing changed) when not ready or
    // the codec fails, then with "Unable to compress data of length {} with
    // code {}" (desktop) or "ERR: unable to compress data <entries> (<reason>)
    // in processUncompressedData" (effect plug-ins).
    bool processUncompressedData(X01Dialect dialect = X01Dialect::eDesktop);
    // The effect plug-ins' payload of a table (alpha dropped), compressed with
    // the codec of an XL_C code: none, after "ERR: no LUT data available,
    // bailing, FromLUT" for a table without entries, or after "ERR: unable to
    // compress data <entries> using alg <code> in FromLUT" when compressing fails.
    [[nodiscard]] static std::optional<X01CompressedLUT> FromLUT(const X01LUT& lut, std::int64_t code);
    // Re-encodes with another codec, decoding first when only bytes are held.
    bool recompress(CompressionAlgorithm newAlgorithm);
    // The plug-ins' form: switches to the codec of an XL_C code. Nothing
    // happens for the current code. With updateLUTData the payload is decoded
    // with the old code when only bytes are held, then re-encoded with the
    // new one (failures only logged; the new code stays); without, only the
    // code is stored (the reader's form, before the payload has arrived).
    void setCompressor(std::int64_t code, bool updateLUTData = true);

    // The code that the payload is in: the code of `algorithm` when set, else `compressor`.
    [[nodiscard]] std::int64_t code() const;
    // The codec that decodes the payload; none for code 0.
    [[nodiscard]] std::optional<CompressionAlgorithm> codec() const;
    // Bytes held, a codec, and non-zero dimensions and size.
    [[nodiscard]] bool readyToProcess() const;

    // Decodes the payload straight into caller memory (a GPU buffer) without
    // touching `data`. The bytes written; 0 unless ready, and unless the payload
    // decodes to exactly expectedByteCount() bytes within capacity.
    [[nodiscard]] std::size_t decompressTo(std::byte* destination, std::size_t capacity) const;
    // expectedEntryCount() x 12, in 64 bits (a 1625-point cube overflows 32).
    [[nodiscard]] std::optional<std::uint64_t> expectedByteCount() const;

    // size^numDimensions when numDimensions is 1 or 3, size is at least 1 and
    // the count stays within kMaxEntries; computed without overflow.
    [[nodiscard]] std::optional<std::uint64_t> expectedEntryCount() const;
    // `data` holds exactly expectedEntryCount() entries.
    [[nodiscard]] bool isConsistent() const;
    // isConsistent(), and in the effect plug-ins' form a payload that does not
    // fill its table logged as such: "ERR: unrecognized dim count (<dims>) in
    // <operation>" for dimensions other than 1 and 3, then "ERR: decompressed
    // x01 size (<bytes>) not a match for target size (<bytes>) in <operation>"
    // (target 0 for such dimensions).
    [[nodiscard]] bool fillsTable(X01Dialect dialect, const char* operation) const;

    // The rule every reader applies to decoded triples, in place: a NaN or an
    // infinity refuses the table (eRefused, logged in the dialect's words:
    // "The LUT holds nan in entry 1 (R), which is no colour value; LUT not
    // read", "ERR: non-finite value nan in entry 1 of the LUT data in
    // processCompressedData"); values beyond -kMaxTableValue..kMaxTableValue
    // are taken as the limit (eClamped, one line saying how many).
    enum class Values { eRefused, eKept, eClamped };
    [[nodiscard]] static Values TakeColourValues(std::span<glm::vec3> triples, X01Dialect dialect);

    // Entries, bytes, dimensions, size and code(): a code held as `algorithm`
    // equals the same code held as `compressor`.
    bool operator==(const X01CompressedLUT& o) const;

private:
    // The codec's output for `data`, or why there is none.
    [[nodiscard]] tl::expected<std::vector<std::byte>, std::string> encoded() const;
    // Takes decoded triples as `data` when their values are colours (see
    // processCompressedData); false when they are refused.
    bool takeDecoded(std::vector<glm::vec3> triples, X01Dialect dialect);
    // The log line of a payload the codec refuses (`bytes`: how many it gave, if any).
    void logRefused(X01Dialect dialect, std::optional<std::size_t> bytes) const;
};

// XL_C code of an algorithm (0 for none) and back (unknown codes give none).
[[nodiscard]] int CompressionCodeForAlgorithm(const std::optional<CompressionAlgorithm>& algorithm);
[[nodiscard]] std::optional<CompressionAlgorithm> AlgorithmForCompressionCode(int code);
// The plug-ins' reading of a code: 1 LZ4, 3 xz, 0 none, any other raw deflate.
[[nodiscard]] std::optional<CompressionAlgorithm> PluginAlgorithmForCompressionCode(std::int64_t code);
// The platform algorithm number (PlatformAlgorithm) of a code: 1 to 1 (LZ4),
// 3 to 2 (xz), every other code, 0 included, to 3 (raw deflate).
[[nodiscard]] int nsCompAlgoForX01LUTCompressor(std::int64_t code);

}  // namespace vxai
