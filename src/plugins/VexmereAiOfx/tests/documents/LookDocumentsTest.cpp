// Look and reference documents against the parameter snapshot: the
// conversions as one table, the reference round trip through xmllint, the
// shared reader and Core's reference reader, and refused imports.

#include "Image.h"
#include "LUTLoader.h"
#include "PluginLog.h"
#include "../PluginLogLines.h"
#include "PluginParams.h"

#include "CPUImage/CPUImage.h"
#include "Core/Reference.h"
#include "Shared/X01CompressedLUT.h"
#include "Shared/X01Doc.h"
#include "Util/Base64.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>

namespace fs = std::filesystem;

namespace {

vxai::X01Doc Read(const fs::path& file) {
    // The result is a variant that holds a document only on success. The check is an EXPECT, as
    // ASSERT cannot be used in a function that returns a value; on failure an empty document lets
    // the test run on.
    auto read = vxai::X01Doc::fromFile(file, {}, false);
    EXPECT_TRUE(std::holds_alternative<vxai::X01Doc>(read)) << file;
    return std::holds_alternative<vxai::X01Doc>(read) ? std::get<vxai::X01Doc>(read) : vxai::X01Doc{};
}

// Export then import through an X01: the written CMParams and the snapshot read back.
TEST(LookDocuments, ExportImportConversions) {
    const fs::path dir = vxai::testing::MakeTempDir("x01");
    // Each row sets fields of a snapshot, then checks one value in the written document and one in
    // the snapshot read back. Where a row also depends on a flag, a UID or the amount, its lambda
    // returns 99 if that part is wrong, so the comparison fails.
    const struct {
        const char* label;
        std::function<void(PluginParams&)> set;
        std::function<double(const vxai::CMParams&)> written;
        // The document's scale differs from the snapshot's: gain 1.25 is stored as the offset
        // 0.25, and cyan 1.2 with an amount of 0.5 as the product 0.6.
        double wantWritten;
        std::function<double(const PluginParams&)> readBack;
        // Not always the value that was set, as limits apply on both ways: push/pull 0 is already
        // written as 0.01, while 2.5 is written unchanged and becomes 2.0 on import.
        double wantRead;
    } cases[] = {
        {"gamma 0.55", [](PluginParams& p) { p.gamma = 0.55f; }, [](const vxai::CMParams& c) { return c.gammaMaster; },
         -0.5, [](const PluginParams& p) { return p.gamma; }, 0.55},
        {"gamma 2", [](PluginParams& p) { p.gammaR = 2.0f; },
         [](const vxai::CMParams& c) { return double(c.gammaOffsets.rgb.x); }, 1.0,
         [](const PluginParams& p) { return p.gammaR; }, 2.0},
        {"gain 1.25", [](PluginParams& p) { p.gain = 1.25f; }, [](const vxai::CMParams& c) { return c.gainMaster; },
         0.25, [](const PluginParams& p) { return p.gain; }, 1.25},
        {"push/pull 0", [](PluginParams& p) { p.pushPullLight = 0.0f; },
         [](const vxai::CMParams& c) { return c.pushPull; }, 0.01, [](const PluginParams& p) { return p.pushPullLight; },
         0.01},
        {"push/pull 2.5", [](PluginParams& p) { p.pushPullLight = 2.5f; },
         [](const vxai::CMParams& c) { return c.pushPull; }, 2.5, [](const PluginParams& p) { return p.pushPullLight; },
         2.0},
        {"cyan with amount", [](PluginParams& p) { p.cmyAmount = 0.5f, p.cmyC = 1.2f; },
         [](const vxai::CMParams& c) { return c.subtractiveC; }, 0.6, [](const PluginParams& p) { return p.cmyC; }, 0.6},
        {"cmy amount of an X01", [](PluginParams& p) { p.cmyAmount = 0.5f, p.cmyM = 1.4f; },
         [](const vxai::CMParams& c) { return c.subtractiveM; }, 0.7,
         [](const PluginParams& p) { return p.cmyAmount == 0.0f ? p.cmyM : 99.0f; }, 0.7},
        {"lift master", [](PluginParams& p) { p.lift = -0.3f, p.liftEnabled = true; },
         [](const vxai::CMParams& c) { return c.modifiersFlag ? c.liftMaster : 99.0; }, -0.3,
         [](const PluginParams& p) { return p.gainEnabled ? p.lift : 99.0f; }, -0.3},
        {"negative by UID", [](PluginParams& p) { p.negativeUid = "N-UID", p.negativeIntensity = 0.7f; },
         [](const vxai::CMParams& c) { return c.negativeGamutUID == "N-UID" ? c.negativeGamutMix : 99.0; }, 0.7,
         [](const PluginParams& p) { return p.negativeUid == "N-UID" ? p.negativeIntensity : 99.0f; }, 0.7},
    };
    for (const auto& c : cases) {
        // A new snapshot for each row keeps one row's settings out of the next; the file itself is
        // simply overwritten.
        PluginParams params;
        c.set(params);
        const fs::path file = dir / "look.x01";
        ASSERT_TRUE(LUTLoader::exportX01(file.string(), params, "My Look", "a note", "Negative, Warm", "t1"));
        const vxai::X01Doc doc = Read(file);
        EXPECT_EQ(doc.name, "My Look");
        EXPECT_TRUE(doc.madeWithChromaloom);
        // The category text "Negative, Warm" is split at the comma into two entries.
        EXPECT_EQ(doc.categories.size(), 2u);
        // The tolerance covers float fields compared with double constants: 0.55f is about 1e-8
        // away from 0.55.
        EXPECT_NEAR(c.written(doc.lookParams), c.wantWritten, 1e-6) << c.label;
        PluginParams back;
        // A start value other than 0 gives the "cmy amount of an X01" row its meaning: it accepts
        // cmyM only if the import has set the amount to 0, since the 0.5 was already multiplied
        // into the stored 0.7.
        back.cmyAmount = 0.3f;
        ASSERT_TRUE(LUTLoader::importX01(file.string(), back));
        EXPECT_EQ(back.refName, "My Look");
        EXPECT_NEAR(c.readBack(back), c.wantRead, 1e-6) << c.label;
    }
}

// Documents written with other CMParams than the plug-in writes.
TEST(LookDocuments, ImportOfContrastPivotAndCmyOffsets) {
    const fs::path dir = vxai::testing::MakeTempDir("import");
    // The contrast row gives gain 1 + 0 + tan(pi/4) = 2. In the lift rows each channel adds its
    // own rgb value and the two cmy values of the other channels: red 0.1 + 0.2 + 0.3 = 0.6, green
    // 0 + 0 + 0.3 = 0.3, blue 0 + 0 + 0.2 = 0.2.
    const struct {
        const char* label;
        std::function<void(vxai::CMParams&)> set;
        std::function<double(const PluginParams&)> got;
        double want;
    } cases[] = {
        {"contrast adds tan(pi/4) to the gain master",
         [](vxai::CMParams& c) { c.contrastFlag = true, c.cdl.contrast = 1.0, c.gainMaster = 0.0; },
         [](const PluginParams& p) { return p.gain; }, 2.0},
        {"pivot moves the printer-light master",
         [](vxai::CMParams& c) { c.pivotFlag = true, c.cdl.pivot = 0.4, c.gainMaster = 0.5, c.cdl.plValue.luma = 0.3; },
         [](const PluginParams& p) { return p.printerLight; }, 0.1},
        {"lift red sums rgb and cmy",
         [](vxai::CMParams& c) { c.liftOffsets.rgb = {0.1f, 0, 0}, c.liftOffsets.cmy = {0, 0.2f, 0.3f}; },
         [](const PluginParams& p) { return p.liftR; }, 0.6},
        {"lift green", [](vxai::CMParams& c) { c.liftOffsets.rgb = {0.1f, 0, 0}, c.liftOffsets.cmy = {0, 0.2f, 0.3f}; },
         [](const PluginParams& p) { return p.liftG; }, 0.3},
        {"lift blue", [](vxai::CMParams& c) { c.liftOffsets.rgb = {0.1f, 0, 0}, c.liftOffsets.cmy = {0, 0.2f, 0.3f}; },
         [](const PluginParams& p) { return p.liftB; }, 0.2},
        {"temperature clamped", [](vxai::CMParams& c) { c.temp = 4000; },
         [](const PluginParams& p) { return p.temperature; }, 1500},
    };
    for (const auto& c : cases) {
        vxai::X01Doc doc;
        doc.name = c.label;
        c.set(doc.lookParams);
        const fs::path file = dir / "in.x01";
        // The shared writer makes the file, so these rows test the import alone, without the
        // plug-in's own export conversions.
        ASSERT_TRUE(doc.tryExportToFile(file));
        PluginParams p;
        ASSERT_TRUE(LUTLoader::importX01(file.string(), p));
        EXPECT_NEAR(c.got(p), c.want, 1e-6) << c.label;
    }
    PluginParams untouched;
    // Set beforehand to show that a failed import returns false and leaves the snapshot as it was.
    untouched.gamma = 0.7f;
    EXPECT_FALSE(LUTLoader::importX01((dir / "missing.x01").string(), untouched));
    EXPECT_EQ(untouched.gamma, 0.7f);
}

TEST(LookDocuments, ReferenceRoundTripThroughTheSharedAndCoreReaders) {
    // Four 16-bit values per pixel, RGBA: red, green, blue and a mid grey, all opaque.
    const std::uint16_t samples[16] = {65535, 0, 0, 65535, 0, 65535, 0, 65535, 0, 0, 65535, 65535, 30000, 30000, 30000, 65535};
    const std::vector<std::uint8_t> png = Image(2, 2, samples).encodePNG();
    // base64encode is given std::byte while encodePNG returns uint8_t, hence the copy.
    std::vector<std::byte> bytes(png.size());
    std::memcpy(bytes.data(), png.data(), png.size());
    PluginParams params;
    params.refName = "Sunset";
    // The channel offsets lie evenly around 0, so the midpoint of the highest and lowest wheel
    // value, (0.3 - 0.1) / 2 = 0.1, is the master again. With uneven offsets the master and the
    // channels would come back split differently.
    params.matchLiftMaster = 0.1f, params.matchLiftR = 0.2f, params.matchLiftG = 0.0f, params.matchLiftB = -0.2f;
    params.matchGainMaster = 1.2f, params.matchGainR = 1.1f, params.matchGainG = 1.0f, params.matchGainB = 0.9f;
    params.matchSaturation = 0.25f;
    params.cmyAmount = 0.5f, params.cmyC = 1.2f;
    vxai::X01Doc written;
    ASSERT_TRUE(LUTLoader::exportX02(params, vxai::base64encode(bytes), &written));
    // The export puts the new document's UID into params.refUid, which also names the file, so the
    // path can only be built after the call.
    const fs::path file = fs::path(getX02Path(UserReferences)) / (params.refUid + ".x02");
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(written.uid, params.refUid);
    // Needs xmllint on the PATH. It prints nothing for well-formed XML and returns 0.
    EXPECT_EQ(vxai::testing::RunCommand("xmllint --noout '" + file.string() + "' 2>&1").status, 0);

    vxai::X01Doc doc = Read(file);
    EXPECT_EQ(doc.name, "Sunset");
    ASSERT_TRUE(doc.refText);
    doc.refRecord = vxai::X01RefFromString(*doc.refText);  // Core's reading of the record
    ASSERT_TRUE(doc.refRecord);
    EXPECT_EQ(doc.intent, vxai::X01DocIntent{2});
    // Asking for a size of 0 x 0 gives the picture at its own width, 2 here.
    const auto picture = vxai::GetReferenceImage(doc, glm::ivec2(0, 0));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size().x, 2);

    PluginParams back;
    ASSERT_TRUE(LUTLoader::importX02(file.string(), back));
    EXPECT_EQ(back.refUid, params.refUid);
    // The test sets neither idtName nor odtName, so these two UIDs are the defaults that a
    // reference gets.
    EXPECT_EQ(back.idtName, "5D486E43-BCE8-40E5-9471-D3EE4AD44245");
    EXPECT_EQ(back.odtName, "88181F53-F403-41D6-BC80-D199E01D0C62");
    EXPECT_NEAR(back.matchLiftMaster, 0.1f, 1e-6);  // the wheel (0.3, 0.1, -0.1), master its midpoint
    EXPECT_NEAR(back.matchLiftR, 0.2f, 1e-6);
    EXPECT_NEAR(back.matchLiftB, -0.2f, 1e-6);
    // Master and channel are compared as a product, 1.2 * 1.1 = 1.32, which holds however the
    // import splits the two.
    EXPECT_NEAR(back.matchGainMaster * back.matchGainR, 1.32f, 1e-5);
    EXPECT_NEAR(back.matchSaturation, 0.25f, 1e-6);
    // Cyan 1.2 times the amount 0.5 comes back as 0.6 with an amount of 1, so the product is kept.
    // The import of an X01 sets the amount to 0 instead.
    EXPECT_NEAR(back.cmyC, 0.6f, 1e-6);
    EXPECT_EQ(back.cmyAmount, 1.0f);
    EXPECT_FALSE(back.refImageData.empty());
}

TEST(LookDocuments, RefusedOrDegenerateReferencesChangeNothingOrStayFinite) {
    const fs::path dir = vxai::testing::MakeTempDir("x02");
    // Reference text that is no reference record: nothing of the snapshot changes.
    vxai::X01Doc bad;
    bad.name = "Broken";
    // A look value next to the broken record: if the import took over the look part before it
    // checked the reference text, p.saturation would no longer be 0.
    bad.lookParams.sat = 0.5;
    bad.lookParams.satFlag = true;
    bad.refText = "{not json";
    ASSERT_TRUE(bad.tryExportToFile(dir / "bad.x02"));
    PluginParams p;
    p.refName = "before";
    EXPECT_FALSE(LUTLoader::importX02((dir / "bad.x02").string(), p));
    EXPECT_EQ(p.refName, "before");
    EXPECT_TRUE(p.refUid.empty());
    EXPECT_EQ(p.saturation, 0.0f);

    // No reference text: the look part only.
    vxai::X01Doc look;
    look.name = "Look only";
    look.lookParams.sat = 0.5;
    ASSERT_TRUE(look.tryExportToFile(dir / "look.x02"));
    PluginParams q;
    // The match settings come from the reference record, so without one this value must survive
    // while the look's saturation is still taken over.
    q.matchLiftMaster = 0.4f;
    ASSERT_TRUE(LUTLoader::importX02((dir / "look.x02").string(), q));
    EXPECT_EQ(q.saturation, 0.5f);
    EXPECT_EQ(q.matchLiftMaster, 0.4f);

    // A gamma wheel master of 0: neutral channels, never inf or NaN.
    PluginParams zero;
    zero.matchGammaMaster = 0.0f;
    // An empty picture text and a null document pointer are both accepted; the document is written
    // all the same.
    ASSERT_TRUE(LUTLoader::exportX02(zero, "", nullptr));
    PluginParams r;
    ASSERT_TRUE(LUTLoader::importX02((fs::path(getX02Path(UserReferences)) / (zero.refUid + ".x02")).string(), r));
    EXPECT_EQ(r.matchGammaMaster, 0.0f);
    // A master of 0 leaves nothing to divide the channels by, so red comes back as the neutral 1.
    EXPECT_EQ(r.matchGammaR, 1.0f);
    EXPECT_TRUE(std::isfinite(r.matchGammaG));

    // Writing where no file can be made: false, no exception.
    EXPECT_FALSE(LUTLoader::exportX01((dir / "no/such/folder/x.x01").string(), PluginParams{}, "n", "", "", ""));
}

TEST(LookDocuments, LoadX01TakesOneAndThreeDimensionalLooks) {
    const fs::path dir = vxai::testing::MakeTempDir("lut");
    vxai::X01Doc doc;
    doc.name = "Curve";
    // All 17 entries are equal, but their three channels differ, so a mix-up of channels would
    // show.
    std::vector<glm::vec4> entries(17, glm::vec4(0.5f, 0.25f, 0.125f, 1.0f));
    doc.lookLUT.value = vxai::X01CompressedLUT(entries.cbegin(), entries.cend(), 1, 17, vxai::CompressionAlgorithm::Deflate);
    doc.lookLUT.loaded = true;
    ASSERT_TRUE(doc.tryExportToFile(dir / "curve.x01"));
    LUTLoader lut;
    ASSERT_TRUE(lut.loadX01(dir / "curve.x01"));
    EXPECT_EQ(lut.getLUTType(), LUT_1D);
    EXPECT_EQ(lut.getDimensions(), 17u);
    // The table holds three floats per entry, without the alpha: index 50 = 3 * 16 + 2 is the blue
    // value of the last entry.
    EXPECT_EQ(lut.getPtr()[50], 0.125f);
    EXPECT_EQ(lut.getUID(), doc.uid);
    // A document without a look table can be written, but loadX01 refuses it.
    vxai::X01Doc none;
    ASSERT_TRUE(none.tryExportToFile(dir / "none.x01"));
    LUTLoader empty;
    EXPECT_FALSE(empty.loadX01(dir / "none.x01"));
}

}  // namespace

namespace {

// A show look written by the shared writer, with a pre-process table of the
// given dimensions and size (none for size 0).
fs::path ShowLook(const fs::path& dir, const char* name, int dims, int size) {
    vxai::X01Doc doc;
    doc.name = name;
    doc.madeWithChromaloom = true;
    // Set even when no table follows, so that the size 0 case shows a flag without a table
    // enabling no stage.
    doc.lookParams.preProcessFlag = true;
    doc.lookParams.preProcessMix = 0.6;
    if (size > 0) {
        // A 3D table has size cubed entries, 125 for size 5; a 1D table has one entry per step.
        const std::size_t count = dims == 3 ? std::size_t(size) * size * size : std::size_t(size);
        std::vector<glm::vec4> entries(count);
        // Red runs through 0, 1/7 ... 6/7 and starts again, so the table is not constant and a
        // lost or shifted entry would change the data.
        for (std::size_t i = 0; i < count; ++i) entries[i] = glm::vec4(float(i % 7) / 7.0f, 0.5f, 0.25f, 1.0f);
        doc.preProcessLUT.value = vxai::X01CompressedLUT(entries.cbegin(), entries.cend(), dims, size,
                                                         vxai::CompressionAlgorithm::Deflate);
        doc.preProcessLUT.loaded = true;
    }
    const fs::path file = dir / (std::string(name) + ".x01");
    EXPECT_TRUE(doc.tryExportToFile(file));
    return file;
}

}  // namespace

// The pre-process stage travels with the look: an imported show look names
// its document, a look saved from the snapshot carries the same table, and a
// look whose table is gone is not written without it.
TEST(LookDocuments, AShowLooksPreProcessTableTravelsWithTheLook) {
    const fs::path dir = vxai::testing::MakeTempDir("preprocess");
    PluginLogLines log;
    const struct {
        const char* name;
        int dims, size;
        bool stage;
    } cases[] = {{"three", 3, 5, true}, {"shaper", 1, 64, false}, {"none", 3, 0, false}};
    // Only the 3D table becomes a stage, with the document's absolute path in preProcessFile. The
    // mix of 0.6 is read in all three cases, with or without a stage.
    for (const auto& c : cases) {
        const fs::path file = ShowLook(dir, c.name, c.dims, c.size);
        PluginParams p;
        ASSERT_TRUE(LUTLoader::importX01(file.string(), p)) << c.name;
        EXPECT_EQ(p.preProcessEnabled, c.stage) << c.name;
        EXPECT_EQ(p.preProcessFile, c.stage ? fs::absolute(file).string() : std::string()) << c.name;
        EXPECT_FLOAT_EQ(p.preProcessMix, 0.6f) << c.name;
    }
    // Exactly one line, from the "shaper" case: a look without any table is not reported this way.
    EXPECT_EQ(log.count("is a 1D table of size 64: no pre-process stage"), 1);

    PluginParams p;
    const fs::path source = ShowLook(dir, "source", 3, 5);
    // The snapshot keeps the path of the source document, not its table, so the export below has
    // to read that document again.
    ASSERT_TRUE(LUTLoader::importX01(source.string(), p));
    const fs::path saved = dir / "saved.x01";
    ASSERT_TRUE(LUTLoader::exportX01(saved.string(), p, "Saved", "", "", ""));
    vxai::X01Doc back = Read(saved), original = Read(source);
    ASSERT_TRUE(back.compressedPreProcessLUT().has_value());
    // Compares the compressed bytes, which is stricter than comparing table values.
    EXPECT_EQ(back.compressedPreProcessLUT()->data, original.compressedPreProcessLUT()->data);
    EXPECT_TRUE(back.lookParams.preProcessFlag);
    EXPECT_NEAR(back.lookParams.preProcessMix, 0.6, 1e-6);

    // With the source gone, the export must fail before it creates its file: a look without its
    // table would render differently.
    fs::remove(source);
    EXPECT_FALSE(LUTLoader::exportX01((dir / "lost.x01").string(), p, "Lost", "", "", ""));
    EXPECT_FALSE(fs::exists(dir / "lost.x01"));
    EXPECT_EQ(log.count("cannot be read: nothing was written"), 1);
}
