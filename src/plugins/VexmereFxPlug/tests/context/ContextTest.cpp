#include "PluginContext.h"

#include "Shared/X01CompressedLUT.h"
#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"
#include "Util/Base64.h"
#include "VxaiTesting/TestEnvironment.h"
#include "VxaiTesting/TestHelpers.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace vxai::fxplug {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<MetalDevice> Device() {
    static const auto device = MetalDevice::create();
    return device;
}

// A 3D table whose every entry is `value` (or a 1D identity-like ramp).
X01LUT Flat3D(float value, int size = 5) {
    std::vector<glm::vec4> e(static_cast<std::size_t>(size) * size * size, glm::vec4(value, value, value, 1.0f));
    return X01LUT(std::move(e), 3, size);
}

void WriteDoc(const fs::path& file, const std::string& uid, const X01LUT* lut, const X01LUT* preProcess = nullptr) {
    X01Doc doc;
    doc.uid = uid;
    doc.name = file.stem().string();
    if (lut) {
        doc.lookLUT.value = X01CompressedLUT(lut->entries.cbegin(), lut->entries.cend(), lut->numDimensions,
                                             lut->size, CompressionAlgorithm::LZ4);
        doc.lookLUT.loaded = true;
    }
    if (preProcess) {
        doc.preProcessLUT.value = X01CompressedLUT(preProcess->entries.cbegin(), preProcess->entries.cend(),
                                                   preProcess->numDimensions, preProcess->size,
                                                   CompressionAlgorithm::LZ4);
        doc.preProcessLUT.loaded = true;
    }
    fs::create_directories(file.parent_path());
    doc.exportToFile(file);
}

float FirstTexel(const GpuTexture& t) {
    float v;
    std::memcpy(&v, t.texture->contents(), sizeof v);
    return v;
}

constexpr char kA[] = "6B1D4A57-1C2E-4F11-9A8B-0C1D2E3F4A5B";
constexpr char kB[] = "7C2E5B68-2D3F-4022-AB9C-1D2E3F405B6C";
constexpr char kLower[] = "8d3f6c79-3e40-4133-bcad-2e3f40516c7d";
constexpr char kContrast[] = "9E407D8A-4F51-4244-CDBE-3F4051627D8E";

// Ten entries below the root: the rules decide which count.
TEST(PluginContext, LoadsEveryLookDocumentOnce) {
    const fs::path root = testing::MakeTempDir("fxlooks");
    const X01LUT one = Flat3D(0.25f), two = Flat3D(0.75f), ramp(1, 16);
    WriteDoc(root / "a" / "first.x01", kA, &one);                      // 1
    WriteDoc(root / "b" / "second.x01", kA, &two);                     // duplicate: the first stays
    WriteDoc(root / "c" / "lower.x01", kLower, &two);                  // 2
    WriteDoc(root / "c" / "deep" / "contrast.x01", kContrast, &ramp);  // 3
    WriteDoc(root / "upper.X01", kB, &one);                            // not ".x01"
    WriteDoc(root / ".hidden" / "inside.x01", kB, &one);               // hidden folder
    WriteDoc(root / "c" / ".dot.x01", kB, &one);                       // hidden file
    WriteDoc(root / "pre.x01", kB, nullptr, &one);                     // pre-process LUT only
    std::ofstream(root / "broken.x01") << "<x01Doc><UID>";             // unreadable
    ASSERT_EQ(mkfifo((root / "pipe.x01").c_str(), 0600), 0);           // would block a reader
    fs::create_directories(root / "x.x01");                            // a folder

    const auto paths = UniqueLookDocuments(root);
    EXPECT_EQ(paths.size(), 6u);
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));

    testing::LogCapture log;
    auto context = PluginContext::initWithDeviceAndBundle(Device(), root);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->textureCount(), 4u);  // with the identity
    EXPECT_EQ(log.count("Parsed 4 LUTS( converted to textures )"), 1) << log.text();
    EXPECT_EQ(log.count("PreProcessed Compressed LUT " + (root / "pre.x01").string()), 1);
    EXPECT_EQ(log.count("Unknown Lut Encountered " + (root / "broken.x01").string()), 1);

    const auto first = context->getTexture(kA);
    ASSERT_TRUE(first);
    EXPECT_EQ(FirstTexel(*first), 0.25f);
    EXPECT_EQ(first->dims, 3);
    EXPECT_EQ(first->texture->width(), 5u);
    EXPECT_EQ(first->texture->height(), 25u);
    // Found in either case, by text or by bytes.
    EXPECT_TRUE(context->getTexture("8D3F6C79-3E40-4133-BCAD-2E3F40516C7D"));
    EXPECT_TRUE(context->getTextureWithUUID(*ParseUUID(kLower)));
    EXPECT_TRUE(context->getTexture("33AD40FA-1C9E-4BDE-AF9B-86AD2B926E13"));
    EXPECT_FALSE(context->getTexture(kB));
    EXPECT_FALSE(context->addTexture(kA, *first));
    EXPECT_EQ(context->bufferCount(), 0u);
}

TEST(PluginContext, WithoutDocumentsHoldsTheIdentity) {
    testing::LogCapture log;
    auto context = PluginContext::initWithDeviceAndBundle(Device(), testing::MakeTempDir("fxempty"));
    ASSERT_TRUE(context);
    EXPECT_EQ(log.count("Parsed 1 LUTS( converted to textures )"), 1);
    const auto identity = context->getTexture(kIdentityLUTKey);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->size, 65);
    EXPECT_FALSE(PluginContext::initWithDeviceAndBundle(nullptr, {}));
    // A folder that is not there lists nothing.
    EXPECT_TRUE(UniqueLookDocuments("/nonexistent/fxplug").empty());
}

EffectParams ParamsOf(const RenderBuffers& b) {
    EffectParams p;
    EXPECT_TRUE(b.EffectBuffer);
    EXPECT_EQ(b.EffectBuffer->length(), sizeof p);
    std::memcpy(&p, b.EffectBuffer->contents(), sizeof p);
    return p;
}

TEST(PluginContext, FillsTheKernelArgumentsFromTheState) {
    const fs::path root = testing::MakeTempDir("fxargs");
    const X01LUT three = Flat3D(0.5f), ramp(1, 16);
    WriteDoc(root / "gr.x01", kVXUIDGamutRed, &three);
    WriteDoc(root / "gg.x01", kVXUIDGamutGreen, &three);
    WriteDoc(root / "contrast.x01", kContrast, &ramp);
    WriteDoc(root / "look.x01", kA, &three);
    WriteDoc(root / "idt.x01", kVXUIDIDT709, &three);
    auto context = PluginContext::initWithDeviceAndBundle(Device(), root);
    ASSERT_TRUE(context);

    // Every stage off, nil transforms: only the gamut documents found count.
    ShotParams s = DefaultShotParams();
    s.idtLUT = s.odtLUT = kNilUUID;
    RenderBuffers off;
    EXPECT_TRUE(context->populateGpuParams(s, off));
    EffectParams p = ParamsOf(off);
    EXPECT_EQ(p.gamutRedPresent, 1);
    EXPECT_EQ(p.gamutGreenPresent, 1);
    EXPECT_EQ(p.gamutBluePresent, 0);
    EXPECT_EQ(p.idtPresent, 0);
    EXPECT_EQ(p.odtPresent, 0);
    EXPECT_FALSE(off.IDTProfile || off.contrast || off.print || off.gamutBlue);
    EXPECT_EQ(p.gamutRed, 1.0f);
    EXPECT_EQ(std::memcmp(&p.look, &s.look, sizeof p.look), 0);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&p);
    for (std::size_t o : {24u, 28u, 44u, 60u, 76u, 92u, 264u, 268u}) EXPECT_EQ(bytes[o], 0) << o;

    // Stages on: contrast is found and 1D; the print stage asks for a UUID
    // that is not loaded; the negative stage gets a 1D table, the wrong kind.
    s = DefaultShotParams();
    s.look.conFlag = 7;
    s.contrastLUT = *ParseUUID(kContrast);
    s.look.gamutFlag = 1;
    s.printLUT = *ParseUUID(kB);
    s.look.negFlag = 1;
    s.negativeLUT = *ParseUUID(kContrast);
    s.look.prepFlag = 1;
    s.preProcessLUT = *ParseUUID(kA);
    testing::LogCapture log;
    RenderBuffers on;
    context->populateGpuParams(s, on);
    p = ParamsOf(on);
    EXPECT_EQ(p.look.conFlag, 1);
    EXPECT_TRUE(on.contrast);
    EXPECT_EQ(p.look.gamutFlag, 0);
    EXPECT_FALSE(on.print);
    EXPECT_EQ(p.look.negFlag, 0);
    EXPECT_FALSE(on.negative);
    EXPECT_EQ(log.count("not one for the negative stage"), 1) << log.text();
    EXPECT_EQ(p.look.prepFlag, 1);
    EXPECT_TRUE(on.preProcess);
    EXPECT_EQ(p.look.postFlag, 0);
    EXPECT_EQ(p.idtPresent, 1);  // the Rec. 709 default was loaded
    EXPECT_EQ(p.odtPresent, 0);  // its ODT was not
    EXPECT_TRUE(on.IDTProfile);
}

// The conversion, against the formulas computed here in double.
TEST(CdlToSop, ShotGradeInSlopeOffsetPowerForm) {
    CdlParams c{};
    const float lift[3] = {0.1f, -0.05f, 0.02f}, gamma[3] = {1.2f, 0.9f, 1.0f}, gain[3] = {1.1f, 0.95f, 1.3f};
    for (int i = 0; i < 3; ++i) {
        c.lift[i] = lift[i];
        c.gamma[i] = gamma[i];
        c.gain[i] = gain[i];
    }
    c.saturation = 1.3f;
    c.contrast = 1.0f;
    c.pivot = 0.4f;
    c.printerRed = 0.01f, c.printerGreen = 0.02f, c.printerBlue = 0.03f;
    c.printerCyan = 0.001f, c.printerMagenta = 0.002f, c.printerYellow = 0.004f, c.printerLuma = 0.1f;

    SopParams s{};
    s.pad0 = 7.0f;  // untouched words stay
    CdlToSop(c, s);
    EXPECT_EQ(s.pad0, 7.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.slope[i], static_cast<float>((1.0 - lift[i]) * gain[i])) << i;
        EXPECT_EQ(s.power[i], 1.0f / gamma[i]) << i;
    }
    EXPECT_FLOAT_EQ(s.offset[0], lift[0] * gain[0] + 0.1f + 0.01f + 0.002f + 0.004f);
    EXPECT_FLOAT_EQ(s.offset[1], lift[1] * gain[1] + 0.1f + 0.02f + 0.001f + 0.004f);
    EXPECT_FLOAT_EQ(s.offset[2], lift[2] * gain[2] + 0.1f + 0.03f + 0.001f + 0.002f);
    EXPECT_EQ(s.saturation, 1.3f);

    // Temperature -1500 multiplies the red slope by 0.93 to the gamma.
    CdlParams warm = c;
    warm.temperature = -1500.0f;
    SopParams w{};
    CdlToSop(warm, w);
    EXPECT_NEAR(w.slope[0], s.slope[0] * std::pow(0.93, 1.0 / s.power[0]), 1e-6);
    EXPECT_NEAR(w.slope[2], s.slope[2] * std::pow(1.14, 1.0 / s.power[2]), 1e-6);

    // Contrast is clamped to 0..1.99999 before the tangent.
    struct Case {
        float contrast;
        double k;
    };
    for (const Case& k : {Case{5.0f, std::tan(1.99999 * M_PI * 0.25)}, Case{-1.0f, 0.0}, Case{1.5f, std::tan(1.5 * M_PI * 0.25)}}) {
        CdlParams cc = c;
        cc.contrast = k.contrast;
        SopParams o{};
        CdlToSop(cc, o);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(o.slope[i], s.slope[i] * k.k, 1e-5 * std::max(1.0, k.k)) << k.contrast;
            EXPECT_NEAR(o.offset[i], s.offset[i] * k.k + 0.4 * (1.0 - k.k), 1e-5 * std::max(1.0, k.k)) << k.contrast;
        }
    }

    SopParams identity{};
    MakeIdentitySOP(identity);
    EXPECT_EQ(identity.slope[1], 1.0f);
    EXPECT_EQ(identity.power[2], 1.0f);
    EXPECT_EQ(identity.offset[0], 0.0f);
    EXPECT_EQ(identity.saturation, 1.0f);
}

// A raw DEFLATE stream of one stored block (RFC 1951: BFINAL 1, BTYPE 00,
// LEN, NLEN, the bytes), made here by hand rather than by the project's codec.
std::string StoredDeflate(const std::vector<std::byte>& bytes) {
    const auto n = static_cast<std::uint16_t>(bytes.size());
    std::vector<std::byte> out;
    out.reserve(5 + bytes.size());
    for (const unsigned b : {0x01u, n & 0xffu, unsigned(n) >> 8, ~unsigned(n) & 0xffu, (~unsigned(n) >> 8) & 0xffu})
        out.push_back(std::byte(b));
    for (const std::byte b : bytes) out.push_back(b);
    return base64encode(out);
}

std::vector<std::byte> Floats(const std::vector<float>& values) {
    std::vector<std::byte> out(values.size() * sizeof(float));
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

std::string LUTElement(const char* name, int dims, int size, int code, const std::string& payload) {
    return fmt::format("<{0}><XL_ND>{1}</XL_ND><XL_S>{2}</XL_S><XL_C>{3}</XL_C><XL_LD>{4}</XL_LD></{0}>", name, dims,
                       size, code, payload);
}

// Every line the service's start-up logs for a look it cannot use, in the
// words the plug-in's users and support read in the system log.
TEST(PluginContext, LogsEachUnusableLookInItsOwnWords) {
    const fs::path root = testing::MakeTempDir("fxlogs");
    const std::string cube2 = StoredDeflate(Floats(std::vector<float>(24, 0.5f)));
    std::vector<std::byte> counting(16);
    for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = std::byte(i);
    std::vector<std::byte> thirteen(13, std::byte{7});
    struct Row {
        const char* file;
        std::string body;                // inside <x01Doc>, or the whole file when it is no document
        std::vector<std::string> lines;  // the lines logged, in order; "<path>" stands for the file
    };
    const std::string uid = "<NAME>n</NAME><UID>0E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B</UID>";
    const Row rows[] = {
        {"lz4junk.x01", uid + LUTElement("XLK3", 3, 2, 1, base64encode(counting)),
         {"ERR: unable to decompress data {length = 16, bytes = 0x00010203 04050607 08090a0b 0c0d0e0f} "
          "(the codec refuses the bytes) in processCompressedData",
          "ERR: compressed LUT isn't ready to process in", "Unknown Lut Encountered <path>"}},
        {"thirteen.x01", uid + LUTElement("XLK3", 3, 2, 4, StoredDeflate(thirteen)),
         {"ERR: unable to decompress data {length = 18, bytes = 0x010d00f2 ff070707 07070707 07070707 0707} "
          "(13 bytes are no whole RGB float triples) in processCompressedData",
          "ERR: compressed LUT isn't ready to process in", "Unknown Lut Encountered <path>"}},
        {"short.x01", uid + LUTElement("XLK3", 3, 2, 4, StoredDeflate(Floats(std::vector<float>(21, 0.5f)))),
         {"ERR: decompressed x01 size (84) not a match for target size (96) in ReadLUTElement",
          "Unknown Lut Encountered <path>"}},
        {"preonly.x01", uid + LUTElement("XPLK3", 3, 2, 4, cube2), {"PreProcessed Compressed LUT <path>"}},
        {"nolut.x01", uid, {"Unknown Lut Encountered <path>"}},
        {"badlut.x01", uid + LUTElement("XLK3", 3, 0, 4, cube2),
         {"ERR: compressed LUT isn't ready to process in", "Unknown Lut Encountered <path>"}},
        {"unclosed.x01", "!<x01Doc><UID>",
         {"ERR: unable to parse XML doc (XML_ERROR_MISMATCHED_ELEMENT), (fromFile), <path>",
          "Unknown Lut Encountered <path>"}},
        {"otherroot.x01", "!<look><UID>x</UID></look>",
         {"ERR: unable to parse XML doc (No <x01Doc> element.), (fromFile), <path>",
          "Unknown Lut Encountered <path>"}},
        {"legacy.x01",
         "<NAME>n</NAME><UID>1E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B</UID><XLK2>" +
             EncodeLegacyLUTPayload("LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n") +
             "</XLK2>",
         {"************* warning, old LUT path detected! <path> (ReadDocument)"}},
        {"good.x01", "<NAME>g</NAME><UID>2E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B</UID>" +
                         LUTElement("XLK3", 3, 2, 4, cube2),
         {}},
        // A usable table without a UID is no duplicate of anything.
        {"nouid.x01", "<NAME>n</NAME>" + LUTElement("XLK3", 3, 2, 4, cube2),
         {"LUT of <path> is not stored: its UID \"\" is no UUID"}},
    };
    for (const Row& row : rows) {
        std::ofstream out(root / row.file);
        if (row.body.starts_with('!'))
            out << row.body.substr(1);
        else
            out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<x01Doc>" << row.body << "</x01Doc>\n";
    }

    testing::LogCapture log;
    auto context = PluginContext::initWithDeviceAndBundle(Device(), root);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->textureCount(), 3u);  // the legacy look, the good one and the identity
    EXPECT_EQ(log.count("Parsed 3 LUTS( converted to textures )"), 1) << log.text();
    for (const Row& row : rows) {
        const std::string path = (root / row.file).string();
        for (std::string line : row.lines) {
            if (const auto p = line.find("<path>"); p != std::string::npos) line.replace(p, 6, path);
            EXPECT_GE(log.count(line), 1) << row.file << ": \"" << line << "\" in\n" << log.text();
        }
        if (row.lines.empty()) {
            EXPECT_FALSE(log.has(path)) << log.text();
        }
    }
    EXPECT_FALSE(log.has("already loaded")) << log.text();
}

// Payloads written in pieces by other encoders, each piece holding part of
// entry 62 of a 5x5x5 table (entries 0..62 are 0.25, the rest 0.75): two LZ4
// frames, each made of one block by python-lz4 (lz4.block.compress), and two
// xz streams made by the xz tool (xz -c -C crc32, one per half).
constexpr char kTwoLZ4Frames[] =
    "YnY0Me4CAAAQAAAATwAAgD4EAP//1FAAgD4AAGJ2NCRidjQx7gIAABUAAABAgD4AAAQAL0A/BAD//85QPwAAQD9idjQk";
constexpr char kTwoXzStreams[] =
    "/Td6WFoAAAFpIt42AgAhARYAAAB0L+Wj4ALtAA1dAABh/vV96/B3/Wj6LAAAAAAAVRbmIwABJe4FAAAA1MkOND4wDYsCAAAAAAFZWv03elhaAA"
    "ABaSLeNgIAIQEWAAAAdC/lo+AC7QAQXQBAD3wZEGQB/v/7/+ktoPcAAIJon9kAASjuBQAAAArakIg+MA2LAgAAAAABWVo=";

TEST(PluginContext, ReadsEveryFrameOrStreamOfAPayload) {
    const fs::path root = testing::MakeTempDir("fxpieces");
    const std::string lz4UID = "3E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B", xzUID = "4E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B";
    for (const auto& [file, uid, code, payload] : {std::tuple{"lz4.x01", lz4UID, 1, kTwoLZ4Frames},
                                                   std::tuple{"xz.x01", xzUID, 3, kTwoXzStreams}}) {
        std::ofstream(root / file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<x01Doc><NAME>n</NAME><UID>" << uid
                                   << "</UID>" << LUTElement("XLK3", 3, 5, code, payload) << "</x01Doc>\n";
    }
    auto context = PluginContext::initWithDeviceAndBundle(Device(), root);
    ASSERT_TRUE(context);
    for (const std::string& uid : {lz4UID, xzUID}) {
        const auto texture = context->getTexture(uid);
        ASSERT_TRUE(texture) << uid;
        auto& t = *texture->texture;
        ASSERT_EQ(t.width(), 5u);
        ASSERT_EQ(t.height(), 25u);
        const auto texel = [&](std::size_t x, std::size_t y) {
            float v[4];
            std::memcpy(v, t.contents() + y * t.bytesPerRow() + x * 4 * sizeof(float), sizeof v);
            return std::array<float, 3>{v[0], v[1], v[2]};
        };
        EXPECT_EQ(texel(0, 0), (std::array<float, 3>{0.25f, 0.25f, 0.25f})) << uid;
        EXPECT_EQ(texel(2, 12), (std::array<float, 3>{0.25f, 0.25f, 0.25f})) << uid;  // entry 62
        EXPECT_EQ(texel(3, 12), (std::array<float, 3>{0.75f, 0.75f, 0.75f})) << uid;
        EXPECT_EQ(texel(4, 24), (std::array<float, 3>{0.75f, 0.75f, 0.75f})) << uid;
    }
}

// A stored LZ4 frame ("bv4-" block, "bv4$") of `bytes`, as written by hand.
std::string StoredLZ4(const std::vector<std::byte>& bytes) {
    std::vector<std::byte> out;
    for (const char c : std::string("bv4-")) out.push_back(std::byte(c));
    for (int i = 0; i < 4; ++i) out.push_back(std::byte(bytes.size() >> (8 * i)));
    out.insert(out.end(), bytes.begin(), bytes.end());
    for (const char c : std::string("bv4$")) out.push_back(std::byte(c));
    return base64encode(out);
}

// A look's values as the render sees them: its texture's texels are the
// payload's triples with alpha 1, beyond -1e6..1e6 taken as the limit; a
// payload whose sizes check but whose body holds a NaN (only the body's
// decoding finds it) gives no texture, said in the log.
TEST(PluginContext, ATexturesTexelsAreItsPayloadsTriples) {
    const fs::path root = testing::MakeTempDir("fxtexels");
    std::vector<float> values(8 * 3);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = float(i) / 32.0f - 0.25f;
    std::vector<float> large = values, nan = values;
    large[7] = 3e7f;  // entry 2, green
    large[9] = -2e6f;  // entry 3, red
    nan[16] = std::nanf("");  // entry 5, green
    const std::string kept = "5E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B", clamped = "6E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B",
                      refused = "7E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B";
    for (const auto& [uid, table] : {std::pair{kept, values}, std::pair{clamped, large}, std::pair{refused, nan}}) {
        std::ofstream(root / (uid + ".x01")) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<x01Doc><NAME>n</NAME><UID>"
                                             << uid << "</UID>" << LUTElement("XLK3", 3, 2, 1, StoredLZ4(Floats(table)))
                                             << "</x01Doc>\n";
    }
    testing::LogCapture log;
    auto context = PluginContext::initWithDeviceAndBundle(Device(), root);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->textureCount(), 4u) << log.text();
    large[7] = 1e6f;
    large[9] = -1e6f;
    for (const auto& [uid, table] : {std::pair{kept, values}, std::pair{clamped, large}}) {
        const auto texture = context->getTexture(uid);
        ASSERT_TRUE(texture) << uid << log.text();
        std::vector<float> texels(8 * 4);
        ASSERT_EQ(texture->texture->bytesPerRow() * texture->texture->height(), texels.size() * sizeof(float));
        std::memcpy(texels.data(), texture->texture->contents(), texels.size() * sizeof(float));
        for (std::size_t i = 0; i < 8; ++i) {
            for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(texels[4 * i + c], table[3 * i + c]) << uid << " " << i;
            EXPECT_EQ(texels[4 * i + 3], 1.0f) << uid << " " << i;
        }
    }
    EXPECT_EQ(log.count("The LUT holds 2 values beyond -1e+06..1e+06 (the first in entry 2)"), 1) << log.text();
    EXPECT_FALSE(context->getTexture(refused));
    EXPECT_EQ(log.count("ERR: non-finite value nan in entry 5 of the LUT data in processCompressedData"), 1)
        << log.text();
    EXPECT_EQ(log.count("ERR: the LUT " + refused + " cannot be made a texture"), 1) << log.text();
}

// Start-up keeps every table compressed: a folder of small documents with
// large tables costs their payloads, not their textures, until a render asks
// for one (then that one is made); the decoded tables of the loads in flight
// are the only ones held at once.
TEST(PluginContext, StartUpKeepsTheTablesCompressedUntilARenderUsesThem) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators keep freed memory; peak memory says nothing here";
#endif
    constexpr int kLooks = 40, kSize = 65;
    const fs::path root = testing::MakeTempDir("fxbig");
    for (int i = 0; i < kLooks; ++i) {
        // Each table its own, and small once compressed (as a downloaded look may be).
        const X01LUT lut = Flat3D(float(i) / kLooks, kSize);
        WriteDoc(root / fmt::format("look{:02}.x01", i), fmt::format("6B1D4A57-1C2E-4F11-9A8B-0C1D2E3F{:04X}", i),
                 &lut);
    }
    const auto peakMiB = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_maxrss) / 1024.0;
    };
    const auto device = MetalDevice::create();
    const double before = peakMiB();
    auto context = PluginContext::initWithDeviceAndBundle(device, root);
    ASSERT_TRUE(context);
    ASSERT_EQ(context->textureCount(), std::size_t(kLooks) + 1);
    const std::size_t textureBytes = std::size_t(kSize) * kSize * kSize * 16;
    const double tableMiB = double(textureBytes) / (1024.0 * 1024.0);
    EXPECT_EQ(device->allocatedBytes(), textureBytes);  // the identity alone
    // The identity and the loads in flight (each its decoded table, briefly twice).
    EXPECT_LT(peakMiB() - before, (1 + 2 * kParallelLoads + 6) * tableMiB)
        << "peak grew by " << peakMiB() - before << " MiB for " << kLooks << " tables of " << tableMiB << " MiB";

    const auto used = context->getTexture("6B1D4A57-1C2E-4F11-9A8B-0C1D2E3F0007");
    ASSERT_TRUE(used);
    EXPECT_EQ(FirstTexel(*used), 7.0f / kLooks);
    EXPECT_EQ(device->allocatedBytes(), 2 * textureBytes);
    EXPECT_EQ(context->getTexture("6B1D4A57-1C2E-4F11-9A8B-0C1D2E3F0007")->texture, used->texture);  // made once
}

}  // namespace
}  // namespace vxai::fxplug
