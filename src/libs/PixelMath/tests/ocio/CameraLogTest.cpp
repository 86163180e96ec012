// The camera, display and ACES transforms against OpenColorIO's built-in
// transforms (an independent implementation of the same published curves and
// gamuts) and against the published reference figures.

#include "PixelMath/convert/CameraLog.h"

#include <OpenColorIO/OpenColorIO.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace OCIO = OCIO_NAMESPACE;
using namespace vxai::color;

namespace {

constexpr const char* kArriLogC3Builtin = "ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1";

// OpenColorIO: camera code values -> ACES2065-1 -> LogC3 / AWG3 code values.
OCIO::ConstCPUProcessorRcPtr OcioCameraToLogC3(const char* builtin) {
    auto config = OCIO::Config::CreateRaw();
    auto group = OCIO::GroupTransform::Create();
    auto in = OCIO::BuiltinTransform::Create();
    in->setStyle(builtin);
    group->appendTransform(in);
    auto out = OCIO::BuiltinTransform::Create();
    out->setStyle(kArriLogC3Builtin);
    out->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
    group->appendTransform(out);
    return config->getProcessor(group)->getOptimizedCPUProcessor(OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32,
                                                                   OCIO::OPTIMIZATION_NONE);
}

struct CameraCase {
    const char* name;
    rgba (*decode)(rgba);
    const char* builtin;
    // OpenColorIO's Canon transforms include the reflectance factor 0.9 of
    // Canon's IDT; ours decode to the curve's own linear values (as the system
    // always has), so OpenColorIO's linear light is 0.9 of ours there.
    float ocioLinearScale;
};

// Every camera space OpenColorIO 2.1 knows, into the grading working space.
const CameraCase kCameraCases[] = {
    {"ARRI LogC3 / AWG3", logc3_to_acescg, kArriLogC3Builtin, 1.0f},
    {"Canon Log 2 / Cinema Gamut", clog2_to_acescg, "CANON_CLOG2-CGAMUT_to_ACES2065-1", 0.9f},
    {"Canon Log 3 / Cinema Gamut", clog3_to_acescg, "CANON_CLOG3-CGAMUT_to_ACES2065-1", 0.9f},
    {"Panasonic V-Log / V-Gamut", vlog_to_acescg, "PANASONIC_VLOG-VGAMUT_to_ACES2065-1", 1.0f},
    {"RED Log3G10 / RWG", log3g10_to_acescg, "RED_LOG3G10-RWG_to_ACES2065-1", 1.0f},
    {"Sony S-Log3 / S-Gamut3.Cine", slog3cine_to_acescg, "SONY_SLOG3-SGAMUT3.CINE_to_ACES2065-1", 1.0f},
    {"Sony S-Log3 / S-Gamut3.Cine Venice", slog3ven_to_acescg, "SONY_SLOG3-SGAMUT3.CINE-VENICE_to_ACES2065-1", 1.0f},
    {"ACEScct", acescct_to_acescg, "ACEScct_to_ACES2065-1", 1.0f},
};

// The grid: 17 grey levels over the whole code range 0..1, each with every
// combination of -chroma, 0 and +chroma code offsets per channel.
std::vector<rgba> CameraGrid(float chroma) {
    std::vector<rgba> grid;
    const float offsets[3] = {-chroma, 0.0f, chroma};
    for (int i = 0; i <= 16; ++i) {
        const float t = float(i) / 16.0f;
        for (float dr : offsets)
            for (float dg : offsets)
                for (float db : offsets) {
                    auto c = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
                    grid.push_back(rgba{c(t + dr), c(t + dg), c(t + db), 1.0f});
                }
    }
    return grid;
}

rgba Scaled(rgba c, float k) { return rgba{c.r * k, c.g * k, c.b * k, 0.0f}; }

// In working-space code values, over greys and moderately saturated colours
// (offsets of 0.03 code, about half a stop for these curves) whose result the
// working space holds (codes 0..1).
TEST(CameraLog, CameraInputTransformsAgreeWithOpenColorIO) {
    const auto grid = CameraGrid(0.03f);
    for (const auto& c : kCameraCases) {
        SCOPED_TRACE(c.name);
        auto ocio = OcioCameraToLogC3(c.builtin);
        double worst = 0.0;
        int compared = 0;
        for (const rgba& in : grid) {
            float ref[3] = {in.r, in.g, in.b};
            ocio->applyRGB(ref);
            if (!(ref[0] >= 0 && ref[0] <= 1 && ref[1] >= 0 && ref[1] <= 1 && ref[2] >= 0 && ref[2] <= 1)) continue;
            ++compared;
            const rgba ours = acescg_to_logc3(Scaled(c.decode(in), c.ocioLinearScale));
            worst = std::max({worst, double(std::fabs(ours.r - ref[0])), double(std::fabs(ours.g - ref[1])),
                              double(std::fabs(ours.b - ref[2]))});
        }
        EXPECT_GT(compared, 17 * 20);
        EXPECT_LT(worst, 1e-3);
    }
}

// Strongly saturated colours (offsets of 0.1 code, one to two stops) compared
// in linear ACES2065-1 relative to the colour's largest channel: within 1%.
// The system's primaries matrices are its own derivation of each gamut and
// differ from OpenColorIO's by up to about 0.8% of a colour's largest channel
// (greys agree exactly: every matrix keeps white). In code
// values these can differ by more: where one channel's linear value is a small
// difference of large matrix terms, LogC3's linear toe magnifies the last
// digits in which the system's primaries matrices differ from OpenColorIO's
// derivation of the same gamuts.
TEST(CameraLog, SaturatedColoursAgreeWithOpenColorIOInLinearLight) {
    const auto grid = CameraGrid(0.1f);
    auto config = OCIO::Config::CreateRaw();
    for (const auto& c : kCameraCases) {
        SCOPED_TRACE(c.name);
        auto bt = OCIO::BuiltinTransform::Create();
        bt->setStyle(c.builtin);
        auto ocio = config->getProcessor(bt)->getOptimizedCPUProcessor(OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32,
                                                                      OCIO::OPTIMIZATION_NONE);
        double worst = 0.0;
        for (const rgba& in : grid) {
            float ref[3] = {in.r, in.g, in.b};
            ocio->applyRGB(ref);
            const rgba ours = acescg_to_a2065(Scaled(c.decode(in), c.ocioLinearScale));
            const double scale = std::max({1e-3, double(std::fabs(ref[0])), double(std::fabs(ref[1])),
                                           double(std::fabs(ref[2]))});
            worst = std::max({worst, std::fabs(ours.r - ref[0]) / scale, std::fabs(ours.g - ref[1]) / scale,
                              std::fabs(ours.b - ref[2]) / scale});
        }
        EXPECT_LT(worst, 1e-2);
    }
}

// Greys isolate the display and PQ curves (every matrix keeps white): the
// power laws against OpenColorIO's exponent transform with the 3.5 scale, PQ
// against its ST 2084 curve (1.0 = 100 cd/m2 there too).
TEST(CameraLog, DisplayCurvesAgreeWithOpenColorIO) {
    struct Case {
        const char* name;
        rgba (*decode)(rgba);
        double gamma;  // 0: PQ
        double scale;
    };
    const Case cases[] = {
        {"Rec.709", rec709_to_acescg, 2.4, 3.5},
        {"Rec.2020", rec2020_to_acescg, 2.4, 3.5},
        {"P3-D65", p3d65_to_acescg, 2.6, 3.5},
        {"sRGB", srgb_to_acescg, 2.2, 3.5000002},
        {"Rec.2020 PQ", rec2020_st2084_to_acescg, 0.0, 1.0},
        {"P3-D65 PQ", p3_st2084_to_acescg, 0.0, 1.0},
    };
    auto config = OCIO::Config::CreateRaw();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto group = OCIO::GroupTransform::Create();
        if (c.gamma > 0.0) {
            auto power = OCIO::ExponentTransform::Create();
            const double g[4] = {c.gamma, c.gamma, c.gamma, 1.0};
            power->setValue(g);
            group->appendTransform(power);
            auto scale = OCIO::MatrixTransform::Create();
            const double k = c.scale;
            const double m44[16] = {k, 0, 0, 0, 0, k, 0, 0, 0, 0, k, 0, 0, 0, 0, 1};
            scale->setMatrix(m44);
            group->appendTransform(scale);
        } else {
            auto pq = OCIO::BuiltinTransform::Create();
            pq->setStyle("CURVE - ST-2084_to_LINEAR");
            group->appendTransform(pq);
        }
        auto cpu = config->getProcessor(group)->getOptimizedCPUProcessor(OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32,
                                                                        OCIO::OPTIMIZATION_NONE);
        for (int i = 0; i <= 20; ++i) {
            const float v = float(i) / 20.0f;
            float ref[3] = {v, v, v};
            cpu->applyRGB(ref);
            const rgba got = c.decode(rgba{v, v, v, 1.0f});
            const float tol = 2e-4f * std::max(1.0f, ref[0]);
            EXPECT_NEAR(got.r, ref[0], tol) << v;
            EXPECT_NEAR(got.g, ref[0], tol) << v;
            EXPECT_NEAR(got.b, ref[0], tol) << v;
        }
    }
}

TEST(CameraLog, LogC3PublishedFigures) {
    // ARRI's published LogC3 (EI 800) code of 18% grey.
    EXPECT_NEAR(LogC3Encode(0.18), 0.391, 5e-4);
    EXPECT_NEAR(LogC3Encode(0.0), 0.092809, 1e-9);
    // Break points: code 0.149658 and linear 0.010591 take the linear branch.
    EXPECT_DOUBLE_EQ(LogC3Decode(0.149658), (0.149658 - 0.092809) / 5.367655);
    EXPECT_DOUBLE_EQ(LogC3Encode(0.010591), 5.367655 * 0.010591 + 0.092809);
    // And both branches meet there (the curve is continuous).
    EXPECT_NEAR(LogC3Decode(0.1496581), LogC3Decode(0.149658), 1e-6);
    // Grey through the whole pixel transform: AWG3 and AP1 share the white.
    const float g = float(LogC3Encode(0.18));
    const rgba lin = logc3_to_acescg(rgba{g, g, g, 1.0f});
    EXPECT_NEAR(lin.r, 0.18f, 1e-5f);
    EXPECT_NEAR(lin.g, 0.18f, 1e-5f);
    EXPECT_NEAR(lin.b, 0.18f, 1e-5f);
    EXPECT_EQ(lin.a, 0.0f);
}

struct RoundTrip {
    const char* name;
    rgba (*decode)(rgba);
    rgba (*encode)(rgba);
    float lo, hi, tolerance;
};

TEST(CameraLog, EveryPairRoundTripsCodeValues) {
    // Decode then encode gives the code back. D-Gamut and sRGB keep their
    // historical inverse matrices, inverse to about 1e-4 only, which saturated
    // colours with a near-zero channel magnify; N-Log's two branches meet
    // 0.0007 apart in linear; the display and PQ exponents are stored rounded.
    const RoundTrip cases[] = {
        {"LogC3", logc3_to_acescg, acescg_to_logc3, 0.0f, 1.0f, 1e-5f},
        {"LogC4", logc4_to_acescg, acescg_to_logc4, 0.0f, 1.0f, 1e-4f},
        {"Apple Log", appleLog_to_acescg, acescg_to_appleLog, 0.0f, 1.0f, 1e-4f},
        {"BMD Gen 5", bmd5_to_acescg, acescg_to_bmd5, 0.0f, 1.0f, 1e-4f},
        {"Canon Log", clog_to_acescg, acescg_to_clog, 0.0f, 1.0f, 1e-4f},
        {"Canon Log 2", clog2_to_acescg, acescg_to_clog2, 0.0f, 1.0f, 1e-4f},
        {"Canon Log 3", clog3_to_acescg, acescg_to_clog3, 0.0f, 1.0f, 1e-4f},
        {"D-Log", dji_to_acescg, acescg_to_dji, 0.0f, 1.0f, 4e-2f},
        {"F-Log", fuji_to_acescg, acescg_to_fuji, 0.0f, 1.0f, 1e-4f},
        {"L-Log", leica_to_acescg, acescg_to_leica, 0.0f, 1.0f, 1e-4f},
        {"N-Log", nikon_to_acescg, acescg_to_nikon, 0.0f, 1.0f, 3e-3f},
        {"V-Log", vlog_to_acescg, acescg_to_vlog, 0.0f, 1.0f, 1e-4f},
        {"Log3G10", log3g10_to_acescg, acescg_to_log3g10, 0.0f, 1.0f, 1e-4f},
        {"S-Log", slog1_to_acescg, acescg_to_slog1, 0.0f, 1.0f, 1e-4f},
        {"S-Log2", slog2_to_acescg, acescg_to_slog2, 0.0f, 1.0f, 1e-4f},
        {"S-Log3 Venice", slog3ven_to_acescg, acescg_to_slog3ven, 0.0f, 1.0f, 1e-4f},
        {"S-Log3 Cine", slog3cine_to_acescg, acescg_to_slog3cine, 0.0f, 1.0f, 1e-4f},
        {"Protune", protune_to_acescg, acescg_to_protune, 0.0f, 1.0f, 1e-4f},
        {"DaVinci Intermediate", dwg_to_acescg, acescg_to_dwg, 0.0f, 1.0f, 1e-4f},
        {"JPLog2", JPLogtoLin, LintoJPLog, 0.0f, 1.0f, 1e-4f},
        {"ACEScct", acescct_to_acescg, acescg_to_acescct, 0.0f, 1.0f, 1e-4f},
        {"ACEScc", acescc_to_acescg, acescg_to_acescc, -0.3f, 1.4f, 1e-4f},
        {"ACES 2065-1", a2065_to_acescg, acescg_to_a2065, 0.0f, 1.0f, 1e-5f},
        {"Rec.709", rec709_to_acescg, acescg_to_rec709, 0.0f, 1.0f, 2e-3f},
        {"Rec.2020", rec2020_to_acescg, acescg_to_rec2020, 0.0f, 1.0f, 2e-3f},
        {"P3-D65", p3d65_to_acescg, acescg_to_p3d65, 0.0f, 1.0f, 2e-3f},
        {"sRGB", srgb_to_acescg, acescg_to_srgb, 0.0f, 1.0f, 1e-2f},
        {"Rec.2020 PQ", rec2020_st2084_to_acescg, acescg_to_rec2020_st2084, 0.0f, 1.0f, 5e-3f},
        {"P3-D65 PQ", p3_st2084_to_acescg, acescg_to_p3_st2084, 0.0f, 1.0f, 5e-3f},
    };
    constexpr int n = 9;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double worst = 0.0;
        for (int bi = 0; bi < n; ++bi)
            for (int gi = 0; gi < n; ++gi)
                for (int ri = 0; ri < n; ++ri) {
                    auto at = [&](int i) { return c.lo + (c.hi - c.lo) * float(i) / (n - 1); };
                    const rgba in{at(ri), at(gi), at(bi), 1.0f};
                    const rgba back = c.encode(c.decode(in));
                    ASSERT_TRUE(std::isfinite(back.r) && std::isfinite(back.g) && std::isfinite(back.b));
                    worst = std::max({worst, double(std::fabs(back.r - in.r)), double(std::fabs(back.g - in.g)),
                                      double(std::fabs(back.b - in.b))});
                    EXPECT_EQ(back.a, 0.0f);
                }
        EXPECT_LT(worst, c.tolerance);
    }
}

TEST(CameraLog, CurveEdgeValues) {
    // ACEScc: everything at or below 0 encodes to the floor code; 2^-15 takes
    // the pure logarithm; codes from the top break decode to the half-float max.
    EXPECT_FLOAT_EQ(ACESccEncode(0.0f), -0.35844749f);
    EXPECT_FLOAT_EQ(ACESccEncode(-5.0f), -0.35844749f);
    EXPECT_FLOAT_EQ(ACESccEncode(3.0517578125e-05f), (-15.0f + 9.72f) / 17.52f);
    EXPECT_EQ(ACESccDecode(1.4679963120447153f), 65504.0f);
    EXPECT_EQ(ACESccDecode(3.0f), 65504.0f);
    // Canon Log mirrors about zero on both sides.
    EXPECT_NEAR(CLogDecode(CLogEncode(-0.01f)), -0.01f, 1e-6f);
    EXPECT_NEAR(CLog2Decode(CLog2Encode(-0.01f)), -0.01f, 1e-6f);
    EXPECT_NEAR(CLog3Decode(CLog3Encode(-0.05f)), -0.05f, 1e-6f);
    // S-Log2: both branches give the same code at linear 0.
    const float y0 = (876.0f * 0.030001223f + 64.0f) / 1023.0f;
    EXPECT_NEAR(SLog2Encode(0.0f), y0, 1e-3f);
    EXPECT_NEAR(SLog2Encode(-1e-7f), y0, 1e-5f);
    // Apple Log floors.
    EXPECT_FLOAT_EQ(AppleLogDecode(-0.3f), -0.05641088f);
    EXPECT_EQ(AppleLogEncode(-0.2f), 0.0f);
    // N-Log below its cube-root offset stays finite and invertible.
    EXPECT_NEAR(NLogDecode(NLogEncode(-0.02f)), -0.02f, 1e-6f);
    // Display white decodes to the 3.5 scale; negative codes to 0.
    EXPECT_FLOAT_EQ(DisplayDecode(1.0f, 2.4f, display::kScale), 3.5f);
    EXPECT_FLOAT_EQ(DisplayDecode(1.0f, 2.2f, display::kScaleSRGB), 3.5000002f);
    EXPECT_EQ(DisplayDecode(-0.5f, 2.6f, display::kScale), 0.0f);
    // PQ: code 1 is 10000 cd/m2 = 100, code 0 is 0.
    EXPECT_NEAR(PQDecode(1.0f), 100.0f, 1e-3f);
    EXPECT_EQ(PQDecode(0.0f), 0.0f);
    EXPECT_NEAR(PQEncode(100.0f), 1.0f, 1e-6f);
    // Alpha: 0 for every transform but the identity.
    EXPECT_EQ(rec709_to_acescg(rgba{0.5f, 0.5f, 0.5f, 1.0f}).a, 0.0f);
    EXPECT_EQ(acescg(rgba{0.1f, 0.2f, 0.3f, 0.7f}).a, 0.7f);
}

}  // namespace
