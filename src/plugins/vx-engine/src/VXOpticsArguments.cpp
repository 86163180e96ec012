/*
 * Computes what the optics kernels read: the constant blocks of the limit and final passes and a
 * texture of blur weights. The final block follows from the settings, the frame size in pixels and
 * the time. No state is kept between calls, so equal arguments give equal numbers.
 */
#include "VXEngine/VXOpticsArguments.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vxai::vxengine {

// The settings are not read, so the block is the same for all of them.
VXOpticsLimitArguments LimitArguments(const VXOpticsSettings&) {
    return {{0.2126f, 0.7152f, 0.0722f, 0.877f, 0.879f, 0.98f, 0.7f, 0.1f}};
}

VXOpticsFinalArguments FinalArgumentsForTexture(const VXOpticsSettings& s, float width, float height, double t) {
    VXOpticsFinalArguments a{};
    const float W = width, H = height;
    // Gate weave.
    const float wx = W * 0.0004f * s.weaverAmount;
    const float wy = H * 0.0005f * s.weaverAmount;
    const float ax = 0.376f * wx;
    // The folded sine moves jx between wx and -wx, starting at wx for t = 0. At width 1920 and an
    // amount of 1, wx is 0.768 pixels.
    const float jx = wx - std::fabs(static_cast<float>(2.0 * wx * std::sin(17.951958326233132 * t)));
    const float jy = wy - std::fabs(static_cast<float>(2.0 * wy * std::sin(15.707963033882077 * t)));
    const float m = static_cast<float>(ax * (std::sin(2.0 * t) + std::sin(std::numbers::pi * t)) / 2.0);
    a.weaveOffset[0] = jx + m * jx;
    a.weaveOffset[1] = jy + m * jy;
    // Lateral aberration.
    a.lateralAberration[0] = s.lateralChromaticAberrationR;
    a.lateralAberration[1] = s.lateralChromaticAberrationG;
    a.lateralAberration[2] = s.lateralChromaticAberrationB;
    a.lateralSpread = s.lateralChromaticAberrationSpread + 0.5f;
    a.hasLateralAberration = s.hasLateralChromaticAberration() ? 1 : 0;
    // Scale: the frame enlarged by the weave travel and the aberration margin.
    const float c = 24.0f * std::max({s.lateralChromaticAberrationR, s.lateralChromaticAberrationG,
                                      s.lateralChromaticAberrationB});
    // One scale serves both axes, so the larger need wins. For 1920 by 1080, a weave amount of 1
    // and no aberration, width asks for about 1.0011 and height for 1.0014, which is used.
    a.scale = std::max((W + 2.0f * (wx + ax) + c) / W, (H + 2.0f * (wy + 0.376f * wy) + c) / H);
    // Vignette.
    const float q = 1.0f - (4.0f * s.vignetteRoundness - 2.0f);
    const float hw = 0.5f * s.vignetteSize * W;
    const float hh = 0.5f * s.vignetteSize * H;
    const float M = std::max(hw, hh);
    const float ex = (M - hw) * q + hw;
    const float ey = (M - hh) * q + hh;
    a.vignetteScale[0] = ex == 0.0f ? 1.0f : hw / ex;
    a.vignetteScale[1] = ey == 0.0f ? 1.0f : hh / ey;
    const float R = std::numbers::sqrt2_v<float> * M;
    const float soft = 4.0f * s.vignetteSoftness * R;
    a.vignetteInnerRadius = R - soft;
    a.vignetteOuterRadius = R + soft;
    // Softness 0 makes both radii R, and the outer one then becomes R + 4. A vignette of size 0 is
    // exempt and keeps both at 0.
    if (R + soft != 0.0f && (R + soft) - (R - soft) < 4.0f) {
        a.vignetteOuterRadius = a.vignetteInnerRadius + 4.0f;  // never narrower than 4 pixels
    }
    a.vignetteAmount = s.vignetteAmount;
    // Flicker.
    const float f = 0.01f * s.flickerAmount;
    // Stays between 1 - f and 1 + f, so 0.99 to 1.01 at an amount of 1.
    a.flickerGain = static_cast<float>(1.0 + f * (std::sin(40.0 * t) + std::sin(std::numbers::pi * t)) / 2.0);
    a.reserved = 0.0f;
    return a;
}

std::shared_ptr<MetalTexture> GenerateBlurWeightTexture(MetalDevice& device, float sigmaR, float sigmaG,
                                                        float sigmaB) {
    const float sigmas[3] = {sigmaR, sigmaG, sigmaB};
    const float r = 2.0f * std::max({sigmaR, sigmaG, sigmaB, 0.0f});
    // Sigmas are pixels; a radius beyond this would make a texture no pass can use.
    if (!(r <= 512.0f)) {
        // The negated comparison also brings a NaN radius here.
        return nullptr;
    }
    // Odd, so that one texel is the exact centre. Sigmas 6, 3 and 0 give r = 12, n = 25, a step of
    // 1 and the centre at 12.
    const int n = 2 * static_cast<int>(std::round(r)) + 1;
    const float step = r > 0.0f ? 2.0f * r / static_cast<float>(n - 1) : 0.0f;
    const int centre = (n - 1) / 2;
    std::vector<float> w(static_cast<std::size_t>(n) * n * 4);
    double sums[3] = {0, 0, 0};
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const float dx = -r + static_cast<float>(x) * step, dy = -r + static_cast<float>(y) * step;
            const float d2 = dx * dx + dy * dy;
            float* texel = &w[(static_cast<std::size_t>(y) * n + x) * 4];
            for (int c = 0; c < 3; ++c) {
                const float s = sigmas[c];
                // A sigma of 0 would divide by zero; such a channel gets a single 1 at the centre
                // and passes unblurred.
                texel[c] = s > 0.0f ? std::exp(-d2 / (2.0f * s * s)) : (x == centre && y == centre ? 1.0f : 0.0f);
                sums[c] += texel[c];
            }
            texel[3] = 1.0f;
        }
    }
    // Each colour is divided by its own sum, so its weights add up to 1 and the blur keeps the
    // brightness. Alpha stays 1.
    for (std::size_t i = 0; i < w.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            w[i + c] = static_cast<float>(w[i + c] / sums[c]);
        }
    }
    TextureDescriptor d;
    d.width = d.height = static_cast<std::uint32_t>(n);
    d.pixelFormat = PixelFormat::eRGBA32Float;
    d.usage = kTextureUsageShaderRead;
    d.resourceOptions = kResourceStorageModeShared;
    auto texture = device.newTexture(d);
    if (texture) {
        std::copy_n(reinterpret_cast<const std::byte*>(w.data()), w.size() * sizeof(float), texture->contents());
    }
    return texture;
}

}  // namespace vxai::vxengine
