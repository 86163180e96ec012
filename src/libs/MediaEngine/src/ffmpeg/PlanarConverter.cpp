/*
 * Turns a decoded software frame with separate component planes into one RGBA32F texture by
 * running a compute kernel over its planes. PlanarLayoutOf first decides from FFmpeg's pixel
 * format descriptor whether the kernel can take the frame, and works out plane order, chroma size,
 * offsets and one combined matrix. The converter then wraps the frame's own planes as textures,
 * binds them with those parameters and waits for the kernel. An empty result means the caller must
 * convert another way. Some failures also set a flag that makes later calls give up at once, until
 * release() clears it.
 */
#include "ffmpeg/PlanarConverter.h"

#include <GPU/ComputePass.h>
#include <PixelMath/convert/YCbCr.h>
#include <Util/Log.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <memory>
#include <span>

namespace vxai::MediaEngine {

namespace {

constexpr const char* kKernel = "YcbcrToRGBA";

bool IsFullRange(const AVFrame& frame) {
    // An explicit range tag wins over the pixel format; only a frame without either tag is judged
    // by its format below.
    if (frame.color_range == AVCOL_RANGE_JPEG) return true;
    if (frame.color_range == AVCOL_RANGE_MPEG) return false;
    // The JPEG formats are full range by definition (the scaler reads them so).
    switch (frame.format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P: return true;
    default: return false;
    }
}

}  // namespace

std::array<double, 9> YcbcrToRgbMatrix(int colorSpace) {
    // Kr and Kb of each matrix; the scaler takes Rec. 601 for every value it
    // has no table of (unspecified, reserved, YCgCo, the newer ones).
    double kr = 0.299, kb = 0.114;
    switch (colorSpace) {
    case AVCOL_SPC_RGB:
    case AVCOL_SPC_BT709: kr = 0.2126, kb = 0.0722; break;
    case AVCOL_SPC_FCC: kr = 0.30, kb = 0.11; break;
    case AVCOL_SPC_SMPTE240M: kr = 0.212, kb = 0.087; break;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: kr = 0.2627, kb = 0.0593; break;
    default: break;
    }
    return color::YCbCrToRgbMatrix(kr, kb);
}

// Accepts a format by the properties in its descriptor instead of a list of names, so each check
// below guards something the later arithmetic or the plane binding relies on. An empty result
// concerns this frame only and is no error.
std::optional<PlanarLayout> PlanarLayoutOf(const AVFrame& frame) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    if (desc == nullptr || desc->nb_components < 3) return std::nullopt;
    constexpr uint64_t kRefused =
        AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_FLOAT;
    if ((desc->flags & kRefused) != 0) return std::nullopt;
    const int depth = desc->comp[0].depth;
    if (depth < 8 || depth > 16) return std::nullopt;
    const int bytes = depth > 8 ? 2 : 1;
    // Byte order matters only for two-byte codes, so 8-bit formats pass whatever this flag says.
    if (bytes == 2 && (desc->flags & AV_PIX_FMT_FLAG_BE) != 0) return std::nullopt;
    const bool rgb = (desc->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    if (rgb && (desc->log2_chroma_w != 0 || desc->log2_chroma_h != 0)) return std::nullopt;
    // Chroma may be up to four times narrower but at most two times lower than luma: 4:1:1 passes,
    // 4:1:0 does not.
    if (desc->log2_chroma_w > 2 || desc->log2_chroma_h > 1) return std::nullopt;

    PlanarLayout layout;
    layout.codeBytes = bytes;
    layout.size = {frame.width, frame.height};
    // Rounds up so that odd sizes keep their last chroma column or row: width 1921 with shift 1
    // gives 961, where a plain shift would give 960.
    auto ceilShift = [](int v, int s) { return (v + (1 << s) - 1) >> s; };
    layout.chromaSize = {ceilShift(frame.width, desc->log2_chroma_w), ceilShift(frame.height, desc->log2_chroma_h)};
    const AVComponentDescriptor* c = desc->comp;
    for (int i = 0; i < 3; ++i) {
        // A non-zero shift means the code does not sit in the low bits of its word, as in P010,
        // and the scales below would be wrong for it. Planes are recorded in component order, not
        // memory order: planar GBR stores green first, yet planes[0] is red's plane.
        if (c[i].depth != depth || c[i].shift != 0) return std::nullopt;
        layout.planes[static_cast<size_t>(i)] = c[i].plane;
    }
    // The first component alone in its plane; the other two alone in theirs, or
    // Cb then Cr interleaved in one.
    if (c[0].step != bytes || c[0].offset != 0) return std::nullopt;
    if (c[1].plane == c[0].plane || c[2].plane == c[0].plane) return std::nullopt;
    if (c[1].plane == c[2].plane) {
        // The offsets fix the order as Cb then Cr, so NV12 passes and NV21, which stores Cr first,
        // is refused.
        if (rgb || c[1].step != 2 * bytes || c[2].step != 2 * bytes || c[1].offset != 0 || c[2].offset != bytes)
            return std::nullopt;
        layout.interleavedChroma = true;
    } else if (c[1].step != bytes || c[2].step != bytes || c[1].offset != 0 || c[2].offset != 0) {
        return std::nullopt;
    }

    // Code values to normalised ones, per component: scale and offset.
    const double top = static_cast<double>((1 << depth) - 1);
    // Limited-range limits are defined for 8 bits and grow with depth. At 10 bits unit is 4, so
    // black is 64 and white 940, and (940 - 64) / (219 * 4) = 1.
    const double unit = static_cast<double>(1 << (depth - 8));  // one 8-bit step in codes
    std::array<double, 3> scale{};
    std::array<double, 3> offset{};
    std::array<double, 9> m{};
    if (rgb) {
        scale = {1.0 / top, 1.0 / top, 1.0 / top};
        m = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    } else {
        m = YcbcrToRgbMatrix(frame.colorspace);
        if (IsFullRange(frame)) {
            scale = {1.0 / top, 1.0 / top, 1.0 / top};
            offset = {0.0, static_cast<double>(1 << (depth - 1)), static_cast<double>(1 << (depth - 1))};
        } else {
            scale = {1.0 / (219.0 * unit), 1.0 / (224.0 * unit), 1.0 / (224.0 * unit)};
            offset = {16.0 * unit, 128.0 * unit, 128.0 * unit};
        }
    }
    // Each matrix column belongs to one input component, so its scale is folded in here. The
    // offsets stay in code units and therefore have to be subtracted before the matrix is applied.
    for (size_t row = 0; row < 3; ++row)
        for (size_t col = 0; col < 3; ++col)
            layout.matrix[3 * row + col] = static_cast<float>(m[3 * row + col] * scale[col]);
    for (size_t i = 0; i < 3; ++i) layout.offset[i] = static_cast<float>(offset[i]);
    return layout;
}

// An unsupported layout or a failed allocation of the frame reference or output texture returns
// empty for this frame alone, and the next call tries again. Failures that go through refuse()
// switch the converter off, so the warning is not repeated for every frame.
std::optional<gpu::Texture> PlanarConverter::convert(gpu::Context& ctx, const AVFrame& frame) {
    if (_unavailable) return std::nullopt;
    const std::optional<PlanarLayout> layout = PlanarLayoutOf(frame);
    if (!layout) return std::nullopt;
    auto refuse = [this](const char* why) {
        Log()->warn("Planar frames to textures: {}; converting with the scaler from now on", why);
        _unavailable = true;
        return std::nullopt;
    };
    // A new reference to the frame's buffers (no copy) keeps the planes alive
    // for as long as the textures over them exist.
    std::shared_ptr<AVFrame> owner(av_frame_clone(&frame), [](AVFrame* f) { av_frame_free(&f); });
    if (!owner) return std::nullopt;  // memory: the scaler path fails the same way or copes
    const bool wide = layout->codeBytes == 2;
    const TexelFormat single = wide ? TexelFormat::R16 : TexelFormat::R8;
    const TexelFormat pair = wide ? TexelFormat::RG16 : TexelFormat::RG8;
    const int chromaPlanes = layout->interleavedChroma ? 1 : 2;
    std::array<std::optional<gpu::Texture>, 3> planes;
    // Runs over two planes when chroma is interleaved and three otherwise; planes[2] then stays
    // empty in the first case and must not be dereferenced.
    for (int i = 0; i < 1 + chromaPlanes; ++i) {
        const auto component = static_cast<size_t>(i);
        const int p = layout->planes[component];
        const bool chroma = i > 0;
        const TexelFormat format = chroma && layout->interleavedChroma ? pair : single;
        // Rows run bottom-up when the line size is negative: not for the kernel.
        const int linesize = owner->linesize[p];
        if (linesize <= 0) return refuse("a plane has rows stored bottom-up");
        planes[component] =
            gpu::Texture::wrap2D(ctx, format, chroma ? layout->chromaSize : layout->size,
                                 reinterpret_cast<std::byte*>(owner->data[p]), static_cast<size_t>(linesize), owner);
        if (!planes[component]) return refuse("a plane could not be bound");
    }
    // Created from the first context that gets this far and reused by later calls until release().
    if (!_sampler) {
        _sampler = gpu::Sampler::create(ctx, true, gpu::Sampler::Filter::Nearest, gpu::Sampler::Filter::Nearest,
                                        gpu::Sampler::AddressMode::ClampToEdge, gpu::Sampler::AddressMode::ClampToEdge,
                                        gpu::Sampler::AddressMode::ClampToEdge);
        if (!_sampler) return refuse("no sampler");
    }
    std::optional<gpu::ComputePass> pass = gpu::ComputePass::create(ctx, kKernel);
    if (!pass) return refuse("no conversion kernel");
    std::optional<gpu::Texture> out = gpu::Texture::create2D(ctx, TexelFormat::RGBA32F, 1, layout->size);
    if (!out) return std::nullopt;  // memory: the scaler path fails the same way or copes

    struct Params {
        std::array<float, 9> matrix;
        std::array<float, 3> offset;
        uint32_t clamp;
    } params{layout->matrix, layout->offset, 1};
    // The struct is handed over as raw bytes, so it must hold no padding: 36 bytes of matrix, 12
    // of offsets and 4 for the clamp flag.
    static_assert(sizeof(Params) == 52);
    pass->setSampler(*_sampler, "texSampler");
    // The slots follow component order, so for planar RGB frames inY, inUV and inCr carry red,
    // green and blue, and the matrix is just the identity scaled to 0..1.
    pass->setTexture(*planes[0], "inY");
    pass->setTexture(*planes[1], "inUV");
    if (!layout->interleavedChroma) pass->setTexture(*planes[2], "inCr");
    pass->setBytes(std::as_bytes(std::span(&params, 1)), "ycbcrParams");
    pass->setTexture(*out, "rgbaOut");
    // The plane textures and the frame reference are locals that go away on return, so the kernel
    // has to be finished before this function ends.
    if (!pass->dispatchAndAwait(layout->size)) return refuse("the conversion kernel failed");
    return out;
}

// Besides dropping the sampler, this lifts an earlier refusal, so the next convert() tries the
// kernel again.
void PlanarConverter::release() {
    _sampler.reset();
    _unavailable = false;
}

}  // namespace vxai::MediaEngine
