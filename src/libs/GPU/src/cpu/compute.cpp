// Image statistics and compute utilities on the CPU compute backend: the
// statistics, the histogram and the Lanczos rescale are this backend's own
// parallel code (in place of a vendor's image kernels); the grey-scale image
// and the maximum-keeping rescale run kernels of the kernel library; the crop
// is a copy of rows.

#include "GPU/Compute.h"

#include "GPU/ComputePass.h"
#include "Impls.h"
#include "Util/Assert.h"
#include "Util/Log.h"

#include <glm/common.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vxai::gpu {

namespace {

// The area of `region` inside the texture (origin z and depth are not used:
// slice 0); the whole image without a region.
struct Area {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Widened to 64 bits before the multiplication, so the product of two large sides does not
    // overflow an int.
    int64_t count() const { return int64_t{x1 - x0} * (y1 - y0); }
};

// Cuts a requested region down to the texels that exist. With x = -5 and width = 10 the range is
// -5 to 5 and becomes 0 to 5. A region wholly outside ends up empty, never inverted.
Area ClipArea(const cpu::HostTexture& tex, const std::optional<Region>& region) {
    Area a{0, 0, tex.extents.x, tex.extents.y};
    if (region) {
        // The sums are formed in 64 bits because x + width may exceed the int range; a negative
        // width or height counts as zero.
        const int64_t x0 = region->x, y0 = region->y;
        const int64_t x1 = x0 + std::max(region->width, 0), y1 = y0 + std::max(region->height, 0);
        a.x0 = static_cast<int>(std::clamp<int64_t>(x0, 0, tex.extents.x));
        a.y0 = static_cast<int>(std::clamp<int64_t>(y0, 0, tex.extents.y));
        // The lower bound is the clipped start, not 0, which keeps x1 >= x0 and y1 >= y0. For a
        // 100 wide image and x = 200, both ends become 100.
        a.x1 = static_cast<int>(std::clamp<int64_t>(x1, a.x0, tex.extents.x));
        a.y1 = static_cast<int>(std::clamp<int64_t>(y1, a.y0, tex.extents.y));
    }
    return a;
}

// Rows per work chunk of the statistics passes.
constexpr int kRowsPerChunk = 8;

struct Sums {
    double v[4] = {0, 0, 0, 0};
};

// Per-channel sum of f(value) over the area, in double precision; chunk
// partials are added in chunk order, so the result does not depend on timing.
template <class F>
Sums SumOver(cpu::WorkerPool& pool, const cpu::HostTexture& tex, const Area& area, F f) {
    const int rows = area.y1 - area.y0;
    // Rounded up so that the last rows get a chunk of their own: 20 rows give 27 / 8 = 3 chunks of
    // 8, 8 and 4 rows. No rows give no chunks, and the total stays zero.
    const int64_t chunks = (rows + kRowsPerChunk - 1) / kRowsPerChunk;
    std::vector<Sums> partial(static_cast<size_t>(chunks));
    const int width = area.x1 - area.x0;
    // Chunks may run on different threads at once. Each one has its own row buffer and writes a
    // single slot of partial, so no lock is needed, and parallelFor returns after the chunks have
    // finished, which keeps the captured references valid.
    pool.parallelFor(chunks, [&](int64_t c) {
        std::vector<float> rgba(static_cast<size_t>(width) * 4);
        Sums s;
        const int yEnd = std::min(area.y1, area.y0 + static_cast<int>(c + 1) * kRowsPerChunk);
        for (int y = area.y0 + static_cast<int>(c) * kRowsPerChunk; y < yEnd; ++y) {
            // The row is expanded to four floats per texel whatever the format, so the loops below
            // can index 4 * x + ch.
            cpu::LoadRow(tex.format, tex.texel(area.x0, y, 0), width, rgba.data());
            // Each row is summed on its own before it joins the chunk. The grouping of the
            // additions fixes the rounding, so changing it or kRowsPerChunk can change the last
            // bits of the result.
            double row[4] = {0, 0, 0, 0};
            for (int x = 0; x < width; ++x) {
                for (int ch = 0; ch < 4; ++ch) row[ch] += f(ch, static_cast<double>(rgba[4 * x + ch]));
            }
            for (int ch = 0; ch < 4; ++ch) s.v[ch] += row[ch];
        }
        partial[static_cast<size_t>(c)] = s;
    });
    Sums total;
    for (const Sums& s : partial) {
        for (int ch = 0; ch < 4; ++ch) total.v[ch] += s.v[ch];
    }
    return total;
}

// Packs statistics into a texture one texel high, texel i holding texels[i]. The pointer must
// cover width entries. Values are converted to the requested format when stored.
std::optional<Texture> ResultTexture(Context& context, TexelFormat format, int width, const glm::vec4* texels) {
    auto result = Texture::create2D(context, format, 1, {width, 1});
    if (!result) return std::nullopt;
    cpu::HostTexture& out = *result->impl().nativeTexture;
    for (int i = 0; i < width; ++i) cpu::StoreTexel(out.format, out.texel(i, 0, 0), texels[i]);
    return result;
}

// Takes the mean in one pass over the clipped area and, if asked, the variance in a second. The
// result has the input's format: texel 0 is the mean, texel 1 the variance.
std::optional<Texture> MeanAndVariance(Context& context, const Texture& input, const std::optional<Region>& region,
                                       bool withVariance) {
    const TexelFormat format = input.texelFormat();
    const cpu::HostTexture& tex = *input.impl().nativeTexture;
    cpu::WorkerPool& pool = *context.impl().device;
    const Area area = ClipArea(tex, region);
    // An empty area has n = 0, which no branch here treats separately; the divisions below are
    // then 0 / 0 and give NaN.
    const double n = static_cast<double>(area.count());
    const Sums sum = SumOver(pool, tex, area, [](int, double v) { return v; });
    double mean[4];
    for (int ch = 0; ch < 4; ++ch) mean[ch] = sum.v[ch] / n;
    glm::vec4 texels[2];
    texels[0] = glm::vec4(mean[0], mean[1], mean[2], mean[3]);
    if (!withVariance) return ResultTexture(context, format, 1, texels);
    // Second pass about the mean: no cancellation for large means.
    const Sums sq = SumOver(pool, tex, area, [&mean](int ch, double v) { return (v - mean[ch]) * (v - mean[ch]); });
    // This is the population variance, divided by n and not by n - 1. Values 1 and 3 have mean 2
    // and squared distances 1 and 1, so the variance is 2 / 2 = 1.
    texels[1] = glm::vec4(sq.v[0] / n, sq.v[1] / n, sq.v[2] / n, sq.v[3] / n);
    return ResultTexture(context, format, 2, texels);
}

// Turns a statistics texture into host values, passing on a nullopt from the step that made it.
// Size and format are checked first because the read fills an array of exactly Width values of T:
// two glm::vec4 take 32 bytes, which matches a 2 x 1 RGBA32F texture.
template <int Width, class T>
std::optional<std::array<T, Width>> ReadResultFromTexture(std::optional<Texture>&& texture, Context& context) {
    if (!texture) return std::nullopt;
    const Texture* img = &*texture;
    VXAI_RECOVERABLE_ASSERT_MSG(img->size() == glm::ivec3(Width, 1, 1), return std::nullopt,
                                "Invalid texture size in ReadResultFromTexture: ({}, {}, {}) instead of ({}, 1, 1)",
                                img->size().x, img->size().y, img->size().z, Width);
    // T must be float for R32F and otherwise stands for RGBA32F. As the statistics textures
    // inherit the input's format, an RGBA8UB image does not pass this check and its statistics are
    // available only through the texture functions.
    constexpr TexelFormat texelFormat = std::is_same_v<T, float> ? TexelFormat::R32F : TexelFormat::RGBA32F;
    VXAI_RECOVERABLE_ASSERT_MSG(img->texelFormat() == texelFormat, return std::nullopt,
                                "Invalid texelFormat in ReadResultFromTexture: {} instead of {}",
                                enum_name(img->texelFormat()), enum_name(texelFormat));
    img->syncWithHost(context);
    std::array<T, Width> result{};
    texture->read(std::as_writable_bytes(std::span(result)));
    return result;
}

}  // namespace

std::optional<Texture> ComputeMeanTexture(Context& context, Texture& input) {
    return MeanAndVariance(context, input, std::nullopt, false);
}

template <class T>
std::optional<T> ComputeMean(Context& context, Texture& input) {
    auto r = ReadResultFromTexture<1, T>(ComputeMeanTexture(context, input), context);
    if (!r) return std::nullopt;
    return (*r)[0];
}

std::optional<Texture> ComputeMeanAndVarianceTexture(Context& context, const Texture& input,
                                                     std::optional<Region> region) {
    // On devices whose name contains this text the work goes to the single-threaded path, which
    // accepts only RGBA32F and R32F input.
    if (context.deviceName().find("Intel Iris") != std::string::npos)
        return ComputeStatisticsIntelIrisWorkaround(context, input, region, StatisticsKind::MeanAndVariance);
    return MeanAndVariance(context, input, region, true);
}

template <class T>
std::optional<std::array<T, 2>> ComputeMeanAndVariance(Context& context, const Texture& input,
                                                       std::optional<Region> region) {
    return ReadResultFromTexture<2, T>(ComputeMeanAndVarianceTexture(context, input, region), context);
}

// Finds the extremes per channel over slice 0, each chunk keeping its own pair that is merged
// after the wait. Texel 0 of the result is the minimum, texel 1 the maximum.
std::optional<Texture> ComputeMinAndMaxTexture(Context& context, const Texture& input) {
    if (context.deviceName().find("Intel Iris") != std::string::npos)
        return ComputeStatisticsIntelIrisWorkaround(context, input, std::nullopt, StatisticsKind::MinAndMax);
    const TexelFormat format = input.texelFormat();
    const cpu::HostTexture& tex = *input.impl().nativeTexture;
    const Area area = ClipArea(tex, std::nullopt);
    const int rows = area.y1 - area.y0;
    const int64_t chunks = (rows + kRowsPerChunk - 1) / kRowsPerChunk;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // The infinities are neutral for min and max, so a chunk without usable values does not affect
    // the merge. A channel holding nothing but NaN keeps +infinity as its minimum and -infinity as
    // its maximum.
    std::vector<glm::vec4> lows(static_cast<size_t>(chunks), glm::vec4(kInf));
    std::vector<glm::vec4> highs(static_cast<size_t>(chunks), glm::vec4(-kInf));
    const int width = area.x1 - area.x0;
    context.impl().device->parallelFor(chunks, [&](int64_t c) {
        std::vector<float> rgba(static_cast<size_t>(width) * 4);
        float lo[4] = {kInf, kInf, kInf, kInf}, hi[4] = {-kInf, -kInf, -kInf, -kInf};
        const int yEnd = std::min(area.y1, area.y0 + static_cast<int>(c + 1) * kRowsPerChunk);
        for (int y = area.y0 + static_cast<int>(c) * kRowsPerChunk; y < yEnd; ++y) {
            cpu::LoadRow(tex.format, tex.texel(area.x0, y, 0), width, rgba.data());
            for (int x = 0; x < width; ++x) {
                for (int ch = 0; ch < 4; ++ch) {
                    const float v = rgba[4 * x + ch];  // NaN passes neither test
                    lo[ch] = v < lo[ch] ? v : lo[ch];
                    hi[ch] = v > hi[ch] ? v : hi[ch];
                }
            }
        }
        lows[static_cast<size_t>(c)] = glm::vec4(lo[0], lo[1], lo[2], lo[3]);
        highs[static_cast<size_t>(c)] = glm::vec4(hi[0], hi[1], hi[2], hi[3]);
    });
    glm::vec4 texels[2] = {glm::vec4(kInf), glm::vec4(-kInf)};
    // Runs on the calling thread once parallelFor has returned. Min and max give the same answer
    // in any order, so chunk order is of no importance here, unlike for the sums.
    for (size_t c = 0; c < lows.size(); ++c) {
        texels[0] = glm::min(texels[0], lows[c]);
        texels[1] = glm::max(texels[1], highs[c]);
    }
    return ResultTexture(context, format, 2, texels);
}

template <class T>
std::optional<std::array<T, 2>> ComputeMinAndMax(Context& context, const Texture& input) {
    return ReadResultFromTexture<2, T>(ComputeMinAndMaxTexture(context, input), context);
}

// The templates are defined in this source file, so callers elsewhere can link only against the
// instantiations listed here. A further result type needs its own line, and ReadResultFromTexture
// must know its format.
template std::optional<float> ComputeMean<float>(Context&, Texture&);
template std::optional<glm::vec4> ComputeMean<glm::vec4>(Context&, Texture&);
template std::optional<std::array<float, 2>> ComputeMeanAndVariance<float>(Context&, const Texture&,
                                                                           std::optional<Region>);
template std::optional<std::array<glm::vec4, 2>> ComputeMeanAndVariance<glm::vec4>(Context&, const Texture&,
                                                                                   std::optional<Region>);
template std::optional<std::array<float, 2>> ComputeMinAndMax<float>(Context&, const Texture&);
template std::optional<std::array<glm::vec4, 2>> ComputeMinAndMax<glm::vec4>(Context&, const Texture&);

// ------------------------------------------------------------ histogram ----

namespace {
constexpr size_t kMaxHistogramBins = 65536;

// Number of channels the histogram reserves space for. Formats not listed, the packed ones
// included, count as four.
int ChannelsOf(cpu::PixelFormat format) {
    switch (format) {
        case cpu::PixelFormat::R8Unorm:
        case cpu::PixelFormat::R16Unorm:
        case cpu::PixelFormat::R32Float: return 1;
        case cpu::PixelFormat::RG8Unorm:
        case cpu::PixelFormat::RG16Unorm: return 2;
        default: return 4;
    }
}
}  // namespace

// Counts texel values of every slice into bins for each channel. The buffer holds one block of
// bins per channel, one after the other: with 256 bins, bin 3 of channel 1 is entry 259. A
// four-channel image still gets a fourth block, which stays zero.
std::optional<Buffer> ComputeHistogramBuffer(Context& context, const Texture& input, size_t bins) {
    const cpu::HostTexture& tex = *input.impl().nativeTexture;
    const int channels = ChannelsOf(tex.format);
    const size_t length = bins * static_cast<size_t>(channels) * sizeof(uint32_t);
    std::optional<Buffer> buffer;
    // A bin count out of range leaves buffer empty and so shares the error path of a failed
    // allocation. Zero has to be refused because bins - 1 below would wrap around.
    if (bins >= 1 && bins <= kMaxHistogramBins) buffer = Buffer::create(context, length);
    if (!buffer) {
        Log()->error("Failed to allocate buffer for histogram with length: {}", length);
        return std::nullopt;
    }
    const int counted = std::min(channels, 3);  // alpha is not counted
    const int width = tex.extents.x;
    // Rows of the slices are numbered in one sequence, so a chunk may span two slices. With a
    // height of 1080, row 1100 is y = 20 of slice z = 1.
    const int64_t rows = int64_t{tex.extents.y} * tex.extents.z;
    const int64_t chunks = (rows + 63) / 64;
    std::vector<std::vector<uint32_t>> partial(static_cast<size_t>(chunks));
    const float fbins = static_cast<float>(bins);
    const std::string error = context.impl().device->parallelFor(chunks, [&](int64_t c) {
        // Every chunk counts into a private table, which avoids atomic increments on shared bins.
        // The price is one table per chunk, held until the merge.
        std::vector<uint32_t> counts(bins * static_cast<size_t>(channels), 0);
        std::vector<float> rgba(static_cast<size_t>(width) * 4);
        const int64_t end = std::min(rows, (c + 1) * 64);
        for (int64_t row = c * 64; row < end; ++row) {
            const int y = static_cast<int>(row % tex.extents.y), z = static_cast<int>(row / tex.extents.y);
            cpu::LoadRow(tex.format, tex.texel(0, y, z), width, rgba.data());
            for (int x = 0; x < width; ++x) {
                for (int ch = 0; ch < counted; ++ch) {
                    const float v = rgba[4 * x + ch];
                    // A NaN has no bin. It would also fail the <= 0 test below and reach the
                    // conversion to an integer, which is undefined for it.
                    if (std::isnan(v)) continue;
                    const float scaled = v * fbins;
                    // Values from 0 to 1 spread over the bins: with 256 bins, 0.5 falls in bin
                    // 128, while 1.0 gives 256 and is held to the last bin, 255. Negative values
                    // go to bin 0 before the cast, since a negative float has no defined size_t
                    // value.
                    const size_t bin = scaled <= 0.0f ? 0 : std::min(static_cast<size_t>(scaled), bins - 1);
                    ++counts[static_cast<size_t>(ch) * bins + bin];
                }
            }
        }
        partial[static_cast<size_t>(c)] = std::move(counts);
    });
    // Must come before the merge: a chunk that threw has left its slot in partial empty, and the
    // loop below would index past its end.
    if (!error.empty()) {
        Log()->error("Error during shader execution: {}.", error);
        return std::nullopt;
    }
    std::vector<uint32_t> total(bins * static_cast<size_t>(channels), 0);
    for (const auto& counts : partial) {
        for (size_t i = 0; i < total.size(); ++i) total[i] += counts[i];
    }
    buffer->write(std::as_bytes(std::span(total)));
    return buffer;
}

std::optional<std::vector<uint32_t>> ComputeHistogram(Context& context, const Texture& input, size_t bins) {
    auto buffer = ComputeHistogramBuffer(context, input, bins);
    if (!buffer) return std::nullopt;
    // The entries are uint32_t, so dividing the byte size by 4 makes the vector match the buffer
    // exactly, as read requires.
    std::vector<uint32_t> counts(buffer->size() / 4, 0);
    buffer->read(std::as_writable_bytes(std::span(counts)));
    return counts;
}

// -------------------------------------------------------------- Lanczos ----

namespace {

// The Lanczos kernel with three lobes, symmetric about 0 and zero from distance 3 on. Near 0 the
// formula becomes 0 / 0, so its limit, 1, is returned directly.
double Lanczos3(double x) {
    x = std::fabs(x);
    if (x >= 3.0) return 0.0;
    if (x < 1e-9) return 1.0;
    const double px = M_PI * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// The taps of each output position along one axis: output texel o is centred
// on input coordinate (o + 0.5) / scale - 0.5; when shrinking the filter is
// stretched by 1 / scale so that it still low-passes. Edge texels repeat;
// weights are normalised to sum 1.
struct Taps {
    int width = 0;  // taps per output position
    // Input positions, laid out with the taps of one output position together: tap k of output o
    // is at o * width + k. The weights use the same layout.
    std::vector<int> index;
    std::vector<float> weight;
};

// Precomputes the filter for one axis, so that the same table serves each row or column. Both
// sizes must be positive, as each one ends up as a divisor.
Taps MakeTaps(int inSize, int outSize) {
    const double scale = static_cast<double>(outSize) / inSize;
    // Halving 4 texels to 2 gives scale 0.5, stretch 2 and support 6, hence 13 taps. Enlarging
    // keeps stretch at 1 and needs 7 taps.
    const double stretch = std::max(1.0, 1.0 / scale);
    const double support = 3.0 * stretch;
    Taps taps;
    taps.width = static_cast<int>(std::ceil(support)) * 2 + 1;
    taps.index.resize(static_cast<size_t>(outSize) * taps.width);
    taps.weight.resize(static_cast<size_t>(outSize) * taps.width);
    for (int o = 0; o < outSize; ++o) {
        const double center = (o + 0.5) / scale - 0.5;
        // The taps run ceil(support) texels to either side of floor(center), enough to reach each
        // texel with a nonzero weight. In the halving example output 0 has center 0.5, so the taps
        // cover input positions -6 to 6.
        const int first = static_cast<int>(std::floor(center)) - taps.width / 2;
        double sum = 0.0;
        std::vector<double> w(static_cast<size_t>(taps.width));
        for (int k = 0; k < taps.width; ++k) {
            w[static_cast<size_t>(k)] = Lanczos3((first + k - center) / stretch);
            sum += w[static_cast<size_t>(k)];
        }
        for (int k = 0; k < taps.width; ++k) {
            const size_t slot = static_cast<size_t>(o) * taps.width + k;
            // Positions outside the image are clamped after the weight was taken at the true
            // distance, so an edge texel may occur several times. Enlarging 2 texels to 4, output
            // 0 taps -4 to 2 and reads 0, 0, 0, 0, 0, 1, 1.
            taps.index[slot] = std::clamp(first + k, 0, inSize - 1);
            // Dividing by the sum keeps a flat area at its value, since sampled kernel weights do
            // not add up to exactly 1.
            taps.weight[slot] = static_cast<float>(sum != 0.0 ? w[static_cast<size_t>(k)] / sum : 0.0);
        }
    }
    return taps;
}

}  // namespace

// Filters in two passes, first across each input row into an intermediate float block of inH rows
// by size.x texels, then down its columns into the output. Separating the axes costs the sum of
// the two tap counts per texel instead of their product. Slice 0 alone is read.
std::optional<Texture> ComputeRescaledImage(Context& context, const Texture& input, glm::ivec2 size) {
    auto output = Texture::create2D(context, input.texelFormat(), 1, size);
    if (!output) return std::nullopt;
    const cpu::HostTexture& in = *input.impl().nativeTexture;
    cpu::HostTexture& out = *output->impl().nativeTexture;
    const int inW = in.extents.x, inH = in.extents.y;
    const Taps horizontal = MakeTaps(inW, size.x);
    const Taps vertical = MakeTaps(inH, size.y);
    // Every input row filtered across, in a recycled block (a 1080p frame's
    // rows at a third of its width are 11 MB, fresh pages at every call
    // otherwise).
    const size_t rowFloats = static_cast<size_t>(size.x) * 4;
    const cpu::AlignedBytes rowBlock = cpu::AllocateAligned(static_cast<size_t>(inH) * rowFloats * sizeof(float));
    if (!rowBlock) {
        Log()->error("Error during shader execution: {}.", "out of memory for the rescale");
        return std::nullopt;
    }
    float* const rows = reinterpret_cast<float*>(rowBlock.get());
    cpu::WorkerPool& pool = *context.impl().device;
    // Texels already stored as four floats are read in place; other formats are first expanded
    // into a row buffer.
    const bool floatRows = in.format == cpu::PixelFormat::RGBA32Float;
    std::string error = pool.parallelFor(inH, [&](int64_t y) {
        std::vector<float> loaded;
        const float* src = reinterpret_cast<const float*>(in.texel(0, static_cast<int>(y), 0));
        if (!floatRows) {
            loaded.resize(static_cast<size_t>(inW) * 4);
            cpu::LoadRow(in.format, in.texel(0, static_cast<int>(y), 0), inW, loaded.data());
            src = loaded.data();
        }
        float* dst = rows + static_cast<size_t>(y) * rowFloats;
        // A texel's four channels in one register, per channel the products
        // summed tap by tap in order; four output texels at a time, so that
        // their sums overlap instead of waiting on one another.
        typedef float Texel4 __attribute__((vector_size(16)));
        // Loads one input texel and scales its four channels by one weight. The copy through
        // memcpy avoids assuming 16-byte alignment, which a row in a vector of floats need not
        // have.
        const auto tap = [&](size_t slot) {
            Texel4 p;
            std::memcpy(&p, src + 4 * static_cast<size_t>(horizontal.index[slot]), sizeof p);
            return horizontal.weight[slot] * p;
        };
        const size_t width = static_cast<size_t>(horizontal.width);
        int o = 0;
        // The tap blocks of neighbouring outputs are width entries apart, hence the offsets base +
        // width and onward. For size.x = 10 this loop handles outputs 0 to 7 and the next one
        // handles 8 and 9, adding the taps in the same order.
        for (; o + 4 <= size.x; o += 4) {
            Texel4 a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0;
            const size_t base = static_cast<size_t>(o) * width;
            for (size_t k = 0; k < width; ++k) {
                a0 += tap(base + k);
                a1 += tap(base + width + k);
                a2 += tap(base + 2 * width + k);
                a3 += tap(base + 3 * width + k);
            }
            std::memcpy(dst + 4 * o, &a0, sizeof a0);
            std::memcpy(dst + 4 * o + 4, &a1, sizeof a1);
            std::memcpy(dst + 4 * o + 8, &a2, sizeof a2);
            std::memcpy(dst + 4 * o + 12, &a3, sizeof a3);
        }
        for (; o < size.x; ++o) {
            Texel4 acc = {0, 0, 0, 0};
            const size_t base = static_cast<size_t>(o) * width;
            for (size_t k = 0; k < width; ++k) acc += tap(base + k);
            std::memcpy(dst + 4 * o, &acc, sizeof acc);
        }
    });
    // The column pass reads rows written by many chunks, so it may start only after the first
    // parallelFor has returned, and only if no chunk failed, as a failed one may have left its row
    // unfilled.
    if (error.empty()) {
        error = pool.parallelFor(size.y, [&](int64_t y) {
            // A strip of the row at a time, so that the taps' rows stay in
            // the first-level cache while they are summed.
            constexpr size_t kStrip = 1024;  // floats: 256 texels
            alignas(64) float acc[kStrip];
            const size_t base = static_cast<size_t>(y) * vertical.width;
            std::byte* dst = out.texel(0, static_cast<int>(y), 0);
            // x0 and n count floats, four to a texel. kStrip is a multiple of 4, so a strip never
            // splits a texel; the second strip starts at x0 = 1024, which is texel 256.
            for (size_t x0 = 0; x0 < rowFloats; x0 += kStrip) {
                const size_t n = std::min(kStrip, rowFloats - x0);
                std::fill_n(acc, n, 0.0f);
                for (int k = 0; k < vertical.width; ++k) {
                    const float w = vertical.weight[base + k];
                    // Taps at the rim of the filter often weigh nothing, and skipping them saves a
                    // pass over the strip.
                    if (w == 0.0f) continue;
                    const float* src = rows + static_cast<size_t>(vertical.index[base + k]) * rowFloats + x0;
                    for (size_t i = 0; i < n; ++i) acc[i] += w * src[i];
                }
                // The strip is converted to the output format only when its sum is complete, so
                // rounding to a narrow format happens once. The byte offset is the texel number
                // times bytesPerTexel.
                cpu::StoreRow(out.format, dst + x0 / 4 * static_cast<size_t>(out.bytesPerTexel), static_cast<int>(n / 4),
                              acc);
            }
        });
    }
    if (!error.empty()) {
        Log()->error("Error during shader execution: {}.", error);
        return std::nullopt;
    }
    return output;
}

// ------------------------------------------------- kernels and copies ----

std::optional<Texture> ComputeRescaledImageKeepMax(Context& context, const Texture& input, glm::ivec2 size) {
    const TexelFormat format = input.texelFormat();
    // The same three formats are accepted by the grey-scale function below; other inputs give
    // nullopt before a pass or a texture is created.
    const bool isRGBA =
        format == TexelFormat::RGBA32F || format == TexelFormat::RGBA8UB || format == TexelFormat::A2BGR10;
    VXAI_RECOVERABLE_ASSERT_MSG(isRGBA, return std::nullopt, "Rescaling is only supported for RGBA textures.");
    auto maybeComputePass = ComputePass::create(context, "MaxResampling");
    VXAI_RECOVERABLE_ASSERT(maybeComputePass, return std::nullopt);
    auto maybeOutput = Texture::create2D(context, format, 1, size);
    VXAI_RECOVERABLE_ASSERT(maybeOutput, return std::nullopt);
    maybeComputePass->setTexture(input, "inTexture");
    maybeComputePass->setTexture(*maybeOutput, "outTexture");
    const glm::ivec3 block = maybeComputePass->trySetBlockSize({16, 16, 1});
    // Uses the block size returned, not the one asked for, and rounds up so that the last partial
    // block is covered: 100 texels in blocks of 16 need 115 / 16 = 7 groups.
    maybeComputePass->dispatch({(size.x + block.x - 1) / block.x, (size.y + block.y - 1) / block.y, 1});
    VXAI_RECOVERABLE_ASSERT(maybeComputePass->await(), return std::nullopt);
    return maybeOutput;
}

// Picks the largest size of the given ratio that fits in the image and leaves the copying to the
// overload taking a size. An image whose ratio is within 0.01 of the target is cloned uncropped.
std::optional<Texture> ComputeCroppedImage(Context& context, const Texture& input, float aspectRatio) {
    // A ratio that is not a positive finite number names no crop.
    if (!(aspectRatio > 0.0f) || !std::isfinite(aspectRatio)) return std::nullopt;
    const float W = static_cast<float>(input.size().x);
    const float H = static_cast<float>(input.size().y);
    if (std::fabs(W / H - aspectRatio) < 0.01f) return input.clone(context);
    // One side stays full and the other shrinks. For 1920 x 1080, ratio 1 gives 1080 x 1080, while
    // ratio 2 gives min(1920, 2160) = 1920 by 1920 / 2 = 960.
    const float newWidth = std::min(W, std::trunc(H * aspectRatio));
    const float newHeight = std::min(H, std::trunc(W / aspectRatio));
    if (!(newWidth >= 1.0f) || !(newHeight >= 1.0f)) return std::nullopt;  // thinner than a texel
    return ComputeCroppedImage(context, input, glm::ivec2(static_cast<int>(newWidth), static_cast<int>(newHeight)));
}

// Copies a centred window of slice 0 in the input's own format, so texels are not converted. A
// size below one texel or larger than the image gives nullopt; nothing is padded.
std::optional<Texture> ComputeCroppedImage(Context& context, const Texture& input, glm::ivec2 size) {
    const int w = size.x, h = size.y;
    if (w < 1 || h < 1 || w > input.size().x || h > input.size().y) return std::nullopt;
    auto result = Texture::create2D(context, input.texelFormat(), 1, {w, h});
    if (!result) return std::nullopt;
    // Integer division puts an odd leftover on the right and bottom: cutting 5 texels to 2 starts
    // at 1 and leaves 2 behind the window.
    const int x0 = (input.size().x - w) / 2, y0 = (input.size().y - h) / 2;
    const cpu::HostTexture& src = *input.impl().nativeTexture;
    cpu::HostTexture& dst = *result->impl().nativeTexture;
    const std::string error = context.impl().device->parallelFor(h, [&](int64_t y) {
        // One row per chunk, each writing its own output row. The length is the output's stride,
        // as the input row is longer and is entered at x0.
        std::memcpy(dst.texel(0, static_cast<int>(y), 0), src.texel(x0, y0 + static_cast<int>(y), 0), dst.rowStride);
    });
    if (!error.empty()) return std::nullopt;
    return result;
}

std::optional<Texture> ComputeGrayScaleImage(Context& context, const Texture& input) {
    const glm::ivec3 size = input.size();
    // An image without texels is turned away before a kernel is set up. The product is taken in 64
    // bits so that it cannot wrap to zero for a large image.
    if (int64_t{size.x} * size.y * size.z == 0) return std::nullopt;
    const TexelFormat format = input.texelFormat();
    const bool isRGBA =
        format == TexelFormat::RGBA32F || format == TexelFormat::RGBA8UB || format == TexelFormat::A2BGR10;
    VXAI_RECOVERABLE_ASSERT(isRGBA, return std::nullopt);
    auto maybeComputePass = ComputePass::create(context, "texture_to_gray_mac");
    VXAI_RECOVERABLE_ASSERT(maybeComputePass, return std::nullopt);
    // The output is a single-channel float image of the same width and height, whatever the
    // input's format.
    auto maybeOutput = Texture::create2D(context, TexelFormat::R32F, 1, {size.x, size.y});
    VXAI_RECOVERABLE_ASSERT(maybeOutput, return std::nullopt);
    const glm::ivec3 block = maybeComputePass->trySetBlockSize({16, 1, 1});
    maybeComputePass->setTexture(input, "inTexture");
    maybeComputePass->setTexture(*maybeOutput, "outTexture");
    maybeComputePass->dispatch({(size.x + block.x - 1) / block.x, (size.y + block.y - 1) / block.y, 1});
    // The output may be handed back only once the pass has completed; a failed pass drops it and
    // returns nullopt.
    VXAI_RECOVERABLE_ASSERT(maybeComputePass->await(), return std::nullopt);
    return maybeOutput;
}

}  // namespace vxai::gpu
