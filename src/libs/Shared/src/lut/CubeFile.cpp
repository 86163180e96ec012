// .cube text (Adobe/Resolve cube LUT): reading and writing of X01LUT.

#include "Shared/X01LUT.h"
#include "Shared/EffectCube.h"
#include "Shared/X01Doc.h"

#include "Util/FileUtils.h"
#include "lut/NumberText.h"
#include "lut/TableValue.h"
#include "Util/Log.h"
#include "Util/RunEach.h"
#include "PixelMath/lut/Lut3D.h"

#include <fmt/format.h>
#include <glm/common.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace vxai {

namespace {

// Splits at spaces and tabs; a token opened by a double quote runs to the next
// double quote (no escapes) and may hold spaces. An unclosed quote drops the
// rest of the line.
std::vector<std::string> Tokenize(std::string_view line) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        const char ch = line[i];
        if (ch == ' ' || ch == '\t') {
            ++i;
            continue;
        }
        if (ch == '"') {
            const auto close = line.find('"', i + 1);
            if (close == std::string_view::npos)
                break;
            tokens.emplace_back(line.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t')
            ++j;
        tokens.emplace_back(line.substr(i, j - i));
        i = j;
    }
    return tokens;
}

// Every number of a .cube file (domain and table) lies within -kMaxValue..kMaxValue:
// infinities, NaN and numbers past float's range (which read as infinite)
// have no colour meaning, and values of astronomic size only make the
// conversion onto 0..1 chase float rounding.
constexpr float kMaxValue = 1e6f;

struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

float ToFloat(const std::string& token, std::size_t lineNo) {
    auto v = detail::ParseLeadingFloat(token);
    if (!v)
        throw ParseError(fmt::format("line {}: '{}' is not a number", lineNo, token));
    if (!std::isfinite(*v) || std::abs(*v) > kMaxValue)
        throw ParseError(fmt::format("line {}: '{}' lies outside -{:g}..{:g}", lineNo, token, kMaxValue, kMaxValue));
    return *v;
}

int ToInt(const std::string& token, std::size_t lineNo) {
    std::string_view s(token);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    int v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr == s.data())
        throw ParseError(fmt::format("line {}: '{}' is not a size", lineNo, token));
    return v;
}

bool StartsNumber(const std::string& token) {
    return detail::ParseLeadingFloat(token).has_value();
}

// Table lines are nearly the whole of a file. A line of exactly three plain
// decimal numbers (no sign but '-', no hexadecimal, no quotes, nothing after
// them) that the reader takes is read in place, without splitting it into
// strings; any other line, and any value the reader refuses, is left to the
// general reading below, which decides and words the error. Both give the
// same numbers: the nearest float, in any process locale.
bool ReadPlainTableLine(std::string_view line, glm::vec3& out) {
    std::size_t i = 0;
    for (int c = 0; c < 3; ++c) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i == line.size())
            return false;
        const char lead = line[i];
        if (!((lead >= '0' && lead <= '9') || lead == '-' || lead == '.'))
            return false;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t')
            ++j;
        float v = 0.0f;
        const auto [ptr, ec] = std::from_chars(line.data() + i, line.data() + j, v);
        if (ec != std::errc() || ptr != line.data() + j || !std::isfinite(v) || std::abs(v) > kMaxValue)
            return false;
        out[c] = v;
        i = j;
    }
    return line.find_first_not_of(" \t", i) == std::string_view::npos;
}

// What the lines of one stretch of a .cube text say. A keyword read again
// later in the text replaces what it said before, so the stretches of a text
// read apart and put together in order say what the whole text says.
struct CubeLines {
    std::vector<glm::vec3> rgb;
    std::optional<CubeHeader> sizeLine;
    std::optional<std::string> title;
    std::optional<glm::vec3> domainMin, domainMax;
    std::string error;  // the first line refused, worded with its number; empty when none
};

// Reads `text`, whose first line is line number `lineNo` + 1, up to its end
// or the first line refused, with room for `values` values made first (no
// table holds more than X01LUT::kMaxEntries).
void ReadCubeLines(std::string_view text, std::size_t lineNo, std::size_t values, CubeLines& out) {
    try {
        out.rgb.reserve(std::min<std::size_t>(values, X01LUT::kMaxEntries));
        std::size_t pos = 0;
        while (pos < text.size()) {
            auto eol = text.find('\n', pos);
            if (eol == std::string_view::npos)
                eol = text.size();
            std::string_view line = text.substr(pos, eol - pos);
            pos = eol + 1;
            ++lineNo;
            if (!line.empty() && line.back() == '\r')  // files written on Windows
                line.remove_suffix(1);
            const auto first = line.find_first_not_of(" \t");
            if (first == std::string_view::npos || line[first] == '#')
                continue;
            if (glm::vec3 v; ReadPlainTableLine(line.substr(first), v)) {
                out.rgb.push_back(v);
                continue;
            }
            const auto tokens = Tokenize(line);
            if (tokens.empty())
                continue;
            const std::string& key = tokens[0];
            if (key == "TITLE") {
                if (tokens.size() >= 2) {
                    std::string title = tokens[1];
                    for (std::size_t i = 2; i < tokens.size(); ++i)
                        title += " " + tokens[i];
                    out.title = std::move(title);
                }
            } else if (key == "LUT_1D_SIZE" || key == "LUT_3D_SIZE") {
                if (tokens.size() != 2)
                    throw ParseError(fmt::format("line {}: {} needs one value", lineNo, key));
                out.sizeLine = CubeHeader{key == "LUT_1D_SIZE" ? 1 : 3, ToInt(tokens[1], lineNo)};
            } else if (key == "DOMAIN_MIN" || key == "DOMAIN_MAX") {
                if (tokens.size() != 4)
                    throw ParseError(fmt::format("line {}: {} needs three values", lineNo, key));
                glm::vec3 v(ToFloat(tokens[1], lineNo), ToFloat(tokens[2], lineNo), ToFloat(tokens[3], lineNo));
                (key == "DOMAIN_MIN" ? out.domainMin : out.domainMax) = v;
            } else if (key == "LUT_1D_INPUT_RANGE" || key == "LUT_3D_INPUT_RANGE") {
                if (tokens.size() != 3)
                    throw ParseError(fmt::format("line {}: {} needs two values", lineNo, key));
                out.domainMin = glm::vec3(ToFloat(tokens[1], lineNo));
                out.domainMax = glm::vec3(ToFloat(tokens[2], lineNo));
            } else if (StartsNumber(key)) {
                if (tokens.size() != 3)
                    throw ParseError(fmt::format("line {}: a table line needs three values", lineNo));
                out.rgb.emplace_back(ToFloat(tokens[0], lineNo), ToFloat(tokens[1], lineNo),
                                     ToFloat(tokens[2], lineNo));
            }
            // Other keywords (LUT_IN_VIDEO_RANGE and the like) do not change the table.
        }
    } catch (const std::exception& e) {
        out.error = e.what();
    }
}

// Texts from kParallelFrom bytes on (a 65^3 table at ten decimals is about
// 10 MB; a 200^3 one of "0 0 0" lines 48 MB) are read in stretches of at
// least kParallelStretch bytes, cut at line ends, on as many threads.
constexpr std::size_t kParallelFrom = std::size_t{4} << 20;
constexpr std::size_t kParallelStretch = std::size_t{2} << 20;
constexpr std::size_t kMaxReadingThreads = 8;

// The stretches of `text`, whose first line is line number `lineNo` + 1;
// `lineNo` moves on to the text's last line.
std::vector<CubeLines> ReadCubeStretches(std::string_view text, std::size_t& lineNo) {
    std::size_t count = PieceCount(text.size(), kParallelFrom, kParallelStretch, kMaxReadingThreads);
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 1; i < count; ++i) {
        const std::size_t eol = text.find('\n', std::max(starts.back(), text.size() / count * i));
        if (eol == std::string_view::npos)
            break;
        starts.push_back(eol + 1);
    }
    starts.push_back(text.size());
    count = starts.size() - 1;
    auto stretch = [&](std::size_t i) { return text.substr(starts[i], starts[i + 1] - starts[i]); };
    // Line numbers in errors count from the start of the whole text.
    std::vector<std::size_t> firstLine(count + 1, 0);
    RunEach(count, [&](std::size_t i) {
        const std::string_view s = stretch(i);
        firstLine[i + 1] = std::size_t(std::count(s.begin(), s.end(), '\n'));
    });
    firstLine[0] = lineNo;
    for (std::size_t i = 1; i <= count; ++i)
        firstLine[i] += firstLine[i - 1];
    lineNo = firstLine[count];
    // Room for a value on every line, so that the values are never moved,
    // made here: memory taken on the reading threads stays with their heaps
    // once freed (784 kB each for a 200^3 table's text), beside the table.
    std::vector<CubeLines> lines(count);
    for (std::size_t i = 0; i < count && count > 1; ++i)
        lines[i].rgb.reserve(std::min<std::size_t>(firstLine[i + 1] - firstLine[i] + 1, X01LUT::kMaxEntries));
    RunEach(count, [&](std::size_t i) { ReadCubeLines(stretch(i), firstLine[i], 0, lines[i]); });
    return lines;
}

// Reads a .cube text handed over in parts, in order, each ending at a line
// end (but the last): what the parts say together is what the whole text
// says, and the values go straight into the table.
class CubeTextReader {
public:
    // `bytes`: the whole text's size, which bounds the room made for the
    // table that a size line declares (no line is shorter than "0 0 0").
    CubeTextReader(std::uint64_t bytes, CubeHeader* header) : _room(bytes / 6 + 1), _header(header) {}

    // Throws ParseError for the first line refused.
    void read(std::string_view part) {
        std::vector<CubeLines> stretches = ReadCubeStretches(part, _lines);
        std::size_t entries = 0;
        for (CubeLines& s : stretches) {
            entries += s.rgb.size();
            if (s.sizeLine) {
                _dims = s.sizeLine->dims;
                _size = s.sizeLine->size;
                if (_header)
                    *_header = *s.sizeLine;
                if (_rgb.capacity() == 0) {
                    const std::uint64_t n = _size > 0 ? std::uint64_t(_size) : 0;
                    const std::uint64_t declared = _dims == 3 ? std::min<std::uint64_t>(n, 1u << 21) * n * n : n;
                    _rgb.reserve(std::size_t(std::min({declared, _room, std::uint64_t(X01LUT::kMaxEntries)})));
                }
            }
            if (s.title)
                _title = std::move(*s.title);
            _domainMin = s.domainMin.value_or(_domainMin);
            _domainMax = s.domainMax.value_or(_domainMax);
            if (!s.error.empty())
                throw ParseError(s.error);
        }
        // Each stretch's values go to their place in the table on a thread of
        // their own, and their memory goes with them.
        std::vector<std::size_t> firstEntry(stretches.size() + 1, _rgb.size());
        for (std::size_t i = 0; i < stretches.size(); ++i)
            firstEntry[i + 1] = firstEntry[i] + stretches[i].rgb.size();
        _rgb.resize(_rgb.size() + entries);
        RunEach(stretches.size(), [&](std::size_t i) {
            std::vector<glm::vec3> values = std::move(stretches[i].rgb);
            std::copy(values.begin(), values.end(), _rgb.begin() + std::ptrdiff_t(firstEntry[i]));
        });
    }

    // The file's triples on 0..1 when its domain is 0..1 (or its table has no
    // grid to resample); throws ParseError or std::invalid_argument.
    std::optional<CubeTriples> finishOnUnitDomain() {
        checkDomain();
        if (!(_domainMin == glm::vec3(0.0f) && _domainMax == glm::vec3(1.0f)) && _size >= 2)
            return std::nullopt;
        if (auto error = X01LUT::CheckTable(_rgb.size(), _dims, _size))
            throw std::invalid_argument(*error);
        return CubeTriples{std::move(_rgb), _dims, _size, std::move(_title)};
    }

    // The table the text holds; throws ParseError or std::invalid_argument.
    CubeLUT finish() {
        checkDomain();
        std::vector<glm::vec3> rgb = std::move(_rgb);
        CubeLUT cube{X01LUT(rgb, _dims, _size), _domainMin, _domainMax};
        cube.table.title = std::move(_title);
        return cube;
    }

private:
    std::uint64_t _room;
    CubeHeader* _header;
    std::size_t _lines = 0;  // lines read so far
    int _dims = 0;
    int _size = 0;
    std::string _title;
    glm::vec3 _domainMin{0.0f}, _domainMax{1.0f};
    std::vector<glm::vec3> _rgb;

    void checkDomain() const {
        for (int ch = 0; ch < 3; ++ch)
            if (!(std::isfinite(_domainMin[ch]) && std::isfinite(_domainMax[ch]) && _domainMin[ch] < _domainMax[ch]))
                throw ParseError("DOMAIN_MIN must lie below DOMAIN_MAX");
    }
};

// A file is read in parts of about this size: the text is never held whole.
constexpr std::size_t kFilePart = std::size_t{16} << 20;

CubeLUT ParseCubeText(std::string_view text, CubeHeader* header) {
    CubeTextReader reader(text.size(), header);
    reader.read(text);
    return reader.finish();
}

// Grid position u of each channel of x, in double: the exact map of the
// file's domain onto its grid.
glm::vec3 ToGrid(const glm::vec3& x, const glm::vec3& lo, const glm::vec3& hi) {
    glm::vec3 u;
    for (int c = 0; c < 3; ++c)
        u[c] = float((double(x[c]) - double(lo[c])) / (double(hi[c]) - double(lo[c])));
    return u;
}

glm::vec3 LookUp(const X01LUT& lut, const glm::vec3& u) {
    if (lut.numDimensions == 3)
        return lut.lookUpColor(u);
    return {lut.lookUpValue(u.r).r, lut.lookUpValue(u.g).g, lut.lookUpValue(u.b).b};
}

// Smallest k in [from, to] for which k * lo and k * (hi - lo) / (n - 1) are
// whole numbers on every channel: a grid of k + 1 points on 0..1 then holds
// every node of the file's grid that lies in 0..1, and cutting each of the
// file's cells into whole cells keeps both interpolations exact (tetrahedral
// cells of the finer grid lie inside those of the coarser one).
std::optional<int> AlignedIntervals(const glm::vec3& lo, const glm::vec3& hi, int n, int from, int to) {
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6 * std::max(1.0, std::abs(v)); };
    for (int k = from; k <= to; ++k) {
        bool ok = true;
        for (int c = 0; c < 3 && ok; ++c) {
            const double step = (double(hi[c]) - double(lo[c])) / double(n - 1);
            ok = whole(k * double(lo[c])) && whole(k * step);
        }
        if (ok)
            return k;
    }
    return std::nullopt;
}

}  // namespace

glm::vec3 CubeLUT::apply(const glm::vec3& rgb) const { return LookUp(table, ToGrid(rgb, domainMin, domainMax)); }

namespace {

// A one-entry table is the same colour everywhere.
bool NeedsNoResampling(const CubeLUT& cube) { return cube.hasUnitDomain() || cube.table.size < 2; }

}  // namespace

X01LUT CubeLUT::onUnitDomain(std::vector<std::string>* notes) && {
    if (NeedsNoResampling(*this))
        return std::move(table);
    return std::as_const(*this).onUnitDomain(notes);
}

X01LUT CubeLUT::onUnitDomain(std::vector<std::string>* notes) const& {
    if (NeedsNoResampling(*this))
        return table;
    const int n = table.size;
    const bool threeD = table.numDimensions == 3;
    const int maxSize = threeD ? kMaxUnitDomainSize3D : kMaxUnitDomainSize1D;
    auto note = [&](std::string text) {
        if (notes)
            notes->push_back(std::move(text));
    };
    for (int c = 0; c < 3; ++c) {
        if (domainMin[c] < 0.0f || domainMax[c] > 1.0f)
            note(fmt::format("channel {}: the domain {}..{} reaches outside 0..1; inputs there take the value at 0 or 1",
                             "RGB"[c], domainMin[c], domainMax[c]));
    }

    auto resample = [&](int size) {
        X01LUT out(table.numDimensions, size);
        const float last = float(size - 1);
        if (threeD) {
            // A slice of blue per task: the largest grids have millions of entries.
            const std::size_t slice = std::size_t(size) * std::size_t(size);
            RunEach(std::size_t(size), [&](std::size_t b) {
                std::size_t k = b * slice;
                for (int g = 0; g < size; ++g)
                    for (int r = 0; r < size; ++r)
                        out.entries[k++] = glm::vec4(apply(glm::vec3(float(r), float(g), float(b)) / last), 1.0f);
            });
        } else {
            for (int i = 0; i < size; ++i)
                out.entries[std::size_t(i)] = glm::vec4(apply(glm::vec3(float(i) / last)), 1.0f);
        }
        out.title = table.title;
        return out;
    };
    // What resample(size) gives at x. A 3D grid's value is worked out from
    // the four entries of x's tetrahedron alone (the lookup of the whole
    // table, to the bit), so that weighing a grid costs the same at any size.
    auto resampledAt = [&](int size, const X01LUT* whole, const glm::vec3& x) {
        if (whole)
            return LookUp(*whole, x);
        const color::Lut3DView view{nullptr, size, size, size};
        const color::TetraCorners<float> corners = color::Lut3DCorners(color::Lut3DGrid(view), x.r, x.g, x.b);
        const float last = float(size - 1);
        glm::vec4 entry[4];
        for (int i = 0; i < 4; ++i) {
            const int k = int(corners.offset[i]) / view.stride;
            const glm::vec3 node(float(k % size), float(k / size % size), float(k / size / size));
            entry[i] = glm::vec4(apply(node / last), 1.0f);
        }
        glm::vec3 out;
        color::WeighCorners(&entry[0].x, &entry[1].x, &entry[2].x, &entry[3].x, corners.weight, out.r, out.g, out.b);
        return out;
    };
    // Largest difference from apply() at inputs inside both domains: random
    // points, the file's own nodes, and points where the file's interpolation
    // bends, which a grid on 0..1 misses unless it lines up: the faces of the
    // file's cells and, in 3D, the planes inside a cell where two of its
    // fractions are equal (the edges of its tetrahedra). Random points alone
    // once took a grid for within 1e-4 that differed by 1.8e-3.
    // The points are the same for every grid: they and the file's values
    // there are worked out once.
    std::vector<glm::vec3> points, wanted;
    {
        const glm::vec3 lo = glm::max(domainMin, glm::vec3(0.0f)), hi = glm::min(domainMax, glm::vec3(1.0f));
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::uniform_int_distribution<int> cell(0, n - 2);
        for (int i = 0; i < 4096; ++i)
            points.push_back(lo + (hi - lo) * glm::vec3(unit(rng), unit(rng), unit(rng)));
        for (int i = 0; i < n; ++i) {
            const glm::vec3 node = domainMin + (domainMax - domainMin) * (float(i) / float(n - 1));
            points.push_back(glm::clamp(node, lo, hi));
        }
        constexpr int kPairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
        for (int kind = 0; kind < (threeD ? 6 : 1); ++kind)
            for (int i = 0; i < 1024; ++i) {
                glm::vec3 at(float(cell(rng)), float(cell(rng)), float(cell(rng)));
                glm::vec3 f(unit(rng), unit(rng), unit(rng));
                if (kind < 3)
                    f[kind] = 0.0f;
                else
                    f[kPairs[kind - 3][1]] = f[kPairs[kind - 3][0]];
                points.push_back(glm::clamp(domainMin + (domainMax - domainMin) * (at + f) / float(n - 1), lo, hi));
            }
        for (const glm::vec3& x : points)
            wanted.push_back(apply(x));
    }
    auto largestDifference = [&](int size) {
        const std::optional<X01LUT> whole = threeD ? std::nullopt : std::optional<X01LUT>(resample(size));
        constexpr std::size_t kParts = 8;
        std::array<float, kParts> worst{};
        RunEach(kParts, [&](std::size_t part) {
            for (std::size_t i = part; i < points.size(); i += kParts) {
                const glm::vec3 d = glm::abs(resampledAt(size, whole ? &*whole : nullptr, points[i]) - wanted[i]);
                worst[part] = std::max({worst[part], d.x, d.y, d.z});
            }
        });
        return *std::max_element(worst.begin(), worst.end());
    };

    // Grids that line up with the file's nodes first, coarsest first (exact
    // when the domain's steps are the same on every channel, else the error
    // shrinks with finer multiples), then the largest grid.
    const std::optional<int> k = AlignedIntervals(domainMin, domainMax, n, std::max(n - 1, 1), maxSize - 1);
    // Grids up to the largest a look document is given are tried for the
    // tolerance. A table that none meets it with keeps at most kRefinement
    // intervals for each of the file's own that falls inside 0..1 (on the
    // channel with the most), and never fewer than kMinIntervals, the file's
    // or the first aligned grid's: where the domain's steps differ between
    // channels, the difference shrinks only in proportion to the interval,
    // and a finer grid buys little for its cube of entries (a 2-point file
    // once gave 129^3 entries, 25 s to compress).
    const int largest = maxSize - 1;
    constexpr double kRefinement = 8.0;
    constexpr int kMinIntervals = 16;
    double fileIntervals = 0.0;
    for (int c = 0; c < 3; ++c) {
        const double lo = domainMin[c], hi = domainMax[c];
        const double inside = std::max(0.0, std::min(hi, 1.0) - std::max(lo, 0.0));
        fileIntervals = std::max(fileIntervals, double(n - 1) * inside / (hi - lo));
    }
    const double warranted = std::ceil(kRefinement * fileIntervals);
    const int warrantedLargest = std::min(
        largest, std::max({kMinIntervals, n - 1, k.value_or(1), int(std::min(warranted, 1e9))}));
    std::vector<int> intervals;
    if (k) {
        for (int m = *k; m <= largest / 2; m *= 2)
            intervals.push_back(m);
        intervals.push_back(largest / *k * *k);  // the finest multiple
        if (intervals.size() > 1 && intervals[intervals.size() - 2] == intervals.back())
            intervals.pop_back();
    }
    // With no grid that lines up, grids of a quarter and half the largest
    // size come first: one whose error does not shrink with them (a table
    // too rough for any grid on 0..1) gains little from the largest.
    const bool aligned = !intervals.empty();
    if (!aligned)
        for (int m : {largest / 4, largest / 2})
            if (m >= 1 && (intervals.empty() || intervals.back() != m))
                intervals.push_back(m);
    if (intervals.empty() || intervals.back() != largest)
        intervals.push_back(largest);
    // The tolerance (kUnitDomainTolerance for values within -1..1) follows
    // the size of the table's values: float rounding alone differs by more
    // than an absolute 1e-4 once outputs reach the thousands.
    float scale = 1.0f;
    for (const glm::vec4& e : table.entries)
        scale = std::max({scale, std::abs(e.r), std::abs(e.g), std::abs(e.b)});
    const float tolerance = kUnitDomainTolerance * scale;
    std::map<int, float> differences;  // by interval count
    auto difference = [&](int m) {
        auto it = differences.find(m);
        if (it == differences.end())
            it = differences.emplace(m, largestDifference(m + 1)).first;
        return it->second;
    };
    // The ladder up to the first grid within the tolerance. When none is, the
    // table has detail that no grid on 0..1 holds, and grids finer than one
    // within twice the least difference seen cost their cube of entries for
    // little: the goal becomes that, on grids up to the warranted size.
    float goal = tolerance;
    std::optional<std::size_t> met;
    float least = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < intervals.size() && !met; ++i) {
        const float d = difference(intervals[i]);
        if (d <= tolerance)
            met = i;
        const bool shrinking = d < 0.75f * least;
        least = std::min(least, d);
        if (!aligned && !shrinking)
            break;
    }
    if (!met) {
        goal = 2.0f * least;
        for (std::size_t i = 0; i < intervals.size() && !met; ++i)
            if (differences.count(intervals[i]) && differences[intervals[i]] <= goal)
                met = i;
    }
    // The least interval count within the goal below the ladder's step that
    // met it, by bisection (the difference shrinks with finer grids, if not
    // strictly): the answer is always a grid within the goal.
    int below = *met == 0 ? 0 : intervals[*met - 1], within = intervals[*met];
    if (goal > tolerance && within > warrantedLargest) {
        below = within = warrantedLargest;
        (void)difference(within);
    }
    while (within - below > 1) {
        const int mid = below + (within - below) / 2;
        (difference(mid) <= goal ? within : below) = mid;
    }
    X01LUT out = resample(within + 1);
    if (differences[within] > tolerance)
        note(fmt::format("on 0..1 at size {} the table differs from the file by up to {:.2g}", out.size,
                         differences[within]));
    return out;
}

namespace {

// Reads `file` through a CubeTextReader in parts, then answers `finish(reader)`.
template <class Finish>
auto ReadCubeFileWith(const std::filesystem::path& file, const Finish& finish)
    -> tl::expected<decltype(finish(std::declval<CubeTextReader&>())), std::string> {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec))
        return tl::make_unexpected(std::string("the path is a folder"));
    // A 256^3 table written with ten decimals is about 700 MB; anything far
    // larger is not a LUT and is refused before it is read.
    constexpr std::uintmax_t kMaxFileSize = std::uintmax_t{2} << 30;
    const auto bytes = std::filesystem::file_size(file, ec);
    if (!ec && bytes > kMaxFileSize)
        return tl::make_unexpected(fmt::format("file of {} bytes is too large for a LUT", bytes));
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return tl::make_unexpected(fmt::format("cannot open file ({})", std::strerror(errno)));
    try {
        CubeTextReader reader(ec ? kMaxFileSize : bytes, nullptr);
        // Parts end at the last line end read; a line longer than a part
        // makes the buffer grow (up to the file's size).
        std::string buffer(std::size_t(ec ? kFilePart : std::min<std::uintmax_t>(kFilePart, bytes + 1)), '\0');
        std::size_t held = 0;
        for (bool end = false; !end;) {
            if (held == buffer.size())
                buffer.resize(buffer.size() * 2);
            in.read(buffer.data() + held, std::streamsize(buffer.size() - held));
            if (in.bad())
                return tl::make_unexpected(std::string("read error"));
            const std::size_t got = std::size_t(in.gcount());
            held += got;
            end = got == 0 || in.eof();
            const std::string_view text(buffer.data(), held);
            const std::size_t eol = text.rfind('\n');
            const std::size_t cut = end ? held : eol == std::string_view::npos ? 0 : eol + 1;
            if (cut == 0)
                continue;
            reader.read(text.substr(0, cut));
            std::memmove(buffer.data(), buffer.data() + cut, held - cut);
            held -= cut;
        }
        std::string().swap(buffer);
        return finish(reader);
    } catch (const std::exception& e) {
        return tl::make_unexpected(std::string(e.what()));
    }
}

}  // namespace

tl::expected<CubeLUT, std::string> ReadCubeLUT(const std::filesystem::path& file) {
    return ReadCubeFileWith(file, [](CubeTextReader& reader) { return reader.finish(); });
}

tl::expected<CubeLUT, std::string> ReadCubeLUTText(std::string_view text, CubeHeader* header) {
    try {
        return ParseCubeText(text, header);
    } catch (const std::exception& e) {
        return tl::make_unexpected(std::string(e.what()));
    }
}

namespace {

std::string CleanTitle(const std::string& title) {
    // The format has no escapes: a quote would end the title early and a line
    // break would start a line that readers take for data.
    std::string out = title;
    for (char& ch : out) {
        if (ch == '"')
            ch = '\'';
        else if (ch == '\n' || ch == '\r')
            ch = ' ';
    }
    return out;
}

}  // namespace

namespace {

// X01LUT::ReadCubeFile's table of a file whose domain is not 0..1.
X01LUT ResampledOnUnitDomain(const std::filesystem::path& file, CubeLUT cube) {
    std::vector<std::string> notes;
    X01LUT lut = std::move(cube).onUnitDomain(&notes);
    for (const std::string& n : notes)
        Log()->warn("{}: {}", file.string(), n);
    return lut;
}

}  // namespace

tl::expected<X01LUT, std::string> X01LUT::ReadCubeFile(const std::filesystem::path& file) {
    auto cube = ReadCubeLUT(file);
    if (!cube)
        return tl::make_unexpected(cube.error());
    return ResampledOnUnitDomain(file, std::move(*cube));
}

tl::expected<CubeTriples, std::string> ReadCubeFileTriples(const std::filesystem::path& file) {
    return ReadCubeFileWith(file, [&](CubeTextReader& reader) {
        if (auto triples = reader.finishOnUnitDomain())
            return std::move(*triples);
        X01LUT lut = ResampledOnUnitDomain(file, reader.finish());
        CubeTriples triples{lut.rgbData(), lut.numDimensions, lut.size, std::move(lut.title)};
        return triples;
    });
}

std::optional<X01LUT> X01LUT::ParseFromCubeLUT(const std::filesystem::path& file) {
    auto lut = ReadCubeFile(file);
    if (!lut) {
        Log()->error("Failed to parse: {}, reason: {}", file.string(), lut.error());
        return std::nullopt;
    }
    return std::move(*lut);
}

namespace {

static_assert(kMaxTableValue == kMaxValue, "the writer writes what the reader takes");

// The RGB values of a table's entries, held as RGB or RGBA floats.
struct RGBValues {
    const float* first = nullptr;
    std::size_t stride = 0;  // floats from one entry to the next
    std::size_t count = 0;
    glm::vec3 operator[](std::size_t i) const {
        const float* p = first + i * stride;
        return {p[0], p[1], p[2]};
    }
};

RGBValues ValuesOf(const std::vector<glm::vec4>& entries) {
    return {entries.empty() ? nullptr : &entries.front().x, 4, entries.size()};
}

RGBValues ValuesOf(const std::vector<glm::vec3>& entries) {
    return {entries.empty() ? nullptr : &entries.front().x, 3, entries.size()};
}

// Only what the reader takes back is written: a NaN or infinity has no .cube
// form (the table is refused); values beyond -kMaxValue..kMaxValue are
// written as the limit.
std::optional<std::string> Unwritable(const RGBValues& values) {
    for (std::size_t i = 0; i < values.count; ++i) {
        const glm::vec3 rgb = values[i];
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(rgb[c]))
                return fmt::format("entry {} of the table holds {}, which a .cube file cannot hold", i, rgb[c]);
    }
    return std::nullopt;
}

// The .cube text of a 3D table of writable values, handed to `write` in
// parts: blocks of entries are printed on threads of their own (ten decimals,
// the shortest exact form std::to_chars gives) and handed on in order. False
// once `write` answers false.
bool MakeCubeText(const std::string& title, int size, const RGBValues& values,
                  const std::function<bool(std::span<const std::byte>)>& write) {
    auto hand = [&](std::string_view text) {
        return write(std::span<const std::byte>(reinterpret_cast<const std::byte*>(text.data()), text.size()));
    };
    if (!hand(fmt::format("TITLE \"{}\"\nLUT_3D_SIZE {}\n\n", CleanTitle(title), size)))
        return false;
    constexpr std::size_t kBlock = std::size_t{1} << 15;  // entries; about 1.3 MB of text
    constexpr std::size_t kBlocksAtOnce = 8;
    constexpr std::size_t kLineRoom = 3 * 20;  // "-1000000.0000000000" and a separator, three times
    using Batch = std::array<std::string, kBlocksAtOnce>;
    // The blocks from entry `from` on printed into `batch`; how many.
    auto print = [&](std::size_t from, Batch& batch) -> std::size_t {
        if (from >= values.count)
            return 0;
        const std::size_t blocks = std::min(kBlocksAtOnce, (values.count - from + kBlock - 1) / kBlock);
        RunEach(blocks, [&](std::size_t b) {
            const std::size_t begin = from + b * kBlock, end = std::min(begin + kBlock, values.count);
            std::string& text = batch[b];
            text.resize((end - begin) * kLineRoom);
            char* out = text.data();
            for (std::size_t i = begin; i < end; ++i) {
                const glm::vec3 rgb = glm::clamp(values[i], -kMaxValue, kMaxValue);
                for (int c = 0; c < 3; ++c) {
                    out = std::to_chars(out, out + 19, rgb[c], std::chars_format::fixed, 10).ptr;
                    *out++ = c < 2 ? ' ' : '\n';
                }
            }
            text.resize(std::size_t(out - text.data()));
        });
        return blocks;
    };
    // Each batch is printed while the one before it is handed on.
    std::array<Batch, 2> batches;
    std::size_t from = 0, current = 0;
    for (std::size_t blocks = print(0, batches[0]); blocks > 0; current ^= 1) {
        from += kBlock * kBlocksAtOnce;
        auto ahead = std::async(std::launch::async | std::launch::deferred, print, from, std::ref(batches[current ^ 1]));
        bool handed = true;
        for (std::size_t b = 0; b < blocks && handed; ++b)
            handed = hand(batches[current][b]);
        blocks = ahead.get();
        if (!handed)
            return false;
    }
    return true;
}

// The .cube text of a 3D table, or why there is none.
tl::expected<std::string, std::string> CubeText(const std::string& title, int size,
                                                const std::vector<glm::vec4>& entries) {
    const RGBValues values = ValuesOf(entries);
    if (auto why = Unwritable(values))
        return tl::make_unexpected(*why);
    std::string out;
    (void)MakeCubeText(title, size, values, [&](std::span<const std::byte> part) {
        out.append(reinterpret_cast<const char*>(part.data()), part.size());
        return true;
    });
    return out;
}

// The .cube text of a 3D table written into `file` as it is made, through a
// temporary file renamed over it.
tl::expected<void, std::string> WriteCubeText(const std::filesystem::path& file, const std::string& title,
                                              int size, const RGBValues& values) {
    if (auto why = Unwritable(values))
        return tl::make_unexpected(*why);
    const auto written = WriteFileAtomically(file, FileContent([&](const auto& write) {
                                                 return MakeCubeText(title, size, values, write);
                                             }));
    if (!written)
        return tl::make_unexpected(written.error().describe(file));
    return {};
}

}  // namespace

namespace {

constexpr const char* kOnlyThreeD = "Only three dimensional LUTs support generateStringDataForCubeLUTExport";

std::string CubeTitle(const std::string& title) { return title.empty() ? std::string("Generated by Vexmere") : title; }

// The effect plug-ins' rules for a table written as .cube, each refusal logged.
bool EffectCubeWritable(const X01LUT& lut, const char* operation) {
    if (lut.numDimensions != 3) {
        Log()->error("ERR: dimension count ({}) wrong in {}", lut.numDimensions, operation);
        return false;
    }
    const std::uint64_t n = lut.size > 0 ? std::uint64_t(lut.size) : 0;
    if (n == 0 || lut.entries.size() != n * n * n) {
        Log()->error("ERR: rgba backing data nil in {}, bailing", operation);
        return false;
    }
    return true;
}

}  // namespace

std::string X01LUT::generateStringDataForCubeLUTExport(const std::string& titleText) const {
    if (numDimensions != 3)
        throw std::runtime_error(kOnlyThreeD);
    auto text = CubeText(CubeTitle(titleText), size, entries);
    if (!text)
        throw std::runtime_error(text.error());
    return std::move(*text);
}

std::optional<std::string> EffectCubeText(const X01LUT& lut, const std::string& description,
                                          const std::string& defaultTitle) {
    if (!EffectCubeWritable(lut, "EffectCubeText"))
        return std::nullopt;
    auto text = CubeText(description.empty() ? defaultTitle : description, lut.size, lut.entries);
    if (!text) {
        Log()->error("ERR: {} in {}", text.error(), "EffectCubeText");
        return std::nullopt;
    }
    return std::move(*text);
}

tl::expected<void, std::string> ExportLookCube(const std::filesystem::path& look, const std::filesystem::path& cube,
                                              const std::string& description, const std::string& defaultTitle) {
    auto read = X01Doc::fromFile(look, {}, false, X01Dialect::eEffect);
    auto* doc = std::get_if<X01Doc>(&read);
    if (!doc)
        return tl::make_unexpected(std::get<std::string>(read));
    const std::optional<X01CompressedLUT>& payload = doc->compressedLUT();
    if (!payload)
        return tl::make_unexpected(look.string() + " holds no look LUT");
    auto lut = X01LUT::FromCompressed(*payload, X01Dialect::eEffect);
    if (!lut)
        return tl::make_unexpected(lut.error());
    const RGBValues values = ValuesOf(lut->entries);
    bool writable = EffectCubeWritable(*lut, "EffectCubeText");
    if (auto why = writable ? Unwritable(values) : std::nullopt) {
        Log()->error("ERR: {} in {}", *why, "EffectCubeText");
        writable = false;
    }
    if (!writable)
        return tl::make_unexpected(look.string() + " holds no 3D look LUT");
    return WriteCubeText(cube, description.empty() ? defaultTitle : description, lut->size, values);
}

tl::expected<void, std::string> X01LUT::writeCubeFile(const std::filesystem::path& file,
                                                      const std::string& titleText) const {
    if (numDimensions != 3)
        return tl::make_unexpected(std::string(kOnlyThreeD));
    return WriteCubeText(file, CubeTitle(titleText), size, ValuesOf(entries));
}

tl::expected<void, std::string> WriteCubeFile(const std::filesystem::path& file, const std::string& title,
                                              const X01CompressedLUT& payload) {
    if (payload.numDimensions != 3)
        return tl::make_unexpected(std::string(kOnlyThreeD));
    if (auto error = X01LUT::CheckCompressed(payload))
        return tl::make_unexpected(*error);
    return WriteCubeText(file, CubeTitle(title), payload.size, ValuesOf(payload.data));
}

}  // namespace vxai
