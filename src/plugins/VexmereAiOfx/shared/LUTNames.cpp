/*
 * Defines the static name tables of the look stages, the two indexes that tie them together, and
 * the empty containers that matching fills at run time. g_allLUTs lists the tables with their
 * lengths and a text key, and g_knownCategoriesMatch maps such a key to a folder value, so the two
 * are joined only by the spelling of that key. The header has to be included first: a
 * namespace-scope const is local to its source file unless an extern declaration has been seen,
 * and other sources could not link to the tables. The LUT strings may be built during dynamic
 * initialisation, so static initialisers elsewhere must not read them.
 */
#include "LUTNames.h"

#include <cctype>

// Compares byte by byte over the shorter length and decides at the first difference after
// lowering. "Log2" against "LOG C" agrees on three letters, then '2' (50) against the space (32)
// gives false. "ACES" and "aces" are equivalent, so a map with this order holds them as one key.
bool ci_less::operator()(const std::string& a, const std::string& b) const {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The cast matters: tolower is undefined for a negative value other than EOF, which a
        // plain char above 127 can be.
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    // Reached when the common part is equal. Equal lengths must give false here, as a map needs an
    // order in which no key is less than itself.
    return a.size() < b.size();
}

const LUT g_gamutRLUT{"R_Gamut_Limit", "R_Gamut_LImit", ""};
const LUT g_gamutGLUT{"G_Gamut_Limit", "G_Gamut_Limit", ""};
const LUT g_gamutBLUT{"B_Gamut_Limit", "B_Gamut_Limit", ""};
// The file field, not the display name, forms the archive entry: this record leads to
// "OV/OV_ZONES_000.cube".
const LUT g_paletteOVTestLUT{"OV Zones", "OV_ZONES_000", ""};

const char* const testLightRampFile = "LightnesRamp.png";
const char* const testSatRampFile = "SaturationRamp.png";
const char* const testToneMapFile = "tonemap.png";
const char* const ovOverlayFile = "ovzones.png";

// Unlike the other tables listed in g_allLUTs, this one has no "Select ..." record in slot 0:
// index 0 is already a look.
const LUT g_postProcessLUT[2] = {{"FPE", "FPE", ""}, {"ENR", "ENR", ""}};

// Slot 0 is the "nothing chosen" record, and its empty file must not be turned into a resource
// name. File names follow no single pattern ("DaVinciWG-IDT_65", "iPhone12-SDR",
// "ACESCCT-IDT-65"), so they cannot be derived from the display name; each record spells out both.
const LUT g_idtProfileLUTs[39] = {
    {"Select Camera", "", ""},
    {"ACESCCT", "ACESCCT-IDT-65", ""},
    {"ARRI Log C", "ARRI-LOGC-IDT-65", ""},
    {"BMD Gen 1 3200K", "BMD_GEN1_3200K-IDT-65_6", ""},
    {"BMD Gen 1 5600k", "BMD_GEN1_5600K-IDT-65_6", ""},
    {"BMD Gen 3 3200K", "BMD_GEN3_3200K-IDT-65_6", ""},
    {"BMD Gen 3 5600k", "BMD_GEN3_5600K-IDT-65_6", ""},
    {"BMD Gen 4", "BMD_GEN4-Film-IDT-65", ""},
    {"BMD GEN5 RAW", "BMD_GEN5_Film-IDT-65", ""},
    {"Canon Log 709", "CANON_LOG_709-IDT-65", ""},
    {"Canon Log2 709", "CANON_LOG2_709-IDT-65_6", ""},
    {"Canon Log3 709", "CANON_LOG3_709-IDT-65_6", ""},
    {"CANON LOG CINEMA", "CANON-CINEMA-LOG-IDT-65", ""},
    {"CANON LOG2 CINEMA", "CANON-CINEMA-LOG-2-IDT-65", ""},
    {"CANON LOG3 CINEMA", "CANON-CINEMA-LOG-3-IDT-65", ""},
    {"DaVinci WG", "DaVinciWG-IDT_65", ""},
    {"DJI DLog DGamut", "DJI_DLOG_DGAMUT-IDT-65_6", ""},
    {"Film Scan", "FILM_SCAN-IDT-65", ""},
    {"FILMIC FLAT V2", "FILMIC_FLAT_V2-IDT-65", ""},
    {"FILMIC HLG V3", "FILMIC_HLG_V3-IDT-65", ""},
    {"FILMIC LOG V2", "FILMIC_LOG_V2-IDT-65", ""},
    {"FILMIC LOG V3", "FILMIC_LOG_V3-IDT-65", ""},
    {"FUJI F-LOG", "FUJI_FLOG_FGAMUT-IDT-65", ""},
    {"GOPRO Protune", "GOPRO_PROTUNE-IDT-65", ""},
    {"iPhone12 Dolby HDR", "iPhone12 Dolby HDR", ""},
    {"iPhone12 SDR", "iPhone12-SDR", ""},
    {"KINE LOG3", "KINELOG3-IDT-65", ""},
    {"Nikon Z6", "NIKON Z6", ""},
    {"Panasonic VLog", "PANASONIC-VLOG-IDT-65", ""},
    {"REC 709 IDT", "REC709-IDT-65", ""},
    {"REC2020 ST2084 1000 IDT", "REC2020_ST2084_1000-IDT-65", ""},
    {"RED IPP2 RWG LOG3G10", "RED_IPP2_RWGRGB_LOG3G10-IDT-65", ""},
    {"RED DV RWG LOG3G10", "RED-IPP2-DV-IDT-65", ""},
    {"RED Legacy Dragon 2 RED Log Film", "RED-LEGACY-DRAGON2-REDLOGFILM-IDT-65", ""},
    {"SONY SLog2 SGamut", "SONY_SLOG2_SGAMUT-IDT-65", ""},
    {"SONY SLog3 SGamut Cine", "SONY_SLOG3_SGAMUTCINE-IDT-65", ""},
    {"sRGB", "SRGB-IDT-65", ""},
    {"VFX LINEAR SRGB", "VFX_LINEAR_SRGB-IDT-65", ""},
    {"Z LOG2", "Z-LOG2-IDT-65", ""},
};

// Display names are unique only within a table: "ACESCCT" and "sRGB" also appear among the input
// profiles, with other files (ACESCCT-ODT-65 here, ACESCCT-IDT-65 there). A lookup by name
// therefore needs the table as well.
const LUT g_outProfileLUTs[21] = {
    {"Select Output", "", ""},
    {"ACESCCT", "ACESCCT-ODT-65", ""},
    {"ARRI LOGC", "ARRI-LOGC-ODT-65", ""},
    {"DaVinciWG", "DaVinciWG-ODT-65", ""},
    {"FILMSCAN", "FILMSCAN-ODT-65", ""},
    {"HDR Netfix P3D65 PQ1000", "HDR-NETFLIX-P3D65-PQ1000-ODT-65", ""},
    {"HDR10 REC2020 PQ1000", "HDR10-REC2020-PQ1000-ODT-65", ""},
    {"HLG REC2020", "HLG-REC2020-ODT-65", ""},
    {"LINEAR sRGB", "LINEAR_SRGB-ODT-65", ""},
    {"Apple Pro P3D65", "MACPRO_P3D65-ODT-65", ""},
    {"P3D65 SDR", "P3D65-SDR-ODT-65", ""},
    {"P3DCI TW", "P3DCI-TW-ODT-65", ""},
    {"P3DCI", "P3DCI-ODT-65", ""},
    {"REC709 by Arri", "REC709 by Arri-ODT-65", ""},
    {"REC709 by TW", "REC709 by TW-ODT-65", ""},
    {"REC709 by RCM2", "REC709 by RCM2-ODT-65", ""},
    {"REC709", "REC709-ODT-65", ""},
    {"REC2100 HLG", "REC2100_HLG-ODT-65", ""},
    {"REC2100 PQ1000", "REC2100_PQ1000-ODT-65", ""},
    {"RED WG LOG3G10", "REDWGRGB LOG3G10-ODT-65", ""},
    {"sRGB", "sRGB-ODT-65", ""},
};

// No record here has a file, so the display name is the only static information that identifies a
// contrast look.
const LUT g_contrastLUTs[13] = {{"Select Contrast", "", ""}, {"F1", "", ""},        {"F2", "", ""},
                                {"F3", "", ""},              {"F4", "", ""},        {"F5", "", ""},
                                {"FUJI 3510", "", ""},       {"KODAK 2383", "", ""}, {"KODAK 2393", "", ""},
                                {"L1", "", ""},              {"L2", "", ""},        {"S2", "", ""},
                                {"S3", "", ""}};

// Names kinds of negative rather than looks, and is not part of g_allLUTs. Entries 1 to 5 follow
// the order of the five tables below, from the negative stocks to the photo stocks; the last slot
// has an empty name.
const LUT g_negativeOptions[7] = {{"None Selected", "", ""}, {"Negative Stock", "", ""}, {"Negative Stock GEN 2", "", ""},
                                  {"Major", "", ""},         {"Minor", "", ""},          {"Photo Stock", "", ""},
                                  {"", "", ""}};

const LUT g_negativeLutNames[14] = {
    {"Select Negative Stock", "", ""},
    {"Agfa XT 125", "AGFA XT 125_1", ""},
    {"Fuji Eterna 8543 Vivid Negative", "Fuji Eterna 8543 Vivid Negative_1", ""},
    {"Fuji Eterna 8553 Negative", "Fuji Eterna 8553 Negative_1", ""},
    {"Fuji Eterna 8583 Negative", "Fuji Eterna 8583 Negative_1", ""},
    {"Fuji Reala 8592 Negative", "Fuji Reala 8592 Negative_1", ""},
    {"Kodak 5203 Vision 3 50D", "Kodak 5203 Vision3 50D_1", ""},
    {"Kodak 5207 Vision 3", "Kodak 5207 Vision3_1", ""},
    {"Kodak 5213 Vision 3", "Kodak 5213 Vision3_1", ""},
    {"Kodak 5219 Vision 3 500T", "Kodak 5219 Vision3 500T_1", ""},
    {"Kodak 7207 Vision 3", "Kodak 7207 Vision3_1", ""},
    {"Kodak 7213 Vision 3", "Kodak 7213 Vision3_1", ""},
    {"Kodak Ektachrome 7294 Reversal", "Kodak Ektachrome 7294 reversal_1", ""},
    {"Kodak Kodachrome 40 7268", "Kodak Kodachrome 40 7268_1", ""},
};

// Some stocks occur in both negative tables, with separate files: Fuji Eterna 8583 is "Fuji Eterna
// 8583 Negative_1" above and "FUJI ETERNA 8583-2" here.
const LUT g_negativeGEN2LutNames[9] = {
    {"Select Negative GEN2 Stock", "", ""}, {"AGFA XTR250", "AGFA_XTR250-2", ""},
    {"Ektachrome 7207 250D", "EKTACHROME_REV-2", ""}, {"Fuji Eterna 8583 Rev2", "FUJI ETERNA 8583-2", ""},
    {"FUJI ETERNA 400T", "FUJI_ETERNA_400T-2", ""},   {"Kodak 5213 Rev2", "KODAK_5213-2", ""},
    {"Kodak 5219 Rev2", "KODAK_5219-2", ""},          {"Kodak 5274 Rev2", "KODAK_5274-2", ""},
    {"Kodak 5279 rev2", "KODAK_5279-2", ""},
};

const LUT g_majorLutNames[11] = {
    {"Select Major Stock", "", ""}, {"Major G", "Major G_1", ""}, {"Major G Sharp", "Major G Sharp_1", ""},
    {"Major F", "Major F_1", ""},   {"Major E", "Major E_1", ""}, {"Major D", "Major D_1", ""},
    {"Major C", "Major C_1", ""},   {"Major C sharp", "Major C sharp_1", ""}, {"Major B", "Major B_1", ""},
    {"Major A", "Major A_1", ""},   {"Major A Sharp", "Major A Sharp_1", ""},
};

// The order differs from the major table, so an index does not carry over: slot 1 is A Sharp here
// and G there.
const LUT g_minorLutNames[10] = {
    {"Select Minor Stock", "", ""}, {"Minor A Sharp", "Minor A Sharp_1", ""}, {"Minor A", "Minor A_1", ""},
    {"Minor B", "Minor B_1", ""},   {"Minor C Sharp", "Minor C sharp_1", ""}, {"Minor C", "Minor C_1", ""},
    {"Minor D", "Minor D_1", ""},   {"Minor E", "Minor E_1", ""},             {"Minor F", "Minor F_1", ""},
    {"Minor G", "Minor G_1", ""},
};

// Each file name after slot 0 is the display name in lower case, which matters where resource
// names are compared with case.
const LUT g_photoStockLutNames[10] = {
    {"Select Photo Stock", "", ""},
    {"Agfacolor 100", "agfacolor 100", ""},
    {"CineStill 50", "cinestill 50", ""},
    {"FUJICHROME Provia 100", "fujichrome provia 100", ""},
    {"FUJICHROME Velvia 100", "fujichrome velvia 100", ""},
    {"FUJICOLOR Superia 200", "fujicolor superia 200", ""},
    {"ILFORD 400", "ilford 400", ""},
    {"Kodak Ektar 100", "kodak ektar 100", ""},
    {"Kodak Gold 200", "kodak gold 200", ""},
    {"Kodak Portra 400", "kodak portra 400", ""},
};

const LUT g_printLutNames[14] = {
    {"Select Print Stock", "", ""},
    {"TW 500D Gen1", "TW 500D Gen1", ""},
    {"Fuji CP 3510", "Fuji CP 3510", ""},
    {"Fuji 8503 DI Gen2", "Fuji Eterna TW 8503", ""},
    {"FUJI 3510 GEN 2", "FUJI_3510_GEN 2", ""},
    {"FUJI ETERNA DI JAPAN", "FUJI_ETERNA_DI_JAPAN", ""},
    {"Kodak Vision Color Print 2383", "Kodak Vision Color Print 2383", ""},
    {"Kodak Vision Color Print 2393", "Kodak Vision Color Print 2393", ""},
    {"KODAK 2383 AVERAGE", "KODAK_2383_AVERAGE", ""},
    {"KODAK 2383 CLASSIC", "KODAK_2383_CLASSIC", ""},
    {"Kodak 2383 by VQJ", "KODAK_2383_GEN 2", ""},
    {"KODAK 2383 OLD SCHOOL", "KODAK_2383_OLDSCHOOL", ""},
    {"KODAK 2383 MODERN", "KODAK_2388_MODERN", ""},
    {"Kodak 2393 Gen2", "KODAK_2393_V2", ""},
};

// The arrays decay to pointers here, so their lengths are repeated by hand. Adding a look means
// changing the size in the header, in the definition and in this list: a count that is too small
// hides the last records, one that is too large makes a loop read past the array. The key must fit
// in 35 characters plus the terminating zero.
const LUTTableEntry g_allLUTs[10] = {
    {g_postProcessLUT, 2, "g_postProcessLUT"},
    {g_idtProfileLUTs, 39, "g_idtProfileLUTs"},
    {g_outProfileLUTs, 21, "g_outProfileLUTs"},
    {g_contrastLUTs, 13, "g_contrastLUTs"},
    {g_negativeLutNames, 14, "g_negativeLutNames"},
    {g_negativeGEN2LutNames, 9, "g_negativeGEN2LutNames"},
    {g_majorLutNames, 11, "g_majorLutNames"},
    {g_minorLutNames, 10, "g_minorLutNames"},
    {g_photoStockLutNames, 10, "g_photoStockLutNames"},
    {g_printLutNames, 14, "g_printLutNames"},
};

// The first member must be spelled exactly like the key in g_allLUTs. Both are C strings, so
// compare their text; == would compare addresses. The two negative tables share one folder value,
// so the folder alone does not tell them apart.
const std::pair<const char*, const char*> g_knownCategoriesMatch[11] = {
    {"g_outProfileLUTs", "ODT"},
    {"g_idtProfileLUTs", "IDT"},
    {"g_postProcessLUT", "chromaloom_postprocess"},
    {"g_contrastLUTs", "chromaloom_contrast"},
    {"g_negativeLutNames", "chromaloom_negative_gamut.Negative"},
    {"g_negativeGEN2LutNames", "chromaloom_negative_gamut.Negative"},
    {"g_majorLutNames", "chromaloom_negative_gamut.Major"},
    {"g_minorLutNames", "chromaloom_negative_gamut.Minor"},
    {"g_photoStockLutNames", "chromaloom_negative_gamut.Phototone"},
    {"g_cinetoneNames", "chromaloom_negative_gamut.Cinetone"},
    {"g_printLutNames", "chromaloom_print_gamut"},
};

// Only the outer key ignores case; the inner map and both levels of g_lutCategories compare
// exactly. Readers should use find, because operator[] inserts a missing key and would change a
// map that other threads may be reading.
std::map<std::string, std::map<std::string, LutMatch>, ci_less> g_lutMatches;
std::map<std::string, std::map<std::string, LUT>> g_lutCategories;
std::map<std::string, PaletteAOptions> g_paletteAOptionsArray;
// A plain bool, not an atomic: a thread that may run alongside the matching has to hold
// g_lutMatchMutex to read it.
bool g_matched = false;
std::mutex g_lutMatchMutex;
