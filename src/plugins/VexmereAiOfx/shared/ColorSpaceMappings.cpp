/*
 * Holds one constant table of colour spaces and spreads it over four global maps. loadMappings has
 * to run before any lookup, since until then the maps are empty and the two find functions report
 * nothing found. A display name leads to a choice index or a code, find_key_by_value goes the
 * other way, and with LUTs it turns a code into an archive entry, from which ShaperEntryOf derives
 * the shaper's entry.
 */
#include "ColorSpaceMappings.h"

#include <array>
#include <string_view>

// The maps are constructed during static initialisation, so loadMappings must not be called from
// another source's static initialiser, where they may not exist yet.
std::map<std::string, int> input_localMapping;
std::map<std::string, int> input_loadMapping;
std::map<std::string, int> input_globalMapping;
std::map<std::string, int> LUTs;

namespace {

// A row's position in the table is its choice index, so inserting or moving a row renumbers the
// choices behind it. The two LUT entries are either both set or both null.
struct ColourSpace {
    const char* name;
    int code;
    const char* inputLut;   // display spaces only
    const char* outputLut;
};

// By choice index.
constexpr std::array<ColourSpace, 30> kColourSpaces = {{
    {"JPLOG2 | AP1", 215, nullptr, nullptr},
    {"Arri LogC3 | Arri Wide Gamut v3", 100, nullptr, nullptr},
    {"Arri LogC4 | Arri Wide Gamut v4", 110, nullptr, nullptr},
    {"Apple Log", 116, nullptr, nullptr},
    {"Blackmagic Gen 5", 120, nullptr, nullptr},
    {"Canon Log | Canon Cinema Gamut", 129, nullptr, nullptr},
    {"Canon Log2 | Canon Cinema Gamut", 130, nullptr, nullptr},
    {"Canon Log3 | Canon Cinema Gamut", 140, nullptr, nullptr},
    {"DJI D-Log | D-Gamut", 150, nullptr, nullptr},
    {"GoPro ProTune Flat", 200, nullptr, nullptr},
    {"Fuji F-Log | F-Gamut", 153, nullptr, nullptr},
    {"Leica L-Log | L-Gamut", 155, nullptr, nullptr},
    {"Nikon N-Log | N-Gamut", 157, nullptr, nullptr},
    {"Panasonic VLog | VGamut", 160, nullptr, nullptr},
    {"RED Log3G10 | RedWideGamutRGB", 170, nullptr, nullptr},
    {"Sony S-Log | S-Gamut", 178, nullptr, nullptr},
    {"Sony S-Log2 | S-Gamut", 179, nullptr, nullptr},
    {"Sony S-Log3 | S-Gamut3.cine", 190, nullptr, nullptr},
    {"Sony S-Log3 | S-Gamut3.cine Venice", 180, nullptr, nullptr},
    {"DaVinci Wide Gamut | DaVinci Intermediate", 210, nullptr, nullptr},
    {"REC 709 | Gamma 2.4", 1220, "InputLUTs/REC709-IDT-65.cube", "OutputLUTs/REC709-ODT-65.cube"},
    {"REC 2020 | Gamma 2.4", 1230, "InputLUTs/rec2020_24_to_logc3_x65.cube", "OutputLUTs/logc3_rec2020_24_x65.cube"},
    {"P3D65 | Gamma 2.6", 1240, "InputLUTs/p3d65_26_to_logc3_x65.cube", "OutputLUTs/logc3_p3d65_26_x65.cube"},
    {"sRGB | Gamma 2.2", 1250, "InputLUTs/SRGB-IDT-65.cube", "OutputLUTs/sRGB-ODT-65.cube"},
    {"REC 2020 HDR | ST.2084 1000-nit", 1260, "InputLUTs/rec2020_pq_to_logc3_x65.cube",
     "OutputLUTs/logc3_rec2020_pq_x65.cube"},
    {"P3D65 HDR | ST.2084 1000-nit", 1270, "InputLUTs/p3d65_pq_to_logc3_x65.cube",
     "OutputLUTs/logc3_p3d65_pq_x65.cube"},
    {"ACEScct | AP1", 280, nullptr, nullptr},
    {"ACEScc | AP1", 290, nullptr, nullptr},
    {"ACEScg | AP1", 300, nullptr, nullptr},
    {"ACES 2065-1 | AP0", 310, nullptr, nullptr},
}};

// A display space's output conversion uses the LUT whose code is its own plus 1000.
constexpr int kOutputLutOffset = 1000;

}  // namespace

void loadMappings() {
    for (std::size_t i = 0; i < kColourSpaces.size(); ++i) {
        const ColourSpace& cs = kColourSpaces[i];
        input_localMapping[cs.name] = static_cast<int>(i);
        input_loadMapping[cs.name] = static_cast<int>(i);
        // For example, REC 709 at position 20 gets index 20 and code 1220; its input LUT is filed
        // under 1220 and its output LUT under 2220, which keeps the two directions apart.
        input_globalMapping[cs.name] = cs.code;
        if (cs.inputLut) LUTs[cs.inputLut] = cs.code;
        if (cs.outputLut) LUTs[cs.outputLut] = cs.code + kOutputLutOffset;
    }
}

std::string ShaperEntryOf(const std::string& tableEntry) {
    constexpr std::string_view kCube = ".cube";
    // The length test comes first because the subtraction would wrap for a name shorter than the
    // suffix. "InputLUTs/SRGB-IDT-65.cube" becomes "InputLUTs/SRGB-IDT-65-shaper.cube", and a name
    // without the suffix, such as "a", becomes "a-shaper.cube".
    const bool cube = tableEntry.size() >= kCube.size() &&
                      tableEntry.compare(tableEntry.size() - kCube.size(), kCube.size(), kCube) == 0;
    const std::string stem = cube ? tableEntry.substr(0, tableEntry.size() - kCube.size()) : tableEntry;
    return stem + "-shaper.cube";
}

std::string find_key_by_value(const std::map<std::string, int>& map, int value) {
    for (const auto& [key, v] : map)
        if (v == value) return key;
    return {};
}

int find_value_or_zero(const std::map<std::string, int>& map, const std::string& name) {
    const auto it = map.find(name);
    return it == map.end() ? 0 : it->second;
}
