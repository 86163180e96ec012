#pragma once
// Decoded frames to RGBA32F textures without a host-side copy: the decoder's
// planes are bound in place, as textures over the frame's own memory (the
// texture holds a reference to the frame), and the "YcbcrToRGBA" kernel
// converts them once, with the frame's matrix, range and bit depth. Formats
// the kernel cannot take (packed, big-endian, paletted, grey, float,
// bit-shifted) are left to the scaler.
//
// The numbers are those the scaler's RGB48 path gives, within its own rounding:
// the same matrices (an unspecified matrix is Rec. 601, as the scaler takes it),
// limited range unless the frame says full, results clamped to 0..1. Chroma is
// taken from the sample each pixel falls in; the scaler interpolates 4:2:0
// chroma between rows, so the two differ where chroma changes from row to row.

#include <GPU/Context.h>
#include <GPU/Sampler.h>
#include <GPU/Texture.h>

#include <glm/vec2.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include <array>
#include <cstdint>
#include <optional>

namespace vxai::MediaEngine {

// How the kernel reads a frame: its three colour planes in component order
// (Y', Cb, Cr or R', G', B'), and the matrix from their code values to R'G'B'.
struct PlanarLayout {
    std::array<int, 3> planes{};    // AVFrame plane of each component
    bool interleavedChroma = false;  // Cb and Cr share one plane (Cb first)
    int codeBytes = 1;               // 1 for 8-bit codes, 2 for 9 to 16 bits
    glm::ivec2 size{0, 0};
    glm::ivec2 chromaSize{0, 0};
    std::array<float, 9> matrix{};  // row-major, on codes minus `offset`
    std::array<float, 3> offset{};
};

// Empty when the kernel cannot take the frame's pixel format.
std::optional<PlanarLayout> PlanarLayoutOf(const AVFrame& frame);

// The R'G'B' matrix of a Y'CbCr frame on normalised values (Y' 0..1, Cb and
// Cr -0.5..0.5), row-major, for an FFmpeg colour space value, chosen as the
// scaler chooses its coefficients.
std::array<double, 9> YcbcrToRgbMatrix(int colorSpace);

// Keeps the sampler of one stream between frames. One per engine; not
// thread-safe.
class PlanarConverter {
public:
    // A new RGBA32F texture of the frame's size, or empty when the kernel
    // cannot take the frame or the device refused (the caller then uses the
    // scaler).
    std::optional<gpu::Texture> convert(gpu::Context& ctx, const AVFrame& frame);
    void release();

private:
    std::optional<gpu::Sampler> _sampler;
    bool _unavailable = false;  // the device refused once: the scaler from then on
};

}  // namespace vxai::MediaEngine
