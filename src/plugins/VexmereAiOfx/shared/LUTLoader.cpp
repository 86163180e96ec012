/*
 * Fills a loader with one colour table, from .cube text (memory, disk file or archive entry) or
 * from a look document, and writes tables back out as .cube files. Text takes one path: the load
 * overloads cut it at its first zero byte, parse checks its layout, and vxai::ReadCubeLUTText
 * reads the values. Look documents are decoded by the vxai types instead. Both paths end in
 * TakeTable, which checks the size and lays the entries out as interleaved floats. The parser and
 * the document loaders begin with reset, so a failure there leaves an empty table rather than the
 * previous one.
 */
#include "LUTLoader.h"

#include "FileArchive.h"
#include "PluginLog.h"

#include "Shared/X01CompressedLUT.h"
#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"
#include "Util/FileUtils.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <variant>

namespace {

// A .cube file far beyond the largest table the plug-in holds (256^3 entries
// with ten decimals is about 600 MB) is not read at all.
constexpr std::uintmax_t kMaxCubeFileBytes = std::uintmax_t{1} << 30;

}  // namespace

void LUTLoader::reset() {
    m_data.clear();
    m_dims = 0;
    m_type = LUT_3D;
    m_shaper.clear();
    m_shaperSize = 0;
}

// Takes a table in the working form when its kind and size fit.
static bool TakeTable(const vxai::X01LUT& table, const std::string& source, std::vector<float>& data,
                      std::uint32_t& dims, ELUTType& type) {
    // Only two kinds exist here: whatever is not three-dimensional is held to the 1D limit and
    // stored as LUT_1D.
    const bool threeD = table.numDimensions == 3;
    const unsigned limit = threeD ? LUTLoader::kMaxSize3D : LUTLoader::kMaxSize1D;
    // A size below 1 is caught before the cast to unsigned, where a negative one would wrap. The
    // outputs are written only after this test, so a refused table leaves them as they were.
    if (table.size < 1 || unsigned(table.size) > limit) {
        glLog::GetLogger()->error("{}: a {}D table of size {} is larger than {}", source, threeD ? 3 : 1, table.size,
                                  limit);
        return false;
    }
    // Three floats an entry, in the table's own order: entry 2 lands in data[6], data[7] and
    // data[8].
    data.resize(table.entries.size() * 3);
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        data[3 * i] = table.entries[i].r;
        data[3 * i + 1] = table.entries[i].g;
        data[3 * i + 2] = table.entries[i].b;
    }
    dims = static_cast<std::uint32_t>(table.size);
    type = threeD ? LUT_3D : LUT_1D;
    return true;
}

namespace {

// The characters of a data line; a line with any other is a keyword line.
constexpr std::string_view kNumberAlphabet = "-+E0123456789., ";

// Relies on readLine having put the line in upper case: the alphabet has E but no e, so "1e-3"
// passes only as "1E-3".
bool IsDataLine(const std::string& line) { return line.find_first_not_of(kNumberAlphabet) == std::string::npos; }

// Reads three floats separated by spaces; false when the line holds fewer or a malformed number.
bool ReadTriple(const std::string& line, std::size_t from, float out[3]) {
    const char* p = line.data() + from;
    const char* end = line.data() + line.size();
    for (int k = 0; k < 3; ++k) {
        while (p < end && *p == ' ') ++p;
        // std::from_chars takes no leading plus sign, so "+0.5" has its sign stepped over here; a
        // plus inside an exponent, as in "1E+1", it reads itself.
        if (p < end && *p == '+') ++p;
        const auto [next, ec] = std::from_chars(p, end, out[k]);
        // A number that does not fit a float, such as 1E99, comes back with an error code too, and
        // the line is refused.
        if (ec != std::errc() || next == p) return false;
        p = next;
    }
    return true;
}

}  // namespace

// Gives the next line that has content, in upper case, passing over empty lines and those that
// start with '#'. False means the text has ended.
bool readLine(std::istringstream& in, std::string& line, char delimiter) {
    if (in.eof()) return false;
    while (std::getline(in, line, delimiter)) {
        if (line.empty() || line[0] == '#') continue;
        // With line feeds as delimiter a CRLF file leaves a carriage return at the end of each
        // line. Once it is removed a blank CRLF line is empty, which is why emptiness is tested a
        // second time.
        if (line.back() == '\r' || line.back() == '\n') line.pop_back();
        if (line.empty()) continue;
        for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return true;
    }
    return false;
}

bool LUTLoader::parse(const std::string& text, const std::string& source) {
    reset();
    auto& log = glLog::GetLogger();
    // Carriage returns that do not precede a line feed near the start: a file of CR-only lines.
    char delimiter = '\n';
    // Only the first 255 bytes decide the delimiter, but the look at the following byte is bounded
    // by the whole text, so a CRLF pair that straddles the limit is not taken for a lone carriage
    // return.
    const std::size_t probe = std::min<std::size_t>(text.size(), 255);
    for (std::size_t i = 0; i < probe; ++i)
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) delimiter = '\r';
    std::istringstream in(text);
    std::string line;
    unsigned dims = 0;
    bool threeD = true;
    // The file's layout is checked here (the plug-in's stricter form: one size
    // line before the data, exactly the table's count of three-number lines);
    // its keywords and numbers are then read by the product's one .cube
    // reader, from these lines: upper case, line feeds, no comments, nothing
    // after the table.
    std::string lines;
    // Header: keyword lines up to the first data line.
    while (true) {
        // The position is noted before each read because only the line itself tells whether the
        // header is over. The first data line is then put back, so that the counting loop below
        // meets it as entry 0.
        const std::streampos at = in.tellg();
        if (!readLine(in, line, delimiter)) return false;
        if (IsDataLine(line)) {
            in.clear();
            in.seekg(at);
            break;
        }
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "LUT_3D_SIZE" || keyword == "LUT_1D_SIZE") {
            if (dims != 0) {
                log->error("Duplicated keyword {} - {}", keyword, source);
                return false;
            }
            // Read as a wide signed number and compared with the limit before it is narrowed:
            // 4294967329 would otherwise become 33 as a 32-bit unsigned. A missing, unreadable or
            // negative size becomes 0, which ends the header and is refused below.
            long long size = 0;
            if (!(words >> size) || size < 1) size = 0;
            threeD = keyword == "LUT_3D_SIZE";
            const unsigned limit = threeD ? kMaxSize3D : kMaxSize1D;
            if (size > static_cast<long long>(limit)) {
                // Refused before anything is allocated for it.
                log->error("{}: a {}D table of size {} is larger than {}", source, threeD ? 3 : 1, size, limit);
                return false;
            }
            dims = static_cast<unsigned>(size);
            if (dims == 0) break;
        }
        lines += line;
        lines += '\n';
    }
    // Reached with 0 by a bad size line, and also when data lines begin before any size line.
    if (dims == 0) {
        log->error("m_dims == 0, .cube file is corrupted");
        return false;
    }
    // A 3D table of size 33 needs 33 x 33 x 33 = 35937 lines, a 1D table of that size just 33.
    const std::size_t entries = threeD ? std::size_t(dims) * dims * dims : dims;
    lines.reserve(lines.size() + entries * 32);
    for (std::size_t i = 0; i < entries; ++i) {
        if (!readLine(in, line, delimiter)) {
            log->error("Unexpected end of file during parsing - {}", source);
            return false;
        }
        // These values only prove that the line is well formed and are then dropped; the ones kept
        // are read again from the collected lines.
        float v[3];
        if (!IsDataLine(line) || !ReadTriple(line, 0, v)) {
            log->error("The line must contain only digits, file is corrupted ({})", line);
            return false;
        }
        lines += line;
        lines += '\n';
    }
    auto cube = vxai::ReadCubeLUTText(lines);
    if (!cube) {
        log->error("{}: {}, .cube file is corrupted", source, cube.error());
        return false;
    }
    // The loader stores no input domain beside its table, so a file that declares another one is
    // first converted to the unit domain, and what the conversion has to remark is logged as
    // warnings.
    if (cube->hasUnitDomain()) return TakeTable(cube->table, source, m_data, m_dims, m_type);
    std::vector<std::string> notes;
    const vxai::X01LUT table = cube->onUnitDomain(&notes);
    for (const std::string& note : notes) log->warn("{}: {}", source, note);
    return TakeTable(table, source, m_data, m_dims, m_type);
}

bool LUTLoader::load(std::vector<char>& text) {
    // An empty text has no bytes to search (its data() may be null).
    if (text.empty()) return parse(std::string(), "the .cube text");
    const char* end = static_cast<const char*>(std::memchr(text.data(), 0, text.size()));
    const std::size_t length = end ? std::size_t(end - text.data()) : text.size();
    return parse(std::string(text.data(), length), "the .cube text");
}

bool LUTLoader::load(const std::string& path) {
    if (!m_sourceName.empty() && path == m_sourceName) return true;
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    // The size is tested before the contents are read into memory.
    if (ec || !in || bytes > kMaxCubeFileBytes) {
        glLog::GetLogger()->error("Cannot open file: {}", path);
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !parse(text.substr(0, text.find('\0')), path)) {
        std::cerr << path << std::endl;
        return false;
    }
    // Set only after a successful parse, so a path that failed is read again at the next call,
    // while the one loaded last returns at once.
    m_sourceName = path;
    return true;
}

bool LUTLoader::load(FileArchive* archive, const std::string& name) {
    if (!m_sourceName.empty() && name == m_sourceName) return true;
    std::vector<char> text;
    // Silent here: getCachedLUT and internalLUT::loadLUT log a failed load themselves, once for
    // each line of text.
    if (!archive || !archive->readFile(name, text)) return false;
    // The entry ends in a zero byte; an entry without one is taken whole.
    const char* zero = text.empty() ? nullptr : static_cast<const char*>(std::memchr(text.data(), 0, text.size()));
    const std::size_t length = zero ? std::size_t(zero - text.data()) : text.size();
    if (!parse(std::string(text.data(), length), name)) {
        std::cerr << name << std::endl;
        return false;
    }
    m_sourceName = name;
    return true;
}

bool LUTLoader::loadX01(const std::filesystem::path& path) {
    reset();
    auto read = vxai::X01Doc::fromFile(path, {}, false);
    if (auto* error = std::get_if<std::string>(&read)) {
        glLog::GetLogger()->error("Cannot read look document {}: {}", path.string(), *error);
        return false;
    }
    vxai::X01Doc& doc = std::get<vxai::X01Doc>(read);
    auto& compressed = doc.compressedLUT();
    if (!compressed) {
        glLog::GetLogger()->error("The look document {} holds no look LUT", path.string());
        return false;
    }
    // The decoding works on a copy, not on the document's own compressed table.
    vxai::X01CompressedLUT lut = *compressed;
    if (!lut.processCompressedData()) {
        glLog::GetLogger()->error("The look LUT of {} does not decode", path.string());
        return false;
    }
    auto table = vxai::X01LUT::FromCompressed(lut);
    if (!table) {
        glLog::GetLogger()->error("The look LUT of {} is not a table: {}", path.string(), table.error());
        return false;
    }
    if (!TakeTable(*table, path.string(), m_data, m_dims, m_type)) {
        reset();
        return false;
    }
    m_uid = doc.uid;
    // A 1D pre-process table beside the table: a transform's shaper.
    if (auto& pre = doc.compressedPreProcessLUT(); pre && pre->processCompressedData()) {
        auto shaper = vxai::X01LUT::FromCompressed(*pre);
        // The shaper is optional: whatever is wrong with it, the main table stands and the load
        // succeeds. A 3D pre-process table is passed over without a message, since
        // loadPreProcessX01 is the way to that one.
        if (shaper && shaper->numDimensions == 1 && shaper->size >= 2) {
            // TakeTable must have a type to write to; m_type already describes the main table and
            // must not be overwritten with the shaper's.
            ELUTType kind = LUT_1D;
            if (!TakeTable(*shaper, path.string(), m_shaper, m_shaperSize, kind)) m_shaper.clear();
        } else if (!shaper) {
            glLog::GetLogger()->warn("The pre-process table of {} is not a table: {}", path.string(), shaper.error());
        }
    }
    return true;
}

// Puts the pre-process table where the other loaders put the main one, in m_data, so here it must
// be 3D and a failure to decode it fails the load.
bool LUTLoader::loadPreProcessX01(const std::filesystem::path& path) {
    reset();
    auto& log = glLog::GetLogger();
    auto read = vxai::X01Doc::fromFile(path, {}, true);
    if (auto* error = std::get_if<std::string>(&read)) {
        log->error("Cannot read look document {}: {}", path.string(), *error);
        return false;
    }
    vxai::X01Doc& doc = std::get<vxai::X01Doc>(read);
    auto& pre = doc.compressedPreProcessLUT();
    if (!pre) {
        log->error("The look document {} holds no pre-process table that reads", path.string());
        return false;
    }
    // Kind and size are judged from the table's header fields, ahead of any decoding.
    if (pre->numDimensions != 3 || pre->size < 1 || unsigned(pre->size) > kMaxSize3D) {
        log->error("The pre-process table of {} is a {}D table of size {}, not a 3D table of at most {} points",
                   path.string(), pre->numDimensions, pre->size, kMaxSize3D);
        return false;
    }
    // Data that is already there is used as it stands; only an empty table is decoded.
    if (pre->data.empty() && !pre->processCompressedData()) {
        log->error("The pre-process table of {} does not decode", path.string());
        return false;
    }
    auto table = vxai::X01LUT::FromCompressed(*pre);
    if (!table) {
        log->error("The pre-process table of {} is not a table: {}", path.string(), table.error());
        return false;
    }
    if (!TakeTable(*table, path.string(), m_data, m_dims, m_type)) {
        reset();
        return false;
    }
    m_uid = doc.uid;
    return true;
}

bool LUTLoader::save(const std::string& path, const std::vector<float>& data, std::uint32_t size, ELUTType type) {
    std::string target = path;
    // The comparison is exact: "look" becomes "look.cube", and "look.CUBE" becomes
    // "look.CUBE.cube".
    if (target.size() < 5 || target.compare(target.size() - 5, 5, ".cube") != 0) target += ".cube";
    const bool oneD = type == LUT_1D;
    const std::uint64_t entries = oneD ? std::uint64_t(size) : std::uint64_t(size) * size * size;
    // A 3D table of size 33 needs 3 x 35937 = 107811 floats. Fewer are refused, and any beyond
    // that number are not written.
    if (size == 0 || size > (oneD ? kMaxSize1D : kMaxSize3D) || data.size() < 3 * entries) {
        glLog::GetLogger()->error("Could not open file: {} (a table of size {} needs {} floats, {} given)", target,
                                  size, 3 * entries, data.size());
        return false;
    }
    std::string text = fmt::format("{} {}\n\n", oneD ? "LUT_1D_SIZE" : "LUT_3D_SIZE", size);
    // Three numbers such as 0.1234567890 take 36 characters, two spaces and a line feed, 39 in
    // all, so 40 an entry usually avoids regrowing the text.
    text.reserve(text.size() + entries * 40);
    auto out = std::back_inserter(text);
    for (std::uint64_t i = 0; i < entries; ++i)
        fmt::format_to(out, "{:.10f} {:.10f} {:.10f}\n", data[3 * i], data[3 * i + 1], data[3 * i + 2]);
    // The whole text is built first and handed over in one call, so a refused table never touches
    // the target.
    if (auto written = vxai::WriteFileAtomically(target, std::string_view(text)); !written) {
        glLog::GetLogger()->error("Could not open file: {} ({})", target, written.error().describe(target));
        return false;
    }
    return true;
}
