/*
 * Runs small colour networks on the CPU, one pixel at a time, over 8-bit images. Weights are
 * checked and rounded to half once, at creation; each perform() then has prepare() validate the
 * image and the code, rounds the code, and passes a kernel to RunPixels, which splits the pixels
 * over threads. The kernels use fixed-size row products on raw pointers, so the shape checks made
 * beforehand are what keeps their reads in bounds. Alpha bypasses the networks and is only scaled
 * and scaled back.
 */
#include "performers/Performers.h"

#include "models/CompiledModel.h"
#include "performers/Half.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace vxai::prismind {

namespace {

// The graph's scalar constants, in half.
const float kIn = H(1.0f / 255.0f);
const float kOut = 255.0f;
// Rounded before use, since the graph holds its constants in half too: 1.3679 becomes 1401/1024
// (about 1.36816) and -0.1839 becomes -1507/8192 (about -0.18396).
const float kGain = H(1.3679f);
const float kOffset = H(-0.1839f);

// Demands the exact shape because HRowTimes takes its dimensions from template arguments and never
// sees the vector's length. The result is already in half, so the kernels use it without rounding
// again.
tl::expected<std::vector<float>, std::string> HalfWeight(const TensorData& t, std::vector<std::int64_t> shape,
                                                         const char* name) {
    if (t.dataType() != DataType::eFloat32 || t.shape() != shape)
        return tl::unexpected(fmt::format("weight {} is not float [{}] (got [{}])", name, fmt::join(shape, ", "),
                                          fmt::join(t.shape(), ", ")));
    return HalfRounded(t.floats());
}

tl::expected<TensorData, std::string> TensorOf(const MultiArray& array) {
    return TensorData::createFromMLMultiArrayFloat32(array);
}

// The input's colour (scaled to 0..1 in half) and alpha of pixel i.
struct PixelIn {
    float alpha;
    float c[3];
};

// Byte 0 of a pixel is alpha and bytes 1 to 3 are the colour. Byte 255 still reaches exactly 1:
// kIn is 1028/262144, the product is about 0.99998, and H rounds that up to 1.0.
inline PixelIn ReadPixel(const std::uint8_t* p) noexcept {
    return {H(kIn * p[0]), {H(kIn * p[1]), H(kIn * p[2]), H(kIn * p[3])}};
}

// Rounds twice, first to half and then to an integer: a colour of 0.5 gives 127.5, which ties to
// the even 128. HToByte turns negative values and NaN into 0.
inline void WritePixel(std::uint8_t* out, float alpha, const float* colour) noexcept {
    out[0] = HToByte(H(kOut * alpha));
    for (int m = 0; m < 3; ++m) out[1 + m] = HToByte(H(kOut * colour[m]));
}

// Runs kernel(pixelIn, colourOut) over every pixel of an [H, W, C] byte
// tensor, writing [H, W, 4].
template <typename Kernel>
TensorData RunPixels(const TensorData& input, const GraphTarget& target, Kernel kernel) {
    const std::int64_t n = target.height * target.width;
    // Input and output advance differently: with 6 channels, pixel 2 is read from byte 12 but
    // written at byte 8. Channels past the fourth are skipped.
    const std::int64_t stride = target.channels;
    std::vector<std::uint8_t> out(std::size_t(n) * 4);
    const std::uint8_t* in = input.bytes().data();
    // The blocks are disjoint and each pixel writes only its own four bytes, so no lock is needed.
    // The kernel runs on several threads at once and must write nothing but its locals and its
    // colour output, of which it has to set all three values. ParallelBlocks joins its workers
    // before returning, so `out` is complete when it is moved.
    ParallelBlocks(n, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t i = begin; i < end; ++i) {
            const PixelIn p = ReadPixel(in + i * stride);
            float colour[3];
            kernel(p.c, colour);
            WritePixel(out.data() + i * 4, p.alpha, colour);
        }
    });
    return TensorData::UInt8({target.height, target.width, 4}, std::move(out));
}

}  // namespace

// Must succeed before a kernel touches the data. The checks come before the cache update, so a
// rejected image or code leaves the cached size and the build count as they were.
tl::expected<GraphTarget, std::string> PerformerBase::prepare(const TensorData& input, const TensorData& code,
                                                              const std::vector<std::int64_t>& codeShape) {
    const auto& s = input.shape();
    if (input.dataType() != DataType::eUInt8 || s.size() < 3)
        return tl::unexpected(fmt::format("the image is not an 8-bit [H, W, C] tensor (shape [{}])", fmt::join(s, ", ")));
    // The sides are tested for being positive first, which keeps the division from dividing by
    // zero. Dividing instead of multiplying bounds height * width by 2^30 without overflow: 32768
    // x 32768 passes, 32769 x 32768 does not.
    if (s[0] < 1 || s[1] < 1 || s[2] < 4 || s[0] > (std::int64_t(1) << 30) / s[1] ||
        std::int64_t(input.bytes().size()) != s[0] * s[1] * s[2])
        return tl::unexpected(fmt::format("the image tensor [{}] is empty, too large, has fewer than 4 channels or "
                                          "does not hold its bytes", fmt::join(s, ", ")));
    if (code.dataType() != DataType::eFloat32 || code.shape() != codeShape)
        return tl::unexpected(fmt::format("the code is not float [{}] (got [{}])", fmt::join(codeShape, ", "),
                                          fmt::join(code.shape(), ", ")));
    // The cached size starts at 0 x 0, which the checks above exclude, so the first accepted image
    // always builds. Two 1080 x 1920 images followed by one of 1920 x 1080 give a build count of
    // 2.
    if (_cachedImageHeight != s[0] || _cachedImageWidth != s[1]) {
        _target = GraphTarget{s[0], s[1], s[2]};
        _cachedImageHeight = s[0];
        _cachedImageWidth = s[1];
        ++_buildCount;
    }
    // The channel count is no part of the size test, but it is the stride.
    GraphTarget run = _target;
    // A 5-channel image after a 4-channel one of the same size does not rebuild, so _target still
    // says 4; the returned copy carries the 5 that RunPixels needs.
    run.channels = s[2];
    return run;
}

// ------------------------------------------------------------------ NNCM family

NNCMFamilyPerformer::NNCMFamilyPerformer(Head head, std::vector<float> encoder, std::vector<float> decoder,
                                         std::vector<float> projector)
    : PerformerBase(16), _head(head), _encoderData(std::move(encoder)), _decoderData(std::move(decoder)),
      _projectorData(std::move(projector)) {}

// The result's order (encoder, decoder, projector) is relied on by index in
// NNCMPerformerOf::Create. If several weights are wrong, the error reported is the first in that
// order.
tl::expected<std::vector<std::vector<float>>, std::string> NNCMFamilyPerformer::CheckWeights(const NNCMWeights& w) {
    auto e = HalfWeight(w.encoder, {3, 16}, "encoder");
    auto d = HalfWeight(w.decoder, {16, 3}, "decoder");
    auto p = HalfWeight(w.projector, {3, 16}, "projector");
    for (auto* r : {&e, &d, &p})
        if (!*r) return tl::unexpected(r->error());
    return std::vector<std::vector<float>>{std::move(*e), std::move(*d), std::move(*p)};
}

tl::expected<NNCMWeights, std::string> NNCMFamilyPerformer::WeightsFromModel(const char* modelName) {
    auto arrays = ReadWeightStore(modelName);
    if (!arrays) return tl::unexpected(arrays.error());
    NNCMWeights w;
    // The arrays are matched by position, not by name. Encoder and projector share the shape [3,
    // 16], so the shape check in CheckWeights cannot tell them apart; keep this order in step with
    // the weight store.
    TensorData* slots[] = {&w.encoder, &w.decoder, &w.projector};
    for (std::size_t i = 0; i < 3; ++i) {
        auto t = TensorOf((*arrays)[i]);
        if (!t) return tl::unexpected(fmt::format("model {}: {}", modelName, t.error()));
        *slots[i] = std::move(*t);
    }
    return w;
}

tl::expected<TensorData, std::string> NNCMFamilyPerformer::perform(const TensorData& input, const TensorData& code) {
    auto target = prepare(input, code, {2, 16, 16});
    if (!target) return tl::unexpected(target.error());
    const std::vector<float> c01 = HalfRounded(code.floats());
    const float* C0 = c01.data();
    // The code is two 16 x 16 matrices back to back, so the second starts at float 256.
    const float* C1 = c01.data() + 256;
    const float* We = _encoderData.data();
    const float* Wd = _decoderData.data();
    const float* Wp = _projectorData.data();
    const bool sigma = _head == Head::eSigma;
    return RunPixels(input, *target, [&](const float* c, float* out) {
        float P[16], E[16], sP[16], A[16], B[16], h[16];
        HRowTimes<3, 16>(c, Wp, P);
        HRowTimes<3, 16>(c, We, E);
        // Only E is squashed; P stays linear in the colour.
        HTanhRow<16>(E);
        float acc = 0;
        // Each product is rounded to half but the running sum stays in float and is rounded once
        // afterwards. Rounding at every addition would change the output.
        for (int j = 0; j < 16; ++j) acc += H(E[j] * P[j]);
        const float s = H(acc);
        for (int j = 0; j < 16; ++j) sP[j] = H(s * P[j]);
        HRowTimes<16, 16>(sP, C0, A);
        HRowTimes<16, 16>(E, C1, B);
        for (int j = 0; j < 16; ++j) h[j] = H(A[j] + B[j]);
        HTanhRow<16>(h);
        HRowTimes<16, 3>(h, Wd, out);
        for (int m = 0; m < 3; ++m) {
            out[m] = HSigmoid(out[m]);
            // The stretch keeps mid-grey and clips both ends: 0.5 * 1401/1024 - 1507/8192 is
            // 4097/8192, which H rounds back to 0.5, while sigmoid outputs below about 0.134
            // become 0 and those above about 0.866 become 1.
            if (sigma) out[m] = std::clamp(H(H(kGain * out[m]) + kOffset), 0.0f, 1.0f);
        }
    });
}


// ------------------------------------------------------------------ Lite

Prismind_V2e_Plugin_LiteSNCMPerformer::Prismind_V2e_Plugin_LiteSNCMPerformer(std::vector<float> encoder)
    : PerformerBase(16), _encoderData(std::move(encoder)) {}

tl::expected<std::unique_ptr<Prismind_V2e_Plugin_LiteSNCMPerformer>, std::string>
Prismind_V2e_Plugin_LiteSNCMPerformer::Create(const TensorData& encoder) {
    auto e = HalfWeight(encoder, {3, 16}, "encoder");
    if (!e) return tl::unexpected(e.error());
    return std::unique_ptr<Prismind_V2e_Plugin_LiteSNCMPerformer>(
        new Prismind_V2e_Plugin_LiteSNCMPerformer(std::move(*e)));
}

tl::expected<std::unique_ptr<Prismind_V2e_Plugin_LiteSNCMPerformer>, std::string>
Prismind_V2e_Plugin_LiteSNCMPerformer::Create() {
    auto arrays = ReadWeightStore("V2ePluginLiteSNCMPerformerParameter");
    if (!arrays) return tl::unexpected(arrays.error());
    // The encoder is the one weight this network reads; its three other matrices arrive with the
    // code on each run.
    auto t = TensorOf((*arrays)[0]);
    if (!t) return tl::unexpected(t.error());
    return Create(*t);
}

tl::expected<TensorData, std::string> Prismind_V2e_Plugin_LiteSNCMPerformer::perform(const TensorData& input,
                                                                                     const TensorData& sncm) {
    auto target = prepare(input, sncm, {3, 3, 16});
    if (!target) return tl::unexpected(target.error());
    const std::vector<float> S = HalfRounded(sncm.floats());
    const float* We = _encoderData.data();
    return RunPixels(input, *target, [&](const float* c, float* out) {
        float E[16], M[16];
        HRowTimes<3, 16>(c, We, E);
        HTanhRow<16>(E);
        for (int j = 0; j < 3; ++j) {
            // The code holds one [3, 16] matrix per output channel, 48 floats each, so channel 2
            // starts at float 96. E does not depend on the channel and is computed once per pixel.
            HRowTimes<3, 16>(c, S.data() + j * 48, M);
            float acc = 0;
            for (int k = 0; k < 16; ++k) acc += H(E[k] * M[k]);
            out[j] = HSigmoid(H(acc));
        }
    });
}

// ------------------------------------------------------------------ AWB

Prismind_V2e_Plugin_AWBSNCMPerformer::Prismind_V2e_Plugin_AWBSNCMPerformer(std::vector<std::vector<float>> w)
    : PerformerBase(32), _encoderData(std::move(w[0])), _encoderBiasData(std::move(w[1])),
      _decoderData(std::move(w[2])), _projector1Data(std::move(w[3])), _projector2Data(std::move(w[4])) {}

tl::expected<std::unique_ptr<Prismind_V2e_Plugin_AWBSNCMPerformer>, std::string>
Prismind_V2e_Plugin_AWBSNCMPerformer::Create(const AWBWeights& weights) {
    std::vector<std::vector<float>> w;
    // The order here must match both `names` and the indexes the constructor moves from. The two
    // projectors have the same shape, so swapping them would pass the check unnoticed.
    const std::pair<const TensorData*, std::vector<std::int64_t>> slots[] = {
        {&weights.encoder, {3, 32}},     {&weights.encoderBias, {1, 32}}, {&weights.decoder, {32, 3}},
        {&weights.projector1, {32, 32}}, {&weights.projector2, {32, 32}},
    };
    const char* names[] = {"encoder", "encoder_bias", "decoder", "projector1", "projector2"};
    for (std::size_t i = 0; i < 5; ++i) {
        auto h = HalfWeight(*slots[i].first, slots[i].second, names[i]);
        if (!h) return tl::unexpected(h.error());
        w.push_back(std::move(*h));
    }
    return std::unique_ptr<Prismind_V2e_Plugin_AWBSNCMPerformer>(new Prismind_V2e_Plugin_AWBSNCMPerformer(std::move(w)));
}

tl::expected<std::unique_ptr<Prismind_V2e_Plugin_AWBSNCMPerformer>, std::string>
Prismind_V2e_Plugin_AWBSNCMPerformer::Create() {
    auto arrays = ReadWeightStore("V2ePluginAWBSNCMPerformerParameter");
    if (!arrays) return tl::unexpected(arrays.error());
    AWBWeights w;
    // Filled by position from the weight store; types and shapes are checked afterwards in
    // Create(w).
    TensorData* slots[] = {&w.encoder, &w.encoderBias, &w.decoder, &w.projector1, &w.projector2};
    for (std::size_t i = 0; i < 5; ++i) {
        auto t = TensorOf((*arrays)[i]);
        if (!t) return tl::unexpected(t.error());
        *slots[i] = std::move(*t);
    }
    return Create(w);
}

tl::expected<TensorData, std::string> Prismind_V2e_Plugin_AWBSNCMPerformer::perform(const TensorData& input,
                                                                                    const TensorData& sncm) {
    auto target = prepare(input, sncm, {2, 32, 32});
    if (!target) return tl::unexpected(target.error());
    const std::vector<float> code = HalfRounded(sncm.floats());
    const float* S0 = code.data();
    // S1 transposed once, so that K = W S1^T is a plain row product.
    std::vector<float> S1T(1024);
    // S1 starts at float 1024, after the 32 x 32 S0. Its element (1, 2), at 1024 + 34, lands at 2
    // * 32 + 1 = 65. Done once per image, outside the pixel loop.
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) S1T[j * 32 + i] = code[1024 + i * 32 + j];
    const float* E = _encoderData.data();
    const float* b = _encoderBiasData.data();
    const float* D = _decoderData.data();
    const float* Q1 = _projector1Data.data();
    const float* Q2 = _projector2Data.data();
    return RunPixels(input, *target, [&](const float* c, float* out) {
        float e[32], p1[32], p2[32], g[32], tg[32], w[32], k[32], hd[32];
        HRowTimes<3, 32>(c, E, e);
        for (int j = 0; j < 32; ++j) e[j] = H(e[j] + b[j]);
        HTanhRow<32>(e);
        HRowTimes<32, 32>(e, Q1, p1);
        HRowTimes<32, 32>(e, Q2, p2);
        HTanhRow<32>(p1);
        HTanhRow<32>(p2);
        HRowTimes<32, 32>(e, S0, g);
        // HTanhRow works in place, and g is needed again without the tanh when hd is formed, so
        // the squashed version goes into a copy.
        std::copy_n(g, 32, tg);
        HTanhRow<32>(tg);
        float acc = 0;
        for (int j = 0; j < 32; ++j) acc += H(tg[j] * p2[j]);
        const float s = H(acc);
        for (int j = 0; j < 32; ++j) w[j] = H(s * p1[j]);
        HRowTimes<32, 32>(w, S1T.data(), k);
        for (int j = 0; j < 32; ++j) hd[j] = H(g[j] + k[j]);
        HTanhRow<32>(hd);
        HRowTimes<32, 3>(hd, D, out);
        // The network yields a correction added to the input colour, not a colour of its own. With
        // a code of zeros g, s and k vanish, hd is 0 and the pixel keeps its colour; the clamp
        // matters once the sum leaves 0..1.
        for (int m = 0; m < 3; ++m) out[m] = std::clamp(H(out[m] + c[m]), 0.0f, 1.0f);
    });
}

}  // namespace vxai::prismind
