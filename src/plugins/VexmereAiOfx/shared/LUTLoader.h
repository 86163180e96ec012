#pragma once
// One colour lookup table of the plug-in as a flat array of RGB float
// triplets (red fastest, the order of .cube data lines), read from .cube text
// (a file, an entry of the resource archive, or text in memory) or from the
// look LUT of an X01 document, and written back as .cube text.
//
// The .cube dialect read: lines end in line feeds, carriage return and line
// feed, or carriage returns alone; empty lines and lines starting with "#"
// are skipped; keywords are read in any letter case. Header lines are those
// with a character outside "-+E0123456789., " (after upper-casing); one size
// keyword (LUT_3D_SIZE or LUT_1D_SIZE, a second is refused), then exactly the
// size's data lines of one R G B triple each; lines after them are not read.
// Within that layout the keywords and numbers are read by the product's .cube
// reader (vxai::ReadCubeLUTText): DOMAIN_MIN/MAX and LUT_1D/3D_INPUT_RANGE
// give the input domain, every number lies within its bounds (finite, at most
// 1e6 in size), other keywords are ignored. A table is held only when its kind and size
// fit the plug-in: a 3D table of at most kMaxSize3D points per edge (3 N^3
// floats) or a 1D table of at most kMaxSize1D entries (3 N floats), refused
// before anything is allocated; a table on another input domain is
// resampled onto 0..1, as the kernels sample it.
//
// No lock: an object is filled by one thread before others read it.

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

class FileArchive;
struct PluginParams;
namespace vxai {
class X01Doc;
}

// The next line of .cube text up to `delimiter` that is neither empty nor a
// comment, without a trailing carriage return or line feed, upper-cased;
// false at the end of the text.
bool readLine(std::istringstream& in, std::string& line, char delimiter);

enum ELUTType : std::int32_t {
    LUT_3D = 0,
    LUT_1D = 1,
};

class LUTLoader {
public:
    static constexpr unsigned kMaxSize3D = 256;
    static constexpr unsigned kMaxSize1D = 65536;

    LUTLoader() = default;

    // A .cube file; true at once when path is the last source loaded.
    bool load(const std::string& path);
    // .cube text, up to its first zero byte.
    bool load(std::vector<char>& text);
    // The .cube text of an archive entry; true at once when name is the last
    // source loaded.
    bool load(FileArchive* archive, const std::string& name);
    // The look LUT of an X01 (or X02) document, and its pre-process table
    // when that is a 1D table (the shaper of a transform's table, see
    // getShaperPtr; a pre-process table that does not decode is left out).
    bool loadX01(const std::filesystem::path& path);
    // The pre-process table of a show look (X01 or X02), the table of its
    // pre-process stage: a 3D table of at most kMaxSize3D points per edge
    // (the document reader bounds a payload before decoding it; this size is
    // checked before the plug-in copies it). A document without one, or with
    // a 1D one (a transform's shaper, no stage), gives false (logged).
    bool loadPreProcessX01(const std::filesystem::path& path);

    // Writes a 3D table of size^3 RGB triplets (LUT_1D: a 1D table of size
    // triplets) as a .cube file ("LUT_3D_SIZE N" or "LUT_1D_SIZE N", an empty
    // line, then one "%.10f %.10f %.10f" line per entry), through
    // a temporary file and a rename. ".cube" is appended when path lacks it.
    // False (and an error line) when data is too short or the file cannot be
    // written.
    static bool save(const std::string& path, const std::vector<float>& data, std::uint32_t size, ELUTType type);

    // Look documents and the parameter snapshot (LookDocuments.cpp). The
    // writers go through a temporary file and a rename and return false
    // (logged) when the file cannot be written; the readers change params
    // only when the whole document was read.
    static bool exportX01(const std::string& path, const PluginParams& params, const std::string& name,
                          const std::string& note, const std::string& categories, const std::string& tags);
    static bool importX01(const std::string& path, PluginParams& params);
    // Into the user references folder as "<UID>.x02"; sets params.refUid.
    static bool exportX02(PluginParams& params, const std::string& imageText, vxai::X01Doc* outDoc = nullptr);
    static bool importX02(const std::string& path, PluginParams& params, vxai::X01Doc* outDoc = nullptr);

    std::string getUID() const { return m_uid; }
    const float* getPtr() const { return m_data.empty() ? nullptr : m_data.data(); }
    std::uint32_t getDimensions() const { return m_dims; }
    ELUTType getLUTType() const { return m_type; }
    // The 1D pre-process table of a document (RGB triplets, getShaperSize
    // entries): an input or output transform applies it as the shaper of its
    // table (first column before, second after). Null and 0 when there is none.
    const float* getShaperPtr() const { return m_shaper.empty() ? nullptr : m_shaper.data(); }
    std::uint32_t getShaperSize() const { return m_shaper.empty() ? 0 : m_shaperSize; }

private:
    bool parse(const std::string& text, const std::string& source);
    void reset();

    std::vector<float> m_data;
    std::uint32_t m_dims = 0;
    ELUTType m_type = LUT_3D;
    std::vector<float> m_shaper;
    std::uint32_t m_shaperSize = 0;
    std::string m_sourceName;
    std::string m_uid;
};
