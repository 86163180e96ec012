#pragma once
// The working form of a colour lookup table: a 1D or 3D table of RGBA float
// entries, made from a look document's payload, a .cube file, a flat float
// array (GPU, model output) or as an identity table.
//
// Entry order: 1D entry i at index i; 3D entry (r, g, b) at r + size*(g + size*b)
// (red fastest, the order of .cube triplet lines). Grid position of index i is
// i/(size-1), so the table samples 0..1 on every axis. Alpha is carried, never
// used by lookups; entries made from RGB data get alpha 1.
//
// A plain value: const operations may run on several threads at once.

#include "Shared/X01Dialect.h"

#include <tl/expected.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxai {

class X01CompressedLUT;

// What uploading a table to the GPU takes: the platform-neutral half of the
// effect plug-ins' texture operations (the GPU layer makes the texture from it
// and labels it). RGBA 32-bit float texels straight from the table's memory: a
// 3D table as a size^3 3D texture, a 1D table as a size x 1 2D texture.
struct LUTTextureUpload {
    std::string label;           // "LUT '<title>'"
    int textureDimensions = 0;   // 2 or 3
    int width = 0, height = 0, depth = 0;
    std::size_t bytesPerRow = 0;    // size x 16
    std::size_t bytesPerImage = 0;  // size^2 x 16 (3D), size x 16 (2D)
    std::span<const std::byte> texels;  // borrowed: valid while the table is
};
// The upload of a table of dims 1 or 3 whose entries number size^dims; nothing
// (and one log line naming the reason) otherwise.
[[nodiscard]] std::optional<LUTTextureUpload> LUTTextureUploadFor(const std::string& title, int dims, int size,
                                                                  std::span<const glm::vec4> entries);
// The same upload without its texels, for a table of `entries` entries that
// its caller writes into the texture itself.
[[nodiscard]] std::optional<LUTTextureUpload> LUTTextureLayout(const std::string& title, int dims, int size,
                                                               std::uint64_t entries);

class X01LUT {
public:
    // Identity tables and resampling targets larger than this are refused
    // (std::invalid_argument) before anything is allocated.
    static constexpr std::uint64_t kMaxEntries = std::uint64_t{1} << 25;

    std::string uid;    // UID of the look document the table came from, else empty
    std::string title;  // .cube TITLE or the document's name
    std::string path;   // source file (document path or imported .cube name)
    std::int32_t numDimensions = 0;  // 1 or 3 once built
    std::int32_t size = 0;           // entries per axis, at least 1
    std::vector<glm::vec4> entries;

    // Every constructor but the copy checks the table and throws
    // std::invalid_argument: "Only 1 and 3 dimensional LUTs are supported." or
    // "Number of components does not match LUT size." (sizes below 1 included).
    X01LUT(int numDimensions, int size);  // identity
    X01LUT(const std::vector<glm::vec3>& rgb, int numDimensions, int size);
    X01LUT(const std::vector<glm::vec3>& rgb, int numDimensions, int size, const std::string& title);
    X01LUT(std::vector<glm::vec4> rgba, int numDimensions, int size);
    // The payload must be decoded already (X01CompressedLUT::processCompressedData).
    explicit X01LUT(const X01CompressedLUT& lut);
    X01LUT(const X01LUT&) = default;
    X01LUT(X01LUT&&) = default;
    X01LUT& operator=(const X01LUT&) = default;
    X01LUT& operator=(X01LUT&&) = default;

    // The non-throwing form of X01LUT(const X01CompressedLUT&): the error text
    // names what does not fit. The effect plug-ins' form logs a payload that
    // does not fill its table (X01CompressedLUT::fillsTable, "FromCompressed").
    [[nodiscard]] static tl::expected<X01LUT, std::string> FromCompressed(
        const X01CompressedLUT& lut, X01Dialect dialect = X01Dialect::eDesktop);
    // Why `count` entries do not make a table of `dims` dimensions and `size`
    // entries per axis (the constructors' error), if they do not.
    [[nodiscard]] static std::optional<std::string> CheckTable(std::uint64_t count, int dims, int size);
    // FromCompressed's error for a payload, without making the table.
    [[nodiscard]] static std::optional<std::string> CheckCompressed(const X01CompressedLUT& lut,
                                                                    X01Dialect dialect = X01Dialect::eDesktop);

    // A 3D table from RGBA quadruples (trailing floats ignored); throws
    // std::invalid_argument when the count of quadruples is not a cube.
    [[nodiscard]] static X01LUT FromFloatRGBAVector(const std::vector<float>& values);

    // .cube reader. Empty result (and one error log line "Failed to parse: {}, reason: {}")
    // for a file that cannot be read or does not hold a consistent table.
    // Understands TITLE (quoted or not), LUT_1D_SIZE, LUT_3D_SIZE, DOMAIN_MIN/MAX,
    // LUT_1D/3D_INPUT_RANGE, '#' comments and CRLF line ends; other keyword
    // lines are ignored. A table with another input domain comes back on 0..1
    // (CubeLUT::onUnitDomain, which logs what it cannot keep): the form for
    // look documents. To apply a .cube as written, use ReadCubeLUT.
    [[nodiscard]] static std::optional<X01LUT> ParseFromCubeLUT(const std::filesystem::path& file);
    // The same, with the failure reason instead of a log line.
    [[nodiscard]] static tl::expected<X01LUT, std::string> ReadCubeFile(const std::filesystem::path& file);

    // .cube text of a 3D table ("Generated by Vexmere" for an empty title;
    // double quotes and line breaks in the title become single quotes and spaces).
    // Throws std::runtime_error for a 1D table.
    [[nodiscard]] std::string generateStringDataForCubeLUTExport(const std::string& title) const;
    // Writes that text to a temporary file beside `file` and renames it over `file`.
    [[nodiscard]] tl::expected<void, std::string> writeCubeFile(const std::filesystem::path& file,
                                                                const std::string& title) const;

    // The GPU forms: a texture labelled with the title, or the RGBA bytes of a
    // buffer (nothing when the entries do not fill the table: "ERR: rgba
    // backing data wrong size (%d vs %d) in %s, bailing").
    [[nodiscard]] std::optional<LUTTextureUpload> textureUpload() const;
    [[nodiscard]] std::optional<std::span<const std::byte>> bufferBytes() const;

    [[nodiscard]] std::vector<glm::vec3> rgbData() const;
    [[nodiscard]] const std::vector<glm::vec4>& rgbaData() const { return entries; }
    [[nodiscard]] std::string description() const;

    // Indices are clamped to size-1; a 1D table uses r alone.
    [[nodiscard]] std::uint32_t unravelIndex(unsigned r, unsigned g, unsigned b) const;
    [[nodiscard]] glm::vec3 colorAt(unsigned r, unsigned g, unsigned b) const;
    [[nodiscard]] glm::vec4& rgbaDataAt(unsigned r, unsigned g, unsigned b);

    // 1D linear interpolation; x below 0 (or NaN) gives the first entry, at or
    // beyond 1 the last. Throws std::runtime_error for a 3D table.
    [[nodiscard]] glm::vec3 lookUpValue(double x) const;
    // 3D tetrahedral interpolation; channels are clamped to 0..1 (NaN to 0).
    // Throws std::runtime_error for a 1D table.
    [[nodiscard]] glm::vec3 lookUpColor(const glm::vec3& v) const;

    // This table followed by `other`, at the larger of the two sizes; texts empty.
    // Throws std::runtime_error when the dimension counts differ.
    [[nodiscard]] X01LUT LUTByCombiningWithLUT(const X01LUT& other) const;
    // Resampled to newSize (a copy, texts kept, when the size is unchanged).
    [[nodiscard]] X01LUT LUTByResizingTo(int newSize) const;

private:
    void sanityCheck() const;
};

// A .cube table with the input domain its grid spans (DOMAIN_MIN/MAX or
// LUT_1D/3D_INPUT_RANGE; 0..1 when the file names none). Per channel,
// min < max, both finite.
struct CubeLUT {
    X01LUT table;
    glm::vec3 domainMin{0.0f};
    glm::vec3 domainMax{1.0f};

    [[nodiscard]] bool hasUnitDomain() const { return domainMin == glm::vec3(0.0f) && domainMax == glm::vec3(1.0f); }

    // The table as the file means it: per channel u = (x - min) / (max - min),
    // then the grid lookup (tetrahedral in 3D, linear per channel in 1D);
    // inputs beyond the domain take the value at its edge.
    [[nodiscard]] glm::vec3 apply(const glm::vec3& rgb) const;

    // The table on the domain 0..1, as look documents and GPU LUTs hold it.
    // The grid is made dense enough (up to kMaxUnitDomainSize3D per axis in
    // 3D) that inputs inside the file's domain and 0..1 come out within
    // kUnitDomainTolerance of apply(), times the largest magnitude among the
    // table's values when that exceeds 1; where it lines up with the file's
    // grid the result is exact. A few grids are tried at most. `notes` receives, one line each, the parts
    // of the file's domain outside 0..1 (a table on 0..1 cannot answer
    // them) and a tolerance that the largest grid could not meet.
    static constexpr int kMaxUnitDomainSize3D = 129;
    static constexpr int kMaxUnitDomainSize1D = 65536;
    static constexpr float kUnitDomainTolerance = 1e-4f;
    [[nodiscard]] X01LUT onUnitDomain(std::vector<std::string>* notes = nullptr) const&;
    // The same, taking the table itself when it is already on 0..1.
    [[nodiscard]] X01LUT onUnitDomain(std::vector<std::string>* notes = nullptr) &&;
};

// The .cube reader keeping the file's domain; the failure reason on error.
[[nodiscard]] tl::expected<CubeLUT, std::string> ReadCubeLUT(const std::filesystem::path& file);

// The table X01LUT::ReadCubeFile reads, as the RGB triples a look document's
// payload holds: a file on 0..1 gives its own triples (no RGBA copy of the
// table is made); another is resampled onto 0..1 first. Same errors and log
// lines as ReadCubeFile.
struct CubeTriples {
    std::vector<glm::vec3> rgb;
    int dims = 0;
    int size = 0;
    std::string title;
};
[[nodiscard]] tl::expected<CubeTriples, std::string> ReadCubeFileTriples(const std::filesystem::path& file);
// What the size line of a .cube text declared (dims 1 or 3), as far as it was read.
struct CubeHeader {
    int dims = 0;
    int size = 0;
};
// The same reader over .cube text already in memory; `header`, when given,
// receives the declared size even when the table then fails to read.
[[nodiscard]] tl::expected<CubeLUT, std::string> ReadCubeLUTText(std::string_view text,
                                                                 CubeHeader* header = nullptr);

// X01LUT::writeCubeFile for a decoded 3D payload, written from its RGB
// triples as it is made (no RGBA copy of the table, no text held whole); the
// errors of writeCubeFile and X01LUT::FromCompressed.
[[nodiscard]] tl::expected<void, std::string> WriteCubeFile(const std::filesystem::path& file,
                                                            const std::string& title,
                                                            const X01CompressedLUT& payload);

}  // namespace vxai
