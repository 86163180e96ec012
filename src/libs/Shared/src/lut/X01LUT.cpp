/*
 * Builds, checks and samples 1D and 3D colour tables kept as one flat list of RGBA entries, and
 * lays them out for upload as textures. Every constructor checks the entry count against
 * dimensions and size, and the lookups index the list relying on that match. Combining and
 * resizing first build an identity table of the target size, then overwrite its entries with
 * samples of the source tables. The texture layout is worked out from counts alone, and the texels
 * are attached afterwards as a view.
 */
#include "Shared/X01LUT.h"
#include "lut/TableValue.h"

#include "Shared/X01CompressedLUT.h"
#include "PixelMath/lut/Lut3D.h"
#include "Util/Assert.h"
#include "Util/Log.h"

#include <glm/gtc/type_ptr.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vxai {

namespace {

constexpr const char* kBadDimensions = "Only 1 and 3 dimensional LUTs are supported.";
constexpr const char* kBadCount = "Number of components does not match LUT size.";

// size^dims in 64 bits; empty when it cannot be a table (dims not 1 or 3,
// size below 1) or when the cube would not fit in 64 bits (sizes from 2^21 up).
std::optional<std::uint64_t> EntryCount(int dims, int size) {
    if (size < 1)
        return std::nullopt;
    const auto s = std::uint64_t(size);
    if (dims == 1)
        return s;
    if (dims == 3 && s < (std::uint64_t{1} << 21))
        return s * s * s;
    return std::nullopt;
}

}  // namespace

// Returns the error text, or nothing when the table is good. With 27 entries, 3 dimensions and
// size 3 pass, while 1 dimension and size 3 fail because 3 entries are expected. Dimensions are
// tested first so that a wrong value gets its own message.
std::optional<std::string> X01LUT::CheckTable(std::uint64_t count, int dims, int size) {
    if (dims != 1 && dims != 3)
        return std::string(kBadDimensions);
    const auto expected = EntryCount(dims, size);
    if (!expected || *expected != count)
        return std::string(kBadCount);
    return std::nullopt;
}

namespace {

std::vector<glm::vec4> WithAlpha(const std::vector<glm::vec3>& rgb) {
    std::vector<glm::vec4> out;
    out.reserve(rgb.size());
    for (const auto& c : rgb)
        out.emplace_back(c, 1.0f);
    return out;
}

}  // namespace

// The throwing form of CheckTable, for constructors, which have no return value to carry the
// error.
void X01LUT::sanityCheck() const {
    if (auto error = CheckTable(entries.size(), numDimensions, size))
        throw std::invalid_argument(*error);
}

X01LUT::X01LUT(int dims, int n) : numDimensions(dims), size(n) {
    if (dims != 1 && dims != 3)
        throw std::invalid_argument(kBadDimensions);
    const auto count = EntryCount(dims, n);
    // The limit is applied before the resize, so an oversized request throws without allocating
    // its entries.
    if (!count || *count > kMaxEntries)
        throw std::invalid_argument(kBadCount);
    entries.resize(std::size_t(*count));
    // A table of one entry has no grid; give it 0 rather than 0/0.
    const float c = float(std::max(n - 1, 1));
    if (dims == 1) {
        for (int i = 0; i < n; ++i) {
            const float v = float(i) / c;
            entries[std::size_t(i)] = glm::vec4(v, v, v, 1.0f);
        }
    } else {
        // Red runs fastest, then green, then blue, the order unravelIndex expects. For n = 3,
        // entry 5 is r = 2, g = 1, b = 0, which gives (1, 0.5, 0).
        std::size_t k = 0;
        for (int b = 0; b < n; ++b)
            for (int g = 0; g < n; ++g)
                for (int r = 0; r < n; ++r)
                    entries[k++] = glm::vec4(float(r) / c, float(g) / c, float(b) / c, 1.0f);
    }
    sanityCheck();
}

X01LUT::X01LUT(const std::vector<glm::vec3>& rgb, int dims, int n)
    : numDimensions(dims), size(n), entries(WithAlpha(rgb)) {
    sanityCheck();
}

X01LUT::X01LUT(const std::vector<glm::vec3>& rgb, int dims, int n, const std::string& t)
    : title(t), numDimensions(dims), size(n), entries(WithAlpha(rgb)) {
    sanityCheck();
}

// Keeps the alpha it is given, unlike the RGB constructors, which set it to 1. Taking the vector
// by value lets a caller move a large table in without a copy.
X01LUT::X01LUT(std::vector<glm::vec4> rgba, int dims, int n)
    : numDimensions(dims), size(n), entries(std::move(rgba)) {
    sanityCheck();
}

X01LUT::X01LUT(const X01CompressedLUT& lut)
    : numDimensions(lut.numDimensions), size(lut.size) {
    // Check before converting so that a hostile payload costs no copy.
    if (auto error = CheckTable(lut.data.size(), numDimensions, size))
        throw std::invalid_argument(*error);
    entries = WithAlpha(lut.data);
}

// The eEffect dialect must also pass fillsTable, and a failure there is reported as a wrong count.
// Other dialects go straight to the common check.
std::optional<std::string> X01LUT::CheckCompressed(const X01CompressedLUT& lut, X01Dialect dialect) {
    if (dialect == X01Dialect::eEffect && !lut.fillsTable(dialect, "FromCompressed"))
        return std::string(kBadCount);
    return CheckTable(lut.data.size(), lut.numDimensions, lut.size);
}

// Gives table errors back as values instead of exceptions: the constructor repeats CheckTable,
// which has already passed by then.
tl::expected<X01LUT, std::string> X01LUT::FromCompressed(const X01CompressedLUT& lut, X01Dialect dialect) {
    if (auto error = CheckCompressed(lut, dialect))
        return tl::make_unexpected(*error);
    return X01LUT(lut);
}

// Works the cube's size out from the number of floats: 108 floats make 27 entries, whose cube root
// is 3. The root is rounded because pow may land just beside a whole number. A count that is no
// cube is caught by the constructor: 28 entries also round to 3, but 28 is not 27, so it throws.
// Empty input gives size 0 and throws too.
X01LUT X01LUT::FromFloatRGBAVector(const std::vector<float>& values) {
    const std::size_t k = values.size() / 4;
    const double root = std::pow(double(float(k)), 1.0 / 3.0);
    const long n = std::lround(float(root));
    // Tested while still a long, because narrowing to int below could change the value.
    if (n > std::numeric_limits<int>::max())
        throw std::invalid_argument(kBadCount);
    std::vector<glm::vec4> rgba(k);
    for (std::size_t i = 0; i < k; ++i)
        rgba[i] = glm::vec4(values[4 * i], values[4 * i + 1], values[4 * i + 2], values[4 * i + 3]);
    return X01LUT(std::move(rgba), 3, int(n));
}

std::vector<glm::vec3> X01LUT::rgbData() const { return RGBOf(entries); }

// Entries per texture row of a 1D table (the devices' 2D width limit): a
// longer one fills whole rows.
constexpr std::uint64_t kLUTTextureRow = 16384;

// Needs only the counts, so a layout can be made before the entries exist; texels are left for the
// caller to attach.
std::optional<LUTTextureUpload> LUTTextureLayout(const std::string& title, int dims, int size,
                                                 std::uint64_t entries) {
    if (dims != 1 && dims != 3) {
        Log()->error("ERR: unsupported lut dimension count ({}), returning nil, {}", dims, "LUTTextureUploadFor");
        return std::nullopt;
    }
    // 64-bit sizes: a 1626-point cube's byte count no longer fits 32 bits.
    const std::uint64_t n = size > 0 ? std::uint64_t(size) : 0;
    const std::uint64_t count = dims == 3 ? n * n * n : n;
    // The cube above can wrap for very large sizes. Capping n at 2^20 keeps every accepted count
    // within 2^60, so a wrapped product is never taken for a match.
    if (n == 0 || n > (std::uint64_t{1} << 20) || entries != count) {
        Log()->error("ERR: rgba backing data wrong size ({} vs {}) in {}, bailing", entries, count,
                     "LUTTextureUploadFor");
        return std::nullopt;
    }
    // A 1D table longer than a texture row runs on over whole rows of
    // kLUTTextureRow entries (the kernels read the rows as one line).
    const std::uint64_t row = dims == 1 && n > kLUTTextureRow ? kLUTTextureRow : n;
    // 32768 entries make two rows of 16384, while 20000 would leave 3616 over and are refused. Up
    // to 16384 entries the row is n itself, so nothing is left over.
    if (n % row != 0) {
        Log()->error("ERR: a 1D table of {} entries fills no whole texture rows, {}", n, "LUTTextureUploadFor");
        return std::nullopt;
    }
    LUTTextureUpload up;
    up.label = fmt::format("LUT '{}'", title);
    // A 1D table is laid out as a 2D texture, one row high unless it is longer than a row.
    up.textureDimensions = dims == 3 ? 3 : 2;
    up.width = int(row);
    up.height = dims == 3 ? size : int(n / row);
    up.depth = dims == 3 ? size : 1;
    up.bytesPerRow = std::size_t(row) * sizeof(glm::vec4);
    // For a cube of size 33 a row is 33 * 16 = 528 bytes and a slice 33 * 33 * 16 = 17424.
    up.bytesPerImage = dims == 3 ? std::size_t(n * n) * sizeof(glm::vec4) : up.bytesPerRow * std::size_t(up.height);
    return up;
}

std::optional<LUTTextureUpload> LUTTextureUploadFor(const std::string& title, int dims, int size,
                                                    std::span<const glm::vec4> entries) {
    auto up = LUTTextureLayout(title, dims, size, entries.size());
    // A view of the caller's entries, not a copy: they must stay alive and in place until the
    // upload is done.
    if (up)
        up->texels = std::as_bytes(entries);
    return up;
}

std::optional<LUTTextureUpload> X01LUT::textureUpload() const {
    return LUTTextureUploadFor(title, numDimensions, size, entries);
}

std::optional<std::span<const std::byte>> X01LUT::bufferBytes() const {
    // Goes through the texture checks, so a table that cannot be laid out as a texture gives no
    // buffer either. The returned span points into entries and stays valid after the local upload
    // is gone.
    auto up = textureUpload();
    if (!up)
        return std::nullopt;
    return up->texels;
}

std::string X01LUT::description() const {
    return fmt::format("<X01LUT {:p}, {:d}D x {:d}>", static_cast<const void*>(this), numDimensions,
                       size);
}

// Maps grid coordinates to a place in entries, clamping each to the last grid point. For size 3,
// (1, 2, 0) gives 1 + 3 * 2 = 7. A 1D table uses r alone. Size must be at least 1, or the last
// index would wrap.
std::uint32_t X01LUT::unravelIndex(unsigned r, unsigned g, unsigned b) const {
    const auto last = unsigned(size - 1);
    r = std::min(r, last);
    g = std::min(g, last);
    b = std::min(b, last);
    const auto s = unsigned(size);
    switch (numDimensions) {
    case 1: return r;
    case 3: return r + s * (g + s * b);
    default: VXAI_UNREACHABLE();
    }
}

glm::vec3 X01LUT::colorAt(unsigned r, unsigned g, unsigned b) const {
    return glm::vec3(entries[unravelIndex(r, g, b)]);
}

// Writes through this reference change the table itself; it is invalidated when entries
// reallocates.
glm::vec4& X01LUT::rgbaDataAt(unsigned r, unsigned g, unsigned b) {
    return entries[unravelIndex(r, g, b)];
}

glm::vec3 X01LUT::lookUpValue(double x) const {
    if (numDimensions != 1)
        throw std::runtime_error("Only one dimensional LUTs support lookUpValue");
    const int m = size - 1;
    // Position in entry steps: with 5 entries, x = 0.3 gives p = 1.2, so entries 1 and 2 are mixed
    // with weight 0.2. With one entry the step is infinite and a finite x lands on 0.
    const double p = x / (1.0 / double(m));
    // NaN and negatives give the first entry; the comparison is written so that NaN fails it.
    if (!(p >= 0.0))
        return glm::vec3(entries.front());
    // Beyond the last entry (infinity included) the integer conversion would be undefined.
    const int i0 = p >= double(m) ? m : std::min(m, int(p));
    const int i1 = std::min(m, i0 + 1);
    const float w = float(p - double(i0));
    const glm::vec3 e0(entries[std::size_t(i0)]);
    const glm::vec3 e1(entries[std::size_t(i1)]);
    // Returns the stored entry untouched at a grid point and past the end. Mixing with weight 0
    // would still give NaN if the neighbour were infinite.
    if (i0 == i1 || w == 0.0f)
        return e0;
    // The weight can round up to exactly 1 when narrowed to float.
    if (w == 1.0f)
        return e1;
    return e0 + w * (e1 - e0);
}

glm::vec3 X01LUT::lookUpColor(const glm::vec3& v) const {
    if (numDimensions != 3)
        throw std::runtime_error("Only three dimensional LUTs support lookUpColor");
    // The kernels' lookup, on the entries as they lie (RGBA, red fastest).
    static_assert(sizeof(glm::vec4) == 4 * sizeof(float));
    const color::Lut3DView view{glm::value_ptr(entries.front()), size, size, size};
    glm::vec3 out;
    color::Lut3DTetrahedral(view, v.r, v.g, v.b, out.r, out.g, out.b);
    return out;
}

// The result applies this table first and other second, so the order of the two matters. It takes
// the larger of the two sizes, and alpha is set to 1.
X01LUT X01LUT::LUTByCombiningWithLUT(const X01LUT& other) const {
    if (numDimensions != other.numDimensions)
        throw std::runtime_error(fmt::format("unable to combine luts, dimensions don't match ({} vs {})",
                                             numDimensions, other.numDimensions));
    const int n = std::max(size, other.size);
    X01LUT out(numDimensions, n);
    const float c = float(n - 1);
    switch (numDimensions) {
    case 3: {
        std::size_t k = 0;
        for (int b = 0; b < n; ++b)
            for (int g = 0; g < n; ++g)
                for (int r = 0; r < n; ++r) {
                    const glm::vec3 v(float(r) / c, float(g) / c, float(b) / c);
                    out.entries[k++] = glm::vec4(other.lookUpColor(lookUpColor(v)), 1.0f);
                }
        break;
    }
    case 1:
        for (int i = 0; i < n; ++i) {
            // Each channel of the first result is looked up in the same channel of other: its red
            // goes through other's red curve only.
            const glm::vec3 s = lookUpValue(double(float(i) / c));
            out.entries[std::size_t(i)] = glm::vec4(other.lookUpValue(s.r).r, other.lookUpValue(s.g).g,
                                                    other.lookUpValue(s.b).b, 1.0f);
        }
        break;
    default: VXAI_UNREACHABLE();
    }
    return out;
}

// The same size returns a full copy, alpha and title included; any other size gives resampled
// colours with alpha 1 and does not carry the title over. A new size below 1 or beyond kMaxEntries
// throws in the constructor before sampling starts.
X01LUT X01LUT::LUTByResizingTo(int newSize) const {
    if (newSize == size)
        return *this;
    X01LUT out(numDimensions, newSize);
    const float c = float(newSize - 1);
    switch (numDimensions) {
    case 3: {
        std::size_t k = 0;
        for (int b = 0; b < newSize; ++b)
            for (int g = 0; g < newSize; ++g)
                for (int r = 0; r < newSize; ++r)
                    out.entries[k++] = glm::vec4(
                        lookUpColor(glm::vec3(float(r) / c, float(g) / c, float(b) / c)), 1.0f);
        break;
    }
    case 1:
        // Going from 3 to 5 entries, new entry 1 samples at 0.25, halfway between old entries 0
        // and 1.
        for (int i = 0; i < newSize; ++i)
            out.entries[std::size_t(i)] = glm::vec4(lookUpValue(double(float(i) / c)), 1.0f);
        break;
    default: VXAI_UNREACHABLE();
    }
    return out;
}

}  // namespace vxai
