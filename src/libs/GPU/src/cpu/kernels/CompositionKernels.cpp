// Compositions of the viewer's compare layouts and the rotation of exported
// frames. Inputs are sampled bilinearly at texel centres with clamp to edge
// (what the callers' linear sampler gives); outputs are written in their own
// format.
//
// Parameter blocks (little-endian):
// - "splitParams", 16 bytes: split position at 0, a share of the output width
//   (0..1); columns whose centre lies before it show the first input.
// - "inputParams", 64 bytes: background RGBA at 0, inner size at 16, inner
//   origin at 24 (pixels), source rectangle (normalised left, top, right,
//   bottom) at 32, rotation flag (int32) at 48.

#include "../KernelRegistry.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace vxai::gpu::cpu {

namespace {

using Prepared = tl::expected<std::unique_ptr<KernelRun>, std::string>;

// Bilinear sample at normalised (u, v), clamp to edge.
glm::vec4 Sample(const HostTexture& t, float u, float v) {
    const int w = t.extents.x, h = t.extents.y;
    const float fx = std::clamp(u * static_cast<float>(w) - 0.5f, 0.0f, static_cast<float>(w - 1));
    const float fy = std::clamp(v * static_cast<float>(h) - 0.5f, 0.0f, static_cast<float>(h - 1));
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
    auto at = [&](int x, int y) { return LoadTexel(t.format, t.texel(x, y, 0)); };
    const glm::vec4 top = at(x0, y0) * (1.0f - ax) + at(x1, y0) * ax;
    const glm::vec4 bottom = at(x0, y1) * (1.0f - ax) + at(x1, y1) * ax;
    return top * (1.0f - ay) + bottom * ay;
}

// A run over the output texels; Pixel gives the colour of output (x, y).
template <class Pixel>
class PixelRun final : public KernelRun {
public:
    PixelRun(HostTexture& out, Pixel pixel) : _out(out), _pixel(std::move(pixel)) {}
    glm::ivec3 domain() const override { return {_out.extents.x, _out.extents.y, 1}; }
    void run(const ThreadBox& box) const override {
        const glm::ivec3 lo = glm::max(box.begin, glm::ivec3(0));
        const glm::ivec3 hi = glm::min(box.end, domain());
        if (lo.z > 0) return;
        for (int y = lo.y; y < hi.y; ++y)
            for (int x = lo.x; x < hi.x; ++x) StoreTexel(_out.format, _out.texel(x, y, 0), _pixel(x, y));
    }

private:
    HostTexture& _out;
    Pixel _pixel;
};

template <class Pixel>
Prepared MakePixelRun(HostTexture& out, Pixel pixel) {
    if (out.extents.x <= 0 || out.extents.y <= 0) return tl::unexpected(std::string("empty output texture"));
    return std::unique_ptr<KernelRun>(std::make_unique<PixelRun<Pixel>>(out, std::move(pixel)));
}

bool Empty(const HostTexture& t) { return t.extents.x <= 0 || t.extents.y <= 0; }

#define VXAI_TEX(var, index)                                             \
    auto var##_result = args.texture(index);                             \
    if (!var##_result) return tl::unexpected(var##_result.error());      \
    HostTexture* var = *var##_result;                                    \
    if (Empty(*var)) return tl::unexpected(std::string("empty texture \"") + args.name(index) + "\"")

// "RenderSideBySideShader": first input in the left half, second in the right.
Prepared PrepareSideBySide(const KernelArgs& args) {
    VXAI_TEX(a, 0);
    VXAI_TEX(b, 1);
    VXAI_TEX(out, 2);
    const int w = out->extents.x, h = out->extents.y, half = std::max(1, w / 2);
    return MakePixelRun(*out, [a, b, w, h, half](int x, int y) {
        const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
        if (x < half) return Sample(*a, (static_cast<float>(x) + 0.5f) / static_cast<float>(half), v);
        return Sample(*b, (static_cast<float>(x - half) + 0.5f) / static_cast<float>(std::max(1, w - half)), v);
    });
}

// "RenderSplitShader": first input before the split, second after it.
Prepared PrepareSplit(const KernelArgs& args) {
    VXAI_TEX(a, 0);
    VXAI_TEX(b, 1);
    VXAI_TEX(out, 2);
    auto block = args.bytes(3, 4);
    if (!block) return tl::unexpected(block.error());
    const float split = ReadBlock<float>(*block, 0);
    const float w = static_cast<float>(out->extents.x), h = static_cast<float>(out->extents.y);
    return MakePixelRun(*out, [a, b, w, h, split](int x, int y) {
        const float u = (static_cast<float>(x) + 0.5f) / w, v = (static_cast<float>(y) + 0.5f) / h;
        return Sample(u < split ? *a : *b, u, v);
    });
}

// "RenderQuadShader": t0 top left, t1 top right, t2 bottom left, t3 bottom right.
Prepared PrepareQuad(const KernelArgs& args) {
    VXAI_TEX(t0, 0);
    VXAI_TEX(t1, 1);
    VXAI_TEX(t2, 2);
    VXAI_TEX(t3, 3);
    VXAI_TEX(out, 4);
    const std::array<const HostTexture*, 4> in{t0, t1, t2, t3};
    const int w = out->extents.x, h = out->extents.y;
    const int hw = std::max(1, w / 2), hh = std::max(1, h / 2);
    return MakePixelRun(*out, [in, w, h, hw, hh](int x, int y) {
        const int col = x < hw ? 0 : 1, row = y < hh ? 0 : 1;
        const int x0 = col * hw, y0 = row * hh;
        const int cw = col ? std::max(1, w - hw) : hw, ch = row ? std::max(1, h - hh) : hh;
        return Sample(*in[static_cast<size_t>(row * 2 + col)], (static_cast<float>(x - x0) + 0.5f) / static_cast<float>(cw),
                      (static_cast<float>(y - y0) + 0.5f) / static_cast<float>(ch));
    });
}

// What each 8-bit channel value reads as.
const std::array<float, 256>& UnitOf8Bits() {
    static const std::array<float, 256> unit = [] {
        std::array<float, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) t[i] = UnormToFloat(i, 255.0f);
        return t;
    }();
    return unit;
}

// One axis of a bilinear sample at clamp to edge: the two texels and the
// weight of the second. What Sample computes for that axis.
struct Tap {
    int i0 = 0, i1 = 0;
    float a = 0.0f;
};

Tap TapAt(float t, float lo, float hi, int n) {
    const float f = std::clamp((lo + t * (hi - lo)) * static_cast<float>(n) - 0.5f, 0.0f, static_cast<float>(n - 1));
    Tap tap;
    tap.i0 = static_cast<int>(f);
    tap.i1 = std::min(tap.i0 + 1, n - 1);
    tap.a = f - static_cast<float>(tap.i0);
    return tap;
}

// "EmbedTextureKeepRatioShader": the source rectangle of the input (turned
// clockwise when asked) in the inner rectangle, the background elsewhere.
// A clockwise turn: output (u, v) shows input (v, 1 - u). Each output column
// and row maps to one input position, so both are worked out once per run
// and the texels are blended exactly as Sample blends them.
class EmbedRun final : public KernelRun {
public:
    EmbedRun(const HostTexture& in, HostTexture& out, glm::vec4 background, glm::vec2 inner, glm::vec2 origin,
             glm::vec4 rect, bool rotated)
        : _in(in), _out(out), _background(background), _rotated(rotated) {
        for (int c = 0; c < 4; ++c) _background8[size_t(c)] = static_cast<uint8_t>(FloatToUnorm(background[c], 255.0f));
        const int w = in.extents.x, h = in.extents.y;
        // Normalised position of output coordinate i along one axis, or
        // nothing outside the inner rectangle.
        auto along = [](int i, float o, float n) -> std::optional<float> {
            const float p = static_cast<float>(i) + 0.5f - o;
            if (p < 0.0f || p >= n) return std::nullopt;
            return p / n;
        };
        _columns.resize(static_cast<size_t>(out.extents.x));
        _rows.resize(static_cast<size_t>(out.extents.y));
        for (int x = 0; x < out.extents.x; ++x) {
            auto& c = _columns[static_cast<size_t>(x)];
            const auto u = along(x, origin.x, inner.x);
            c.inside = u.has_value();
            if (!u) continue;
            c.tap = rotated ? TapAt(1.0f - *u, rect.y, rect.w, h) : TapAt(*u, rect.x, rect.z, w);
        }
        // The inner rectangle's columns are one run [_insideX0, _insideX1).
        _insideX0 = out.extents.x;
        for (int x = 0; x < out.extents.x; ++x) {
            if (!_columns[static_cast<size_t>(x)].inside) continue;
            _insideX0 = std::min(_insideX0, x);
            _insideX1 = x + 1;
        }
        for (int y = 0; y < out.extents.y; ++y) {
            auto& r = _rows[static_cast<size_t>(y)];
            const auto v = along(y, origin.y, inner.y);
            r.inside = v.has_value();
            if (!v) continue;
            r.tap = rotated ? TapAt(*v, rect.x, rect.z, w) : TapAt(*v, rect.y, rect.w, h);
        }
    }
    glm::ivec3 domain() const override { return {_out.extents.x, _out.extents.y, 1}; }
    void run(const ThreadBox& box) const override {
        const glm::ivec3 lo = glm::max(box.begin, glm::ivec3(0));
        const glm::ivec3 hi = glm::min(box.end, domain());
        if (lo.z > 0) return;
        if (_in.format == PixelFormat::RGBA8Unorm && _out.format == PixelFormat::RGBA8Unorm) {
            if (_rotated) run8(lo, hi);
            else run8Rows(lo, hi);
            return;
        }
        auto at = [&](int x, int y) { return LoadTexel(_in.format, _in.texel(x, y, 0)); };
        for (int y = lo.y; y < hi.y; ++y) {
            const Line& row = _rows[static_cast<size_t>(y)];
            for (int x = lo.x; x < hi.x; ++x) {
                const Line& column = _columns[static_cast<size_t>(x)];
                glm::vec4 colour = _background;
                if (row.inside && column.inside) {
                    const Tap& sx = _rotated ? row.tap : column.tap;
                    const Tap& sy = _rotated ? column.tap : row.tap;
                    const glm::vec4 top = at(sx.i0, sy.i0) * (1.0f - sx.a) + at(sx.i1, sy.i0) * sx.a;
                    const glm::vec4 bottom = at(sx.i0, sy.i1) * (1.0f - sx.a) + at(sx.i1, sy.i1) * sx.a;
                    colour = top * (1.0f - sy.a) + bottom * sy.a;
                }
                StoreTexel(_out.format, _out.texel(x, y, 0), colour);
            }
        }
    }

private:
    struct Line {
        bool inside = false;
        Tap tap;
    };
    // RGBA8 in and out (the viewer's pictures): the texel loads and stores of
    // LoadTexel and StoreTexel without their format switch, the same sums.
    void run8(glm::ivec3 lo, glm::ivec3 hi) const {
        const std::array<float, 256>& unit = UnitOf8Bits();
        const std::array<uint8_t, 4>& background = _background8;
        for (int y = lo.y; y < hi.y; ++y) {
            const Line& row = _rows[static_cast<size_t>(y)];
            auto* out = reinterpret_cast<uint8_t*>(_out.texel(lo.x, y, 0));
            for (int x = lo.x; x < hi.x; ++x, out += 4) {
                const Line& column = _columns[static_cast<size_t>(x)];
                if (!(row.inside && column.inside)) {
                    std::copy(background.begin(), background.end(), out);
                    continue;
                }
                const Tap& sx = _rotated ? row.tap : column.tap;
                const Tap& sy = _rotated ? column.tap : row.tap;
                const auto* p00 = reinterpret_cast<const uint8_t*>(_in.texel(sx.i0, sy.i0, 0));
                const auto* p10 = reinterpret_cast<const uint8_t*>(_in.texel(sx.i1, sy.i0, 0));
                const auto* p01 = reinterpret_cast<const uint8_t*>(_in.texel(sx.i0, sy.i1, 0));
                const auto* p11 = reinterpret_cast<const uint8_t*>(_in.texel(sx.i1, sy.i1, 0));
                const float bx = 1.0f - sx.a, by = 1.0f - sy.a;
                for (int c = 0; c < 4; ++c) {
                    const float top = unit[p00[c]] * bx + unit[p10[c]] * sx.a;
                    const float bottom = unit[p01[c]] * bx + unit[p11[c]] * sx.a;
                    out[c] = static_cast<uint8_t>(FloatToUnorm(top * by + bottom * sy.a, 255.0f));
                }
            }
        }
    }

    // The same pictures as run8 for an embedding that is not turned, a row at
    // a time: an output row blends two input rows, each first blended across
    // at the output's columns, and the rows of an enlargement share input
    // rows, so each input row's blend across is made once per run and kept.
    // The sums and their order are run8's, four channels to a vector.
    void run8Rows(glm::ivec3 lo, glm::ivec3 hi) const {
        using Float4 = float __attribute__((vector_size(16)));
        const std::array<float, 256>& unit = UnitOf8Bits();
        const std::array<uint8_t, 4>& background = _background8;
        const auto fill = [&](uint8_t* out, int n) {
            for (int i = 0; i < n; ++i, out += 4) std::copy(background.begin(), background.end(), out);
        };
        const int x0 = std::max(lo.x, _insideX0), x1 = std::min(hi.x, _insideX1);
        const int width = x1 - x0;
        // The input columns the inside ones read [first, last], a row of them
        // as floats, and two kept blends across with their input rows (-1:
        // none yet).
        const int first = width > 0 ? _columns[size_t(x0)].tap.i0 : 0;
        const int last = width > 0 ? _columns[size_t(x1 - 1)].tap.i1 : 0;
        thread_local std::vector<Float4> texels, across[2];
        int kept[2] = {-1, -1};
        if (width > 0) {
            texels.resize(size_t(last - first + 1));
            for (auto& a : across) a.resize(size_t(width));
        }
        const auto acrossRow = [&](int row, int other) -> const Float4* {
            for (int s = 0; s < 2; ++s)
                if (kept[s] == row) return across[s].data();
            const int s = kept[0] == other ? 1 : 0;
            kept[s] = row;
            const auto* in = reinterpret_cast<const uint8_t*>(_in.texel(first, row, 0));
            for (int i = 0; i <= last - first; ++i, in += 4)
                texels[size_t(i)] = Float4{unit[in[0]], unit[in[1]], unit[in[2]], unit[in[3]]};
            Float4* h = across[s].data();
            for (int x = x0; x < x1; ++x) {
                const Tap& t = _columns[size_t(x)].tap;
                h[x - x0] = texels[size_t(t.i0 - first)] * (1.0f - t.a) + texels[size_t(t.i1 - first)] * t.a;
            }
            return h;
        };
        for (int y = lo.y; y < hi.y; ++y) {
            const Line& row = _rows[static_cast<size_t>(y)];
            auto* out = reinterpret_cast<uint8_t*>(_out.texel(lo.x, y, 0));
            if (!row.inside || width <= 0) {
                fill(out, hi.x - lo.x);
                continue;
            }
            fill(out, x0 - lo.x);
            const Float4* top = acrossRow(row.tap.i0, row.tap.i1);
            const Float4* bottom = acrossRow(row.tap.i1, row.tap.i0);
            const float by = 1.0f - row.tap.a, ay = row.tap.a;
            uint8_t* inside = out + 4 * (x0 - lo.x);
            const auto blend = [&](int i) { return top[i] * by + bottom[i] * ay; };
            int i = 0;
#if defined(__SSE2__)
            for (; i + 4 <= width; i += 4, inside += 16) {
                const auto m = [&](int k) { return FloatToUnorm4(blend(i + k), 255.0); };
                _mm_storeu_si128(reinterpret_cast<__m128i*>(inside), PackUnorm8(m(0), m(1), m(2), m(3)));
            }
#endif
            for (; i < width; ++i, inside += 4) {
                const Float4 v = blend(i);
                for (int c = 0; c < 4; ++c) inside[c] = static_cast<uint8_t>(FloatToUnorm(v[c], 255.0f));
            }
            fill(inside, hi.x - x1);
        }
    }

    const HostTexture& _in;
    HostTexture& _out;
    glm::vec4 _background;
    std::array<uint8_t, 4> _background8{};  // as RGBA8
    bool _rotated;
    std::vector<Line> _columns, _rows;
    int _insideX0 = 0, _insideX1 = 0;
};

Prepared PrepareEmbed(const KernelArgs& args) {
    VXAI_TEX(in, 0);
    VXAI_TEX(out, 1);
    auto block = args.bytes(2, 52);
    if (!block) return tl::unexpected(block.error());
    const glm::vec4 background = ReadBlock<glm::vec4>(*block, 0);
    const glm::vec2 inner = ReadBlock<glm::vec2>(*block, 16);
    const glm::vec2 origin = ReadBlock<glm::vec2>(*block, 24);
    const glm::vec4 rect = ReadBlock<glm::vec4>(*block, 32);
    const bool rotated = ReadBlock<int32_t>(*block, 48) != 0;
    if (!(inner.x > 0.0f) || !(inner.y > 0.0f)) return tl::unexpected(std::string("empty inner rectangle"));
    return std::unique_ptr<KernelRun>(std::make_unique<EmbedRun>(*in, *out, background, inner, origin, rect, rotated));
}

// "Rotate90Shader": the input turned clockwise, texel for texel.
Prepared PrepareRotate(const KernelArgs& args) {
    VXAI_TEX(in, 0);
    VXAI_TEX(out, 1);
    if (out->extents.x != in->extents.y || out->extents.y != in->extents.x)
        return tl::unexpected(std::string("output is not the input's height x width"));
    const int h = in->extents.y;
    return MakePixelRun(*out, [in, h](int x, int y) { return LoadTexel(in->format, in->texel(y, h - 1 - x, 0)); });
}

#undef VXAI_TEX

}  // namespace

void AddCompositionKernels(std::vector<KernelDef>& kernels) {
    kernels.push_back({"RenderSideBySideShader", {"inputTex0", "inputTex1", "outputTex", "texSampler"}, 1024,
                       &PrepareSideBySide});
    kernels.push_back({"RenderSplitShader", {"inputTex0", "inputTex1", "outputTex", "splitParams", "texSampler"},
                       1024, &PrepareSplit});
    kernels.push_back({"RenderQuadShader",
                       {"inputTex0", "inputTex1", "inputTex2", "inputTex3", "outputTex", "texSampler"},
                       1024,
                       &PrepareQuad});
    kernels.push_back({"EmbedTextureKeepRatioShader", {"inTexture", "outTexture", "inputParams", "texSampler"}, 1024,
                       &PrepareEmbed});
    kernels.push_back({"Rotate90Shader", {"inTexture", "outTexture", "texSampler"}, 1024, &PrepareRotate});
}

}  // namespace vxai::gpu::cpu
