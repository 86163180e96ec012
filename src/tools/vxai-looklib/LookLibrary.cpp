#include "LookLibrary.h"

#include "BalanceReference.h"

#include "CPUImage/CPUImage.h"
#include "Core/LUTCache.h"
#include "Core/ReferenceImages.h"
#include "PixelMath/look/ColorRoads.h"
#include "Shared/Hash.h"
#include "Shared/X01CompressedLUT.h"
#include "Shared/X01Doc.h"
#include "PixelMath/convert/CameraLog.h"

#include <fmt/format.h>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <cmath>
#include <functional>
#include <system_error>
#include <vector>

namespace vxai::looklib {

namespace fs = std::filesystem;
using color::rgba;
using Vec3 = glm::vec3;
using ColorFn = std::function<Vec3(Vec3)>;

namespace {

// Grid sizes. With 33 points per edge every transform is exact at its grid
// points and interpolates to about 1e-3 of a code value; display transforms (a
// power law against a logarithm) interpolate less well in the deepest shadows,
// below about 0.1% of display white. Larger grids cost 8x the file size.
constexpr int kTransformSize = 33;
constexpr int kStageSize = 33;
constexpr int kGamutLimitSize = 33;
constexpr int kIdentity3DSize = 33;
constexpr int kCurveSize = 1024;
// The shaper of a display transform: 65536 points keep the power law within
// a fraction of a 10-bit code of the formula, except on its first step
// (display codes 0 to 2.5 of 8 bits), which the renderer reads as the power
// law itself (color::Lut1DEncode).
constexpr int kShaperSize = 65536;
// The table of a shaped input transform: 65 points keep the gamut
// compression of dark saturated colours within a code value. An output
// transform's table is a matrix on linear light: exact at any size.
constexpr int kShapedInputSize = 65;
constexpr int kShapedOutputSize = 33;

constexpr char kLibraryName[] = "Vexmere built-in";

// LogC3 code value of 18% grey: the pivot of every tone curve below.
constexpr float kMidGrey = 0.391007f;

// ------------------------------------------------------------- transforms --

Vec3 ToVec(rgba c) { return Vec3(c.r, c.g, c.b); }

// Camera or display code values -> ACEScg -> (gamut compression) -> LogC3/AWG3.
// The same road the OFX plug-in's CPU kernel takes for an input profile.
ColorFn InputTransform(rgba (*decode)(rgba), bool compress) {
    return [decode, compress](Vec3 p) { return ToVec(color::SpaceToWorking(rgba{p.r, p.g, p.b, 1.0f}, decode, compress)); };
}

// LogC3/AWG3 -> ACEScg -> display code values. The table keeps codes above
// 1 as they are: display white lies between two grid points, and a grid
// point held at 1 would pull every code near white down by the
// interpolation (white 255 shown as 247). The display clips at its end.
ColorFn OutputTransform(rgba (*encode)(rgba)) {
    return [encode](Vec3 p) {
        const rgba d = color::WorkingToSpace(rgba{p.r, p.g, p.b, 1.0f}, encode);
        return Vec3(std::max(d.r, 0.0f), std::max(d.g, 0.0f), std::max(d.b, 0.0f));
    };
}

Vec3 Identity(Vec3 p) { return p; }

// ----------------------------------------------------- shaped transforms --
// A display transform as shaper and table (LUTCache's IsTransformShaper): the
// shaper's first column takes each channel to linear light, the 3D table does
// what mixes the channels on linear values (primaries, gamut compression), the
// second column encodes each channel. The table then holds a matrix (exact in
// any tetrahedral table) plus the compression, and the two power laws and
// logarithms, whose steep starts no 3D table follows near black or near the
// edge of the gamut, live in 1D columns of many points.
//
// Linear working-space values in the table are normalised over the LogC3
// codes 0..1, display-linear values to display white.
struct DisplaySpace {
    const color::Mat3* toAP1;
    const color::Mat3* fromAP1;
    float gamma;
    float inverseGamma;
    float scale;
};

const double kLinearLow = color::LogC3Decode(0.0);
const double kLinearHigh = color::LogC3Decode(1.0);

float ToUnitLinear(double x) { return float((x - kLinearLow) / (kLinearHigh - kLinearLow)); }
double FromUnitLinear(float t) { return kLinearLow + double(t) * (kLinearHigh - kLinearLow); }

struct Shaper {
    std::function<float(float)> before, after;
};

// Display code values -> display-linear | primaries to AP1, gamut
// compression, AP1 to AWG3 | LogC3. The table's grid planes lie at the linear
// values of evenly spaced code values, (k / (n - 1))^gamma, and the first
// column is linear in linear light between them: within every cell the
// channels are still linear light (so the matrix stays exact), while the
// cells near black are as small as the code values' steps (the compression,
// not linear, is then followed there too).
double PlaneCoordinate(double v, double gamma, int n) {
    const double t = std::clamp(v, 0.0, 1.0) * (n - 1);
    const int k = std::min(int(t), n - 2);
    const double low = std::pow(double(k) / (n - 1), gamma), high = std::pow(double(k + 1) / (n - 1), gamma);
    return (k + (std::pow(std::clamp(v, 0.0, 1.0), gamma) - low) / (high - low)) / (n - 1);
}
Shaper InputShaper(const DisplaySpace& s) {
    return {[g = double(s.gamma)](float v) { return float(PlaneCoordinate(v, g, kShapedInputSize)); },
            [](float t) { return float(color::LogC3Encode(FromUnitLinear(t))); }};
}
// At the grid points, where the table is sampled.
ColorFn InputTable(const DisplaySpace& s) {
    return [s](Vec3 c) {
        const Vec3 p(std::pow(c.r, s.gamma), std::pow(c.g, s.gamma), std::pow(c.b, s.gamma));
        rgba ap1 = color::Mul(*s.toAP1, p.r * s.scale, p.g * s.scale, p.b * s.scale);
        color::ACESRefGamutCompress(ap1.r, ap1.g, ap1.b);
        const rgba awg = color::Mul(color::detail::kInverse<color::primaries::kAWG3>, ap1.r, ap1.g, ap1.b);
        return Vec3(ToUnitLinear(awg.r), ToUnitLinear(awg.g), ToUnitLinear(awg.b));
    };
}

// LogC3 -> linear AWG3 | AWG3 to AP1 to the display's primaries, unclamped
// (0..1 at white) | the display's power law, black below 0 and white above 1.
Shaper OutputShaper(const DisplaySpace& s) {
    return {[](float v) { return ToUnitLinear(color::LogC3Decode(v)); },
            [s](float q) { return color::DisplayEncode(q * s.scale, s.inverseGamma, s.scale); }};
}
ColorFn OutputTable(const DisplaySpace& s) {
    return [s](Vec3 p) {
        const rgba ap1 = color::Mul(color::primaries::kAWG3, float(FromUnitLinear(p.r)), float(FromUnitLinear(p.g)),
                                    float(FromUnitLinear(p.b)));
        const rgba d = color::Mul(*s.fromAP1, ap1.r, ap1.g, ap1.b);
        return Vec3(d.r, d.g, d.b) / s.scale;
    };
}

const DisplaySpace kRec709Display{&color::primaries::kRec709, &color::detail::kInverse<color::primaries::kRec709>,
                                  2.4f, 0.41666666f, color::display::kScale};
const DisplaySpace kRec2020Display{&color::primaries::kRec2020,
                                   &color::detail::kInverse<color::primaries::kRec2020>, 2.4f, 0.41666666f,
                                   color::display::kScale};
const DisplaySpace kP3D65Display{&color::primaries::kP3D65, &color::detail::kInverse<color::primaries::kP3D65>,
                                 2.6f, 0.3846154f, color::display::kScale};
const DisplaySpace kSRGBDisplay{&color::primaries::kSRGB, &color::primaries::kSRGBInverse, 2.2f, 0.45454544f,
                                color::display::kScaleSRGB};

// --------------------------------------------------------- gamut limits --
// Applied to camera code values ahead of the input transform
// (color::GamutLimitChannel; the OFX resource archive bakes the same curve).
ColorFn GamutLimit(int channel) {
    return [channel](Vec3 p) {
        float rgb[3] = {p.r, p.g, p.b};
        color::GamutLimitChannel(rgb, channel);
        return Vec3(rgb[0], rgb[1], rgb[2]);
    };
}

// ------------------------------------------------------------ film stages --

float Logistic(float x) { return 1.0f / (1.0f + std::exp(-x)); }

float SmoothStep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// An S-curve through (0, 0) and (1, 1), steepest at mid grey, blended with the
// straight line by `amount` (negative amounts flatten instead). Strictly
// increasing for |amount| small enough that the blend's slope stays positive;
// every curve used below is checked by the ramp tests.
float ToneCurve(float x, float k, float amount) {
    const float lo = Logistic(-k * kMidGrey);
    const float hi = Logistic(k * (1.0f - kMidGrey));
    const float s = (Logistic(k * (x - kMidGrey)) - lo) / (hi - lo);
    return x + (s - x) * amount;
}

// A film stage on LogC3 code values. The colour is split into its grey level
// m (the mean of the channels) and its chroma c (the rest, perpendicular to
// the grey axis):
//   out = tone(m) + sat(m) * rotate(c, hue) + tint * 4 t (1 - t),  t = tone(m)
// Greys stay grey apart from the tint, which vanishes at black and white and
// keeps one sign along the ramp, so channels never cross over; every term is
// smooth, so gradients stay free of steps.
struct FilmStage {
    float contrastK = 6.0f;       // steepness of the tone curve at mid grey
    float contrast = 0.0f;        // blend of the tone curve (0: none)
    float saturation = 1.0f;      // chroma gain at mid grey
    float highlightDesat = 0.0f;  // share of chroma removed towards white
    float shadowDesat = 0.0f;     // share of chroma removed towards black
    float hueDegrees = 0.0f;      // rotation of chroma about the grey axis
    Vec3 tint{0.0f};              // colour balance at mid grey, |tint| < 0.05
};

Vec3 ApplyFilmStage(const FilmStage& s, Vec3 p) {
    const float m = (p.r + p.g + p.b) / 3.0f;
    Vec3 c = p - Vec3(m);
    const float angle = s.hueDegrees * 3.14159265f / 180.0f;
    const float inv = 0.57735027f;  // 1 / sqrt(3)
    const Vec3 axis(inv, inv, inv);
    const Vec3 cross(axis.y * c.z - axis.z * c.y, axis.z * c.x - axis.x * c.z, axis.x * c.y - axis.y * c.x);
    c = c * std::cos(angle) + cross * std::sin(angle);
    const float sat = s.saturation * (1.0f - s.highlightDesat * SmoothStep(0.55f, 1.0f, m)) *
                      (1.0f - s.shadowDesat * (1.0f - SmoothStep(0.0f, 0.35f, m)));
    const float t = ToneCurve(m, s.contrastK, s.contrast);
    const Vec3 out = Vec3(t) + c * sat + s.tint * (4.0f * t * (1.0f - t));
    return Vec3(std::clamp(out.r, 0.0f, 1.0f), std::clamp(out.g, 0.0f, 1.0f), std::clamp(out.b, 0.0f, 1.0f));
}

ColorFn Film(FilmStage s) {
    return [s](Vec3 p) { return ApplyFilmStage(s, p); };
}

// A print-contrast curve, the same on every channel.
ColorFn Curve(float k, float amount) {
    return [k, amount](Vec3 p) {
        return Vec3(ToneCurve(p.r, k, amount), ToneCurve(p.g, k, amount), ToneCurve(p.b, k, amount));
    };
}

// ---------------------------------------------------------- the catalogue --

struct DocSpec {
    const char* folder;
    const char* name;
    std::string uid;  // empty: StableDocumentUID(folder, name)
    X01DocIntent intent;
    int dims;
    int size;
    ColorFn fn;
    const char* note;           // one line: what the document does
    const char* category = "";  // the look-building stage's variation group, its only category
    bool chromaloom = false;
    std::optional<Shaper> shaper = std::nullopt;  // a shaped transform's 1D columns
};

std::vector<DocSpec> Catalogue() {
    using color::rgba;
    const auto idt = X01DocIntent::eInputTransform;
    const auto odt = X01DocIntent::eOutputTransform;
    const auto look = X01DocIntent::eShowLook;
    std::vector<DocSpec> d;
    // Built-in utilities and gamut limits, known by UID.
    d.push_back({"UtilityX01s", "Identity 1D", IDENTITY_1D_UID, look, 1, kCurveSize, Identity,
                 "Identity 1D LUT: returns every value unchanged."});
    d.push_back({"UtilityX01s", "Identity 3D", IDENTITY_3D_UID, look, 3, kIdentity3DSize, Identity,
                 "Identity 3D LUT: returns every colour unchanged."});
    d.push_back({"gamut_limit", "R_Gamut_Limit", GAMUT_LIMIT_R_UID, look, 3, kGamutLimitSize, GamutLimit(0),
                 "Red gamut limit: softly compresses how far red rises above green and blue."});
    d.push_back({"gamut_limit", "G_Gamut_Limit", GAMUT_LIMIT_G_UID, look, 3, kGamutLimitSize, GamutLimit(1),
                 "Green gamut limit: softly compresses how far green rises above red and blue."});
    d.push_back({"gamut_limit", "B_Gamut_Limit", GAMUT_LIMIT_B_UID, look, 3, kGamutLimitSize, GamutLimit(2),
                 "Blue gamut limit: softly compresses how far blue rises above red and green."});

    // Input transforms into ARRI LogC3 / AWG3. Camera and display spaces pass
    // the ACES reference gamut compression in ACEScg; the working space itself
    // and the ACES log encodings do not.
    auto in = [&](const char* name, std::string uid, rgba (*decode)(rgba), bool compress, const char* note) {
        d.push_back({"IDT", name, std::move(uid), idt, 3, kTransformSize, InputTransform(decode, compress), note});
    };
    auto shapedIn = [&](const char* name, std::string uid, const DisplaySpace& space, const char* note) {
        d.push_back({"IDT", name, std::move(uid), idt, 3, kShapedInputSize, InputTable(space), note, "", false,
                     InputShaper(space)});
    };
    shapedIn("REC709 IDT", kDefaultIDTUID, kRec709Display,
             "Rec.709 display code values (pure gamma 2.4, white at 3.5 linear) to LogC3/AWG3; the default input.");
    shapedIn("Automatic REC709", kAutomaticIDTRec709, kRec709Display,
             "Rec.709 input chosen by automatic detection for display-referred footage.");
    d.push_back({"IDT", "Automatic LOG", kAutomaticIDTRecLOG, idt, 3, kTransformSize, Identity,
                 "Log input chosen by automatic detection for log footage: taken as ARRI LogC3/AWG3, unchanged."});
    d.push_back({"IDT", "ARRI LOG-C", "", idt, 3, kTransformSize, Identity,
                 "ARRI LogC3 (EI 800) / AWG3: the working space itself, unchanged."});
    in("Arri LogC4 | Arri Wide Gamut v4", "", color::logc4_to_acescg, true, "ARRI LogC4 / AWG4 to LogC3/AWG3.");
    in("Apple Log", "", color::appleLog_to_acescg, true, "Apple Log / Rec.2020 primaries to LogC3/AWG3.");
    in("Blackmagic Gen 5", "", color::bmd5_to_acescg, true, "Blackmagic Film Gen 5 / Wide Gamut Gen 5 to LogC3/AWG3.");
    in("CANON LOG CINEMA", "", color::clog_to_acescg, true, "Canon Log / Cinema Gamut to LogC3/AWG3.");
    in("CANON LOG2 CINEMA", "", color::clog2_to_acescg, true, "Canon Log 2 / Cinema Gamut to LogC3/AWG3.");
    in("CANON LOG3 CINEMA", "", color::clog3_to_acescg, true, "Canon Log 3 / Cinema Gamut to LogC3/AWG3.");
    in("DJI DLog DGamut", "", color::dji_to_acescg, true, "DJI D-Log / D-Gamut to LogC3/AWG3.");
    in("FUJI F-LOG", "", color::fuji_to_acescg, true, "Fujifilm F-Log / F-Gamut to LogC3/AWG3.");
    in("Leica L-Log | L-Gamut", "", color::leica_to_acescg, true, "Leica L-Log / L-Gamut to LogC3/AWG3.");
    in("Nikon N-Log | N-Gamut", "", color::nikon_to_acescg, true, "Nikon N-Log / N-Gamut to LogC3/AWG3.");
    in("Panasonic VLog", "", color::vlog_to_acescg, true, "Panasonic V-Log / V-Gamut to LogC3/AWG3.");
    in("RED IPP2 RWG LOG3G10", "", color::log3g10_to_acescg, true, "RED Log3G10 / REDWideGamutRGB to LogC3/AWG3.");
    in("Sony S-Log | S-Gamut", "", color::slog1_to_acescg, true, "Sony S-Log / S-Gamut to LogC3/AWG3.");
    in("SONY SLog2 SGamut", "", color::slog2_to_acescg, true, "Sony S-Log2 / S-Gamut to LogC3/AWG3.");
    in("SONY SLog3 SGamut Cine", "", color::slog3cine_to_acescg, true, "Sony S-Log3 / S-Gamut3.Cine to LogC3/AWG3.");
    in("Sony S-Log3 | S-Gamut3.cine Venice", "", color::slog3ven_to_acescg, true,
       "Sony S-Log3 / S-Gamut3.Cine (Venice) to LogC3/AWG3.");
    in("GOPRO Protune", "", color::protune_to_acescg, true, "GoPro Protune / native gamut to LogC3/AWG3.");
    in("DaVinci WG", "", color::dwg_to_acescg, true, "DaVinci Intermediate / DaVinci Wide Gamut to LogC3/AWG3.");
    in("JPLOG2 | AP1", "", color::JPLogtoLin, true, "JPLog2 / AP1 to LogC3/AWG3.");
    in("ACESCCT", "", color::acescct_to_acescg, false, "ACEScct / AP1 to LogC3/AWG3.");
    in("ACEScc | AP1", "", color::acescc_to_acescg, false, "ACEScc / AP1 to LogC3/AWG3.");
    shapedIn("sRGB", "", kSRGBDisplay, "sRGB display (pure gamma 2.2) to LogC3/AWG3.");
    shapedIn("REC 2020 | Gamma 2.4", "", kRec2020Display, "Rec.2020 display (gamma 2.4) to LogC3/AWG3.");
    shapedIn("P3D65 | Gamma 2.6", "", kP3D65Display, "P3-D65 display (gamma 2.6) to LogC3/AWG3.");
    in("REC2020 ST2084 1000 IDT", "", color::rec2020_st2084_to_acescg, true,
       "Rec.2020 PQ (ST 2084, 100 cd/m2 = 1.0 linear) to LogC3/AWG3.");

    // Output transforms from LogC3 / AWG3.
    auto out = [&](const char* name, std::string uid, const DisplaySpace& space, const char* note) {
        d.push_back({"ODT", name, std::move(uid), odt, 3, kShapedOutputSize, OutputTable(space), note, "", false,
                     OutputShaper(space)});
    };
    out("REC709", kDefaultODTUID, kRec709Display,
        "LogC3/AWG3 to Rec.709 display (pure gamma 2.4, 3.5 linear at white); the default output.");
    out("sRGB", "", kSRGBDisplay, "LogC3/AWG3 to sRGB display (pure gamma 2.2).");
    out("P3D65 SDR", "", kP3D65Display, "LogC3/AWG3 to P3-D65 display (gamma 2.6).");
    out("REC2020", "", kRec2020Display, "LogC3/AWG3 to Rec.2020 display (gamma 2.4).");
    d.push_back({"ODT", "ARRI LOGC", "", odt, 3, kTransformSize, Identity,
                 "LogC3/AWG3 out unchanged, for further grading elsewhere."});

    // Look-building stages, all on LogC3 / AWG3 code values.
    auto stage = [&](const char* folder, const char* name, const char* category, FilmStage s, const char* note) {
        d.push_back({folder, name, "", look, 3, kStageSize, Film(s), note, category, true});
    };
    const char* neg = "chromaloom_negative_gamut";
    stage(neg, "Kodak 5219 Vision 3 500T", "Negative",
          {5.0f, 0.10f, 1.06f, 0.10f, 0.05f, 1.5f, Vec3(0.006f, 0.0f, -0.008f)},
          "Tungsten negative: slightly richer colour, warm mid-tones, gently softened highlights.");
    stage(neg, "Fuji Eterna 8553 Negative", "Negative",
          {5.0f, 0.05f, 0.92f, 0.15f, 0.0f, -2.0f, Vec3(-0.004f, 0.003f, 0.002f)},
          "Daylight negative: restrained saturation, cool-green mid-tones, hues turned slightly toward cyan.");
    stage(neg, "Major A", "Major", {6.0f, 0.15f, 1.15f, 0.10f, 0.0f, 0.0f, Vec3(0.0f)},
          "Bright major palette: more saturation and a little more mid-tone contrast.");
    stage(neg, "Minor A", "Minor", {6.0f, 0.05f, 0.88f, 0.0f, 0.20f, -1.0f, Vec3(0.0f, 0.0f, 0.005f)},
          "Muted minor palette: less saturation, quieter shadows, a faint blue cast.");
    stage(neg, "Kodak Portra 400", "Phototone", {5.0f, 0.05f, 0.95f, 0.20f, 0.0f, 1.0f, Vec3(0.008f, 0.002f, -0.006f)},
          "Portrait stock: soft saturation, warm skin-friendly mid-tones, desaturated highlights.");
    stage(neg, "Cinetone Warm", "Cinetone", {5.0f, 0.12f, 1.04f, 0.10f, 0.10f, 2.0f, Vec3(0.010f, 0.002f, -0.010f)},
          "Warm cinema tone: golden mid-tones, gently compressed colour at both ends.");

    const char* con = "chromaloom_contrast";
    auto curve = [&](const char* name, float k, float amount, const char* note) {
        d.push_back({con, name, "", look, 1, kCurveSize, Curve(k, amount), note, "Contrast", true});
    };
    curve("F1", 4.0f, 0.30f, "Soft film contrast: a gentle S-curve around mid grey.");
    curve("F2", 5.0f, 0.45f, "Medium film contrast: a moderate S-curve around mid grey.");
    curve("F3", 6.0f, 0.60f, "Firm film contrast: a stronger S-curve around mid grey.");
    curve("S2", 9.0f, 0.50f, "Steep print contrast: dense blacks and bright highlights around a fixed mid grey.");
    curve("L1", 5.0f, -0.30f, "Low contrast: lifts shadows and lowers highlights around mid grey.");
    curve("KODAK 2383", 7.0f, 0.55f, "Print-film contrast curve in the manner of a cinema print stock.");

    const char* print = "chromaloom_print_gamut";
    stage(print, "Kodak Vision Color Print 2383", "Print",
          {7.0f, 0.30f, 1.10f, 0.35f, 0.10f, 2.0f, Vec3(0.010f, 0.0f, -0.012f)},
          "Cinema print: richer mid-tone colour, warm balance, colour rolling off into the highlights.");
    stage(print, "Fuji CP 3510", "Print", {7.0f, 0.25f, 1.00f, 0.25f, 0.05f, -2.0f, Vec3(-0.004f, 0.004f, 0.006f)},
          "Cinema print: neutral saturation, cool-green balance, hues turned slightly toward cyan.");
    stage(print, "Kodak Vision Color Print 2393", "Print",
          {8.0f, 0.35f, 1.12f, 0.30f, 0.10f, 1.0f, Vec3(0.006f, 0.0f, -0.006f)},
          "Premier cinema print: deeper contrast and saturation, faintly warm.");

    const char* post = "chromaloom_postprocess";
    stage(post, "FPE", "Post-Process", {5.0f, 0.25f, 1.0f, 0.30f, 0.0f, 0.0f, Vec3(0.006f, 0.0f, -0.008f)},
          "Film print finish: soft contrast, highlight colour roll-off and a faint warm balance.");
    stage(post, "ENR", "Post-Process", {8.0f, 0.35f, 0.55f, 0.0f, 0.0f, 0.0f, Vec3(0.0f)},
          "Silver retention: much less colour and more contrast, as when silver is left in the print.");
    return d;
}

std::vector<glm::vec4> Bake(const DocSpec& s) {
    std::vector<glm::vec4> entries;
    const int n = s.size;
    auto clean = [](float v) { return std::isfinite(v) ? std::clamp(v, -65504.0f, 65504.0f) : 0.0f; };
    auto add = [&](Vec3 v) { entries.emplace_back(clean(v.r), clean(v.g), clean(v.b), 1.0f); };
    if (s.dims == 1) {
        entries.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            const float x = float(double(i) / double(n - 1));
            add(s.fn(Vec3(x)));
        }
    } else {
        entries.reserve(size_t(n) * n * n);
        for (int b = 0; b < n; ++b)
            for (int g = 0; g < n; ++g)
                for (int r = 0; r < n; ++r)
                    add(s.fn(Vec3(float(double(r) / (n - 1)), float(double(g) / (n - 1)), float(double(b) / (n - 1)))));
    }
    return entries;
}

// The shaper's columns: before (red), after (green), and the identity (blue).
std::vector<glm::vec4> BakeShaper(const Shaper& shaper) {
    std::vector<glm::vec4> entries;
    entries.reserve(size_t(kShaperSize));
    for (int i = 0; i < kShaperSize; ++i) {
        const float x = float(double(i) / double(kShaperSize - 1));
        entries.emplace_back(shaper.before(x), shaper.after(x), x, 1.0f);
    }
    return entries;
}

std::string FileNameFor(const std::string& name) {
    std::string f;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == ':' || c == '|' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>')
            f += '-';
        else
            f += c;
    }
    return f + X01_EXTENSION;
}

}  // namespace

std::string StableDocumentUID(const std::string& folder, const std::string& name) {
    const uint64_t hi = StableStringHash("vexmere-looklib/" + folder + "/" + name);
    const uint64_t lo = StableStringHash(name + "\n" + folder + "\nvexmere-looklib");
    // RFC 9562 layout: version 8 (vendor-defined), variant 10.
    const uint64_t h = (hi & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000008000ull;
    const uint64_t l = (lo & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
    return fmt::format("{:08X}-{:04X}-{:04X}-{:04X}-{:012X}", uint32_t(h >> 32), uint32_t((h >> 16) & 0xFFFF),
                       uint32_t(h & 0xFFFF), uint32_t(l >> 48), l & 0xFFFFFFFFFFFFull);
}

namespace {

// A stage's album cover: a chart of LogC3 code values (colour patches over a
// grey ramp) graded through the stage and shown through the Rec.709 output.
std::optional<std::vector<std::byte>> StageCover(const ColorFn& stage) {
    constexpr int kW = 256, kH = 144;
    static const Vec3 kPatches[] = {
        {0.47f, 0.40f, 0.36f}, {0.55f, 0.34f, 0.33f}, {0.38f, 0.45f, 0.34f}, {0.35f, 0.40f, 0.52f},
        {0.50f, 0.47f, 0.30f}, {0.33f, 0.46f, 0.48f}, {0.46f, 0.34f, 0.48f}, {0.42f, 0.39f, 0.37f},
        {0.30f, 0.30f, 0.30f}, {0.60f, 0.58f, 0.55f}, {0.52f, 0.42f, 0.38f}, {0.36f, 0.36f, 0.44f},
    };
    const ColorFn display = OutputTransform(color::acescg_to_rec709);
    std::vector<std::uint8_t> px(static_cast<size_t>(kW) * kH * 4);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            Vec3 code;
            if (y < 96) {
                const int col = x * 6 / kW, row = y * 2 / 96;
                code = kPatches[row * 6 + col];
            } else {
                const float t = float(x) / float(kW - 1);
                code = Vec3(0.1f + 0.8f * t);
            }
            const Vec3 shown = display(stage(code));
            std::uint8_t* p = &px[(static_cast<size_t>(y) * kW + x) * 4];
            p[0] = static_cast<std::uint8_t>(std::lround(std::clamp(shown.r, 0.0f, 1.0f) * 255.0f));
            p[1] = static_cast<std::uint8_t>(std::lround(std::clamp(shown.g, 0.0f, 1.0f) * 255.0f));
            p[2] = static_cast<std::uint8_t>(std::lround(std::clamp(shown.b, 0.0f, 1.0f) * 255.0f));
            p[3] = 255;
        }
    }
    auto image = CPUImage::createFromRGBAU8Pixels(px, {kW, kH});
    if (!image) return std::nullopt;
    return GenerateCompressedAlbumCover(*image);
}

// Bakes, compresses and writes one document; an error text on failure.
std::optional<std::string> WriteDocument(const DocSpec& spec, const fs::path& folder, GeneratedDocument& written) {
    try {
        X01Doc doc;
        doc.name = spec.name;
        doc.uid = spec.uid.empty() ? StableDocumentUID(spec.folder, spec.name) : spec.uid;
        doc.intent = spec.intent;
        doc.note = spec.note;
        doc.library = kLibraryName;
        doc.madeWithChromaloom = spec.chromaloom;
        if (*spec.category) doc.categories.push_back(spec.category);
        const auto entries = Bake(spec);
        X01CompressedLUT payload(entries.cbegin(), entries.cend(), spec.dims, spec.size, CompressionAlgorithm::Deflate);
        if (payload.compressed.empty()) return "cannot compress the LUT of " + doc.name;
        doc.lookLUT.value = std::move(payload);
        doc.lookLUT.loaded = true;
        if (spec.shaper) {
            const auto columns = BakeShaper(*spec.shaper);
            X01CompressedLUT shaper(columns.cbegin(), columns.cend(), 1, kShaperSize, CompressionAlgorithm::Deflate);
            if (shaper.compressed.empty()) return "cannot compress the shaper of " + doc.name;
            doc.preProcessLUT.value = std::move(shaper);
            doc.preProcessLUT.loaded = true;
        }
        if (spec.chromaloom) {
            auto cover = StageCover(spec.fn);
            if (!cover || cover->empty()) return "cannot make the album cover of " + doc.name;
            doc.setAlbumCoverData(cover);
        }
        const fs::path rel = fs::path(spec.folder) / FileNameFor(spec.name);
        doc.exportToFile(folder / rel);
        written = {rel, doc.name, doc.uid};
    } catch (const std::exception& e) {
        return std::string(spec.name) + ": " + e.what();
    }
    return std::nullopt;
}

}  // namespace

std::vector<fs::path> CatalogueFiles() {
    std::vector<fs::path> files;
    for (const DocSpec& spec : Catalogue()) files.push_back(fs::path(spec.folder) / FileNameFor(spec.name));
    return files;
}

tl::expected<std::vector<GeneratedDocument>, std::string> GenerateLookLibrary(const fs::path& folder) {
    std::error_code ec;
    for (const char* sub : kSubFolders) {
        fs::create_directories(folder / sub, ec);
        if (ec) return tl::make_unexpected("cannot create " + (folder / sub).string() + ": " + ec.message());
    }
    const std::vector<DocSpec> specs = Catalogue();
    std::vector<GeneratedDocument> written(specs.size());
    std::vector<std::optional<std::string>> errors(specs.size());
    // Documents are independent: bake and compress them on every core.
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < specs.size(); i = next++) errors[i] = WriteDocument(specs[i], folder, written[i]);
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    for (const auto& e : errors)
        if (e) return tl::make_unexpected(*e);
    return written;
}

tl::expected<InstallResult, std::string> InstallLookLibrary(const fs::path& source, const fs::path& destination) {
    InstallResult result;
    std::error_code ec;
    if (!fs::is_directory(source, ec)) return tl::make_unexpected("no generated look folder at " + source.string());
    // The cache's sub-folders, and the balance reference's beside them.
    std::vector<const char*> folders(std::begin(kSubFolders), std::end(kSubFolders));
    folders.push_back(kBalanceFolder);
    for (const char* sub : folders) {
        const fs::path from = source / sub;
        if (!fs::is_directory(from, ec)) continue;
        const fs::path to = destination / sub;
        fs::create_directories(to, ec);
        if (ec) return tl::make_unexpected("cannot create " + to.string() + ": " + ec.message());
        for (const auto& entry : fs::directory_iterator(from, ec)) {
            if (!entry.is_regular_file(ec)) continue;
            const fs::path target = to / entry.path().filename();
            // symlink_status: a dangling link or anything else already there
            // is the user's; it is never replaced.
            if (fs::exists(fs::symlink_status(target, ec))) {
                ++result.kept;
                continue;
            }
            // Copy beside the target, then link it into place: the rename of
            // a finished file never replaces anything that appeared meanwhile.
            const fs::path temp = to / ("." + entry.path().filename().string() + ".installing");
            fs::remove(temp, ec);
            if (!fs::copy_file(entry.path(), temp, fs::copy_options::overwrite_existing, ec))
                return tl::make_unexpected("cannot copy " + entry.path().string() + ": " + ec.message());
            fs::create_hard_link(temp, target, ec);
            std::error_code rmEc;
            if (ec && ec != std::errc::file_exists && !fs::exists(fs::symlink_status(target, rmEc))) {
                // A file system without hard links: rename, having just
                // checked that the name is still free.
                ec.clear();
                fs::rename(temp, target, ec);
            }
            fs::remove(temp, rmEc);
            if (ec) {
                if (fs::exists(fs::symlink_status(target, rmEc))) {
                    ++result.kept;
                    continue;
                }
                return tl::make_unexpected("cannot install " + target.string() + ": " + ec.message());
            }
            ++result.copied;
        }
        if (ec) return tl::make_unexpected("cannot read " + from.string() + ": " + ec.message());
    }
    return result;
}

}  // namespace vxai::looklib
