#pragma once
// Camera log, display and ACES colour-space transforms, written once.
//
// Every conversion between the grading working space (ARRI LogC3 EI 800 with
// ARRI Wide Gamut 3) and another space passes through ACEScg (linear light,
// AP1 primaries). `X_to_acescg` decodes space X into ACEScg: each channel
// through X's transfer curve, then X's primaries matrix to AP1.
// `acescg_to_X` is the reverse: the inverse matrix, then the curve's encoding.
// The look-library generator bakes its transform LUTs from these functions and
// the OFX plug-in's CPU kernel calls them per pixel, so both produce the same
// numbers. Plain inline functions: no allocation, no state, no dependencies.
//
// Conventions:
// - Only r, g and b are transformed; the alpha of the result is 0 (callers
//   restore theirs), except for `acescg`, which returns its input.
// - Linear is scene-referred with 0.18 as mid grey for the camera curves.
//   Display spaces are a pure power law scaled so that display white decodes to
//   3.5 (no BT.1886 black level, no piecewise sRGB segment); the PQ spaces are
//   scaled so that 1.0 is 100 cd/m2.
// - Matrices are single precision; curves are evaluated in single precision
//   except LogC3, D-Log, S-Log3, Protune and the ACEScct encoding (double).
// - The constants are the ones the system has always used; where they differ
//   from a camera maker's published figures in the last digits, these win, so
//   that looks graded earlier do not move.
// - Break-point comparisons are exactly as written (strict or not): they decide
//   which branch a value that sits on a break takes.
// - The ACES reference gamut compression lives with the grade's colour maths
//   (PixelMath/look/LookOps.h, vxai::color::ACESRefGamutCompress).

#include <array>
#include <cmath>

namespace vxai::color {

// One pixel: red, green, blue, alpha.
struct rgba {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

// A 3x3 matrix applied to the column (r, g, b), row-major.
struct Mat3 {
    std::array<float, 9> m{};
};

constexpr Mat3 InverseOf(const Mat3& f) {
    const double a = f.m[0], b = f.m[1], c = f.m[2];
    const double d = f.m[3], e = f.m[4], g = f.m[5];
    const double h = f.m[6], i = f.m[7], k = f.m[8];
    const double A = e * k - g * i, B = -(d * k - g * h), C = d * i - e * h;
    const double det = a * A + b * B + c * C;
    const double inv = 1.0 / det;
    return Mat3{{float(A * inv), float(-(b * k - c * i) * inv), float((b * g - c * e) * inv),  //
                 float(B * inv), float((a * k - c * h) * inv), float(-(a * g - c * d) * inv),  //
                 float(C * inv), float(-(a * i - b * h) * inv), float((a * e - b * d) * inv)}};
}

inline rgba Mul(const Mat3& M, float r, float g, float b) {
    const auto& m = M.m;
    return rgba{m[0] * r + m[1] * g + m[2] * b, m[3] * r + m[4] * g + m[5] * b, m[6] * r + m[7] * g + m[8] * b,
                0.0f};
}

// ---------------------------------------------------------------- matrices --
// Primaries to AP1 (ACEScg).
namespace primaries {
inline constexpr Mat3 kAWG3{{0.96573305f, 0.1119179f, -0.07765088f, 0.04929339f, 1.1840594f, -0.23335285f,
                             0.0076205f, -0.06649819f, 1.058878f}};
inline constexpr Mat3 kAWG4{{1.0891653f, -0.03171223f, -0.05745307f, -0.05513087f, 1.1729009f, -0.1177701f,
                             0.00622313f, -0.00572495f, 0.9995018f}};
// Rec.2020; also the primaries of Apple Log, F-Gamut, L-Gamut and N-Gamut.
inline constexpr Mat3 kRec2020{{0.9739089f, 0.018922264f, 0.007168851f, 0.002832416f, 0.99688226f, 0.00028531268f,
                                0.0053178617f, 0.021143273f, 0.9735389f}};
inline constexpr Mat3 kBMDWideGamut5{{0.9287984f, 0.1232772f, -0.052075583f, 0.030975468f, 1.194281f,
                                      -0.22525643f, -0.022082776f, -0.08446198f, 1.1065447f}};
inline constexpr Mat3 kCanonCinema{{1.1079257f, -0.0030238838f, -0.10490176f, -0.051812284f, 1.3113223f,
                                    -0.25951007f, -0.0025683625f, -0.22320548f, 1.2257738f}};
inline constexpr Mat3 kDGamut{{0.9905331f, 0.08480101f, -0.07536511f, 0.02782744f, 1.1803353f, -0.20812976f,
                               -0.011500501f, -0.08146203f, 1.0927258f}};
// AP1 -> D-Gamut as the system has always used it (not the exact inverse).
inline constexpr Mat3 kDGamutInverse{{1.0121717f, -0.06887125f, 0.056728955f, -0.022337789f, 0.8600578f,
                                      0.16221184f, 0.008957829f, 0.06334343f, 0.9278728f}};
inline constexpr Mat3 kVGamut{{1.0476092f, 0.008728561f, -0.056339316f, -0.02871505f, 1.1474164f, -0.1187007f,
                               -0.0026717207f, -0.009614667f, 1.0122867f}};
inline constexpr Mat3 kRedWideGamut{{1.1485685f, -0.06936689f, -0.07920324f, -0.024607714f, 1.3069837f,
                                     -0.28237537f, -0.06670702f, -0.32526833f, 1.3919755f}};
inline constexpr Mat3 kSGamut{{1.0889789f, -0.03602785f, -0.05295099f, -0.029850047f, 1.1818634f, -0.15201336f,
                               -0.0027774018f, -0.001570252f, 1.0043477f}};
inline constexpr Mat3 kSGamut3CineVenice{{0.9882931f, 0.0587283f, -0.04702141f, -0.057527844f, 1.2847204f,
                                          -0.2271926f, -0.032004047f, -0.022681944f, 1.054686f}};
inline constexpr Mat3 kSGamut3Cine{{0.9338024f, 0.13991106f, -0.07371348f, -0.049365588f, 1.2606856f,
                                    -0.21131998f, -0.024076475f, -0.030578755f, 1.0546552f}};
inline constexpr Mat3 kProtuneNative{{0.7708558f, 0.27368137f, -0.04453717f, -0.10664092f, 1.26875f, -0.16210902f,
                                      0.07630602f, -0.29337966f, 1.2170737f}};
inline constexpr Mat3 kDaVinciWideGamut{{1.0996641f, 0.0037630843f, -0.10342719f, -0.022292342f, 1.3066577f,
                                         -0.28436536f, -0.0846777f, -0.13268892f, 1.2173666f}};
inline constexpr Mat3 kRec709{{0.61245924f, 0.3387224f, 0.04881837f, 0.07066361f, 0.91763127f, 0.011705096f,
                               0.020755094f, 0.10687755f, 0.8723674f}};
inline constexpr Mat3 kSRGB{{0.6124942f, 0.33873725f, 0.048855525f, 0.07059425f, 0.9176715f, 0.011704306f,
                             0.020727335f, 0.10688223f, 0.87233806f}};
// AP1 -> sRGB as the system has always used it (not the exact inverse).
inline constexpr Mat3 kSRGBInverse{{1.7070627f, -0.61995953f, -0.08725985f, -0.13097683f, 1.1390322f,
                                    -0.0079562971f, -0.024510602f, -0.12481093f, 1.1493959f}};
inline constexpr Mat3 kP3D65{{0.7350216f, 0.21136248f, 0.053615928f, 0.047736056f, 0.93940854f, 0.012855399f,
                              0.003797641f, 0.03810432f, 0.95809805f}};
inline constexpr Mat3 kAP0{{1.4514393f, -0.23651075f, -0.21492857f, -0.07655378f, 1.1762297f, -0.09967592f,
                            0.008316148f, -0.0060324497f, 0.9977163f}};
// The ACES AP1 -> AP0 matrix.
inline constexpr Mat3 kAP0Inverse{{0.6954522414f, 0.1406786965f, 0.1638690622f, 0.0447945634f, 0.8596711185f,
                                   0.0955343182f, -0.0055258826f, 0.0040252103f, 1.0015006723f}};
}  // namespace primaries

// ------------------------------------------------------------------ curves --
// Each curve as a pair: Decode (code value -> linear), Encode (linear -> code).

// ARRI LogC3, EI 800.
inline double LogC3Decode(double v) {
    return v > 0.149658 ? (std::pow(10.0, (v - 0.385537) / 0.24719) - 0.052272) / 5.555556
                        : (v - 0.092809) / 5.367655;
}
inline double LogC3Encode(double x) {
    return x > 0.010591 ? 0.24719 * std::log10(5.555556 * x + 0.052272) + 0.385537 : 5.367655 * x + 0.092809;
}

// ARRI LogC4.
namespace logc4 {
inline constexpr float a = 2231.8264f, b = 0.9071359f, c = 0.092864126f, s = 0.11359722f, t = -0.018056994f;
}
inline float LogC4Decode(float v) {
    using namespace logc4;
    return v < 0.0f ? s * v + t : (std::exp2(14.0f * (v - c) / b + 6.0f) - 64.0f) / a;
}
inline float LogC4Encode(float x) {
    using namespace logc4;
    return x < t ? (x - t) / s : (std::log2(a * x + 64.0f) - 6.0f) / 14.0f * b + c;
}

// Apple Log.
inline float AppleLogDecode(float v) {
    if (v >= 0.2085553f) return std::exp2((v - 0.69336945f) / 0.08550479f) - 0.00964052f;
    if (v >= 0.0f) return std::sqrt(v / 47.287113f) - 0.05641088f;
    return -0.05641088f;
}
inline float AppleLogEncode(float x) {
    if (x >= 0.01f) return 0.08550479f * std::log2(x + 0.00964052f) + 0.69336945f;
    if (x >= -0.05641088f) return 47.287113f * (x + 0.05641088f) * (x + 0.05641088f);
    return 0.0f;
}

// Blackmagic Film Gen 5.
inline float BMD5Decode(float v) {
    return v < 0.13388377f ? (v - 0.09246575f) / 8.283606f : std::exp((v - 0.5300133f) / 0.08692876f) - 0.0054940726f;
}
inline float BMD5Encode(float x) {
    return x < 0.005f ? 8.283606f * x + 0.09246575f : 0.08692876f * std::log(x + 0.0054940726f) + 0.5300133f;
}

// Canon Log, mirrored about zero.
inline float CLogDecode(float v) {
    return v < 0.12512247f ? -(std::pow(10.0f, (0.12512247f - v) / 0.45310178f) - 1.0f) / 10.1596f
                           : (std::pow(10.0f, (v - 0.12512247f) / 0.45310178f) - 1.0f) / 10.1596f;
}
inline float CLogEncode(float x) {
    return x < 0.0f ? 0.12512247f - 0.45310178f * std::log10(1.0f - 10.1596f * x)
                    : 0.12512247f + 0.45310178f * std::log10(10.1596f * x + 1.0f);
}

// Canon Log 2, mirrored about zero.
inline float CLog2Decode(float v) {
    return v < 0.092864126f ? -(std::pow(10.0f, (0.092864126f - v) / 0.24136077f) - 1.0f) / 87.09937f
                            : (std::pow(10.0f, (v - 0.092864126f) / 0.24136077f) - 1.0f) / 87.09937f;
}
inline float CLog2Encode(float x) {
    return x <= 0.0f ? 0.092864126f - 0.24136077f * std::log10(1.0f - 87.09937f * x)
                     : 0.092864126f + 0.24136077f * std::log10(87.09937f * x + 1.0f);
}

// Canon Log 3.
inline float CLog3Decode(float v) {
    if (v < 0.09746547f) return -(std::pow(10.0f, (0.12783901f - v) / 0.36726844f) - 1.0f) / 14.98325f;
    if (v <= 0.15277891f) return (v - 0.12512219f) / 1.9754798f;
    return (std::pow(10.0f, (v - 0.12240537f) / 0.36726844f) - 1.0f) / 14.98325f;
}
inline float CLog3Encode(float x) {
    if (x < -0.014f) return 0.12783901f - 0.36726844f * std::log10(1.0f - 14.98325f * x);
    if (x <= 0.014f) return 1.9754798f * x + 0.12512219f;
    return 0.12240537f + 0.36726844f * std::log10(14.98325f * x + 1.0f);
}

// DJI D-Log.
inline double DLogDecode(double v) {
    return v <= 0.14 ? (v - 0.0929) / 6.025 : (std::pow(10.0, 3.89616 * v - 2.27752) - 0.0108) / 0.9892;
}
inline double DLogEncode(double x) {
    return x <= 0.0078 ? 6.025 * x + 0.0929 : 0.256663 * std::log10(0.9892 * x + 0.0108) + 0.584555;
}

// Fujifilm F-Log.
inline float FLogDecode(float v) {
    return v >= 0.10053778f ? std::pow(10.0f, (v - 0.790453f) / 0.344676f) / 0.555556f - 0.017042387f
                            : (v - 0.092864f) / 8.735631f;
}
inline float FLogEncode(float x) {
    return x >= 0.00089f ? 0.344676f * std::log10(0.555556f * x + 0.009468f) + 0.790453f : 8.735631f * x + 0.092864f;
}

// Leica L-Log.
inline float LLogDecode(float v) {
    return v <= 0.138f ? (v - 0.09f) * 0.125f : (std::pow(10.0f, (v - 0.6f) / 0.27f) - 0.0115f) / 1.3f;
}
inline float LLogEncode(float x) {
    return x <= 0.006f ? 8.0f * x + 0.09f : 0.27f * std::log10(1.3f * x + 0.0115f) + 0.6f;
}

// Nikon N-Log. The cube-root segment is taken as a signed cube root, so that
// linear values below -0.0075 encode to the code that decodes back to them
// (a plain power of a negative base would give NaN).
inline float NLogDecode(float v) {
    if (v < 0.44183773f) {
        const float y = v / 0.6353861f;
        return y * y * y - 0.0075f;
    }
    return std::exp((v - 0.6050831f) / 0.14662756f);
}
inline float NLogEncode(float x) {
    if (x < 0.328f) {
        const float y = x + 0.0075f;
        return 0.6353861f * std::copysign(std::pow(std::fabs(y), 0.33333334f), y);
    }
    return 0.14662756f * std::log(x) + 0.6050831f;
}

// Panasonic V-Log.
inline float VLogDecode(float v) {
    return v < 0.181f ? (v - 0.125f) / 5.6f : std::pow(10.0f, (v - 0.598206f) / 0.241514f) - 0.00873f;
}
inline float VLogEncode(float x) {
    return x < 0.01f ? 5.6f * x + 0.125f : 0.241514f * std::log10(x + 0.00873f) + 0.598206f;
}

// RED Log3G10 (linear offset 0.01).
inline float Log3G10Decode(float v) {
    return v < 0.0f ? v / 15.1927f - 0.01f : (std::pow(10.0f, v / 0.224282f) - 1.0f) / 155.97533f - 0.01f;
}
inline float Log3G10Encode(float x) {
    const float y = x + 0.01f;
    return y < 0.0f ? 15.1927f * y : 0.224282f * std::log10(155.97533f * y + 1.0f);
}

// Sony S-Log, on 10-bit code values (64..940 legal range). The encoding is
// the exact inverse of the decoding on both branches: it switches branch where
// the decoding does (code 90/1023, linear -5.77e-5), and its linear segment is
// y = 5 x / 0.9 + 0.030001223. (Switching further down, as some tables do,
// sends the logarithm's argument to zero; offsetting by 5 x 0.030001223 moves
// every code below black.)
inline constexpr float kSLog1LinearBreak = 0.9f * ((90.0f - 64.0f) / 876.0f - 0.030001223f) / 5.0f;
inline float SLog1Decode(float v) {
    const float y = (1023.0f * v - 64.0f) / 876.0f;
    return v > 0.08797654f ? 0.9f * (std::pow(10.0f, (y - 0.616596f - 0.03f) / 0.432699f) - 0.037584f)
                           : 0.9f * (y - 0.030001223f) / 5.0f;
}
inline float SLog1Encode(float x) {
    const float y = x >= kSLog1LinearBreak ? 0.432699f * std::log10(x / 0.9f + 0.037584f) + 0.03f + 0.616596f
                                     : 5.0f * (x / 0.9f) + 0.030001223f;
    return (876.0f * y + 64.0f) / 1023.0f;
}

// Sony S-Log2.
inline float SLog2Decode(float v) {
    const float y = (1023.0f * v - 64.0f) / 876.0f;
    return v > 0.08797654f
               ? 0.9f * (std::pow(10.0f, (y - 0.616596f - 0.03f) / 0.432699f) - 0.037584f) * 219.0f / 155.0f
               : 0.9f * (y - 0.030001223f) / 3.5388129f;
}
inline float SLog2Encode(float x) {
    const float y = x >= 0.0f ? 0.432699f * std::log10(155.0f * x / 197.1f + 0.037584f) + 0.616596f + 0.03f
                              : (x / 0.9f) * 3.5388129f + 0.030001223f;
    return (876.0f * y + 64.0f) / 1023.0f;
}

// Sony S-Log3.
inline double SLog3Decode(double v) {
    return v >= 0.16736099187966763 ? 0.19 * std::pow(10.0, (1023.0 * v - 420.0) / 261.5) - 0.01
                                    : (1023.0 * v - 95.0) * 0.01125 / 76.21029469289999;
}
inline double SLog3Encode(double x) {
    return x >= 0.01125 ? (420.0 + 261.5 * std::log10((x + 0.01) / 0.19)) / 1023.0
                        : (76.21029469289999 * x / 0.01125 + 95.0) / 1023.0;
}

// GoPro Protune.
inline double ProtuneDecode(double v) { return (std::pow(113.0, v) - 1.0) / 112.0; }
inline double ProtuneEncode(double x) { return std::log(112.0 * x + 1.0) / 4.727387818712341; }

// DaVinci Intermediate.
inline float DaVinciIntermediateDecode(float v) {
    return v <= 0.02740668f ? v / 10.444268f : std::exp2(v / 0.07329248f - 7.0f) - 0.0075f;
}
inline float DaVinciIntermediateEncode(float x) {
    return x <= 0.00262409f ? 10.444268f * x : (std::log2(x + 0.0075f) + 7.0f) * 0.07329248f;
}

// JPLog2.
inline float JPLog2Decode(float v) {
    return v <= 0.16129032f ? (v - 0.0907775f) / 10.367739f : std::exp2(20.46f * v - 10.5f);
}
inline float JPLog2Encode(float x) {
    return x <= 0.0068011764f ? 10.367739f * x + 0.0907775f : (std::log(x) / 0.6931472f + 10.5f) / 20.46f;
}

// ACEScct.
namespace acescct {
inline constexpr float A = 10.540237f, B = 0.072905533f;
}
inline float ACEScctDecode(float v) {
    return v <= 0.15525115f ? (v - acescct::B) / acescct::A : std::exp2(17.52f * v - 9.72f);
}
inline float ACEScctEncode(float x) {
    return x <= 0.0078125f ? acescct::A * x + acescct::B : float((std::log2(double(x)) + 9.72) / 17.52);
}

// ACEScc.
inline float ACESccDecode(float v) {
    if (v <= -0.3013698630136986f) return 2.0f * (std::exp2(17.52f * v - 9.72f) - 1.52587890625e-05f);
    if (v >= 1.4679963120447153f) return 65504.0f;
    return std::exp2(17.52f * v - 9.72f);
}
inline float ACESccEncode(float x) {
    if (x <= 0.0f) return -0.35844749f;
    if (x < 3.0517578125e-05f) return (std::log2(1.52587890625e-05f + 0.5f * x) + 9.72f) / 17.52f;
    return (std::log2(x) + 9.72f) / 17.52f;
}

// Display power laws, scaled so that code 1 decodes to k.
inline float DisplayDecode(float v, float gamma, float k) { return k * std::pow(std::fmax(0.0f, v), gamma); }
inline float DisplayEncode(float x, float inverseGamma, float k) {
    return std::fmax(0.0f, std::pow(std::fmax(0.0f, x / k), inverseGamma));
}

// SMPTE ST 2084 (PQ), 1.0 = 100 cd/m2.
namespace pq {
inline constexpr float m1 = 0.1593017578125f, m2 = 78.84375f, c1 = 0.8359375f, c2 = 18.8515625f, c3 = 18.6875f;
}
inline float PQDecode(float v) {
    using namespace pq;
    const float p = float(std::pow(double(std::fmax(0.0f, v)), 0.012683313515655966));
    return 100.0f * std::pow(std::fmax(0.0f, p - c1) / (c2 - c3 * p), 6.2773948f);
}
inline float PQEncode(float x) {
    using namespace pq;
    const float y = std::fmax(0.0f, 0.01f * x);
    const float q = std::pow(y, m1);
    return std::pow(std::fmax(0.0f, (c2 * q + c1) / (1.0f + c3 * q)), m2);
}

// -------------------------------------------------------------- the pattern --
namespace detail {
template <class Curve>
inline rgba DecodeTo(rgba c, Curve curve, const Mat3& toAP1) {
    return Mul(toAP1, float(curve(c.r)), float(curve(c.g)), float(curve(c.b)));
}
template <class Curve>
inline rgba EncodeFrom(rgba c, Curve curve, const Mat3& fromAP1) {
    const rgba p = Mul(fromAP1, c.r, c.g, c.b);
    return rgba{float(curve(p.r)), float(curve(p.g)), float(curve(p.b)), 0.0f};
}
template <const Mat3& M>
inline constexpr Mat3 kInverse = InverseOf(M);
}  // namespace detail

#define VXAI_CAMERA_PAIR(decodeName, encodeName, DecodeCurve, EncodeCurve, ToAP1, FromAP1)                    \
    inline rgba decodeName(rgba c) { return detail::DecodeTo(c, [](auto v) { return DecodeCurve(v); }, ToAP1); } \
    inline rgba encodeName(rgba c) { return detail::EncodeFrom(c, [](auto x) { return EncodeCurve(x); }, FromAP1); }

#define VXAI_INV(M) detail::kInverse<M>

VXAI_CAMERA_PAIR(logc3_to_acescg, acescg_to_logc3, LogC3Decode, LogC3Encode, primaries::kAWG3,
                 VXAI_INV(primaries::kAWG3))
VXAI_CAMERA_PAIR(logc4_to_acescg, acescg_to_logc4, LogC4Decode, LogC4Encode, primaries::kAWG4,
                 VXAI_INV(primaries::kAWG4))
VXAI_CAMERA_PAIR(appleLog_to_acescg, acescg_to_appleLog, AppleLogDecode, AppleLogEncode, primaries::kRec2020,
                 VXAI_INV(primaries::kRec2020))
VXAI_CAMERA_PAIR(bmd5_to_acescg, acescg_to_bmd5, BMD5Decode, BMD5Encode, primaries::kBMDWideGamut5,
                 VXAI_INV(primaries::kBMDWideGamut5))
VXAI_CAMERA_PAIR(clog_to_acescg, acescg_to_clog, CLogDecode, CLogEncode, primaries::kCanonCinema,
                 VXAI_INV(primaries::kCanonCinema))
VXAI_CAMERA_PAIR(clog2_to_acescg, acescg_to_clog2, CLog2Decode, CLog2Encode, primaries::kCanonCinema,
                 VXAI_INV(primaries::kCanonCinema))
VXAI_CAMERA_PAIR(clog3_to_acescg, acescg_to_clog3, CLog3Decode, CLog3Encode, primaries::kCanonCinema,
                 VXAI_INV(primaries::kCanonCinema))
VXAI_CAMERA_PAIR(dji_to_acescg, acescg_to_dji, DLogDecode, DLogEncode, primaries::kDGamut,
                 primaries::kDGamutInverse)
VXAI_CAMERA_PAIR(fuji_to_acescg, acescg_to_fuji, FLogDecode, FLogEncode, primaries::kRec2020,
                 VXAI_INV(primaries::kRec2020))
VXAI_CAMERA_PAIR(leica_to_acescg, acescg_to_leica, LLogDecode, LLogEncode, primaries::kRec2020,
                 VXAI_INV(primaries::kRec2020))
VXAI_CAMERA_PAIR(nikon_to_acescg, acescg_to_nikon, NLogDecode, NLogEncode, primaries::kRec2020,
                 VXAI_INV(primaries::kRec2020))
VXAI_CAMERA_PAIR(vlog_to_acescg, acescg_to_vlog, VLogDecode, VLogEncode, primaries::kVGamut,
                 VXAI_INV(primaries::kVGamut))
VXAI_CAMERA_PAIR(log3g10_to_acescg, acescg_to_log3g10, Log3G10Decode, Log3G10Encode, primaries::kRedWideGamut,
                 VXAI_INV(primaries::kRedWideGamut))
VXAI_CAMERA_PAIR(slog1_to_acescg, acescg_to_slog1, SLog1Decode, SLog1Encode, primaries::kSGamut,
                 VXAI_INV(primaries::kSGamut))
VXAI_CAMERA_PAIR(slog2_to_acescg, acescg_to_slog2, SLog2Decode, SLog2Encode, primaries::kSGamut,
                 VXAI_INV(primaries::kSGamut))
VXAI_CAMERA_PAIR(slog3ven_to_acescg, acescg_to_slog3ven, SLog3Decode, SLog3Encode, primaries::kSGamut3CineVenice,
                 VXAI_INV(primaries::kSGamut3CineVenice))
VXAI_CAMERA_PAIR(slog3cine_to_acescg, acescg_to_slog3cine, SLog3Decode, SLog3Encode, primaries::kSGamut3Cine,
                 VXAI_INV(primaries::kSGamut3Cine))
VXAI_CAMERA_PAIR(protune_to_acescg, acescg_to_protune, ProtuneDecode, ProtuneEncode, primaries::kProtuneNative,
                 VXAI_INV(primaries::kProtuneNative))
VXAI_CAMERA_PAIR(dwg_to_acescg, acescg_to_dwg, DaVinciIntermediateDecode, DaVinciIntermediateEncode,
                 primaries::kDaVinciWideGamut, VXAI_INV(primaries::kDaVinciWideGamut))
VXAI_CAMERA_PAIR(rec2020_st2084_to_acescg, acescg_to_rec2020_st2084, PQDecode, PQEncode, primaries::kRec2020,
                 VXAI_INV(primaries::kRec2020))
VXAI_CAMERA_PAIR(p3_st2084_to_acescg, acescg_to_p3_st2084, PQDecode, PQEncode, primaries::kP3D65,
                 VXAI_INV(primaries::kP3D65))

#undef VXAI_CAMERA_PAIR
#undef VXAI_INV

// Spaces that already have AP1 primaries: curve only.
inline rgba JPLogtoLin(rgba c) { return rgba{JPLog2Decode(c.r), JPLog2Decode(c.g), JPLog2Decode(c.b), 0.0f}; }
inline rgba LintoJPLog(rgba c) { return rgba{JPLog2Encode(c.r), JPLog2Encode(c.g), JPLog2Encode(c.b), 0.0f}; }
inline rgba acescct_to_acescg(rgba c) {
    return rgba{ACEScctDecode(c.r), ACEScctDecode(c.g), ACEScctDecode(c.b), 0.0f};
}
inline rgba acescg_to_acescct(rgba c) {
    return rgba{ACEScctEncode(c.r), ACEScctEncode(c.g), ACEScctEncode(c.b), 0.0f};
}
inline rgba acescc_to_acescg(rgba c) { return rgba{ACESccDecode(c.r), ACESccDecode(c.g), ACESccDecode(c.b), 0.0f}; }
inline rgba acescg_to_acescc(rgba c) { return rgba{ACESccEncode(c.r), ACESccEncode(c.g), ACESccEncode(c.b), 0.0f}; }
inline rgba acescg(rgba c) { return c; }

// ACES 2065-1: matrices only.
inline rgba a2065_to_acescg(rgba c) { return Mul(primaries::kAP0, c.r, c.g, c.b); }
inline rgba acescg_to_a2065(rgba c) { return Mul(primaries::kAP0Inverse, c.r, c.g, c.b); }

// Display spaces. The encode exponents are stored as the system stores them.
namespace display {
inline constexpr float kScale = 3.5f;
inline constexpr float kScaleSRGB = 3.5000002f;
}  // namespace display

// A display space: its primaries and the power curve of its encoding.
namespace detail {
inline rgba DisplayTo(rgba c, const Mat3& toAP1, float gamma, float scale) {
    return DecodeTo(c, [=](float v) { return DisplayDecode(v, gamma, scale); }, toAP1);
}
inline rgba DisplayFrom(rgba c, const Mat3& fromAP1, float inverseGamma, float scale) {
    return EncodeFrom(c, [=](float x) { return DisplayEncode(x, inverseGamma, scale); }, fromAP1);
}
}  // namespace detail

inline rgba rec709_to_acescg(rgba c) { return detail::DisplayTo(c, primaries::kRec709, 2.4f, display::kScale); }
inline rgba acescg_to_rec709(rgba c) {
    return detail::DisplayFrom(c, detail::kInverse<primaries::kRec709>, 0.41666666f, display::kScale);
}
inline rgba rec2020_to_acescg(rgba c) { return detail::DisplayTo(c, primaries::kRec2020, 2.4f, display::kScale); }
inline rgba acescg_to_rec2020(rgba c) {
    return detail::DisplayFrom(c, detail::kInverse<primaries::kRec2020>, 0.41666666f, display::kScale);
}
inline rgba p3d65_to_acescg(rgba c) { return detail::DisplayTo(c, primaries::kP3D65, 2.6f, display::kScale); }
inline rgba acescg_to_p3d65(rgba c) {
    return detail::DisplayFrom(c, detail::kInverse<primaries::kP3D65>, 0.3846154f, display::kScale);
}
inline rgba srgb_to_acescg(rgba c) { return detail::DisplayTo(c, primaries::kSRGB, 2.2f, display::kScaleSRGB); }
inline rgba acescg_to_srgb(rgba c) {
    return detail::DisplayFrom(c, primaries::kSRGBInverse, 0.45454544f, display::kScaleSRGB);
}

}  // namespace vxai::color
