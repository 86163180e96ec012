#pragma once
// The fixed vocabulary of the plug-in's film-look stages: one static table
// of known looks per stage, the archive records of the gamut-limit and zones
// LUTs, the test picture names, which folder of the shared look folder feeds
// which stage, and the run-time containers that the look matching fills
// (LookMatching.h).
//
// The static data is constant from load to unload. The run-time containers
// are written only by matchLUTs under g_lutMatchMutex, before any effect
// instance exists, and only read afterwards.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

struct LUT {
    std::string name;  // static: display name; run-time: the display name normalised
    std::string file;  // static: resource base name; run-time: the look document's path
    std::string uid;   // run-time: the look document's UID
};

struct LUTTableEntry {
    const LUT* luts;
    std::int32_t count;
    char name[36];  // the table's name: also the key of its run-time category
};

struct PaletteAOptions {
    std::int32_t indexOffset = 1;
    std::string tableKey;
    const LUT* table = nullptr;
};

struct LutMatch {
    std::string path;
    std::string category;
    std::string uid;
    std::string displayName;
};

// Orders by tolower of each byte; a prefix sorts first.
struct ci_less {
    bool operator()(const std::string& a, const std::string& b) const;
};

// Gamut-limit and zones records (archive entries "GAMUT LIMIT/<file>.cube", "OV/<file>.cube").
extern const LUT g_gamutRLUT, g_gamutGLUT, g_gamutBLUT, g_paletteOVTestLUT;

// Test picture names.
extern const char* const testLightRampFile;
extern const char* const testSatRampFile;
extern const char* const testToneMapFile;
extern const char* const ovOverlayFile;

extern const LUT g_postProcessLUT[2];
extern const LUT g_idtProfileLUTs[39];
extern const LUT g_outProfileLUTs[21];
extern const LUT g_contrastLUTs[13];
extern const LUT g_negativeOptions[7];
extern const LUT g_negativeLutNames[14];
extern const LUT g_negativeGEN2LutNames[9];
extern const LUT g_majorLutNames[11];
extern const LUT g_minorLutNames[10];
extern const LUT g_photoStockLutNames[10];
extern const LUT g_printLutNames[14];

extern const LUTTableEntry g_allLUTs[10];
// (category key, folder value): the first pair that fits a look wins.
extern const std::pair<const char*, const char*> g_knownCategoriesMatch[11];

extern std::map<std::string, std::map<std::string, LutMatch>, ci_less> g_lutMatches;
extern std::map<std::string, std::map<std::string, LUT>> g_lutCategories;
extern std::map<std::string, PaletteAOptions> g_paletteAOptionsArray;
extern bool g_matched;
extern std::mutex g_lutMatchMutex;
