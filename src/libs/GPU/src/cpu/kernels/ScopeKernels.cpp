// Video scope kernels: the waveform and parade (a count per column, level and
// channel, then the plot), the vectorscope (per chroma cell the count and the
// colour sums, spread over the neighbouring cells, then the plot) and the
// exposure zones view (a colour per texel).
//
// The accumulating kernels run on the layer's worker threads at once and add
// into shared tables with 32-bit relaxed atomic adds; every other kernel
// writes only its own output texels. Texel values outside 0..1 are clamped
// first (NaN counts as 0), so no input can index outside a table.

#include "../KernelRegistry.h"
#include "PixelMath/Lanes.h"
#include "PixelMath/convert/YCbCr.h"
#include "PixelMath/convert/CameraLog.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace vxai::gpu::cpu {

namespace {

using Prepared = tl::expected<std::unique_ptr<KernelRun>, std::string>;

// Scope tables: the waveform's holds one cell per level, column and channel
// (level-major: cell (level * width + x) * 3 + channel); the vectorscope's
// four per chroma cell (count, red, green and blue sums in 8-bit steps).
constexpr int kVectorscopeSize = 384;
constexpr size_t kVectorscopeTableBytes = size_t{kVectorscopeSize} * kVectorscopeSize * 4 * sizeof(uint32_t);

float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }  // NaN gives 0

void Add(uint32_t* cell, uint32_t n) { std::atomic_ref<uint32_t>(*cell).fetch_add(n, std::memory_order_relaxed); }

uint32_t* Cells(HostBuffer& buffer) { return reinterpret_cast<uint32_t*>(buffer.data.get()); }
const uint32_t* Cells(const HostBuffer& buffer) { return reinterpret_cast<const uint32_t*>(buffer.data.get()); }

// How bright a plot cell is for `count` hits when `full` hits make it white:
// logarithmic, so that a single texel still shows.
float Brightness(uint32_t count, float full) {
    if (count == 0) return 0.0f;
    return std::min(1.0f, 0.2f + 0.8f * std::log1p(static_cast<float>(count)) / std::log1p(full));
}

// ---- waveform and parade ----------------------------------------------------

// Level of a channel value on an axis of `levels` steps.
int LevelOf(float v, int levels) {
    return static_cast<int>(std::lround(Clamp01(v) * static_cast<float>(levels - 1)));
}

class WaveformCountRun final : public KernelRun {
public:
    WaveformCountRun(const HostTexture& in, HostBuffer& table) : _in(in), _table(Cells(table)) {}
    glm::ivec3 domain() const override { return glm::ivec3(_in.extents.x, _in.extents.y, 1); }
    void run(const ThreadBox& box) const override {
        const glm::ivec3 lo = glm::max(box.begin, glm::ivec3(0));
        const glm::ivec3 hi = glm::min(box.end, domain());
        const int width = _in.extents.x, levels = _in.extents.y;
        for (int y = lo.y; y < hi.y; ++y) {
            for (int x = lo.x; x < hi.x; ++x) {
                const glm::vec4 t = LoadTexel(_in.format, _in.texel(x, y, 0));
                for (int c = 0; c < 3; ++c) {
                    const size_t level = static_cast<size_t>(LevelOf(t[c], levels));
                    Add(_table + (level * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3 + c, 1);
                }
            }
        }
    }

private:
    const HostTexture& _in;
    uint32_t* _table;
};

Prepared PrepareWaveformCount(const KernelArgs& args) {
    auto in = args.texture(0);
    if (!in) return tl::unexpected(in.error());
    const glm::ivec3 e = (*in)->extents;
    auto table = args.buffer(1, size_t(e.x) * size_t(e.y) * 3 * sizeof(uint32_t));
    if (!table) return tl::unexpected(table.error());
    return std::unique_ptr<KernelRun>(std::make_unique<WaveformCountRun>(**in, **table));
}

// Draws the plot from the table: texture row 0 is full scale, the last row
// level 0. The waveform lays the three channels over each other (white where
// they meet); the parade gives each channel a third of the width, the
// table's columns resampled onto it.
class WaveformPlotRun final : public KernelRun {
public:
    WaveformPlotRun(const HostBuffer& table, HostTexture& out, bool parade)
        : _table(Cells(table)), _out(out), _parade(parade) {}
    glm::ivec3 domain() const override { return glm::ivec3(_out.extents.x, _out.extents.y, 1); }
    void run(const ThreadBox& box) const override {
        const glm::ivec3 lo = glm::max(box.begin, glm::ivec3(0));
        const glm::ivec3 hi = glm::min(box.end, domain());
        const int width = _out.extents.x, levels = _out.extents.y;
        // A column of the picture holds `levels` texels: an eighth of them on
        // one level is full brightness.
        const float full = std::max(1.0f, static_cast<float>(levels) / 8.0f);
        for (int y = lo.y; y < hi.y; ++y) {
            const size_t level = static_cast<size_t>(levels - 1 - y);
            const uint32_t* row = _table + level * static_cast<size_t>(width) * 3;
            for (int x = lo.x; x < hi.x; ++x) {
                glm::vec4 colour(0.0f, 0.0f, 0.0f, 1.0f);
                if (!_parade) {
                    for (int c = 0; c < 3; ++c) colour[c] = Brightness(row[size_t(x) * 3 + c], full);
                } else {
                    const int third = std::min(2, x * 3 / width);
                    const int start = third * width / 3, end = (third + 1) * width / 3;
                    const int span = std::max(1, end - start);
                    const int from = (x - start) * width / span;
                    const int to = std::max(from + 1, ((x - start + 1) * width + span - 1) / span);
                    uint64_t sum = 0;
                    for (int sx = from; sx < std::min(to, width); ++sx) sum += row[size_t(sx) * 3 + third];
                    const uint32_t mean = static_cast<uint32_t>((sum + uint64_t(to - from) - 1) / uint64_t(to - from));
                    colour[third] = Brightness(mean, full);
                }
                StoreTexel(_out.format, _out.texel(x, y, 0), colour);
            }
        }
    }

private:
    const uint32_t* _table;
    HostTexture& _out;
    bool _parade;
};

template <bool Parade>
Prepared PrepareWaveformPlot(const KernelArgs& args) {
    auto out = args.texture(1);
    if (!out) return tl::unexpected(out.error());
    const glm::ivec3 e = (*out)->extents;
    auto table = args.buffer(0, size_t(e.x) * size_t(e.y) * 3 * sizeof(uint32_t));
    if (!table) return tl::unexpected(table.error());
    return std::unique_ptr<KernelRun>(std::make_unique<WaveformPlotRun>(**table, **out, Parade));
}

// ---- vectorscope ---------------------------------------------------------------

// The plot cell of a colour: column Cb x 384, row (1 - Cr) x 384 from the top.
glm::ivec2 ChromaCell(const glm::vec4& t) {
    float cb = 0.0f, cr = 0.0f;
    color::Rgb709ToVideoChroma(Clamp01(t.r), Clamp01(t.g), Clamp01(t.b), cb, cr);
    constexpr float n = static_cast<float>(kVectorscopeSize);
    return glm::clamp(glm::ivec2(static_cast<int>(std::floor(cb * n)), static_cast<int>(std::floor((1.0f - cr) * n))),
                      glm::ivec2(0), glm::ivec2(kVectorscopeSize - 1));
}

class VectorscopeCountRun final : public KernelRun {
public:
    VectorscopeCountRun(const HostTexture& in, HostBuffer& table) : _in(in), _table(Cells(table)) {}
    glm::ivec3 domain() const override { return glm::ivec3(_in.extents.x, _in.extents.y, 1); }
    void run(const ThreadBox& box) const override {
        const glm::ivec3 lo = glm::max(box.begin, glm::ivec3(0));
        const glm::ivec3 hi = glm::min(box.end, domain());
        // Neighbouring texels mostly share a cell: their sums go in together,
        // which keeps flat areas from making every thread add into one cell.
        int pendingCell = -1;
        std::array<uint32_t, 4> pending{};
        auto flush = [&] {
            if (pendingCell < 0) return;
            uint32_t* cell = _table + size_t(pendingCell) * 4;
            for (int i = 0; i < 4; ++i) Add(cell + i, pending[size_t(i)]);
            pending = {};
        };
        for (int y = lo.y; y < hi.y; ++y) {
            for (int x = lo.x; x < hi.x; ++x) {
                const glm::vec4 t = LoadTexel(_in.format, _in.texel(x, y, 0));
                const glm::ivec2 c = ChromaCell(t);
                const int index = c.y * kVectorscopeSize + c.x;
                if (index != pendingCell) {
                    flush();
                    pendingCell = index;
                }
                pending[0] += 1;
                for (int k = 0; k < 3; ++k)
                    pending[size_t(k) + 1] += static_cast<uint32_t>(std::lround(Clamp01(t[k]) * 255.0f));
            }
        }
        flush();
    }

private:
    const HostTexture& _in;
    uint32_t* _table;
};

Prepared PrepareVectorscopeCount(const KernelArgs& args) {
    auto in = args.texture(0);
    if (!in) return tl::unexpected(in.error());
    auto table = args.buffer(1, kVectorscopeTableBytes);
    if (!table) return tl::unexpected(table.error());
    return std::unique_ptr<KernelRun>(std::make_unique<VectorscopeCountRun>(**in, **table));
}

// Each cell of the second table sums its 3 x 3 neighbourhood of the first, so
// that a single colour shows as a dot rather than a lone texel.
class VectorscopeSpreadRun final : public KernelRun {
public:
    VectorscopeSpreadRun(const HostBuffer& in, HostBuffer& out) : _in(Cells(in)), _out(Cells(out)) {}
    glm::ivec3 domain() const override { return glm::ivec3(kVectorscopeSize, kVectorscopeSize, 1); }
    void run(const ThreadBox& box) const override {
        const glm::ivec3 lo = glm::max(box.begin, glm::ivec3(0));
        const glm::ivec3 hi = glm::min(box.end, domain());
        for (int y = lo.y; y < hi.y; ++y) {
            for (int x = lo.x; x < hi.x; ++x) {
                std::array<uint64_t, 4> sum{};
                for (int sy = std::max(0, y - 1); sy <= std::min(kVectorscopeSize - 1, y + 1); ++sy)
                    for (int sx = std::max(0, x - 1); sx <= std::min(kVectorscopeSize - 1, x + 1); ++sx) {
                        const uint32_t* cell = _in + (size_t(sy) * kVectorscopeSize + size_t(sx)) * 4;
                        for (size_t i = 0; i < 4; ++i) sum[i] += cell[i];
                    }
                uint32_t* cell = _out + (size_t(y) * kVectorscopeSize + size_t(x)) * 4;
                for (size_t i = 0; i < 4; ++i) cell[i] = static_cast<uint32_t>(std::min<uint64_t>(sum[i], UINT32_MAX));
            }
        }
    }

private:
    const uint32_t* _in;
    uint32_t* _out;
};

Prepared PrepareVectorscopeSpread(const KernelArgs& args) {
    auto in = args.buffer(0, kVectorscopeTableBytes);
    if (!in) return tl::unexpected(in.error());
    auto out = args.buffer(1, kVectorscopeTableBytes);
    if (!out) return tl::unexpected(out.error());
    return std::unique_ptr<KernelRun>(std::make_unique<VectorscopeSpreadRun>(**in, **out));
}

// The plot: black where no colour falls, else the cell's mean colour brought
// to full strength (grey stays white), as bright as the cell is full.
class VectorscopePlotRun final : public KernelRun {
public:
    VectorscopePlotRun(const HostBuffer& table, HostTexture& out) : _table(Cells(table)), _out(out) {}
    glm::ivec3 domain() const override {
        return glm::min(glm::ivec3(_out.extents.x, _out.extents.y, 1), glm::ivec3(kVectorscopeSize, kVectorscopeSize, 1));
    }
    void run(const ThreadBox& box) const override {
        const glm::ivec3 lo = glm::max(box.begin, glm::ivec3(0));
        const glm::ivec3 hi = glm::min(box.end, domain());
        // 1/64 of the copy's texels in one 3 x 3 dot is full brightness.
        constexpr float full = float(kVectorscopeSize) * float(kVectorscopeSize) / 64.0f;
        for (int y = lo.y; y < hi.y; ++y) {
            for (int x = lo.x; x < hi.x; ++x) {
                const uint32_t* cell = _table + (size_t(y) * kVectorscopeSize + size_t(x)) * 4;
                glm::vec4 colour(0.0f, 0.0f, 0.0f, 1.0f);
                if (cell[0] != 0) {
                    const glm::vec3 mean =
                        glm::vec3(float(cell[1]), float(cell[2]), float(cell[3])) / (255.0f * float(cell[0]));
                    const float top = std::max({mean.r, mean.g, mean.b, 1e-3f});
                    const glm::vec3 hue = 0.35f + 0.65f * (mean / top);
                    const float b = Brightness(cell[0], full);
                    colour = glm::vec4(hue * b, 1.0f);
                }
                StoreTexel(_out.format, _out.texel(x, y, 0), colour);
            }
        }
    }

private:
    const uint32_t* _table;
    HostTexture& _out;
};

Prepared PrepareVectorscopePlot(const KernelArgs& args) {
    auto table = args.buffer(0, kVectorscopeTableBytes);
    if (!table) return tl::unexpected(table.error());
    auto out = args.texture(1);
    if (!out) return tl::unexpected(out.error());
    return std::unique_ptr<KernelRun>(std::make_unique<VectorscopePlotRun>(**table, **out));
}

// ---- exposure zones ---------------------------------------------------------------

// The fifteen zones' colours, from -6 to +6 stops around middle grey:
// -6, -5, -4, -3, -2, -1, -1/2, 0, +1/2, +1, +2, +3, +4, +5, +6.
constexpr std::array<std::array<uint8_t, 3>, 15> kZoneColours{{{0, 0, 0},
                                                               {112, 48, 160},
                                                               {1, 113, 192},
                                                               {3, 176, 241},
                                                               {22, 166, 14},
                                                               {48, 223, 37},
                                                               {0, 255, 0},
                                                               {143, 140, 133},
                                                               {255, 248, 0},
                                                               {255, 248, 116},
                                                               {252, 133, 3},
                                                               {254, 153, 0},
                                                               {254, 0, 0},
                                                               {255, 70, 71},
                                                               {235, 235, 235}}};

// The zone boundaries as scene-linear luma: whole stops beyond one stop from
// middle grey (18 %), half stops within it, the middle zone within a quarter
// stop. A luma at or above boundary k lies in zone k + 1 or higher.
struct ZoneTables {
    static constexpr int kSteps = 4096;
    std::array<double, 14> bounds{};
    std::array<float, kSteps + 1> decode{};  // LogC3 code value to linear, sampled

    ZoneTables() {
        constexpr std::array<double, 14> stops{-5.5, -4.5, -3.5, -2.5, -1.5, -0.75, -0.25,
                                               0.25, 0.75,  1.5,  2.5,  3.5,  4.5,   5.5};
        for (size_t i = 0; i < stops.size(); ++i) bounds[i] = 0.18 * std::exp2(stops[i]);
        for (int i = 0; i <= kSteps; ++i) decode[size_t(i)] = float(color::LogC3Decode(double(i) / kSteps));
    }
    float linear(float code) const {
        const float x = Clamp01(code) * kSteps;
        const int i = std::min(kSteps - 1, static_cast<int>(x));
        const float f = x - float(i);
        return decode[size_t(i)] + f * (decode[size_t(i) + 1] - decode[size_t(i)]);
    }
    int zone(double luma) const {
        int z = 0;
        while (z < 14 && luma >= bounds[size_t(z)]) ++z;
        return z;
    }
};

const ZoneTables& Zones() {
    static const ZoneTables tables;
    return tables;
}

// The input is in the grading working space (LogC3): its scene-linear luma
// against middle grey gives the zone. Middle grey is the optional parameter
// "middleGrey" (one float, scene-linear luma), else 18 %: where the shot's
// input transform puts its own grey, so that a grey card reads zone 0 in
// display-referred footage (whose grey lands elsewhere) as in log footage.
class ZonesRun final : public KernelRun {
public:
    ZonesRun(const HostTexture& in, HostTexture& out, float middleGrey)
        : _in(in), _out(out), _zones(Zones()), _scale(0.18 / double(middleGrey)) {}
    glm::ivec3 domain() const override {
        return glm::ivec3(glm::min(glm::ivec2(_in.extents), glm::ivec2(_out.extents)), 1);
    }
    void run(const ThreadBox& box) const override {
        const glm::ivec3 lo = glm::max(box.begin, glm::ivec3(0));
        const glm::ivec3 hi = glm::min(box.end, domain());
        for (int y = lo.y; y < hi.y; ++y) {
            for (int x = lo.x; x < hi.x; ++x) {
                const glm::vec4 t = LoadTexel(_in.format, _in.texel(x, y, 0));
                const double luma = _scale * (0.2126 * _zones.linear(t.r) + 0.7152 * _zones.linear(t.g) +
                                              0.0722 * _zones.linear(t.b));
                const auto& c = kZoneColours[static_cast<size_t>(_zones.zone(luma))];
                StoreTexel(_out.format, _out.texel(x, y, 0), glm::vec4(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f));
            }
        }
    }

private:
    const HostTexture& _in;
    HostTexture& _out;
    const ZoneTables& _zones;
    const double _scale;  // luma at 18 % grey over luma at middle grey
};

Prepared PrepareZones(const KernelArgs& args) {
    auto in = args.texture(0);
    if (!in) return tl::unexpected(in.error());
    auto out = args.texture(1);
    if (!out) return tl::unexpected(out.error());
    float middleGrey = 0.18f;
    if (args.isBound(2)) {
        auto block = args.bytes(2, sizeof(float));
        if (!block) return tl::unexpected(block.error());
        middleGrey = ReadBlock<float>(*block, 0);
        if (!std::isfinite(middleGrey) || middleGrey <= 0.0f)
            return tl::unexpected(std::string("kernel \"VisualizeOVZones\": middleGrey must be a positive number"));
    }
    return std::unique_ptr<KernelRun>(std::make_unique<ZonesRun>(**in, **out, middleGrey));
}

}  // namespace

void AddScopeKernels(std::vector<KernelDef>& kernels) {
    kernels.push_back({"CreateWaveformBuffer", {"inTexture", "summedTable"}, 1024, &PrepareWaveformCount});
    kernels.push_back({"VisualizeWaveform", {"summedTable", "outTexture"}, 1024, &PrepareWaveformPlot<false>});
    kernels.push_back({"VisualizeParade", {"summedTable", "outTexture"}, 1024, &PrepareWaveformPlot<true>});
    kernels.push_back({"CreateVectorscopeRgbAndUVOffsets", {"inTexture", "rgbAndOffsetSumTable"}, 1024,
                       &PrepareVectorscopeCount});
    kernels.push_back({"CreateVectorscopeBuffer", {"rgbAndOffsetSumTable", "rgbSumTable"}, 1024,
                       &PrepareVectorscopeSpread});
    kernels.push_back({"VisualizeVectorscope", {"rgbSumTable", "outTexture"}, 1024, &PrepareVectorscopePlot});
    kernels.push_back({"VisualizeOVZones", {"inTexture", "outTexture", "middleGrey"}, 1024, &PrepareZones});
}

}  // namespace vxai::gpu::cpu
