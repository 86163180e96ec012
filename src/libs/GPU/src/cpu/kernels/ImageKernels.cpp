// Image kernels of the kernel library: format conversion, the
// maximum-keeping resampler and the grey-scale image.

#include "../KernelRegistry.h"
#include "PixelMath/Lanes.h"

#include <algorithm>

namespace vxai::gpu::cpu {

namespace {

using Prepared = tl::expected<std::unique_ptr<KernelRun>, std::string>;

// Kernels of one input and one output texture, bound as arguments 0 and 1.
template <class Run>
Prepared PrepareInOut(const KernelArgs& args) {
    auto in = args.texture(0);
    if (!in) return tl::unexpected(in.error());
    auto out = args.texture(1);
    if (!out) return tl::unexpected(out.error());
    return std::unique_ptr<KernelRun>(std::make_unique<Run>(**in, **out));
}

// Kernels that read the input row by row in batches of texels, change each
// batch in place with `Transform` and write it in the output's format (see
// LoadTexel / StoreTexel for the unorm rules).
template <class Transform>
class RowRun final : public KernelRun {
public:
    RowRun(const HostTexture& in, HostTexture& out) : _in(in), _out(out) {
        _domain = glm::min(in.extents, out.extents);
    }
    glm::ivec3 domain() const override { return _domain; }
    void run(const ThreadBox& box) const override {
        const glm::ivec3 lo = glm::max(box.begin, glm::ivec3(0));
        const glm::ivec3 hi = glm::min(box.end, _domain);
        constexpr int kBatch = 64;
        alignas(64) float rgba[4 * kBatch];
        for (int z = lo.z; z < hi.z; ++z) {
            for (int y = lo.y; y < hi.y; ++y) {
                for (int x = lo.x; x < hi.x; x += kBatch) {
                    const int n = std::min(kBatch, hi.x - x);
                    LoadRow(_in.format, _in.texel(x, y, z), n, rgba);
                    Transform{}(rgba, n);
                    StoreRow(_out.format, _out.texel(x, y, z), n, rgba);
                }
            }
        }
    }

private:
    const HostTexture& _in;
    HostTexture& _out;
    glm::ivec3 _domain{0};
};

// "ConvertShader": each texel read as a shader reads it and written in the
// output's format.
struct Unchanged {
    void operator()(float*, int) const {}
};
using ConvertRun = RowRun<Unchanged>;

// "texture_to_gray_mac": Rec. 709 luma of each texel, opaque.
struct ToGray {
    void operator()(float* rgba, int n) const {
        for (int i = 0; i < n; ++i) {
            const float luma = color::Luma709(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]);
            rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = luma;
            rgba[4 * i + 3] = 1.0f;
        }
    }
};
using GrayRun = RowRun<ToGray>;

// "MaxResampling": output texel (x, y) covers the input columns
// [x W / w, ceil((x + 1) W / w)) and the rows likewise (W, w: input and output
// widths); it takes the per-channel maximum over them. When enlarging, the
// span is the one input texel under the output texel.
class MaxResampleRun final : public KernelRun {
public:
    MaxResampleRun(const HostTexture& in, HostTexture& out) : _in(in), _out(out) {
        _domain = glm::ivec3(out.extents.x, out.extents.y, 1);
    }
    glm::ivec3 domain() const override { return _domain; }
    void run(const ThreadBox& box) const override {
        const glm::ivec3 lo = glm::max(box.begin, glm::ivec3(0));
        const glm::ivec3 hi = glm::min(box.end, _domain);
        const int64_t inW = _in.extents.x, inH = _in.extents.y;
        const int64_t outW = _out.extents.x, outH = _out.extents.y;
        for (int y = lo.y; y < hi.y; ++y) {
            const int y0 = static_cast<int>(y * inH / outH);
            const int y1 = std::max(y0 + 1, static_cast<int>(((y + 1) * inH + outH - 1) / outH));
            for (int x = lo.x; x < hi.x; ++x) {
                const int x0 = static_cast<int>(x * inW / outW);
                const int x1 = std::max(x0 + 1, static_cast<int>(((x + 1) * inW + outW - 1) / outW));
                glm::vec4 m = LoadTexel(_in.format, _in.texel(x0, y0, 0));
                for (int sy = y0; sy < y1; ++sy) {
                    for (int sx = x0; sx < x1; ++sx) m = glm::max(m, LoadTexel(_in.format, _in.texel(sx, sy, 0)));
                }
                StoreTexel(_out.format, _out.texel(x, y, 0), m);
            }
        }
    }

private:
    const HostTexture& _in;
    HostTexture& _out;
    glm::ivec3 _domain{0};
};

}  // namespace

void AddImageKernels(std::vector<KernelDef>& kernels) {
    kernels.push_back({"ConvertShader", {"inputTex", "outputTex"}, 1024, &PrepareInOut<ConvertRun>});
    kernels.push_back({"MaxResampling", {"inTexture", "outTexture"}, 1024, &PrepareInOut<MaxResampleRun>});
    kernels.push_back({"texture_to_gray_mac", {"inTexture", "outTexture"}, 1024, &PrepareInOut<GrayRun>});
}

}  // namespace vxai::gpu::cpu
