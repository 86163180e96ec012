// vxai-x01: look documents from the command line.
//
//   vxai-x01 info FILE                      summary of an X01/X02 document
//   vxai-x01 cube2x01 IN.cube OUT.x01 [options]
//            (IN may also be identity1d:N, identity3d:N or none)
//   vxai-x01 x012cube IN.x01 OUT.cube [--preprocess] [--title T]
//            (refused for a shaped transform, which no .cube holds)
//   vxai-x01 rewrite IN.x01 OUT.x01         read and write again
//   vxai-x01 apply LUT IN.raw OUT.raw       grade raw 16-bit RGB (rgb48le) pixels
//                                           through a 3D .cube or an X01 document
//                                           (a shaped transform with its shaper)
//   vxai-x01 block IN.x01                   the 176-byte look-parameter block of
//                                           the effect plug-ins, raw, to stdout
//   vxai-x01 cdlvals IN.x01                 the embedded grade's CDL texts
//   vxai-x01 legacy LOOK.cube|- PRE.cube|- OUT.x01 [--name N] [--uid U] [--p-f]
//            a document as old versions wrote it: the .cube texts as XLK2 and
//            XPLK2 elements ("-": none), and with --p-f a print-contrast flag
//            of 1 written under its old name P_F (fixtures for tests)
//
// cube2x01 options: --name N, --uid U, --intent 0..3, --codec lz4|xz|deflate
// (default deflate), --preprocess (store as the pre-process LUT), --mwcm,
// --tags a,b, --categories a,b, --note TEXT, --lib TEXT.
// Exit status: 0 done, 1 failed, 2 usage error. Log lines go to standard error.

#include "PixelMath/Grade.h"
#include "Shared/TransformShaper.h"
#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"
#include "Util/CommandLine.h"
#include "Util/Log.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using vxai::X01Doc;

// Each run of the program carries out one command: main picks a handler from argv[1], and the
// handler's return value becomes the exit status. A handler first counts its operands and parses
// its options, then loads through ReadDoc or a .cube reader, converts in memory, and opens the
// output as its last step, so a refused input leaves an existing output file as it was. Helpers
// that can fail print their own message to standard error and hand back an empty optional, which
// the caller turns into status 1 for bad data or into the usage text for bad options. No state is
// shared between handlers.
constexpr vxai::cli::Usage kUsage{
    "vxai-x01",
    "Reads, writes and converts look documents (.x01) and .cube tables: a document's contents (info),\n"
    "a .cube into a document and back, a table applied to 16-bit RGB pixels, an old-form document.",
    "vxai-x01 info FILE\n"
    "vxai-x01 cube2x01 IN.cube|identity1d:N|identity3d:N|none OUT.x01\n"
    "         [--name N] [--uid U] [--intent 0-3]\n"
    "         [--codec lz4|xz|deflate] [--preprocess] [--mwcm] [--tags a,b]\n"
    "         [--categories a,b] [--note TEXT] [--lib TEXT]\n"
    "vxai-x01 x012cube IN.x01 OUT.cube [--preprocess] [--title T]\n"
    "vxai-x01 rewrite IN.x01 OUT.x01\n"
    "vxai-x01 apply LUT.cube|LUT.x01 IN.rgb48le OUT.rgb48le\n"
    "vxai-x01 block IN.x01\n"
    "vxai-x01 cdlvals IN.x01\n"
    "vxai-x01 legacy LOOK.cube|- PRE.cube|- OUT.x01 [--name N] [--uid U] [--p-f]"};

int Usage() { return vxai::cli::UsageError(kUsage); }

// Options of the form --key value, and flags of the form --key.
struct Options {
    // Keyed by the full option text, dashes included, so lookups must use "--name" and not "name".
    std::map<std::string, std::string> values;
    std::vector<std::string> flags;
    bool has(const std::string& f) const {
        return std::find(flags.begin(), flags.end(), f) != flags.end();
    }
};

// Parses argv from index first onwards; whatever stands before it is positional and belongs to the
// caller (4 for cube2x01 and x012cube, 5 for legacy). An option in neither list, or a value option
// at the very end of the line, gives nullopt, which callers answer with the usage text.
std::optional<Options> ParseOptions(int argc, char** argv, int first,
                                    const std::vector<std::string>& withValue,
                                    const std::vector<std::string>& plainFlags) {
    Options o;
    for (int i = first; i < argc; ++i) {
        const std::string a = argv[i];
        if (std::find(withValue.begin(), withValue.end(), a) != withValue.end()) {
            if (i + 1 >= argc)
                return std::nullopt;
            // The next argument is taken as the value whatever it looks like: "--name --mwcm" sets
            // the name to "--mwcm" and raises no flag. When an option is repeated, the last value
            // wins.
            o.values[a] = argv[++i];
        } else if (std::find(plainFlags.begin(), plainFlags.end(), a) != plainFlags.end()) {
            o.flags.push_back(a);
        } else {
            std::fprintf(stderr, "unknown option: %s\n", a.c_str());
            return std::nullopt;
        }
    }
    return o;
}

// Unpacks the two outcomes of fromFile, which holds either an error text or the document. The
// document is moved out, so its tables are not copied; after a nullopt the caller need only return
// its failure status, as the message has been printed.
std::optional<X01Doc> ReadDoc(const std::string& path) {
    auto result = X01Doc::fromFile(path, {}, false);
    if (auto* error = std::get_if<std::string>(&result)) {
        std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), error->c_str());
        return std::nullopt;
    }
    return std::get<X01Doc>(std::move(result));
}

// The shaper of a shaped transform: a document whose second table has a
// shaper's shape (Shared/TransformShaper.h) beside its 3D table. Nothing for
// any other document, and for a shaper that does not decode (after a message).
std::optional<vxai::X01LUT> ShaperOf(X01Doc& doc) {
    const auto& table = doc.compressedLUT();
    const auto& second = doc.compressedPreProcessLUT();
    // The order of the tests matters: each optional is checked for a value before its fields are
    // read. Both halves of the condition are needed, since a second table beside a look table that
    // is not 3D is no shaper, whatever its shape.
    if (!table || table->numDimensions != 3 || !second || !vxai::IsShaperShape(second->numDimensions, second->size))
        return std::nullopt;
    auto shaper = vxai::X01LUT::FromCompressed(*second);
    if (!shaper) {
        std::fprintf(stderr, "the shaper does not decode: %s\n", shaper.error().c_str());
        return std::nullopt;
    }
    return std::move(*shaper);
}

// Writes the document; the exit status of the command.
int WriteDoc(X01Doc& doc, const std::string& path) {
    // exportToFile reports failure by throwing. Catching it here turns the failure into an
    // ordinary status 1, as main has no handler around the commands.
    try {
        doc.exportToFile(path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

const char* CodecName(const std::optional<vxai::CompressionAlgorithm>& a) {
    if (!a)
        return "none";
    switch (*a) {
    case vxai::CompressionAlgorithm::LZ4: return "lz4";
    case vxai::CompressionAlgorithm::LZMA: return "xz";
    case vxai::CompressionAlgorithm::Deflate: return "deflate";
    }
    // Reached only when the value matches none of the enumerators above.
    return "none";
}

void PrintLUT(const char* label, const std::optional<vxai::X01CompressedLUT>& lut) {
    if (!lut) {
        fmt::print("{}: none\n", label);
        return;
    }
    fmt::print("{}: {}D size {} codec {} compressed {} bytes, {} entries\n", label, lut->numDimensions,
               lut->size, CodecName(lut->codec()), lut->compressed.size(), lut->data.size());
}

int Info(const std::string& path) {
    auto doc = ReadDoc(path);
    if (!doc)
        return 1;
    // A set string is printed in quotes and an unset one as a bare dash, so an empty string ("")
    // can be told from a missing one (-). The flag helper below likewise keeps three states apart:
    // 1, 0 and - for unset.
    auto opt = [](const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : std::string("-"); };
    auto flag = [](const std::optional<bool>& b) { return b ? (*b ? "1" : "0") : "-"; };
    fmt::print("name: {}\n", doc->name);
    fmt::print("uid: {}\n", doc->uid);
    fmt::print("intent: {}\n", int(doc->intent));
    fmt::print("madeWithChromaloom: {}\n", doc->madeWithChromaloom ? 1 : 0);
    fmt::print("allowRW: {}\n", doc->allowRW ? 1 : 0);
    fmt::print("host: {}\n", opt(doc->hostInfo));
    fmt::print("note: {}\n", doc->note);
    fmt::print("tags: {}\n", doc->tagsAsTokenString());
    fmt::print("categories: {}\n", doc->categoriesAsTokenString());
    fmt::print("library: {}\n", opt(doc->library));
    fmt::print("project: {} {}\n", opt(doc->projectOwner), opt(doc->projectName));
    fmt::print("fav/locked/imported/visible: {} {} {} {}\n", flag(doc->isFav), flag(doc->isLocked),
               flag(doc->isImported), flag(doc->projectVisibleToOther));
    fmt::print("cmBlend: {}\n", doc->cmBlend ? fmt::format("{}", *doc->cmBlend) : "-");
    fmt::print("identityParams: {}\n", doc->cmParams().isIdentity() ? 1 : 0);
    fmt::print("needsToBeUpdated: {}\n", doc->needsToBeUpdated ? 1 : 0);
    fmt::print("albumCover: {}\n", doc->albumCover ? fmt::format("{} bytes", doc->albumCover->size()) : "-");
    PrintLUT("lookLUT", doc->compressedLUT());
    PrintLUT("preProcessLUT", doc->compressedPreProcessLUT());
    fmt::print("reference: {}\n", doc->hasReference() ? 1 : 0);
    fmt::print("hash: {:016x}\n", std::uint64_t(doc->hash()));
    return 0;
}

// Works in three stages: get the table as triples, fill in the document's fields from the options,
// then compress the table into the look or the pre-process slot. The file is written only at the
// end, so any usage error or refusal on the way leaves OUT untouched.
int CubeToX01(int argc, char** argv) {
    if (argc < 4)
        return Usage();
    auto o = ParseOptions(argc, argv, 4,
                          {"--name", "--uid", "--intent", "--codec", "--tags", "--categories", "--note", "--lib"},
                          {"--preprocess", "--mwcm"});
    if (!o)
        return Usage();
    // Besides a .cube file the source may be "identity1d:N", "identity3d:N"
    // (an identity table of N entries per axis) or "none" (a document without LUT).
    const std::string source = argv[2];
    // The table as the document's payload holds it: RGB triples.
    tl::expected<vxai::CubeTriples, std::string> lut = tl::make_unexpected(std::string());
    auto triplesOf = [](vxai::X01LUT table) {
        return vxai::CubeTriples{table.rgbData(), table.numDimensions, table.size, std::move(table.title)};
    };
    const bool noLUT = source == "none";
    if (noLUT) {
        // A small placeholder that keeps lut valid for the shared code below. It never reaches the
        // file, because the noLUT path returns before a payload is built.
        lut = triplesOf(vxai::X01LUT(3, 2));
    } else if (source.rfind("identity1d:", 0) == 0 || source.rfind("identity3d:", 0) == 0) {
        // Both prefixes are 11 characters long with the dimension digit at index 8, so
        // "identity3d:17" gives dims 3 here, and the number is read from index 11.
        const int dims = source[8] == '1' ? 1 : 3;
        int n = 0;
        const char* digits = source.c_str() + 11;
        const auto [ptr, ec] = std::from_chars(digits, source.c_str() + source.size(), n);
        // Three separate refusals: ec is set for a missing number or one too big for int, a
        // character left at ptr catches trailing text such as "17x", and n below 2 is turned down
        // because an axis needs two end points. Reading *ptr is valid at the end of the text,
        // since c_str() ends in a null character.
        if (ec != std::errc() || *ptr != '\0' || n < 2)
            return Usage();
        // Asks for the entry count from the dimensions and size alone, before anything is
        // allocated. A 3D table grows with the cube of n: "identity3d:1000" would mean
        // 1,000,000,000 triples, or 12 GB of floats.
        vxai::X01CompressedLUT probe;
        probe.numDimensions = dims;
        probe.size = n;
        if (!probe.expectedEntryCount()) {
            std::fprintf(stderr, "a table of size %d is too large for a look document\n", n);
            return 1;
        }
        // Running out of memory while building the table surfaces as an exception; it is stored as
        // the error text so that it takes the same exit as an unreadable file.
        try {
            vxai::X01LUT identity(dims, n);
            identity.title = fmt::format("Identity {}D {}", dims, n);
            lut = triplesOf(std::move(identity));
        } catch (const std::exception& e) {
            lut = tl::make_unexpected(std::string(e.what()));
        }
    } else {
        lut = vxai::ReadCubeFileTriples(source);
    }
    if (!lut) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[2], lut.error().c_str());
        return 1;
    }
    auto codec = vxai::CompressionAlgorithm::Deflate;
    if (auto it = o->values.find("--codec"); it != o->values.end()) {
        if (it->second == "lz4")
            codec = vxai::CompressionAlgorithm::LZ4;
        else if (it->second == "xz")
            codec = vxai::CompressionAlgorithm::LZMA;
        else if (it->second != "deflate")
            return Usage();
    }
    X01Doc doc;
    // The name falls back in steps: a document without a table keeps the default name, otherwise
    // the table's title is used, and for an untitled file its stem, so "looks/Warm.cube" becomes
    // "Warm". A --name option then overrides all of these. An identity table has its title
    // already, such as "Identity 3D 17".
    doc.name = noLUT ? doc.name : lut->title.empty() ? std::filesystem::path(argv[2]).stem().string() : lut->title;
    if (auto it = o->values.find("--name"); it != o->values.end())
        doc.name = it->second;
    if (auto it = o->values.find("--uid"); it != o->values.end())
        doc.uid = it->second;
    if (auto it = o->values.find("--intent"); it != o->values.end()) {
        const std::string& v = it->second;
        // The cast to the enum below checks nothing, so the text must be exactly one digit from 0
        // to 3. "2" becomes 2, while "10", "-1" and an empty value end in the usage text.
        if (v.size() != 1 || v[0] < '0' || v[0] > '3')
            return Usage();
        doc.intent = vxai::X01DocIntent(v[0] - '0');
    }
    if (auto it = o->values.find("--tags"); it != o->values.end())
        doc.setTagsFromTokenString(it->second);
    if (auto it = o->values.find("--categories"); it != o->values.end())
        doc.setCategoriesFromTokenString(it->second);
    if (auto it = o->values.find("--note"); it != o->values.end())
        doc.note = it->second;
    if (auto it = o->values.find("--lib"); it != o->values.end())
        doc.library = it->second;
    doc.madeWithChromaloom = o->has("--mwcm");
    {
        // Refuse what readers would refuse: payloads at or above the codecs' output cap.
        vxai::X01CompressedLUT probe;
        // The identity branch has made this test already; here it covers tables read from a .cube
        // file, whose size is known only after reading.
        probe.numDimensions = lut->dims;
        probe.size = lut->size;
        if (!noLUT && !probe.expectedEntryCount()) {
            std::fprintf(stderr, "a table of size %d is too large for a look document\n", lut->size);
            return 1;
        }
    }
    // Codec and slot no longer matter at this point: --codec is still checked for a valid name and
    // --preprocess is accepted, but neither changes a document without a table.
    if (noLUT) {
        return WriteDoc(doc, argv[3]);
    }
    // Takes over the triples, so lut->rgb must not be read after this line. Title, dimensions and
    // size were needed earlier and are plain copies by now.
    vxai::X01CompressedLUT payload(std::move(lut->rgb), lut->dims, lut->size, codec);
    // The constructor returns no status; an empty compressed buffer is how a failed compression
    // shows.
    if (payload.compressed.empty()) {
        std::fprintf(stderr, "the table could not be compressed with that codec\n");
        return 1;
    }
    // Both slots have the same type, so one reference serves either choice. The value and its
    // loaded mark are set together because the field is filled directly here and not by reading a
    // document.
    auto& field = o->has("--preprocess") ? doc.preProcessLUT : doc.lookLUT;
    field.value = std::move(payload);
    field.loaded = true;
    return WriteDoc(doc, argv[3]);
}

int X01ToCube(int argc, char** argv) {
    if (argc < 4)
        return Usage();
    auto o = ParseOptions(argc, argv, 4, {"--title"}, {"--preprocess"});
    if (!o)
        return Usage();
    auto doc = ReadDoc(argv[2]);
    if (!doc)
        return 1;
    // The shaper test applies to the look table only. With --preprocess the second table itself is
    // what was asked for, and the checks further down decide whether it can be written.
    if (!o->has("--preprocess") && ShaperOf(*doc)) {
        std::fprintf(stderr,
                     "%s is a shaped transform (a 1D shaper before and after its 3D table): a .cube cannot hold "
                     "it, and its 3D table alone gives another picture; nothing written\n",
                     argv[2]);
        return 1;
    }
    // A reference into the document, not a copy: the steps below change the document's own
    // payload, which is fine because the document is not written back.
    auto& payload = o->has("--preprocess") ? doc->compressedPreProcessLUT() : doc->compressedLUT();
    if (!payload) {
        std::fprintf(stderr, "%s holds no such LUT\n", argv[2]);
        return 1;
    }
    // Written from the payload's own triples: one table in memory, the
    // compressed bytes let go once decoded.
    std::vector<std::byte>().swap(payload->compressed);
    // The result is an error text, so a value here means failure and an empty optional means the
    // payload passed.
    if (auto error = vxai::X01LUT::CheckCompressed(*payload)) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return 1;
    }
    if (payload->numDimensions != 3) {
        std::fprintf(stderr, "only 3D tables can be written as .cube\n");
        return 1;
    }
    const auto it = o->values.find("--title");
    // The document's name serves as title only when --title is absent; an empty --title is passed
    // on as an empty title.
    auto written = vxai::WriteCubeFile(argv[3], it != o->values.end() ? it->second : doc->name, *payload);
    if (!written) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        return 1;
    }
    return 0;
}

int Rewrite(int argc, char** argv) {
    if (argc != 4)
        return Usage();
    auto doc = ReadDoc(argv[2]);
    if (!doc)
        return 1;
    return WriteDoc(*doc, argv[3]);
}

// How a table file grades a colour.
using Grade = std::function<glm::vec3(const glm::vec3&)>;

// A .cube keeps its input domain: it is applied as the file means it. A look
// document is applied as the product applies it: a shaped transform's shaper
// around its 3D table, else the 3D table.
std::optional<Grade> LoadAnyLUT(const std::string& path) {
    // The extension is compared exactly, case included: "look.cube" is read as a table, and any
    // other ending, "look.CUBE" among them, as a look document.
    const auto ext = std::filesystem::path(path).extension().string();
    // Filled by either route, a .cube file or a document without a shaper, so that both share the
    // dimension check and the grading call at the end.
    std::optional<vxai::CubeLUT> cube;
    if (ext == ".cube") {
        auto lut = vxai::ReadCubeLUT(path);
        if (!lut) {
            std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), lut.error().c_str());
            return std::nullopt;
        }
        cube = std::move(*lut);
    } else {
        auto doc = ReadDoc(path);
        if (!doc)
            return std::nullopt;
        if (!doc->compressedLUT()) {
            std::fprintf(stderr, "%s holds no look LUT\n", path.c_str());
            return std::nullopt;
        }
        auto lut = vxai::X01LUT::FromCompressed(*doc->compressedLUT());
        if (!lut) {
            std::fprintf(stderr, "%s\n", lut.error().c_str());
            return std::nullopt;
        }
        if (auto shaper = ShaperOf(*doc); shaper && lut->numDimensions == 3) {
            using Tables = std::pair<vxai::X01LUT, vxai::X01LUT>;
            // The returned function outlives this call, while the document and the decoded tables
            // are locals. Shared ownership keeps the tables alive, and it also lets std::function,
            // which needs a copyable callable, be copied without duplicating them.
            auto tables = std::make_shared<const Tables>(std::move(*lut), std::move(*shaper));
            return Grade([tables](const glm::vec3& in) {
                const vxai::X01LUT& table = tables->first;
                const vxai::X01LUT& curves = tables->second;
                // The view holds only a pointer to the first float and the size for each of the
                // three axes, which relies on the entries lying as packed RGB triples. The
                // captured tables are const, so the pointer stays valid for the whole call.
                const vxai::color::Lut3DView view{&table.entries.front().x, table.size, table.size, table.size};
                glm::vec3 c = in;
                // The transform works in place on the three channels, hence the local copy of the
                // input colour.
                vxai::color::ApplyShapedTransform(view, {&curves.entries.front().x, curves.size}, c.r, c.g, c.b);
                return c;
            });
        }
        cube = vxai::CubeLUT{std::move(*lut)};
    }
    // Mainly stops 1D tables: a 1D .cube file or a document whose look table is not 3D ends here
    // with a message.
    if (cube->table.numDimensions != 3) {
        std::fprintf(stderr, "only 3D tables can be applied\n");
        return std::nullopt;
    }
    auto shared = std::make_shared<const vxai::CubeLUT>(std::move(*cube));
    return Grade([shared](const glm::vec3& in) { return shared->apply(in); });
}

// Loads the table, reads the whole picture into memory, grades it in that same buffer and writes
// it out. The format has no header, so width and height play no part and the pixels are taken as
// one long run.
int Apply(int argc, char** argv) {
    if (argc != 5)
        return Usage();
    auto lut = LoadAnyLUT(argv[2]);
    if (!lut)
        return 1;
    std::ifstream in(argv[3], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", argv[3]);
        return 1;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A pixel is three channels of two bytes, so a length that is no multiple of 6 means a cut-off
    // file or another format. An empty file passes and gives an empty output.
    if (in.bad() || bytes.size() % 6 != 0) {
        std::fprintf(stderr, "%s is not rgb48le data\n", argv[3]);
        return 1;
    }
    // Low byte first, whatever the machine's own byte order: the bytes 34 12 (hex) give 0x1234 =
    // 4660, and 4660 / 65535 is about 0.0711.
    auto get = [&](std::size_t at) { return float(bytes[at] | (bytes[at + 1] << 8)) / 65535.0f; };
    auto put = [&](std::size_t at, float v) {
        // Clamping must come before scaling and splitting: 1.2 would give 78642, which does not
        // fit 16 bits and would wrap to the dark value 13106. lrint rounds to the nearest integer,
        // with ties to even in the default mode, so 0.5 becomes 32767.5, then 32768, stored as the
        // bytes 00 80 (hex).
        const long q = std::lrint(std::clamp(v, 0.0f, 1.0f) * 65535.0f);
        bytes[at] = static_cast<unsigned char>(q & 0xFF);
        bytes[at + 1] = static_cast<unsigned char>(q >> 8);
    };
    for (std::size_t p = 0; p < bytes.size(); p += 6) {
        // All three channels are read before the first is written back, because each output
        // channel can depend on every input channel and the buffer is shared.
        const glm::vec3 out = (*lut)(glm::vec3(get(p), get(p + 2), get(p + 4)));
        put(p, out.r);
        put(p + 2, out.g);
        put(p + 4, out.b);
    }
    // Opening truncates the file, so this comes after the input is fully in memory; IN and OUT may
    // then name the same file.
    std::ofstream o(argv[4], std::ios::binary);
    o.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closed before the test because buffered data may be written only now; a full disk would
    // otherwise go unnoticed.
    o.close();
    if (!o) {
        std::fprintf(stderr, "cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}

// The whole file as text, or nothing (after a message).
std::optional<std::string> ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return std::nullopt;
    }
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Exports a normal document as text and then edits that text: one element is renamed and the
// legacy elements are spliced in. The payloads are encoded first, so an unreadable or oversized
// .cube stops the command before anything is written.
int Legacy(int argc, char** argv) {
    if (argc < 5)
        return Usage();
    const auto opts = ParseOptions(argc, argv, 5, {"--name", "--uid"}, {"--p-f"});
    if (!opts)
        return Usage();
    std::string elements;
    // Pairs each operand with its element name, look table first, which is also their order in the
    // output. With "-" for both, elements stays empty and the insertion below adds nothing.
    for (const auto& [path, element] : {std::pair<std::string, const char*>{argv[2], "XLK2"}, {argv[3], "XPLK2"}}) {
        if (path == "-")
            continue;
        const auto cube = ReadText(path);
        if (!cube)
            return 1;
        const std::string payload = vxai::EncodeLegacyLUTPayload(*cube);
        if (payload.empty()) {
            std::fprintf(stderr, "%s is too large for a legacy element\n", path.c_str());
            return 1;
        }
        elements += fmt::format("<{0}>{1}</{0}>\n", element, payload);
    }
    X01Doc doc;
    if (auto it = opts->values.find("--name"); it != opts->values.end())
        doc.name = it->second;
    if (auto it = opts->values.find("--uid"); it != opts->values.end())
        doc.uid = it->second;
    // Has to be set before the export, since the renaming below works on the exported text and
    // looks for the flag written as 1.
    doc.lookParams.printContrastFlag = opts->has("--p-f");
    std::string text = doc.exportToString();
    if (opts->has("--p-f")) {
        const std::string current = "<P_C_F>1</P_C_F>";
        text.replace(text.find(current), current.size(), "<P_F>1</P_F>");
    }
    // Searching from the end finds the closing tag of the root, so the new elements become its
    // last children.
    text.insert(text.rfind("</x01Doc>"), elements);
    std::ofstream out(argv[4], std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}

int Block(const std::string& path) {
    auto doc = ReadDoc(path);
    if (!doc)
        return 1;
    // The block is written byte for byte as it lies in memory, so its layout is the output format:
    // a change to the struct changes what readers of this output receive.
    vxai::LookParamsBlock block;
    std::memset(static_cast<void*>(&block), 0, sizeof block);  // padding shows as zeros
    doc->cmParams().populateStruct(&block);
    // fwrite may only fill the stdio buffer and report success, so the flush is tested too; a
    // closed pipe or a full disk then gives status 1.
    return std::fwrite(&block, 1, sizeof block, stdout) == sizeof block && std::fflush(stdout) == 0 ? 0 : 1;
}

int CDLVals(const std::string& path) {
    auto doc = ReadDoc(path);
    if (!doc)
        return 1;
    for (const auto& [key, text] : doc->cmParams().cdl.createCDLValsDict())
        fmt::print("{}: {}\n", key, text);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A returned value means the run is already settled and is its exit status; an empty result
    // lets the command go on.
    if (const auto done = vxai::cli::CheckArguments(argc, argv, kUsage)) return *done;
    vxai::LogSettings settings;
    // Standard output carries results, and for the block command raw bytes, so a log line there
    // would corrupt what the caller reads.
    settings.consoleToStderr = true;
    try {
        vxai::InitializeLogging(settings);
    } catch (const std::exception& e) {
        // Logging is not needed for the result, so a failed set-up is reported and the command
        // still runs.
        std::fprintf(stderr, "logging: %s\n", e.what());
    }
    // Every command takes at least one operand, so from here on argv[2] exists. The handlers given
    // argc check for the further operands themselves.
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    // Commands with a single operand have their count checked here: "info a b" matches no branch
    // and falls through to the usage text, as an unknown command does.
    if (command == "info" && argc == 3)
        return Info(argv[2]);
    if (command == "cube2x01")
        return CubeToX01(argc, argv);
    if (command == "x012cube")
        return X01ToCube(argc, argv);
    if (command == "rewrite")
        return Rewrite(argc, argv);
    if (command == "apply")
        return Apply(argc, argv);
    if (command == "legacy")
        return Legacy(argc, argv);
    if (command == "block" && argc == 3)
        return Block(argv[2]);
    if (command == "cdlvals" && argc == 3)
        return CDLVals(argv[2]);
    return Usage();
}
