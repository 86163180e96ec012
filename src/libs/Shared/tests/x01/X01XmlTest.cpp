/*
 * Builds look documents as XML text, reads them back through X01Doc::fromData and
 * X01Doc::fromFile, and checks values, error texts, log lines and exact bytes. Small helpers make
 * the inputs: Xml adds the root, LUTElement makes a table element from raw strings, Payload
 * compresses a known table, and MustRead parses and records a failure. A deferred read leaves the
 * LUTs in the source file until compressedLUT() or a sibling asks, so those tests change or delete
 * the file in between. The log level, exportHostInfoString, the count of deferred reads and the C
 * locale are process-wide, so one test can reach another through them.
 */
#include "Shared/X01Doc.h"
#include "VxaiTesting/TestHelpers.h"
using vxai::testing::LogCapture;
#include "Shared/Json.h"
#include "Shared/X01LUT.h"
#include "x01/X01DocInternal.h"

#include "Util/Base64.h"
#include "Util/Log.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <clocale>
#include <fstream>
#include <random>
#include <sstream>

namespace vxai {
namespace {

namespace fs = std::filesystem;

// The inner text goes in unescaped, so callers pass finished markup and can also pass entities or
// broken values on purpose.
std::string Xml(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<x01Doc>" + inner + "</x01Doc>\n";
}

// Binary mode keeps the bytes exactly as given. The stream is a temporary that closes at the end
// of its statement, so the file is complete on return. Without a folder each call makes a
// temporary one; tests that depend on the location pass their own.
fs::path WriteFile(const std::string& text, const std::string& name = "d.x01", fs::path folder = {}) {
    if (folder.empty())
        folder = testing::MakeTempDir("x01");
    const fs::path file = folder / name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ASSERT macros need a function returning void, so a failed read is recorded with EXPECT and an
// empty document is handed back. The calling test then goes on and may report further failures
// that follow from the first.
X01Doc MustRead(const std::string& text) {
    auto doc = X01Doc::fromData(text.data(), text.size());
    EXPECT_TRUE(doc.has_value()) << text;
    return doc ? std::move(*doc) : X01Doc();
}

// A non-trivial table as a payload compressed with the given codec.
X01CompressedLUT Payload(CompressionAlgorithm alg, int size = 5) {
    X01LUT lut(3, size);
    // Each channel gets a different curve, so swapped channels or a table left at its starting
    // values would show in a comparison. An entry (0.5, 0.25, 1) becomes (0.25, 0.75, 0.75). The
    // fourth component is not stored: a compressed entry takes 12 bytes, three floats.
    for (auto& e : lut.entries)
        e = glm::vec4(e.r * e.r, 1.0f - e.g, 0.5f * e.b + 0.25f, 1.0f);
    return X01CompressedLUT(lut.entries.cbegin(), lut.entries.cend(), 3, size, alg);
}

// The numbers are taken as strings so that a case can give a word, a negative or a huge size where
// a number belongs. The ld text must already be base64; it is written as it stands.
std::string LUTElement(const char* tag, const std::string& nd, const std::string& s, const std::string& c,
                       const std::string& ld) {
    return std::string("<") + tag + "><XL_ND>" + nd + "</XL_ND><XL_S>" + s + "</XL_S><XL_C>" + c +
           "</XL_C><XL_LD>" + ld + "</XL_LD></" + tag + ">";
}

// ---- Reading --------------------------------------------------------------------

struct ReadFailure {
    const char* name;
    std::string text;
    std::string fileError;  // fromFile's error text
    std::string logLine;    // what fromData logs
};

TEST(X01Read, FailuresGiveTheirErrors) {
    // Holds the dimensions and the size only, so that a case can add one of XL_C and XL_LD and
    // leave out the other.
    const std::string lut3 = "<XL_ND>3</XL_ND><XL_S>2</XL_S>";
    std::string deep;
    // The elements are never closed, yet the expected error is the one for depth. The parser
    // therefore has to give up on the way down, before it reaches the end of the text and finds
    // them open.
    for (int i = 0; i < 1000; ++i)
        deep += "<a>";
    // fromFile returns the bare error name, while fromData logs it with the stage in front: "Error
    // parsing xml" when the text is not well-formed, "Error parsing fields" when the XML is fine
    // but a value is not. Damage in a required number or in the structure of a LUT element refuses
    // the whole document, unlike an undecodable payload, which costs only that LUT.
    const ReadFailure cases[] = {
        {"empty file", "", "XML_ERROR_EMPTY_DOCUMENT", "Error parsing xml: XML_ERROR_EMPTY_DOCUMENT"},
        {"other root", "<?xml version=\"1.0\"?><look/>", "No <x01Doc> element.", "Not an X01/X02 doc"},
        {"not well-formed", "<x01Doc><NAME>a</x01Doc>", "XML_ERROR_MISMATCHED_ELEMENT",
         "Error parsing xml: XML_ERROR_MISMATCHED_ELEMENT"},
        {"nested too deep", "<x01Doc>" + deep, "XML_ELEMENT_DEPTH_EXCEEDED",
         "Error parsing xml: XML_ELEMENT_DEPTH_EXCEEDED"},
        {"intent 4", Xml("<INTENT>4</INTENT>"), "XML_ERROR_PARSING_ELEMENT",
         "Error parsing fields: XML_ERROR_PARSING_ELEMENT"},
        {"intent -1", Xml("<INTENT>-1</INTENT>"), "XML_ERROR_PARSING_ELEMENT",
         "Error parsing fields: XML_ERROR_PARSING_ELEMENT"},
        {"empty number", Xml("<CRNCH></CRNCH>"), "XML_NO_TEXT_NODE", "Error parsing fields: XML_NO_TEXT_NODE"},
        {"word as number", Xml("<CRNCH>abc</CRNCH>"), "XML_CAN_NOT_CONVERT_TEXT",
         "Error parsing fields: XML_CAN_NOT_CONVERT_TEXT"},
        {"word as flag", Xml("<MWCM>yes</MWCM>"), "XML_CAN_NOT_CONVERT_TEXT",
         "Error parsing fields: XML_CAN_NOT_CONVERT_TEXT"},
        {"float member empty", Xml("<OFF_R/>"), "XML_NO_TEXT_NODE", "Error parsing fields: XML_NO_TEXT_NODE"},
        {"LUT without XL_C", Xml("<XLK3>" + lut3 + "<XL_LD></XL_LD></XLK3>"), "XML_ERROR_PARSING",
         "Error parsing fields: XML_ERROR_PARSING"},
        {"LUT without XL_LD", Xml("<XPLK3>" + lut3 + "<XL_C>4</XL_C></XPLK3>"), "XML_ERROR_PARSING",
         "Error parsing fields: XML_ERROR_PARSING"},
        {"LUT size not a number", Xml(LUTElement("XLK3", "3", "big", "4", "")), "XML_CAN_NOT_CONVERT_TEXT",
         "Error parsing fields: XML_CAN_NOT_CONVERT_TEXT"},
    };
    for (const auto& c : cases) {
        const fs::path file = WriteFile(c.text);
        auto result = X01Doc::fromFile(file, file.parent_path(), false);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.name;
        EXPECT_EQ(std::get<std::string>(result), c.fileError) << c.name;
        // The capture starts after the file read, so the expected line has to come from fromData.
        LogCapture log;
        EXPECT_FALSE(X01Doc::fromData(c.text.data(), c.text.size()).has_value()) << c.name;
        EXPECT_TRUE(log.has(c.logLine)) << c.name << ": " << log.text();
    }
    auto missing = X01Doc::fromFile(testing::MakeTempDir() / "none.x01", {}, false);
    EXPECT_EQ(std::get<std::string>(missing), "Failed to open file");
    const fs::path folder = testing::MakeTempDir() / "folder.x01";
    fs::create_directory(folder);
    // A folder opens differently from a missing file and gets its own message. Only the start of
    // the text is compared: rfind with position 0 matches at the very beginning or not at all.
    auto notAFile = X01Doc::fromFile(folder, {}, false);
    ASSERT_TRUE(std::holds_alternative<std::string>(notAFile));
    EXPECT_EQ(std::get<std::string>(notAFile).rfind("Not a look document file", 0), 0u);
    const fs::path huge = testing::MakeTempDir() / "huge.x01";
    std::ofstream(huge) << "<x01Doc>";
    // The file grows to 629145600 bytes, with zeros after the root tag. The answer is the one a
    // folder gets and not an XML error, so the refusal comes from the file itself, before its text
    // is parsed.
    fs::resize_file(huge, std::uintmax_t{600} << 20);  // sparse: costs no disk
    auto tooLarge = X01Doc::fromFile(huge, {}, false);
    ASSERT_TRUE(std::holds_alternative<std::string>(tooLarge));
    EXPECT_EQ(std::get<std::string>(tooLarge).rfind("Not a look document file", 0), 0u);
    LogCapture log;
    EXPECT_FALSE(X01Doc::fromData(nullptr, 0).has_value());
    EXPECT_TRUE(log.has("Error parsing xml: XML_ERROR_EMPTY_DOCUMENT"));
}

TEST(X01Read, ValueForms) {
    struct Flag { const char* text; bool value; };
    // The first entry spells out Flag because the list's type is deduced from it; the bare braces
    // after it convert to that type. Any of the listed non-zero numbers, hexadecimal included,
    // counts as true, whereas a word such as "yes" is an error.
    for (const Flag f : {Flag{"true", true}, {"TRUE", true}, {"True", true}, {"2", true}, {"0x10", true},
                         {"0", false}, {"false", false}, {"FALSE", false}}) {
        EXPECT_EQ(MustRead(Xml(std::string("<MWCM>") + f.text + "</MWCM>")).madeWithChromaloom, f.value) << f.text;
    }
    // One document covers many reading rules. The unknown ZZZ is skipped, "0.25abc" gives its
    // leading number, "a,,b," loses its empty entries, the first of two NAME elements counts, a
    // space before a number is allowed, and &#233; becomes the two UTF-8 bytes C3 A9.
    X01Doc doc = MustRead(Xml(
        "<ZZZ>ignored</ZZZ><CRNCH>0.25abc</CRNCH><TAGS>a,,b,</TAGS><CATS> a </CATS><NAME>first</NAME>"
        "<NAME>second</NAME><CONTRAST>5</CONTRAST><INTENT>3</INTENT><OFF_G> -0.5</OFF_G>"
        "<NOTE>x &amp; y &lt;z&gt; &quot;q&quot; &#233;</NOTE><UID>U-1</UID><PP>0</PP>"));
    EXPECT_DOUBLE_EQ(doc.lookParams.crunchAmount, 0.25);
    EXPECT_EQ(doc.tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(doc.categories, (std::vector<std::string>{" a "}));  // list entries are not trimmed
    EXPECT_EQ(doc.name, "first");
    EXPECT_EQ(doc.lookParams.cdl.contrast, 2.0);    // clamped to its range
    EXPECT_EQ(doc.lookParams.pushPull, 0.01);       // likewise
    EXPECT_EQ(doc.intent, X01DocIntent::eOutputTransform);
    EXPECT_EQ(doc.lookParams.cdl.plValue.rgb[1], -0.5f);
    EXPECT_EQ(doc.note, "x & y <z> \"q\" \xC3\xA9");
    EXPECT_EQ(doc.uid, "U-1");
    // Two values were clamped on the way in, yet reading does not mark the document as changed.
    EXPECT_FALSE(doc.dirtyFlag);

    // An empty root is a default document with a new UUID.
    const fs::path file = WriteFile(Xml(""));
    auto read = X01Doc::fromFile(file, {}, false);
    X01Doc& empty = std::get<X01Doc>(read);
    EXPECT_EQ(empty.name, "Untitled Show Look");
    EXPECT_FALSE(empty.uid.empty());
    EXPECT_EQ(empty.srcURL, file);
    EXPECT_FALSE(empty.compressedLUT().has_value() || empty.hasReference());
}

// "nan" and "inf" parse as numbers but count as absent: the members keep their
// defaults, and the document's JSON form reads back.
TEST(X01Read, NonFiniteNumbersCountAsAbsent) {
    // 1e999 is beyond the range of a double and becomes infinity, so it falls under the same rule
    // as the written "inf". GLBL is an ordinary value among the others and shows that the read
    // carries on past them.
    const X01Doc doc = MustRead(Xml("<PP>nan</PP><TMP>-inf</TMP><OFF_R>NaN</OFF_R><CONTRAST>1e999</CONTRAST>"
                                    "<SAT>infinity</SAT><GLBL>0.25</GLBL><CM_BLEND>nan</CM_BLEND>"));
    CMParams expected;
    expected.global = 0.25;
    EXPECT_EQ(doc.lookParams, expected);
    EXPECT_FALSE(doc.cmBlend.has_value());
    // nlohmann::json writes NaN and infinity as null, which would not come back as a number. A
    // non-finite member left in the parameters would therefore break this round trip.
    const nlohmann::json form = doc.lookParams;
    const auto back = FromJson<CMParams>(nlohmann::json::parse(form.dump()));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, expected);
}

TEST(X01Read, LenientMarksStayPresent) {
    // For these optional marks the presence of the element already says something, so unreadable
    // or missing text gives false or 0 and does not refuse the document as it does for MWCM or
    // CRNCH. Comparing an optional with a plain value also fails when the optional is empty, so
    // each check proves that the mark is present.
    X01Doc doc = MustRead(Xml("<FAV>maybe</FAV><LOCKED>1</LOCKED><CM_BLEND>x</CM_BLEND><VISTOALL/>"
                              "<IMPORTED>true</IMPORTED><NAME>kept</NAME>"));
    EXPECT_EQ(doc.isFav, false);
    EXPECT_EQ(doc.isLocked, true);
    EXPECT_EQ(doc.cmBlend, 0.0f);
    EXPECT_EQ(doc.projectVisibleToOther, false);
    EXPECT_EQ(doc.isImported, true);
    EXPECT_EQ(doc.name, "kept");
}

TEST(X01Read, EmbeddedFollowsTheBaseFolder) {
    const fs::path base = testing::MakeTempDir("base");
    fs::create_directories(base / "sub");
    const fs::path file = WriteFile(Xml(""), "a.x01", base / "sub");
    auto inside = X01Doc::fromFile(file, base, true);
    EXPECT_TRUE(std::get<X01Doc>(inside).embedded);
    // The path base/sub/.. names the base folder but is no textual beginning of base/sub/a.x01.
    // Comparing the two as plain strings would miss it; the paths have to be resolved first.
    auto viaDots = X01Doc::fromFile(file, base / "sub" / "..", true);
    EXPECT_TRUE(std::get<X01Doc>(viaDots).embedded);
    auto other = X01Doc::fromFile(file, testing::MakeTempDir("other"), true);
    EXPECT_FALSE(std::get<X01Doc>(other).embedded);
    auto sibling = X01Doc::fromFile(file, fs::path(base.string() + "x"), true);  // a missing folder
    EXPECT_FALSE(std::get<X01Doc>(sibling).embedded);
    auto self = X01Doc::fromFile(file, file, true);  // a file is no folder
    EXPECT_FALSE(std::get<X01Doc>(self).embedded);
}

// ---- Writing ----------------------------------------------------------------------

TEST(X01Write, NumberForms) {
    X01Doc doc;
    struct Case { double value; const char* text; };
    // Numbers carry five significant digits and switch to an exponent when they are too large or
    // too small: 1234.567 gives 1234.6, and 100000 has six digits before the point and gives
    // 1e+05. Writing can thus round a value, and a negative zero keeps its sign.
    const Case cases[] = {{0.123456, "0.12346"}, {1234.567, "1234.6"}, {100000, "1e+05"}, {0.00001, "1e-05"},
                          {1, "1"}, {0.4, "0.4"}, {-0.0, "-0"}, {123456789, "1.2346e+08"}};
    for (const auto& c : cases) {
        doc.lookParams.temp = c.value;
        const std::string text = doc.exportToString();
        EXPECT_NE(text.find(std::string("<TMP>") + c.text + "</TMP>"), std::string::npos) << c.text;
    }
    doc.lookParams.gainOffsets.cmy[2] = 0.1f;  // floats are formatted from their exact value
    doc.cmBlend = 0.3f;
    // The float 0.1f is really about 0.1000000015. Five significant digits round that to 0.1, so
    // the conversion to double leaves no trace in the text.
    const std::string text = doc.exportToString();
    EXPECT_NE(text.find("<GAIN_Y>0.1</GAIN_Y>"), std::string::npos);
    EXPECT_NE(text.find("<CM_BLEND>0.3</CM_BLEND>"), std::string::npos);
}

TEST(X01Write, OptionalElementsAppearOnlyWhenPresent) {
    X01Doc doc;
    const std::string plain = doc.exportToString();
    for (const char* tag : {"<HOST>", "<N_G_N>", "<P_C_N>", "<P_G_N>", "<PPR_N>", "<LIB>", "<PROJ>", "<PROJ_N>",
                            "<XREF>", "<XAK2>", "<FAV>", "<LOCKED>", "<IMPORTED>", "<VISTOALL>", "<CM_BLEND>",
                            "<XLK3>", "<XPLK3>"})
        EXPECT_EQ(plain.find(tag), std::string::npos) << tag;
    EXPECT_NE(plain.find("<TAGS></TAGS>"), std::string::npos);
    EXPECT_NE(plain.find("<NOTE></NOTE>"), std::string::npos);

    // These members are now present but empty, which is not the same as absent. Each has to be
    // written as an empty element, or the reader could not tell the two states apart.
    doc.hostInfo = "";
    doc.library = "";
    doc.lookParams.printGamutUID = "";
    doc.albumCover = std::vector<std::byte>{};
    const std::string text = doc.exportToString();
    for (const char* element : {"<HOST></HOST>", "<LIB></LIB>", "<P_G_N></P_G_N>", "<XAK2>\n</XAK2>"})
        EXPECT_NE(text.find(element), std::string::npos) << element;
    X01Doc back = MustRead(text);
    EXPECT_EQ(back.hostInfo, "");
    EXPECT_EQ(back.library, "");
    EXPECT_EQ(back.lookParams.printGamutUID, "");
    ASSERT_TRUE(back.albumCover.has_value());
    EXPECT_TRUE(back.albumCover->empty());
    EXPECT_FALSE(back.projectOwner.has_value());
}

TEST(X01Write, TextIsEscapedAndStaysWellFormed) {
    X01Doc doc;
    doc.name = "A & B <x> \"q\" 'a'";
    // The note mixes three kinds of byte: the bell, which is dropped; a tab and a valid two-byte
    // character, which stay; and FF FE, where each bad byte gets a replacement character of its
    // own. The note therefore cannot come back equal, and only the name is compared after reading.
    doc.note = std::string("bell\x07 tab\t nul-free \xFF\xFE bad \xC3\xA9 ok");
    const std::string text = doc.exportToString();
    EXPECT_NE(text.find("<NAME>A &amp; B &lt;x&gt; \"q\" 'a'</NAME>"), std::string::npos);
    // Controls that XML cannot hold are dropped; bytes that are no UTF-8 become U+FFFD.
    EXPECT_NE(text.find("<NOTE>bell tab\t nul-free \xEF\xBF\xBD\xEF\xBF\xBD bad \xC3\xA9 ok</NOTE>"),
              std::string::npos);
    EXPECT_EQ(MustRead(text).name, doc.name);
}

TEST(X01Write, HostInfoOverridesOnExport) {
    X01Doc doc;
    X01Doc::exportHostInfoString = "vxai 3.0";
    const std::string text = doc.exportToString();
    // The string is static and applies to every export that follows, so it is reset before the
    // checks. Left set, it would add a HOST element to documents of later tests that expect none.
    // The export also stores the value in the document, which is why hostInfo keeps it after the
    // reset.
    X01Doc::exportHostInfoString.reset();
    EXPECT_EQ(doc.hostInfo, "vxai 3.0");
    EXPECT_NE(text.find("<HOST>vxai 3.0</HOST>"), std::string::npos);
}

TEST(X01Write, RoundTripIsByteIdentical) {
    X01Doc doc;
    doc.name = "Reference & <friends>";
    doc.intent = X01DocIntent::eReference;
    doc.isFav = true;
    doc.cmBlend = 0.75f;
    doc.projectOwner = "4D2B0D9C-6A5E-4A8B-9B8D-2F1C6E0A7B11";
    doc.projectName = "Project \"one\"";
    doc.projectVisibleToOther = false;
    doc.refText = "{\n  \"cdl\": {},\n  \"idt\": \"x\"\n}";
    doc.tags = {"film", "warm"};
    doc.note = "line one\nline two";
    // The file holds 0.12346, and that is the value the second document carries. Exporting it
    // gives 0.12346 again, so the two files match although the number in memory has changed.
    doc.lookParams.sat = 0.123456;
    doc.lookParams.negativeGamutUID = "NEG";
    doc.albumCover = std::vector<std::byte>(100, std::byte{0xAB});
    doc.lookLUT.value = Payload(CompressionAlgorithm::LZMA);
    doc.preProcessLUT.value = Payload(CompressionAlgorithm::LZ4, 3);

    const fs::path folder = testing::MakeTempDir("rt");
    doc.exportToFile(folder / "a.x02");
    auto read = X01Doc::fromFile(folder / "a.x02", folder, false);
    ASSERT_TRUE(std::holds_alternative<X01Doc>(read)) << std::get<std::string>(read);
    X01Doc back = std::get<X01Doc>(std::move(read));
    back.exportToFile(folder / "b.x02");
    EXPECT_EQ(ReadFile(folder / "a.x02"), ReadFile(folder / "b.x02"));
    EXPECT_EQ(ReadFile(folder / "a.x02").back(), '\n');
    EXPECT_EQ(back.name, doc.name);
    EXPECT_EQ(back.refText, doc.refText);
    EXPECT_EQ(back.cmBlend, 0.75f);
    EXPECT_TRUE(back.embedded);
    EXPECT_TRUE(back.needsToBeUpdated);  // intent 2 with a look LUT
    EXPECT_EQ(back.lookParams.preProcessUID, back.uid);
    // Both sides were read from text and so hold the same rounded numbers, while doc still has
    // 0.123456. One came from a file and the other from memory, so the hash must not depend on
    // where a document was read.
    EXPECT_EQ(back.hash(), MustRead(doc.exportToString()).hash());
    // Two files in the folder and nothing else: the temporary files are gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

// A file is printed into as it is made, its payload texts encoded a stretch
// at a time: the file holds the bytes of exportToString, and a payload of
// megabytes (a 65^3 table of noise, a 3 MB album cover) is the one base64
// text of its bytes; a long note with markup characters comes through whole.
TEST(X01Write, FileIsTheStringFormForLargeParts) {
    // The fixed seed repeats the same noise on each run. Noise hardly compresses, so the 274625
    // entries of 12 bytes, 3295500 bytes in total, stay a payload of megabytes and pass through
    // the encoder in many stretches.
    std::mt19937 rng(5);
    X01LUT lut(3, 65);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (auto& e : lut.entries) e = glm::vec4(u(rng), u(rng), u(rng), 1.0f);
    X01Doc doc;
    doc.lookLUT.value = X01CompressedLUT(lut.entries.cbegin(), lut.entries.cend(), 3, 65, CompressionAlgorithm::LZ4);
    std::vector<std::byte> cover(3'000'000);
    for (std::size_t i = 0; i < cover.size(); ++i) cover[i] = std::byte(rng());
    doc.albumCover = cover;
    for (int i = 0; i < 40000; ++i) doc.note += "a <b> & \"c\" " + std::to_string(i) + "\n";
    const fs::path folder = testing::MakeTempDir("large");
    doc.exportToFile(folder / "big.x01");
    const std::string text = ReadFile(folder / "big.x01");
    EXPECT_EQ(text, doc.exportToString());
    // Takes the text from the first opening tag to the next closing tag. XL_LD is unambiguous here
    // because the document has a look LUT and no pre-process LUT.
    const auto between = [&](const std::string& open, const std::string& close) {
        const std::size_t from = text.find(open) + open.size();
        return text.substr(from, text.find(close, from) - from);
    };
    EXPECT_EQ(between("<XL_LD>", "</XL_LD>"), base64encode(doc.lookLUT.value->compressed));
    EXPECT_EQ(between("<XAK2>", "</XAK2>"), base64encode(cover));
    X01Doc back = MustRead(text);
    EXPECT_EQ(back.note, doc.note);
    EXPECT_EQ(back.albumCover, cover);
    ASSERT_TRUE(back.compressedLUT());
    EXPECT_EQ(back.compressedLUT()->data, doc.lookLUT.value->data);
}

TEST(X01Write, ExportToFileReportsFailures) {
    X01Doc doc;
    const fs::path folder = testing::MakeTempDir();
    try {
        doc.exportToFile(folder / "missing" / "a.x01");
        ADD_FAILURE() << "no exception";
    } catch (const std::system_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Failed to open file ", 0), 0u) << e.what();
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    }
    // The non-throwing form fails at the same step and returns its message as the error value,
    // with the system's wording of the error code at the end.
    const auto twin = doc.tryExportToFile(folder / "missing" / "a.x01");
    ASSERT_FALSE(twin);
    EXPECT_EQ(twin.error(), "Failed to open file " + (folder / "missing" / "a.x01").string() +
                                ": No such file or directory");
    EXPECT_TRUE(doc.tryExportToFile(testing::MakeTempDir() / "b.x01"));
    fs::create_directory(folder / "dir.x01");  // renaming over a folder fails after writing
    EXPECT_THROW(doc.exportToFile(folder / "dir.x01"), std::system_error);
    EXPECT_TRUE(fs::is_directory(folder / "dir.x01"));
    // The one entry left is dir.x01 itself. The export writes a temporary file first and renames
    // it, so a failed rename has to remove that file too.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    // An existing file is replaced whole.
    const fs::path file = folder / "a.x01";
    // The old content is long, so that any of it left behind by the export would break the
    // comparison.
    std::ofstream(file) << std::string(100000, 'x');
    doc.exportToFile(file);
    EXPECT_EQ(ReadFile(file), doc.exportToString());
}

// ---- LUT payloads -------------------------------------------------------------------

TEST(X01Luts, EveryCodecRoundTrips) {
    struct Case { CompressionAlgorithm alg; const char* code; };
    for (const Case c : {Case{CompressionAlgorithm::LZ4, "1"}, {CompressionAlgorithm::LZMA, "3"},
                         {CompressionAlgorithm::Deflate, "4"}}) {
        X01Doc doc;
        const X01CompressedLUT payload = Payload(c.alg);
        ASSERT_FALSE(payload.compressed.empty());
        doc.lookLUT.value = payload;
        const std::string text = doc.exportToString();
        EXPECT_NE(text.find(std::string("<XL_C>") + c.code + "</XL_C>"), std::string::npos);
        // The element has to carry the stored compressed bytes as they are. Compressing the table
        // again on export could give other bytes for the same entries.
        EXPECT_NE(text.find("<XL_LD>" + base64encode(payload.compressed) + "</XL_LD>"), std::string::npos);
        X01Doc back = MustRead(text);
        ASSERT_TRUE(back.compressedLUT().has_value()) << c.code;
        EXPECT_EQ(*back.compressedLUT(), payload);
        EXPECT_TRUE(back.lookLUT.loaded);
        EXPECT_FALSE(back.needsToBeUpdated);
        EXPECT_EQ(X01LUT(*back.compressedLUT()).entries.size(), 125u);
    }
}

TEST(X01Luts, RecompressKeepsTheEntries) {
    X01CompressedLUT p = Payload(CompressionAlgorithm::Deflate);
    // This LUT has compressed bytes and no entries, as after reading an element. To change the
    // codec, recompress must first decode with the algorithm named here, which fills data as well;
    // without the right algorithm the bytes could not be read.
    X01CompressedLUT onlyBytes;
    onlyBytes.compressed = p.compressed;
    onlyBytes.numDimensions = 3;
    onlyBytes.size = 5;
    onlyBytes.algorithm = CompressionAlgorithm::Deflate;
    ASSERT_TRUE(onlyBytes.recompress(CompressionAlgorithm::LZ4));
    EXPECT_EQ(onlyBytes.data, p.data);
    X01Doc doc;
    doc.lookLUT.value = onlyBytes;
    X01Doc back = MustRead(doc.exportToString());
    EXPECT_NE(doc.exportToString().find("<XL_C>1</XL_C>"), std::string::npos);
    EXPECT_EQ(back.compressedLUT()->data, p.data);
}

struct HostileLUT {
    const char* name;
    std::string element;
};

// Builds a 20-byte LZ4 frame by hand: block mark, decoded length, encoded length 4, four bytes of
// content and end mark, with numbers in little-endian order. The decoded length is free to lie:
// 0xFFFFFFF0 claims 4294967280 bytes from four, so a decoder that allocated by this field would
// ask for almost 4 GiB.
std::string LZ4FrameAnnouncing(std::uint32_t decoded) {
    std::vector<std::byte> f;
    auto put = [&](const char* s) { for (int i = 0; i < 4; ++i) f.push_back(std::byte(s[i])); };
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) f.push_back(std::byte((v >> (8 * i)) & 0xFF)); };
    put("bv41");
    u32(decoded);
    u32(4);
    u32(0x11223344);
    put("bv4$");
    return base64encode(f);
}

TEST(X01Luts, HostilePayloadsLeaveTheDocumentWithoutThatLUT) {
    // A size of 2 means 8 entries, or 96 bytes once decoded. The cases that use this payload spoil
    // the fields around it or cut it short, so a refusal is down to that one change.
    const std::string good = base64encode(Payload(CompressionAlgorithm::Deflate, 2).compressed);
    // The sizes are chosen for the arithmetic. Size 3 asks for 324 bytes where the payload has 96.
    // 1626 is the smallest size whose cube exceeds 32 bits: 4298942376 would wrap to 3975080, a
    // harmless-looking count, so the product has to be checked and not just computed.
    const HostileLUT cases[] = {
        {"code 0", LUTElement("XLK3", "3", "2", "0", good)},
        {"two dimensions", LUTElement("XLK3", "2", "2", "4", good)},
        {"size does not match entries", LUTElement("XLK3", "3", "3", "4", good)},
        {"huge size", LUTElement("XLK3", "3", "2000000000", "4", good)},
        {"negative size", LUTElement("XLK3", "3", "-2", "4", good)},
        {"size whose cube wraps 32 bits", LUTElement("XLK3", "3", "1626", "4", good)},
        {"base64 of nothing", LUTElement("XLK3", "3", "2", "4", "!!!! ----")},
        {"not deflate", LUTElement("XLK3", "3", "2", "4", base64encode(std::vector<std::byte>(64, std::byte{7})))},
        {"truncated deflate", LUTElement("XLK3", "3", "2", "4", good.substr(0, good.size() / 2))},
        {"xz code on deflate bytes", LUTElement("XLK3", "3", "2", "3", good)},
        {"LZ4 frame announcing 4 GiB", LUTElement("XLK3", "3", "2", "1", LZ4FrameAnnouncing(0xFFFFFFF0u))},
        {"empty payload", LUTElement("XLK3", "3", "2", "4", "")},
    };
    for (const auto& c : cases) {
        LogCapture log;
        // Intent 2 together with a look LUT marks a document as needing an update, as the round
        // trip shows. Here the mark must stay off, because a LUT that could not be decoded does
        // not count as one. The NAME shows that the rest of the document is kept.
        const std::string text = Xml("<NAME>survivor</NAME><INTENT>2</INTENT>" + c.element);
        X01Doc doc = MustRead(text);
        EXPECT_EQ(doc.name, "survivor") << c.name;
        // The loaded flag says that the element has been dealt with, not that there is a table. It
        // stays false when the document has no such element.
        EXPECT_TRUE(doc.lookLUT.loaded) << c.name;
        EXPECT_FALSE(doc.compressedLUT().has_value()) << c.name;
        EXPECT_FALSE(doc.needsToBeUpdated) << c.name;
        EXPECT_TRUE(log.has("XLK3: LUT isn't ready to process")) << c.name << ": " << log.text();
    }
}

TEST(X01Luts, EveryNonZeroCodeOutsideLZ4AndXzIsRawDeflate) {
    const X01CompressedLUT deflate = Payload(CompressionAlgorithm::Deflate, 2);
    const X01CompressedLUT xz = Payload(CompressionAlgorithm::LZMA, 2);
    struct Case {
        const char* code;
        const X01CompressedLUT* payload;
    };
    for (const Case c : {Case{"2", &deflate}, {"4", &deflate}, {"7", &deflate}, {"-1", &deflate}, {"3", &xz}}) {
        X01Doc doc = MustRead(Xml(LUTElement("XLK3", "3", "2", c.code, base64encode(c.payload->compressed))));
        ASSERT_TRUE(doc.compressedLUT().has_value()) << c.code;
        EXPECT_EQ(doc.compressedLUT()->data, c.payload->data) << c.code;
        EXPECT_EQ(doc.compressedLUT()->compressor, std::stoi(c.code));
        // The stored code is written back as it was read.
        EXPECT_NE(doc.exportToString().find(std::string("<XL_C>") + c.code + "</XL_C>"), std::string::npos);
    }
    // Code 0 means "unset": the payload is not decoded, silently.
    X01CompressedLUT unset;
    unset.compressed = deflate.compressed;
    unset.numDimensions = 3;
    unset.size = 2;
    // The bytes, the dimensions and the size are all set, so only the missing code can make this
    // LUT unready.
    EXPECT_FALSE(unset.readyToProcess());
    LogCapture log;
    EXPECT_FALSE(unset.processCompressedData());
    EXPECT_TRUE(log.text().empty()) << log.text();
    // The numbers on the right are a numbering of their own: xz is 3 in a document and 2 here,
    // while deflate is 3 here. Mixing the two up would send xz bytes to the deflate decoder and
    // the other way round.
    EXPECT_EQ(nsCompAlgoForX01LUTCompressor(1), 1);
    EXPECT_EQ(nsCompAlgoForX01LUTCompressor(2), 3);
    EXPECT_EQ(nsCompAlgoForX01LUTCompressor(3), 2);
    for (std::int64_t code : {0, 4, 7, -1}) EXPECT_EQ(nsCompAlgoForX01LUTCompressor(code), 3) << code;
}

TEST(X01Luts, SetCompressorSwitchesTheCodec) {
    const X01CompressedLUT lz4 = Payload(CompressionAlgorithm::LZ4, 3);
    X01CompressedLUT onlyBytes;
    onlyBytes.compressed = lz4.compressed;
    onlyBytes.numDimensions = 3;
    onlyBytes.size = 3;
    onlyBytes.compressor = 1;
    X01CompressedLUT same = onlyBytes;
    // Setting the code that is already there must do nothing. The empty data afterwards proves
    // that the payload was not decoded for it.
    same.setCompressor(1);
    EXPECT_EQ(same, onlyBytes);
    EXPECT_TRUE(same.data.empty());
    // Changing from 1 to 4 decodes the LZ4 bytes, keeps the entries and compresses them again as
    // raw deflate. The new bytes expand to 27 entries of 12 bytes, 324 in all.
    onlyBytes.setCompressor(4);
    EXPECT_EQ(onlyBytes.data, lz4.data);
    EXPECT_EQ(onlyBytes.code(), 4);
    EXPECT_EQ(decompress(CompressionAlgorithm::Deflate, onlyBytes.compressed)->size(), 27u * 12);
    // Without updating, only the code changes (the reader's form).
    X01CompressedLUT reading = lz4;
    // With false the bytes stay LZ4 while the code now says xz. That form suits a caller whose
    // bytes are already in the named codec, as when an element's fields are being filled in.
    reading.setCompressor(3, false);
    EXPECT_EQ(reading.compressed, lz4.compressed);
    EXPECT_EQ(reading.code(), 3);
}

TEST(X01Luts, DecompressToFillsCallerMemoryExactly) {
    for (CompressionAlgorithm alg : {CompressionAlgorithm::LZ4, CompressionAlgorithm::LZMA, CompressionAlgorithm::Deflate}) {
        // 33^3 entries: the LZ4 frame has several linked 64 KiB blocks.
        X01CompressedLUT p = Payload(alg, 33);
        const std::size_t bytes = 33 * 33 * 33 * 12;
        EXPECT_EQ(p.expectedByteCount(), bytes);
        // The table takes 431244 bytes. The 16 bytes behind it hold 0x77, and the first of them
        // must survive, which shows that decoding stops at the end of the table even though the
        // buffer is larger.
        std::vector<std::byte> gpu(bytes + 16, std::byte{0x77});
        // A buffer one byte too small gives 0 and no shortened table, so a caller can take any
        // other result as a complete one.
        EXPECT_EQ(p.decompressTo(gpu.data(), bytes - 1), 0u);
        ASSERT_EQ(p.decompressTo(gpu.data(), gpu.size()), bytes);
        EXPECT_EQ(std::memcmp(gpu.data(), p.data.data(), bytes), 0);
        EXPECT_EQ(gpu[bytes], std::byte{0x77});
        // Size 32 expects 393216 bytes, fewer than the payload holds. The result is 0 although the
        // buffer would have room, since the length has to match exactly.
        p.size = 32;  // the payload no longer fits the table
        EXPECT_EQ(p.decompressTo(gpu.data(), gpu.size()), 0u);
    }
    X01CompressedLUT huge;
    huge.numDimensions = 3;
    huge.size = 1626;  // 1626^3 x 12 overflows 32 bits
    EXPECT_FALSE(huge.expectedByteCount());
}

TEST(X01Luts, UndecodablePayloadLogsItsCompressedLength) {
    X01CompressedLUT p;
    p.numDimensions = 3;
    p.size = 2;
    p.algorithm = CompressionAlgorithm::Deflate;
    // 13 bytes decode fine but are no whole number of triples.
    {
        std::vector<std::byte> raw(13, std::byte{1});
        p.compressed = *compress(CompressionAlgorithm::Deflate, raw);
    }
    LogCapture log;
    EXPECT_FALSE(p.processCompressedData());
    // The message gives the length of the compressed bytes, not the 13 they expand to.
    EXPECT_TRUE(log.has(fmt::format("Unable to decompress data of length {}", p.compressed.size()))) << log.text();
    X01CompressedLUT notReady;
    EXPECT_FALSE(notReady.processCompressedData());
    EXPECT_FALSE(notReady.processUncompressedData());
}

TEST(X01Luts, PreProcessLUTNamesTheDocument) {
    X01Doc doc;
    doc.preProcessLUT.value = Payload(CompressionAlgorithm::LZ4);
    doc.intent = X01DocIntent::eShowLook;
    X01Doc back = MustRead(doc.exportToString());
    // The test never sets preProcessUID. Reading an embedded pre-process LUT fills it with the
    // document's own UID, which ties the parameters to the table inside the same document.
    EXPECT_EQ(back.lookParams.preProcessUID, doc.uid);
    EXPECT_FALSE(back.needsToBeUpdated);
    EXPECT_FALSE(back.lookLUT.loaded);
}

TEST(X01Luts, DamagedDocumentsNeverEndTheProcess) {
    // Truncations and byte flips of a document with LUTs of every codec: each
    // read must come back with a document or nothing, never an exception.
    X01Doc doc;
    doc.lookLUT.value = Payload(CompressionAlgorithm::LZ4, 9);
    doc.preProcessLUT.value = Payload(CompressionAlgorithm::LZMA, 3);
    doc.albumCover = std::vector<std::byte>(40, std::byte{9});
    const std::string text = doc.exportToString();
    std::mt19937 rng(11);
    auto quiet = Log()->level();
    // Most of the 400 reads may log an error, so the shared logger is silenced and its level
    // restored after the loop. The loop uses EXPECT checks, which do not return, so a failed check
    // still reaches that line.
    Log()->set_level(spdlog::level::off);
    int read = 0;
    for (int i = 0; i < 400; ++i) {
        std::string damaged = text;
        // Even rounds cut the text at a random length, from nothing up to the whole; odd rounds
        // overwrite four random bytes. The fixed seed lets a failure be repeated by its round
        // number.
        if (i % 2 == 0) {
            damaged.resize(std::uniform_int_distribution<std::size_t>(0, text.size())(rng));
        } else {
            for (int k = 0; k < 4; ++k)
                damaged[std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(rng)] =
                    char(std::uniform_int_distribution<int>(0, 255)(rng));
        }
        std::optional<X01Doc> back;
        EXPECT_NO_THROW(back = X01Doc::fromData(damaged.data(), damaged.size())) << i;
        if (back) {
            ++read;
            for (auto* lut : {&back->compressedLUT(), &back->compressedPreProcessLUT()}) {
                if (lut->has_value()) {
                    // A damaged document may lose its LUT, but a LUT it does hand out has to
                    // convert into a usable table.
                    EXPECT_TRUE(X01LUT::FromCompressed(**lut).has_value()) << i;
                }
            }
        }
    }
    Log()->set_level(quiet);
    // If no damaged text could be read, the LUT checks inside the loop would never have run.
    EXPECT_GT(read, 0);
}

// ---- Deferred LUTs ------------------------------------------------------------------

X01Doc ReadDeferred(const fs::path& file) {
    auto read = X01Doc::fromFile(file, {}, true);
    EXPECT_TRUE(std::holds_alternative<X01Doc>(read));
    return std::get<X01Doc>(std::move(read));
}

fs::path SavedWithLUTs(X01Doc& doc) {
    // A full read of this intent with a look LUT sets needsToBeUpdated, while a deferred read
    // leaves it off. The caller's document is changed here and keeps the tables, so tests can
    // compare the fetched ones with it.
    doc.intent = X01DocIntent::eReference;
    doc.lookLUT.value = Payload(CompressionAlgorithm::Deflate);
    doc.preProcessLUT.value = Payload(CompressionAlgorithm::LZ4, 3);
    const fs::path file = testing::MakeTempDir("lazy") / "a.x01";
    doc.exportToFile(file);
    return file;
}

TEST(X01Deferred, LUTsAreFetchedOnFirstUse) {
    X01Doc original;
    const fs::path file = SavedWithLUTs(original);
    original.albumCover = std::vector<std::byte>(30, std::byte{4});
    original.exportToFile(file);
    // The counter covers the whole process and other tests raise it too, so only the difference
    // from this reading counts.
    const std::uint64_t readsBefore = internal::DeferredSourceReads();
    X01Doc doc = ReadDeferred(file);
    EXPECT_FALSE(doc.lookLUT.loaded || doc.preProcessLUT.loaded);
    EXPECT_FALSE(doc.lookLUT.value || doc.preProcessLUT.value || doc.albumCover);
    EXPECT_FALSE(doc.needsToBeUpdated);            // not revisited by a later fetch
    // The element names the pre-process LUT before its payload is read.
    EXPECT_EQ(doc.lookParams.preProcessUID, doc.uid);
    // With the tables still unread the document cannot vouch for changing nothing, so the answer
    // has to be no.
    EXPECT_FALSE(doc.isDefinitelyIdentity());
    EXPECT_EQ(internal::DeferredSourceReads(), readsBefore) << "nothing loaded until asked";
    ASSERT_TRUE(doc.compressedLUT().has_value());
    EXPECT_EQ(*doc.compressedLUT(), *original.lookLUT.value);
    // One read of the file brought every deferred part.
    EXPECT_TRUE(doc.preProcessLUT.loaded);
    EXPECT_EQ(*doc.compressedPreProcessLUT(), *original.preProcessLUT.value);
    EXPECT_EQ(doc.albumCoverImageData(), original.albumCover);
    (void)doc.compressedLUT();
    EXPECT_EQ(internal::DeferredSourceReads(), readsBefore + 1) << "the file is read once";
    EXPECT_FALSE(doc.needsToBeUpdated);
}

TEST(X01Deferred, ACopyBringsTheDeferredParts) {
    X01Doc original;
    const fs::path file = SavedWithLUTs(original);
    original.albumCover = std::vector<std::byte>(30, std::byte{4});
    original.exportToFile(file);
    const X01Doc doc = ReadDeferred(file);
    X01Doc copy = doc.copy();
    // The copy has no source path, yet it must still give both tables and the cover. Simply
    // dropping the path from a pending document would lose them.
    EXPECT_FALSE(copy.srcURL);
    EXPECT_EQ(copy.compressedLUT(), original.lookLUT.value);
    EXPECT_EQ(copy.compressedPreProcessLUT(), original.preProcessLUT.value);
    EXPECT_EQ(copy.albumCoverImageData(), original.albumCover);
    EXPECT_TRUE(doc.lookLUT.pending) << "the original is left as it was";
}

TEST(X01Deferred, AFileRewrittenWithAnotherUIDLendsNoAlbumCover) {
    X01Doc original;
    original.albumCover = std::vector<std::byte>(30, std::byte{4});
    const fs::path file = testing::MakeTempDir("lazy") / "cover.x01";
    original.exportToFile(file);
    X01Doc doc = ReadDeferred(file);
    EXPECT_TRUE(doc.albumCoverPending);
    // The file keeps its path but now belongs to a document with another UID. The fetch must
    // notice this and log the UID it found, or the look would show the cover of a different one.
    X01Doc other;
    other.albumCover = std::vector<std::byte>(30, std::byte{5});
    other.exportToFile(file);
    LogCapture log;
    EXPECT_FALSE(doc.albumCoverImageData().has_value());
    EXPECT_TRUE(log.has(other.uid)) << log.text();
}

TEST(X01Deferred, ExportToItsOwnFileKeepsBothLUTs) {
    X01Doc original;
    const fs::path file = SavedWithLUTs(original);
    const std::string before = ReadFile(file);
    X01Doc doc = ReadDeferred(file);
    // The tables are still only in the file about to be replaced. The export has to fetch them
    // before the new file takes its place, or both would be gone for good; equal bytes show that
    // nothing was lost.
    doc.exportToFile(file);
    EXPECT_EQ(ReadFile(file), before);
}

TEST(X01Deferred, DeletedFileGivesNoLUT) {
    X01Doc original;
    const fs::path file = SavedWithLUTs(original);
    X01Doc doc = ReadDeferred(file);
    fs::remove(file);
    EXPECT_FALSE(doc.compressedLUT().has_value());
    // A file that cannot be read leaves the LUT marked as not loaded, unlike a broken element in a
    // readable file, which counts as loaded with no table.
    EXPECT_FALSE(doc.lookLUT.loaded);
}

TEST(X01Deferred, FileNowHoldingAnotherDocumentIsNotUsed) {
    X01Doc original;
    const fs::path file = SavedWithLUTs(original);
    X01Doc doc = ReadDeferred(file);
    X01Doc other;  // another look written over the same path
    other.lookLUT.value = Payload(CompressionAlgorithm::LZMA, 2);
    other.exportToFile(file);
    LogCapture log;
    EXPECT_FALSE(doc.compressedLUT().has_value());
    EXPECT_TRUE(log.has(other.uid)) << log.text();
}

TEST(X01Deferred, RenamedDocumentStillFetchesItsOwnLUT) {
    X01Doc original;
    const fs::path file = SavedWithLUTs(original);
    X01Doc doc = ReadDeferred(file);
    // srcUID remembers which document the file held when it was read. A later fetch has to compare
    // against it and not against uid, which the user can change; otherwise the new UID below would
    // look like a foreign file and the LUT would be refused.
    EXPECT_EQ(doc.srcUID, original.uid);
    doc.uid = "SAVED-AS-NEW";  // "save as": the source file still holds this look's LUT
    const fs::path copy = file.parent_path() / "b.x01";
    doc.exportToFile(copy);
    X01Doc back = ReadDeferred(copy);
    ASSERT_TRUE(back.compressedLUT().has_value());
    EXPECT_EQ(*back.compressedLUT(), *original.lookLUT.value);
    EXPECT_EQ(back.uid, "SAVED-AS-NEW");
    EXPECT_FALSE(doc.copy().srcUID.has_value());
}

TEST(X01Deferred, BrokenLUTElementIsLoggedNotThrown) {
    X01Doc original;
    const fs::path file = SavedWithLUTs(original);
    X01Doc doc = ReadDeferred(file);
    // The UID is the right one, so the fetch accepts the file and reaches the element, which lacks
    // its size, code and data. A direct read would refuse the whole document for this; a deferred
    // fetch happens inside a plain getter and can only log it.
    std::ofstream(file, std::ios::binary)
        << Xml("<UID>" + doc.uid + "</UID><XLK3><XL_ND>3</XL_ND></XLK3>");
    LogCapture log;
    // compressedLUT() returns a reference, which cannot be bound later, so a pointer carries it
    // out of the macro's statement.
    std::optional<X01CompressedLUT>* lut = nullptr;
    EXPECT_NO_THROW(lut = &doc.compressedLUT());
    EXPECT_FALSE(lut->has_value());
    EXPECT_TRUE(doc.lookLUT.loaded);
    EXPECT_TRUE(log.has("XML_ERROR_PARSING")) << log.text();
    // The export of such a document goes on without the LUT.
    EXPECT_EQ(doc.exportToString().find("<XLK3>"), std::string::npos);
}

// ---- Locale -----------------------------------------------------------------------

TEST(X01Locale, NumbersIgnoreTheProcessLocale) {
    const fs::path locales = testing::MakeTempDir("loc");
    if (testing::RunCommand("localedef -i de_DE -f UTF-8 " + (locales / "de_DE.UTF-8").string() +
                            " >/dev/null 2>&1").status != 0)
        GTEST_SKIP() << "localedef could not build de_DE.UTF-8";
    // The C library looks in LOCPATH when a locale is loaded, so it has to be set before setlocale
    // is called.
    setenv("LOCPATH", locales.c_str(), 1);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 not available";
    X01Doc doc;
    // German writes a decimal comma. Locale-dependent printing would give "12,5", and
    // locale-dependent parsing would stop at the point in "0.25" and give 0. Both values are exact
    // in binary and fit five digits, so they can be compared for equality.
    doc.lookParams.temp = 12.5;
    doc.lookParams.cdl.plValue.rgb[0] = 0.25f;
    const std::string text = doc.exportToString();
    auto back = X01Doc::fromData(text.data(), text.size());
    // Writing and reading are both done by now. The locale goes back before the checks because a
    // failed ASSERT returns at once and would leave the German locale to the tests that follow.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    EXPECT_NE(text.find("<TMP>12.5</TMP>"), std::string::npos);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->lookParams.temp, 12.5);
    EXPECT_EQ(back->lookParams.cdl.plValue.rgb[0], 0.25f);
}

}  // namespace
}  // namespace vxai
