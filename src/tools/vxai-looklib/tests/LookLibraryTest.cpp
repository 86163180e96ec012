// The built-in look library as the build writes it: every document loads into
// the LUT cache, an identity grade passes through the whole colour pipeline,
// the camera input transforms agree with OpenColorIO, and the film stages are
// smooth. Plus the generator's and installer's own promises.

#include "LookLibrary.h"

#include "Core/ColorPipeline.h"
#include "Core/LUTCache.h"
#include "GPU/Context.h"
#include "GPU/Texture.h"
#include "Shared/GamutLimitValue.h"
#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"
#include "PixelMath/convert/CameraLog.h"
#include "Util/Filesystem.h"
#include "VxaiTesting/TestEnvironment.h"

#include <OpenColorIO/OpenColorIO.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace OCIO = OCIO_NAMESPACE;
namespace fs = std::filesystem;
using namespace vxai;

namespace {

// The folder the build generated (the test program depends on it).
fs::path BuiltLookFolder() {
    const char* dir = std::getenv("VXAI_BUILD_RESOURCE_DIR");
    return fs::path(dir ? dir : "") / "Vexmere_X01s";
}

X01Doc ReadDoc(const fs::path& file) {
    auto result = X01Doc::fromFile(file, {}, false);
    if (auto* error = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << file << ": " << *error;
        return X01Doc();
    }
    return std::get<X01Doc>(std::move(result));
}

// The document's transform as one plain table: a shaped transform's table
// between its shaper's columns, sampled as the LUT cache hands it to readers
// of one table.
X01LUT ReadLUT(const std::string& folder, const std::string& name) {
    for (const auto& e : fs::directory_iterator(BuiltLookFolder() / folder)) {
        X01Doc doc = ReadDoc(e.path());
        if (doc.name == name) {
            auto payload = doc.compressedLUT();
            if (!payload) break;
            X01LUT table(*payload);
            if (auto shaper = doc.compressedPreProcessLUT()) {
                const X01LUT curves(*shaper);
                const LUTType type = folder == "ODT" ? LUTType::ODT : LUTType::IDT;
                if (IsTransformShaper(type, &curves)) return PlainShapedTransform(table, curves, kPlainTransformSize);
            }
            return table;
        }
    }
    ADD_FAILURE() << "no document " << name << " in " << folder;
    return X01LUT(3, 2);
}

const std::map<std::string, LUTType> kFolderTypes = {
    {"UtilityX01s", LUTType::Utility},
    {"gamut_limit", LUTType::GamutLimit},
    {"IDT", LUTType::IDT},
    {"ODT", LUTType::ODT},
    {"chromaloom_negative_gamut", LUTType::CMNegativeGamut},
    {"chromaloom_contrast", LUTType::CMContrast},
    {"chromaloom_print_gamut", LUTType::CMPrintGamut},
    {"chromaloom_postprocess", LUTType::CMPostProcess},
};

TEST(LookLibrary, TheLUTCacheLoadsEveryDocumentAndEveryBuiltIn) {
    const fs::path folder = BuiltLookFolder();
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    auto ctx = gpu::Context::create();
    ASSERT_TRUE(ctx);
    auto entries = GetLUTCacheEntries(folder);
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 8u);  // every shared sub-folder
    std::unique_ptr<LUTCache> cache;
    ASSERT_NO_THROW(cache = LUTCache::CreateForLookFolder(*ctx, folder));
    EXPECT_TRUE(cache->missingBuiltInDocuments().empty());

    // No document skipped: each folder's files are all in the cache, under
    // their folder's type, each with a LUT of the dimension the type needs.
    std::set<std::string> uids;
    for (const auto& [sub, type] : kFolderTypes) {
        SCOPED_TRACE(sub);
        size_t files = 0;
        for (const auto& e : fs::directory_iterator(folder / sub)) {
            ++files;
            const X01Doc doc = ReadDoc(e.path());
            EXPECT_TRUE(uids.insert(doc.uid).second) << "UID used twice: " << doc.uid;
            auto item = cache->getItemByUIDWeak(doc.uid, type);
            ASSERT_TRUE(item) << e.path();
            auto lut = item->lut();
            ASSERT_TRUE(lut) << e.path();
            const bool oneD = type == LUTType::CMContrast || doc.uid == IDENTITY_1D_UID;
            EXPECT_EQ(lut->numDimensions, oneD ? 1 : 3) << e.path();
            EXPECT_FALSE(doc.note.empty()) << e.path();
            EXPECT_EQ(doc.note.find('\n'), std::string::npos) << e.path();
        }
        EXPECT_GT(files, 0u);
        EXPECT_EQ(cache->docsOfType(type).size(), files);
    }
    // The transforms other subsystems ask for by UID and by name.
    for (const char* uid : {kDefaultIDTUID, kAutomaticIDTRec709, kAutomaticIDTRecLOG})
        EXPECT_TRUE(cache->getItemByUIDWeak(uid, LUTType::IDT)) << uid;
    EXPECT_TRUE(cache->getItemByUIDWeak(kDefaultODTUID, LUTType::ODT));
    EXPECT_TRUE(cache->docForLUTWithName("REC709 IDT", LUTType::IDT));
    EXPECT_TRUE(cache->docForLUTWithName("ARRI LOG-C", LUTType::IDT));
    EXPECT_TRUE(cache->identityTex1D());
    EXPECT_TRUE(cache->identityTex3D());
    EXPECT_TRUE(cache->gamutLimitRTex() && cache->gamutLimitGTex() && cache->gamutLimitBTex());
}

// RGBA float pixels of a w x h picture through the colour pipeline; empty when it fails.
std::vector<float> ThroughPipeline(gpu::Context& ctx, LUTCache& cache, const ColorPipelineStateObject& state,
                                   const std::vector<float>& pixels, int w, int h) {
    auto input = gpu::Texture::create2D(ctx, TexelFormat::RGBA32F, 1, glm::ivec2(w, h));
    if (!input) return {};
    input->write(std::as_bytes(std::span(pixels)));
    auto out = applyColorPipeline(ctx, cache, state, *input);
    if (!out) return {};
    std::vector<float> result(pixels.size());
    out->read(std::as_writable_bytes(std::span(result)));
    return result;
}

TEST(LookLibrary, AnIdentityGradeReturnsItsInputThroughThePipeline) {
    auto ctx = gpu::Context::create();
    ASSERT_TRUE(ctx);
    auto cache = LUTCache::CreateForLookFolder(*ctx, BuiltLookFolder());
    const auto idt = cache->uidForLUTWithName("ARRI LOG-C", LUTType::IDT);
    const auto odt = cache->uidForLUTWithName("ARRI LOGC", LUTType::ODT);
    ASSERT_TRUE(idt && odt);

    const int w = 64, h = 32;
    std::vector<float> pixels(size_t(w) * h * 4);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i % 4 == 3) ? 1.0f : u(rng);
    ColorPipelineStateObject plain;   // no transforms, neutral look
    ColorPipelineStateObject framed;  // the working space in and out
    framed.idtUID = *idt;
    framed.odtUID = *odt;
    for (const auto* state : {&plain, &framed}) {
        const std::vector<float> result = ThroughPipeline(*ctx, *cache, *state, pixels, w, h);
        ASSERT_EQ(result.size(), pixels.size());
        float worst = 0.0f;
        for (size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::fabs(result[i] - pixels[i]));
        EXPECT_LT(worst, 2e-6f);
    }
}

// The default road of a picture, Rec.709 in and Rec.709 out with a neutral
// grade: neutral code values come back as they went in, black and white
// included (the display curve's steep start lies in the shaper's columns).
TEST(LookLibrary, NeutralCodesComeBackThroughTheDefaultTransforms) {
    auto ctx = gpu::Context::create();
    ASSERT_TRUE(ctx);
    auto cache = LUTCache::CreateForLookFolder(*ctx, BuiltLookFolder());
    const auto idt = cache->uidForLUTWithName("REC709 IDT", LUTType::IDT);
    const auto odt = cache->uidForLUTWithName("REC709", LUTType::ODT);
    ASSERT_TRUE(idt && odt);
    const int w = 256, h = 1;
    std::vector<float> pixels(size_t(w) * h * 4);
    for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) pixels[size_t(x) * 4 + c] = c == 3 ? 1.0f : float(x) / 255.0f;
    ColorPipelineStateObject state;
    state.idtUID = *idt;
    state.odtUID = *odt;
    const std::vector<float> result = ThroughPipeline(*ctx, *cache, state, pixels, w, h);
    ASSERT_EQ(result.size(), pixels.size());
    const auto shown = [&](int x, int c) { return std::lround(std::clamp(result[size_t(x) * 4 + c], 0.0f, 1.0f) * 255.0f); };
    for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(shown(x, c) - x), 1) << "code " << x << " channel " << c;
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(shown(0, c), 0) << c;
        EXPECT_EQ(shown(255, c), 255) << c;
    }
}

// OpenColorIO: camera code values -> ACES2065-1 (optionally rescaled) -> ACES
// 1.3 reference gamut compression -> LogC3 / AWG3, the road of our IDTs.
OCIO::ConstCPUProcessorRcPtr OcioIDT(const char* builtin, bool gamutCompression, double linearScale) {
    auto group = OCIO::GroupTransform::Create();
    auto in = OCIO::BuiltinTransform::Create();
    in->setStyle(builtin);
    group->appendTransform(in);
    if (linearScale != 1.0) {
        auto m = OCIO::MatrixTransform::Create();
        const double k = linearScale;
        const double m44[16] = {k, 0, 0, 0, 0, k, 0, 0, 0, 0, k, 0, 0, 0, 0, 1};
        m->setMatrix(m44);
        group->appendTransform(m);
    }
    if (gamutCompression) {
        auto gc = OCIO::BuiltinTransform::Create();
        gc->setStyle("ACES-LMT - ACES 1.3 Reference Gamut Compression");
        group->appendTransform(gc);
    }
    auto out = OCIO::BuiltinTransform::Create();
    out->setStyle("ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1");
    out->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
    group->appendTransform(out);
    return OCIO::Config::CreateRaw()->getProcessor(group)->getOptimizedCPUProcessor(
        OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32, OCIO::OPTIMIZATION_NONE);
}

struct CameraIDT {
    const char* name;
    const char* builtin;
    bool gamutCompression;  // the working space and the ACES log spaces go without
    // OpenColorIO's Canon transforms carry Canon's reflectance factor 0.9; our
    // Canon curves decode to the curve's own linear values.
    double ocioToOurs;
    float greyCode;  // the camera's code value of 18% grey
};

const CameraIDT kCameraIDTs[] = {
    {"ARRI LOG-C", "ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1", false, 1.0, float(color::LogC3Encode(0.18))},
    {"CANON LOG2 CINEMA", "CANON_CLOG2-CGAMUT_to_ACES2065-1", true, 1.0 / 0.9, color::CLog2Encode(0.18f)},
    {"CANON LOG3 CINEMA", "CANON_CLOG3-CGAMUT_to_ACES2065-1", true, 1.0 / 0.9, color::CLog3Encode(0.18f)},
    {"Panasonic VLog", "PANASONIC_VLOG-VGAMUT_to_ACES2065-1", true, 1.0, color::VLogEncode(0.18f)},
    {"RED IPP2 RWG LOG3G10", "RED_LOG3G10-RWG_to_ACES2065-1", true, 1.0, color::Log3G10Encode(0.18f)},
    {"SONY SLog3 SGamut Cine", "SONY_SLOG3-SGAMUT3.CINE_to_ACES2065-1", true, 1.0, float(color::SLog3Encode(0.18))},
    {"Sony S-Log3 | S-Gamut3.cine Venice", "SONY_SLOG3-SGAMUT3.CINE-VENICE_to_ACES2065-1", true, 1.0,
     float(color::SLog3Encode(0.18))},
    {"ACESCCT", "ACEScct_to_ACES2065-1", false, 1.0, color::ACEScctEncode(0.18f)},
};

// Every grid point of the document's table that is grey or one grid step off
// grey per channel (about half a stop in these curves) and whose result lies
// between black (linear 0) and code 1, against OpenColorIO including the gamut
// compression. Below black (codes under a camera's black level, linear values
// below 0) OpenColorIO continues some curves differently (its Canon curves are
// not mirrored about zero); the grade clips there anyway.
constexpr float kLogC3Black = 0.092809f;
TEST(LookLibrary, CameraInputTransformsAgreeWithOpenColorIO) {
    for (const auto& c : kCameraIDTs) {
        SCOPED_TRACE(c.name);
        const X01LUT lut = ReadLUT("IDT", c.name);
        ASSERT_EQ(lut.numDimensions, 3);
        auto ocio = OcioIDT(c.builtin, c.gamutCompression, c.ocioToOurs);
        const int n = lut.size;
        double worst = 0.0;
        int compared = 0;
        for (int b = 0; b < n; ++b)
            for (int g = 0; g < n; ++g)
                for (int r = 0; r < n; ++r) {
                    if (std::max({r, g, b}) - std::min({r, g, b}) > 1) continue;
                    float ref[3] = {float(r) / (n - 1), float(g) / (n - 1), float(b) / (n - 1)};
                    ocio->applyRGB(ref);
                    if (*std::min_element(ref, ref + 3) < kLogC3Black || *std::max_element(ref, ref + 3) > 1.0f)
                        continue;
                    const glm::vec4 got = lut.entries[size_t(r + n * (g + n * b))];
                    for (int k = 0; k < 3; ++k) worst = std::max(worst, double(std::fabs(got[k] - ref[k])));
                    ++compared;
                }
        EXPECT_GT(compared, n * 4);
        EXPECT_LT(worst, 1e-3);
    }
}

TEST(LookLibrary, EighteenPercentGreyLandsOnLogC3Grey) {
    EXPECT_NEAR(color::LogC3Encode(0.18), 0.391, 5e-4);  // ARRI's published code
    std::vector<std::pair<std::string, float>> cases;
    for (const auto& c : kCameraIDTs) cases.emplace_back(c.name, c.greyCode);
    const float display = std::pow(0.18f / 3.5f, 1.0f / 2.4f);  // 18% grey on the 3.5-scaled display
    cases.emplace_back("REC709 IDT", display);
    cases.emplace_back("REC 2020 | Gamma 2.4", display);
    cases.emplace_back("Panasonic VLog", color::VLogEncode(0.18f));
    cases.emplace_back("DaVinci WG", color::DaVinciIntermediateEncode(0.18f));
    cases.emplace_back("Arri LogC4 | Arri Wide Gamut v4", color::LogC4Encode(0.18f));
    cases.emplace_back("FUJI F-LOG", color::FLogEncode(0.18f));
    for (const auto& [name, code] : cases) {
        const glm::vec3 out = ReadLUT("IDT", name).lookUpColor(glm::vec3(code));
        EXPECT_NEAR(out.r, 0.391f, 1e-3f) << name;
        EXPECT_NEAR(out.g, 0.391f, 1e-3f) << name;
        EXPECT_NEAR(out.b, 0.391f, 1e-3f) << name;
    }
    // And back out: LogC3 grey on the Rec.709 display.
    const glm::vec3 shown = ReadLUT("ODT", "REC709").lookUpColor(glm::vec3(0.391007f));
    EXPECT_NEAR(shown.g, display, 1e-3f);
}

TEST(LookLibrary, DisplayInputAndOutputTransformsInvertEachOther) {
    // Colours of modest saturation, where the gamut compression rests, from
    // about 0.3% of display white up (below, the steep display curve falls
    // between the grid points of a log-encoded table).
    const std::pair<const char*, const char*> pairs[] = {{"REC709 IDT", "REC709"},
                                                         {"sRGB", "sRGB"},
                                                         {"P3D65 | Gamma 2.6", "P3D65 SDR"},
                                                         {"REC 2020 | Gamma 2.4", "REC2020"}};
    for (const auto& [in, out] : pairs) {
        SCOPED_TRACE(in);
        const X01LUT idt = ReadLUT("IDT", in), odt = ReadLUT("ODT", out);
        float worst = 0.0f;
        for (float v = 0.1f; v <= 0.95f; v += 0.05f)
            for (const glm::vec3 c :
                 {glm::vec3(v), glm::vec3(v, 0.9f * v, 0.8f * v), glm::vec3(0.8f * v, v, 0.9f * v)}) {
                const glm::vec3 back = odt.lookUpColor(idt.lookUpColor(c));
                worst = std::max({worst, std::fabs(back.r - c.r), std::fabs(back.g - c.g), std::fabs(back.b - c.b)});
            }
        EXPECT_LT(worst, 3e-3f);
    }
}

// The film stages on gradient ramps: every channel rises steadily (no flat
// runs, no jumps in slope that show as bands), and on the grey ramp the order
// of the channels never flips (no crossovers).
TEST(LookLibrary, FilmStagesAreSmoothOnRamps) {
    const int steps = 1024;
    int stages = 0;
    for (const char* sub :
         {"chromaloom_negative_gamut", "chromaloom_contrast", "chromaloom_print_gamut", "chromaloom_postprocess"}) {
        for (const auto& e : fs::directory_iterator(BuiltLookFolder() / sub)) {
            SCOPED_TRACE(e.path().filename().string());
            ++stages;
            X01Doc doc = ReadDoc(e.path());
            const X01LUT lut(*doc.compressedLUT());
            auto apply = [&](glm::vec3 c) {
                if (lut.numDimensions == 1)
                    return glm::vec3(lut.lookUpValue(c.r).r, lut.lookUpValue(c.g).g, lut.lookUpValue(c.b).b);
                return lut.lookUpColor(c);
            };
            // A grey ramp from black to white, and warm and cool ramps from
            // black to a bright colour short of clipping.
            for (const glm::vec3 tint : {glm::vec3(1.0f), glm::vec3(0.9f, 0.8f, 0.7f), glm::vec3(0.7f, 0.8f, 0.9f)}) {
                std::vector<glm::vec3> ramp;
                for (int i = 0; i <= steps; ++i) ramp.push_back(apply(tint * (float(i) / steps)));
                for (int k = 0; k < 3; ++k) {
                    double total = ramp.back()[k] - ramp.front()[k];
                    ASSERT_GT(total, 0.2);
                    const double mean = total / steps;
                    for (int i = 1; i <= steps; ++i) {
                        const double d = ramp[i][k] - ramp[i - 1][k];
                        ASSERT_GT(d, 0.2 * mean) << "channel " << k << " at " << i;
                        if (i > 1) {
                            const double prev = ramp[i - 1][k] - ramp[i - 2][k];
                            ASSERT_LT(std::fabs(d - prev), 0.25 * mean) << "channel " << k << " at " << i;
                        }
                    }
                }
                if (tint != glm::vec3(1.0f)) continue;
                for (auto [a, b] : {std::pair{0, 1}, std::pair{1, 2}}) {
                    int sign = 0;
                    for (const auto& c : ramp) {
                        const float diff = c[a] - c[b];
                        if (std::fabs(diff) < 1e-4f) continue;
                        const int s = diff > 0 ? 1 : -1;
                        if (sign == 0) sign = s;
                        ASSERT_EQ(s, sign) << "channels " << a << " and " << b << " cross over";
                    }
                }
            }
        }
    }
    EXPECT_GE(stages, 8);
}

// Each gamut-limit LUT reins in only colours where its own channel leads:
// greys and colours led by another channel pass unchanged, the leading
// channel is pulled towards the next one but never below it, and the other
// two channels stay.
TEST(LookLibrary, GamutLimitsTouchOnlyTheirOwnChannel) {
    const char* names[3] = {"R_Gamut_Limit", "G_Gamut_Limit", "B_Gamut_Limit"};
    for (int ch = 0; ch < 3; ++ch) {
        SCOPED_TRACE(names[ch]);
        const X01LUT lut = ReadLUT("gamut_limit", names[ch]);
        const int n = lut.size;
        int reined = 0;
        for (int b = 0; b < n; ++b)
            for (int g = 0; g < n; ++g)
                for (int r = 0; r < n; ++r) {
                    const glm::vec3 in(float(r) / (n - 1), float(g) / (n - 1), float(b) / (n - 1));
                    const glm::vec3 out(lut.entries[size_t(r + n * (g + n * b))]);
                    const float others = std::max(in[(ch + 1) % 3], in[(ch + 2) % 3]);
                    ASSERT_EQ(out[(ch + 1) % 3], in[(ch + 1) % 3]);
                    ASSERT_EQ(out[(ch + 2) % 3], in[(ch + 2) % 3]);
                    if (in[ch] <= others) {
                        ASSERT_NEAR(out[ch], in[ch], 1e-6f);
                    } else {
                        ASSERT_LE(out[ch], in[ch]);
                        ASSERT_GT(out[ch], others);
                        if (in[ch] - others > 0.25f) {
                            ASSERT_LT(out[ch], in[ch] - 0.05f);
                            ++reined;
                        }
                    }
                }
        EXPECT_GT(reined, 0);
    }
    // Baked together at full strength, a saturated red loses some of its lead.
    auto all = GenerateLUTFromGamutLimit(GamutLimitValue(glm::vec4(0.0f, 1.0f, 1.0f, 1.0f), true), 17,
                                         ReadLUT("gamut_limit", names[0]), ReadLUT("gamut_limit", names[1]),
                                         ReadLUT("gamut_limit", names[2]));
    ASSERT_TRUE(all);
    const glm::vec3 red = all->lookUpColor(glm::vec3(0.9f, 0.2f, 0.2f));
    EXPECT_LT(red.r, 0.8f);
    EXPECT_NEAR(red.g, 0.2f, 1e-3f);
}

TEST(LookLibrary, InstallAddsMissingDocumentsAndNeverReplacesAUsersFiles) {
    const fs::path dest = vxai::testing::MakeTempDir("install") / "vxai-shared" / "Vexmere_X01s";
    const std::string tool = (vxai::testing::BinDir() / "vxai-looklib").string();
    const std::string src = BuiltLookFolder().string();
    auto first = vxai::testing::RunCommand("'" + tool + "' install '" + src + "' '" + dest.string() + "'");
    ASSERT_EQ(first.status, 0) << first.out;
    size_t installed = 0;
    for (const auto& e : fs::recursive_directory_iterator(dest))
        if (e.is_regular_file()) ++installed;
    size_t generated = 0;
    for (const auto& e : fs::recursive_directory_iterator(BuiltLookFolder()))
        if (e.is_regular_file() && e.path().extension() == ".x01") ++generated;
    EXPECT_EQ(installed, generated);
    // The balance reference comes with the library: Balance works where it is installed.
    EXPECT_EQ(ReadDoc(dest / "Balance" / "Balance Reference.x01").uid, "7A40EE20-BFE5-4FA2-A9AC-0CC6418C8D72");

    // The user edits one document, deletes another and adds their own.
    const fs::path edited = dest / "ODT" / "REC709.x01";
    const fs::path removed = dest / "ODT" / "sRGB.x01";
    const fs::path own = dest / "IDT" / "My camera.x01";
    { std::ofstream(edited, std::ios::trunc) << "user content"; }
    fs::remove(removed);
    { std::ofstream(own) << "mine"; }
    auto second = vxai::testing::RunCommand("'" + tool + "' install '" + src + "' '" + dest.string() + "'");
    ASSERT_EQ(second.status, 0) << second.out;
    std::ifstream in(edited);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "user content");
    EXPECT_TRUE(fs::exists(removed));
    EXPECT_TRUE(fs::exists(own));
    EXPECT_NE(second.out.find("1 documents added"), std::string::npos) << second.out;

    // The default destination is the shared look folder (below the test root).
    auto third = vxai::testing::RunCommand("'" + tool + "' install '" + src + "'");
    ASSERT_EQ(third.status, 0) << third.out;
    EXPECT_TRUE(fs::exists(vxai_app_util_path() / "Vexmere_X01s" / "UtilityX01s"));

    auto missing =
        vxai::testing::RunCommand("'" + tool + "' install '" + src + "/nothing' '" + dest.string() + "' 2>&1");
    EXPECT_EQ(missing.status, 1);
}

TEST(LookLibrary, GenerateReplacesOnlyAFolderItWroteItself) {
    const fs::path users = vxai::testing::MakeTempDir("users") / "Vexmere_X01s";
    fs::create_directories(users / "IDT");
    { std::ofstream(users / "IDT" / "Mine.x01") << "mine"; }
    const std::string tool = (vxai::testing::BinDir() / "vxai-looklib").string();
    auto refused = vxai::testing::RunCommand("'" + tool + "' generate '" + users.string() + "' 2>&1");
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_TRUE(fs::exists(users / "IDT" / "Mine.x01"));
    EXPECT_FALSE(fs::exists(users / "UtilityX01s"));
}

TEST(LookLibrary, GenerationIsRepeatableAndUIDsAreStable) {
    const fs::path out = vxai::testing::MakeTempDir("gen") / "Vexmere_X01s";
    auto docs = looklib::GenerateLookLibrary(out);
    ASSERT_TRUE(docs) << docs.error();
    for (const auto& d : *docs) {
        const X01Doc built = ReadDoc(BuiltLookFolder() / d.file);
        EXPECT_EQ(built.uid, d.uid) << d.file;
        EXPECT_EQ(ReadDoc(out / d.file).uid, d.uid);
        EXPECT_EQ(d.uid.size(), 36u);
    }
    EXPECT_EQ(looklib::StableDocumentUID("IDT", "ARRI LOG-C"), looklib::StableDocumentUID("IDT", "ARRI LOG-C"));
    EXPECT_NE(looklib::StableDocumentUID("IDT", "sRGB"), looklib::StableDocumentUID("ODT", "sRGB"));
}

}  // namespace
