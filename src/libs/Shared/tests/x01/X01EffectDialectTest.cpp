// The effect plug-ins' rules for look documents, against XML written by hand:
// texts that convert instead of failing the document, a missing name or UID
// that stays missing, and the writer's form; the desktop keeps its own rules.

#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"
#include "Util/Base64.h"
#include "VxaiTesting/TestEnvironment.h"
#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>

namespace vxai {
namespace {

namespace fs = std::filesystem;
using vxai::testing::LogCapture;

std::string Xml(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<x01Doc><NAME>n</NAME><UID>U</UID>" + inner + "</x01Doc>\n";
}

std::optional<X01Doc> ReadEffect(const std::string& text) {
    return X01Doc::fromData(text.data(), text.size(), X01Dialect::eEffect);
}

// A 2-point cube as a raw-deflate payload in base64.
std::string CubePayload() {
    const X01LUT lut(3, 2);
    const X01CompressedLUT c(lut.entries.cbegin(), lut.entries.cend(), 3, 2, CompressionAlgorithm::Deflate);
    return base64encode(c.compressed);
}

std::string LUT(const char* tag, const std::string& children) {
    return std::string("<") + tag + ">" + children + "</" + tag + ">";
}

struct Conversion {
    const char* element;
    const char* text;
    std::function<double(const X01Doc&)> member;
    double expected;
    const char* desktopError;  // what the desktop's reader refuses the document with; null when it reads
};

TEST(X01EffectDialect, EveryTextConverts) {
    auto mwcm = [](const X01Doc& d) { return double(d.madeWithChromaloom); };
    auto arw = [](const X01Doc& d) { return double(d.allowRW); };
    auto satF = [](const X01Doc& d) { return double(d.lookParams.satFlag); };
    auto intent = [](const X01Doc& d) { return double(int(d.intent)); };
    auto crunch = [](const X01Doc& d) { return d.lookParams.crunchAmount; };
    auto temp = [](const X01Doc& d) { return d.lookParams.temp; };
    auto offR = [](const X01Doc& d) { return d.lookParams.cdl.plValue.rgb[0]; };
    auto liftY = [](const X01Doc& d) { return d.lookParams.liftOffsets.cmy[2]; };
    auto gainM = [](const X01Doc& d) { return d.lookParams.gainOffsets.cmy[1]; };
    auto pp = [](const X01Doc& d) { return d.lookParams.pushPull; };
    constexpr double kIntMax = std::numeric_limits<std::int32_t>::max();
    const Conversion rows[] = {
        // Flags: Y, y, T, t or 1..9 after white space, a sign and leading zeros.
        {"MWCM", "yes", mwcm, 1, "XML_CAN_NOT_CONVERT_TEXT"},
        {"MWCM", "Yes", mwcm, 1, "XML_CAN_NOT_CONVERT_TEXT"},
        {"SAT_F", "T", satF, 1, "XML_CAN_NOT_CONVERT_TEXT"},
        {"MWCM", "true", mwcm, 1, nullptr},
        {"ARW", " +007", arw, 1, nullptr},
        {"ARW", "-1", arw, 1, nullptr},
        {"MWCM", "no", mwcm, 0, "XML_CAN_NOT_CONVERT_TEXT"},
        {"MWCM", "false", mwcm, 0, nullptr},
        {"ARW", "00", arw, 0, nullptr},
        {"ARW", "0.9", arw, 0, nullptr},
        {"SAT_F", "", satF, 0, "XML_NO_TEXT_NODE"},
        {"SAT_F", "x1", satF, 0, "XML_CAN_NOT_CONVERT_TEXT"},
        // INTENT: the leading integer, 0 for none, any value kept.
        {"INTENT", "", intent, 0, "XML_NO_TEXT_NODE"},
        {"INTENT", "2", intent, 2, nullptr},
        {"INTENT", "7", intent, 7, "XML_ERROR_PARSING_ELEMENT"},
        {"INTENT", "-1", intent, -1, "XML_ERROR_PARSING_ELEMENT"},
        {"INTENT", " 3abc", intent, 3, nullptr},
        {"INTENT", "abc", intent, 0, "XML_CAN_NOT_CONVERT_TEXT"},
        {"INTENT", "99999999999", intent, kIntMax, "XML_ERROR_PARSING_ELEMENT"},
        // Numbers: the leading number, 0 for none (then clamped into range).
        {"CRNCH", "abc", crunch, 0, "XML_CAN_NOT_CONVERT_TEXT"},
        {"CRNCH", "", crunch, 0, "XML_NO_TEXT_NODE"},
        {"CRNCH", "0.25abc", crunch, 0.25, nullptr},
        {"TMP", "1234.56", temp, 1234.56, nullptr},
        {"TMP", "-2000", temp, -1500, nullptr},
        {"OFF_R", "junk", offR, 0, "XML_CAN_NOT_CONVERT_TEXT"},
        {"OFF_R", "-0.125", offR, -0.125, nullptr},
        {"PP", "nan", pp, 0.01, nullptr},  // 0, clamped to the lower bound
        // Beyond the type's range: the largest value of its sign, then clamped
        // into range (strtod gives HUGE_VAL; the element's range takes over).
        {"TMP", "1e999", temp, 1500, nullptr},
        {"TMP", "-inf", temp, -1500, nullptr},
        {"OFF_R", "1e39", offR, 1, nullptr},
        {"PP", "1e999", pp, 3, nullptr},
        // The per-channel lights hold doubles: nine and ten digits stay.
        {"OFF_R", "0.123456789", offR, 0.123456789, nullptr},
        {"LIFT_Y", "0.3333333333", liftY, 0.3333333333, nullptr},
        {"GAIN_M", "-0.987654321", gainM, -0.987654321, nullptr},
    };
    for (const Conversion& row : rows) {
        const std::string xml = Xml(std::string("<") + row.element + ">" + row.text + "</" + row.element + ">");
        const auto doc = ReadEffect(xml);
        ASSERT_TRUE(doc) << row.element << " " << row.text;
        EXPECT_EQ(row.member(*doc), row.expected) << row.element << " \"" << row.text << "\"";
        LogCapture log;
        const auto desktop = X01Doc::fromData(xml.data(), xml.size());
        if (row.desktopError) {
            EXPECT_FALSE(desktop) << row.element << " " << row.text;
            EXPECT_TRUE(log.has(row.desktopError)) << row.element << " " << row.text << ": " << log.text();
        } else {
            ASSERT_TRUE(desktop) << row.element << " " << row.text;
        }
    }
}

TEST(X01EffectDialect, AMalformedLUTElementLosesOnlyThatLUT) {
    const std::string good = "<XL_ND>3</XL_ND><XL_S>2</XL_S><XL_C>4</XL_C><XL_LD>" + CubePayload() + "</XL_LD>";
    struct Row {
        const char* name;
        std::string children;
    };
    const Row rows[] = {
        {"no XL_C", "<XL_ND>3</XL_ND><XL_S>2</XL_S><XL_LD>" + CubePayload() + "</XL_LD>"},
        {"no XL_ND", "<XL_S>2</XL_S><XL_C>4</XL_C><XL_LD>" + CubePayload() + "</XL_LD>"},
        {"no XL_LD", "<XL_ND>3</XL_ND><XL_S>2</XL_S><XL_C>4</XL_C>"},
        {"text size", "<XL_ND>3</XL_ND><XL_S>two</XL_S><XL_C>4</XL_C><XL_LD>" + CubePayload() + "</XL_LD>"},
        {"bad payload", "<XL_ND>3</XL_ND><XL_S>2</XL_S><XL_C>4</XL_C><XL_LD>AAAA</XL_LD>"},
    };
    for (const Row& row : rows) {
        // Broken as the look LUT beside a sound pre-process LUT, then the reverse.
        for (const bool brokenLook : {true, false}) {
            const std::string xml = Xml(LUT("XLK3", brokenLook ? row.children : good) +
                                        LUT("XPLK3", brokenLook ? good : row.children));
            LogCapture log;
            auto doc = ReadEffect(xml);
            ASSERT_TRUE(doc) << row.name;
            EXPECT_EQ(doc->compressedLUT().has_value(), !brokenLook) << row.name;
            EXPECT_EQ(doc->compressedPreProcessLUT().has_value(), brokenLook) << row.name;
            EXPECT_TRUE(log.has(brokenLook ? "ERR: compressed LUT isn't ready to process in"
                                           : "ERR: compressed pre-process LUT isn't ready to process in"))
                << row.name << ": " << log.text();
            EXPECT_EQ(doc->name, "n");
        }
    }
    // The desktop refuses a document whose LUT element lacks a child.
    const std::string missing = Xml(LUT("XLK3", rows[0].children));
    EXPECT_FALSE(X01Doc::fromData(missing.data(), missing.size()));
}

// The lines of the table operations that the plug-ins' reader does not reach
// with a document: a file that does not open, a decoded payload that does not
// fill its table, a table that cannot be stored again. The desktop keeps its
// own words (or its silence) for the same failures.
TEST(X01EffectDialect, TableFailuresAreLoggedInThePlugInsWords) {
    struct Row {
        const char* name;
        std::function<bool(X01Dialect)> fails;  // true when the step failed, as it must
        std::vector<std::string> effect;
        std::vector<std::string> desktop;
    };
    const fs::path missing = testing::MakeTempDir("effectlog") / "missing.x01";
    const auto decoded = [](int dims, int size, std::size_t triples) {
        X01CompressedLUT p;
        p.numDimensions = dims;
        p.size = size;
        p.data.assign(triples, glm::vec3(0.5f));
        return p;
    };
    const Row rows[] = {
        {"file that does not open",
         [&](X01Dialect d) { return std::holds_alternative<std::string>(X01Doc::fromFile(missing, {}, false, d)); },
         {"ERR: unable to parse XML doc A (fromFile), " + missing.string()},
         {}},
        {"payload short of its table",
         [&](X01Dialect d) { return !X01LUT::FromCompressed(decoded(3, 2, 7), d); },
         {"ERR: decompressed x01 size (84) not a match for target size (96) in FromCompressed"},
         {}},
        {"payload of two dimensions",
         [&](X01Dialect d) { return !X01LUT::FromCompressed(decoded(2, 2, 4), d); },
         {"ERR: unrecognized dim count (2) in FromCompressed",
          "ERR: decompressed x01 size (48) not a match for target size (0) in FromCompressed"},
         {}},
        {"undecodable payload",
         [&](X01Dialect d) {
             X01CompressedLUT p;
             p.numDimensions = 1;
             p.size = 2;
             p.compressor = 3;
             p.compressed.assign(4, std::byte{0xfd});
             return !p.processCompressedData(d);
         },
         {"ERR: unable to decompress data {length = 4, bytes = 0xfdfdfdfd} (the codec refuses the bytes) in "
          "processCompressedData"},
         {"Unable to decompress data of length 4"}},
    };
    for (const Row& row : rows) {
        for (const X01Dialect dialect : {X01Dialect::eEffect, X01Dialect::eDesktop}) {
            LogCapture log;
            EXPECT_TRUE(row.fails(dialect)) << row.name;
            const auto& lines = dialect == X01Dialect::eEffect ? row.effect : row.desktop;
            for (const std::string& line : lines)
                EXPECT_EQ(log.count(line), 1) << row.name << ": " << line << " in\n" << log.text();
            EXPECT_EQ(log.lines().size(), lines.size()) << row.name << ":\n" << log.text();
        }
    }

    // The plug-ins' payload of a table: none without entries, or without a codec.
    LogCapture log;
    X01LUT emptied(3, 2);
    emptied.entries.clear();
    EXPECT_FALSE(X01CompressedLUT::FromLUT(emptied, 4));
    EXPECT_TRUE(log.has("ERR: no LUT data available, bailing, FromLUT")) << log.text();
    EXPECT_FALSE(X01CompressedLUT::FromLUT(X01LUT(3, 2), 0));
    EXPECT_TRUE(log.has("ERR: unable to compress data {length = 96, bytes = 0x00000000 00000000 ... 0000803f} using "
                        "alg 0 in FromLUT"))
        << log.text();
    const auto stored = X01CompressedLUT::FromLUT(X01LUT(3, 2), 4);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->code(), 4);
    X01CompressedLUT back = *stored;
    back.data.clear();
    ASSERT_TRUE(back.processCompressedData(X01Dialect::eEffect));
    EXPECT_EQ(back.data, X01LUT(3, 2).rgbData());
}

TEST(X01EffectDialect, AFileWithoutNameOrUIDHasNeither) {
    const fs::path dir = testing::MakeTempDir("x01effect");
    const fs::path file = dir / "anonymous.x01";
    std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<x01Doc><TMP>100</TMP><XPLK3><XL_ND>3</XL_ND>"
                           "<XL_S>2</XL_S><XL_C>4</XL_C><XL_LD>"
                        << CubePayload() << "</XL_LD></XPLK3></x01Doc>\n";
    for (int load = 0; load < 2; ++load) {
        auto read = X01Doc::fromFile(file, {}, false, X01Dialect::eEffect);
        ASSERT_TRUE(std::holds_alternative<X01Doc>(read));
        X01Doc& doc = std::get<X01Doc>(read);
        EXPECT_EQ(doc.name, "");
        EXPECT_EQ(doc.uid, "");
        EXPECT_FALSE(doc.lookParams.preProcessUID);  // a document without UID names no pre-process LUT

        const fs::path out = dir / "out.x01";
        LogCapture log;
        try {
            doc.exportToFile(out);
            ADD_FAILURE() << "exported without a name";
        } catch (const X01ExportError& e) {
            EXPECT_STREQ(e.what(), "Name Missing");
        }
        EXPECT_TRUE(log.has("ERR: unable to export, name missing in exportToFile")) << log.text();
        doc.name = "Named";
        EXPECT_EQ(doc.tryExportToFile(out).error(), "UID missing");
        EXPECT_TRUE(log.has("ERR: unable to export, uid missing in exportToFile")) << log.text();
        doc.uid = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0101";
        EXPECT_EQ(doc.tryExportToFile({}).error(), "No path specified");
        EXPECT_FALSE(fs::exists(out));
        EXPECT_TRUE(doc.tryExportToFile(out).has_value());
        EXPECT_TRUE(fs::exists(out));
        fs::remove(out);
    }
    // The desktop still names such a document and gives it a UUID of its own.
    auto desktop = X01Doc::fromFile(file, {}, false);
    ASSERT_TRUE(std::holds_alternative<X01Doc>(desktop));
    EXPECT_EQ(std::get<X01Doc>(desktop).name, "Untitled Show Look");
    EXPECT_EQ(std::get<X01Doc>(desktop).uid.size(), 36u);
}

TEST(X01EffectDialect, TheWriterKeepsEveryStageUIDTheLUTOrderAndTheDigits) {
    const std::string lut = "<XL_ND>3</XL_ND><XL_S>2</XL_S><XL_C>4</XL_C><XL_LD>" + CubePayload() + "</XL_LD>";
    const std::string source = Xml("<TMP>1234.56</TMP><PP>1.0000001</PP><OFF_R>0.123456789</OFF_R>"
                                   "<GAMMA_C>0.3333333333</GAMMA_C><XAK2>AAAA</XAK2>" + LUT("XLK3", lut) +
                                   LUT("XPLK3", lut) + "<P_G_N>5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0005</P_G_N>");
    auto doc = ReadEffect(source);
    ASSERT_TRUE(doc);
    const std::string text = doc->exportToString();
    for (const char* empty : {"<N_G_N></N_G_N>", "<P_C_N></P_C_N>", "<PPR_N></PPR_N>"})
        EXPECT_NE(text.find(empty), std::string::npos) << empty << "\n" << text;
    EXPECT_NE(text.find("<P_G_N>5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0005</P_G_N>"), std::string::npos);
    EXPECT_EQ(text.find("<HOST>"), std::string::npos);  // the one element left out when absent
    const auto album = text.find("<XAK2>"), pre = text.find("<XPLK3>"), look = text.find("<XLK3>");
    ASSERT_NE(look, std::string::npos);
    EXPECT_LT(album, pre);
    EXPECT_LT(pre, look);
    EXPECT_NE(text.find("<TMP>1234.56</TMP>"), std::string::npos) << text;
    EXPECT_NE(text.find("<PP>1.0000001</PP>"), std::string::npos) << text;
    EXPECT_NE(text.find("<OFF_R>0.123456789</OFF_R>"), std::string::npos) << text;
    EXPECT_NE(text.find("<GAMMA_C>0.3333333333</GAMMA_C>"), std::string::npos) << text;
    EXPECT_NE(text.find("<PIVOT>0.4</PIVOT>"), std::string::npos) << text;
    EXPECT_NE(text.find("<GLBL>1</GLBL>"), std::string::npos) << text;
    auto back = ReadEffect(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->lookParams.temp, 1234.56);
    EXPECT_EQ(back->lookParams.pushPull, 1.0000001);
    EXPECT_FALSE(back->lookParams.negativeGamutUID.has_value() && !back->lookParams.negativeGamutUID->empty());

    // The desktop writes its own form of the same document.
    auto desktop = X01Doc::fromData(source.data(), source.size());
    ASSERT_TRUE(desktop);
    const std::string desktopText = desktop->exportToString();
    EXPECT_NE(desktopText.find("<TMP>1234.6</TMP>"), std::string::npos);
    EXPECT_EQ(desktopText.find("<N_G_N>"), std::string::npos);
    EXPECT_LT(desktopText.find("<XLK3>"), desktopText.find("<XPLK3>"));
}

// Hand-edited files, read as an XML event parser reads them: of a repeated
// element the last one counts, and a comment inside an element is no end of
// its text. The desktop's reader keeps the first of a repeated element.
TEST(X01EffectDialect, RepeatedElementsAndCommentsInHandEditedFiles) {
    const std::string lut = "<XL_ND>3</XL_ND><XL_S>2</XL_S><XL_C>4</XL_C><XL_LD>" + CubePayload() + "</XL_LD>";
    const std::string payload = CubePayload();
    const std::string split = payload.substr(0, 10) + "<!-- cut here -->" + payload.substr(10);
    struct Row {
        const char* name;
        std::string inner;
        std::function<bool(const X01Doc&)> holds;
    };
    const Row rows[] = {
        {"the last NAME", "<NAME>First</NAME><NAME>Second</NAME>", [](const X01Doc& d) { return d.name == "Second"; }},
        {"the last TMP", "<TMP>100</TMP><TMP>-200</TMP>", [](const X01Doc& d) { return d.lookParams.temp == -200; }},
        {"a broken XLK3, then a good one", LUT("XLK3", "<XL_ND>3</XL_ND>") + LUT("XLK3", lut),
         [](const X01Doc& d) { return d.lookLUT.value.has_value() && d.lookLUT.value->size == 2; }},
        {"the last XL_S of a LUT", LUT("XLK3", "<XL_S>7</XL_S>" + lut),
         [](const X01Doc& d) { return d.lookLUT.value.has_value() && d.lookLUT.value->size == 2; }},
        {"a comment in a name", "<NAME>Fo<!-- c -->o</NAME>", [](const X01Doc& d) { return d.name == "Foo"; }},
        {"comments in a number", "<TMP><!--a-->12<!--b-->5<!--c--></TMP>",
         [](const X01Doc& d) { return d.lookParams.temp == 125; }},
        {"a comment in a payload",
         LUT("XLK3", "<XL_ND>3</XL_ND><XL_S>2</XL_S><XL_C>4</XL_C><XL_LD>" + split + "</XL_LD>"),
         [](const X01Doc& d) { return d.lookLUT.value.has_value() && d.lookLUT.value->size == 2; }},
    };
    for (const Row& row : rows) {
        const std::string xml = Xml(row.inner);
        const auto doc = ReadEffect(xml);
        ASSERT_TRUE(doc) << row.name;
        EXPECT_TRUE(row.holds(*doc)) << row.name << ": " << xml;
    }
    const std::string twice = Xml("<NAME>First</NAME><NAME>Second</NAME>");
    const auto desktop = X01Doc::fromData(twice.data(), twice.size());
    ASSERT_TRUE(desktop);
    EXPECT_EQ(desktop->name, "n");  // the helper's own NAME comes first
}

TEST(X01EffectDialect, EqualityAndIdentityFollowThePlugInsRules) {
    auto doc = ReadEffect(Xml("<MWCM>1</MWCM>"));
    ASSERT_TRUE(doc);
    doc->dirtyFlag = false;
    CMParams params = doc->lookParams;
    params.cdl.errorValue = 0.5;  // the plug-ins compare it
    doc->setCMParams(params);
    EXPECT_TRUE(doc->dirtyFlag);
    doc->dirtyFlag = false;
    params.cdl.liftValue = ColorWheelValue(params.cdl.liftValue.displayRGB(), params.cdl.liftValue.master(),
                                           ColorWheelValue::Additive);  // but not a wheel's control mode
    doc->setCMParams(params);
    EXPECT_FALSE(doc->dirtyFlag);

    const std::string plain = Xml("");
    X01Doc desktop = *X01Doc::fromData(plain.data(), plain.size());
    params = desktop.lookParams;
    params.cdl.errorValue = 0.5;
    desktop.setCMParams(params);
    EXPECT_FALSE(desktop.dirtyFlag);  // the desktop ignores errorValue

    // A pre-process LUT still in the file counts against identity.
    const fs::path file = testing::MakeTempDir("x01effect") / "pre.x01";
    std::ofstream(file) << Xml("<MWCM>1</MWCM>" + LUT("XPLK3", "<XL_ND>3</XL_ND><XL_S>2</XL_S><XL_C>4</XL_C><XL_LD>" +
                                                                    CubePayload() + "</XL_LD>"));
    auto deferred = X01Doc::fromFile(file, {}, true, X01Dialect::eEffect);
    EXPECT_FALSE(std::get<X01Doc>(deferred).isDefinitelyIdentity());
    auto noLUT = ReadEffect(Xml("<MWCM>1</MWCM>"));
    EXPECT_TRUE(noLUT->isDefinitelyIdentity());
}

}  // namespace
}  // namespace vxai
