/*
 * Scans a folder tree for look files, sorts them into film-look categories and answers index, name
 * and UID lookups on the result. getFileList collects the paths; MatchLocked seeds g_lutMatches
 * with the names from g_allLUTs, fills in the files found and flattens the outcome into
 * g_lutCategories, which the lookups read. A look's index is its position in that map, ordered by
 * display name, so it shifts when looks are added or removed. Matching and resetting hold
 * g_lutMatchMutex, and g_matched stops a second run until resetLUTMatches clears it.
 */
#include "LookMatching.h"

#include "PluginLog.h"

#include "Shared/X01Doc.h"

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <filesystem>
#include <set>
#include <system_error>
#include <variant>

namespace fs = std::filesystem;

// True for the bytes to drop, the reverse of what the name suggests. Plain range tests keep the
// result independent of the locale, and every byte of a multi-byte UTF-8 character counts as one
// to drop.
bool alphanumeric_predicate(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return !((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'));
}

// Letter case is kept: "Look 12-B" becomes "Look12B" and "look 12b" becomes "look12b". Ignoring
// case is left to iequals.
std::string normalize(const std::string& text) {
    std::string out = text;
    out.erase(std::remove_if(out.begin(), out.end(), alphanumeric_predicate), out.end());
    return out;
}

bool iequals(const std::string& a, const std::string& b) {
    // The size test comes first because std::equal reads as many elements of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values other than EOF, which a plain char
               // above 127 can be, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool iequals(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
           });
}

namespace {

// Applied to files and folders alike, by whole name and with case counting. A skipped folder hides
// everything below it.
bool SkippedName(const std::string& name) {
    static const char* const kSkipped[] = {".",           "..",         "lut_import_ODT", "Show_Looks", "lut_import_IDT",
                                           "chromaloom_negative_gamut-raw", "UtilityX01s", "gamut_limit"};
    if (name.empty() || name[0] == '.') return true;
    return std::any_of(std::begin(kSkipped), std::end(kSkipped), [&](const char* s) { return name == s; });
}

// Recursive worker of getFileList. Only a failure on the top folder gives false; a nested failure
// is logged and the files gathered so far stay in the list.
bool ListFolder(const fs::path& folder, std::vector<std::string>& list, std::set<fs::path>& visited, bool top) {
    std::error_code ec;
    // Resolving links gives one spelling per real folder, so visited catches loops and also two
    // links to the same place. If resolving fails, the check is passed over and opening the folder
    // below decides.
    const fs::path canonical = fs::canonical(folder, ec);
    if (!ec && !visited.insert(canonical).second) {
        glLog::GetLogger()->warn("Look folder {} was listed already (a folder link loop); skipped", folder.string());
        return true;
    }
    fs::directory_iterator it(folder, ec);
    if (ec) {
        if (top) {
            glLog::GetLogger()->error("Unable to list the look folder {}: {}", folder.string(), ec.message());
            return false;
        }
        glLog::GetLogger()->error("Unable to list {}: {}; skipped", folder.string(), ec.message());
        return true;
    }
    // On an error increment turns the iterator into the end iterator, so the loop stops and ec is
    // reported after it.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (SkippedName(path.filename().string())) continue;
        std::error_code typeError;
        if (fs::is_directory(path, typeError)) {  // follows links
            ListFolder(path, list, visited, false);
        } else if (path.extension() == ".x01") {
            // The extension must match exactly, so a file ending in ".X01" is not listed.
            list.push_back(path.string());
        }
    }
    if (ec) glLog::GetLogger()->error("Listing {} stopped early: {}", folder.string(), ec.message());
    return true;
}

// The negative categories offered whatever is installed, and their palettes.
struct Palette {
    const char* key;
    const char* tableKey;
    const LUT* table;
};
// tableKey is the category that holds the palette's looks, and table is its static list. Where
// table is null, old indexes cannot be translated to names by PluginInstanceData.
const Palette kPalettes[] = {
    {"Cinetone", "g_cinetoneNames", nullptr},
    {"Negative Stock", "g_negativeLutNames", g_negativeLutNames},
    {"Negative Stock GEN 2", "g_negativeGEN2LutNames", g_negativeGEN2LutNames},
    {"Major", "g_majorLutNames", g_majorLutNames},
    {"Minor", "g_minorLutNames", g_minorLutNames},
    {"Photo Stock", "g_photoStockLutNames", g_photoStockLutNames},
};

// The caller must hold g_lutMatchMutex. Each look is filed by its normalized name and by the first
// folder below base, optionally joined with its first category.
void MatchLocked(const std::string& base) {
    // Seed the known names (the "Select ..." placeholders never become looks).
    for (const LUTTableEntry& table : g_allLUTs) {
        for (int i = 0; i < table.count; ++i) {
            const std::string key = normalize(table.luts[i].name);
            if (key.find("Select") != std::string::npos) continue;
            // An empty slot marks a known name still without a file; slots that stay empty are
            // left out when the categories are built.
            g_lutMatches[key][table.name] = LutMatch{};
        }
    }
    std::vector<std::string> files;
    if (!getFileList(base, files)) return;  // the run is tried again next time

    for (const std::string& file : files) {
        auto read = vxai::X01Doc::fromFile(file, base, true);
        if (const auto* error = std::get_if<std::string>(&read)) {
            glLog::GetLogger()->error("Unable to open and parse x01: {}", file);
            glLog::GetLogger()->error("Reason: {}", *error);
            continue;
        }
        const vxai::X01Doc& doc = std::get<vxai::X01Doc>(read);
        // With base "/looks", the file "/looks/Minor/a.x01" gives "Minor/a.x01" and the folder
        // text "Minor"; a first category "Warm" makes the second candidate "Minor.Warm". base must
        // not end in a separator, since one character after it is cut off as well.
        const std::string relative = file.size() > base.size() + 1 ? file.substr(base.size() + 1) : std::string();
        std::size_t cut = relative.find('/');
        if (cut == std::string::npos) cut = relative.find('\\');
        const std::string folderText = relative.substr(0, cut);
        const std::string folderAndCategory =
            doc.categories.empty() ? folderText : folderText + "." + doc.categories.front();
        const std::string key = normalize(doc.name);

        bool done = false;
        // First choice: a slot already present under this name whose category matches the folder.
        if (auto known = g_lutMatches.find(key); known != g_lutMatches.end()) {
            for (const auto& [categoryKey, folderValue] : g_knownCategoriesMatch) {
                auto slot = known->second.find(categoryKey);
                if (slot == known->second.end()) continue;
                std::string matched;
                if (folderValue == folderText)
                    matched = folderText;
                else if (folderValue == folderAndCategory)
                    matched = folderAndCategory;
                else
                    continue;
                // The first file to reach a slot keeps it. A later duplicate still counts as done,
                // so it is not filed under another category below.
                if (slot->second.category.empty()) slot->second = LutMatch{file, matched, doc.uid, doc.name};
                done = true;
                break;
            }
        }
        if (done) continue;
        // A look without a fitting slot is added to the first category that matches its folder.
        // One that matches none is left out.
        for (const auto& [categoryKey, folderValue] : g_knownCategoriesMatch) {
            if (folderValue != folderText && folderValue != folderAndCategory) continue;
            g_lutMatches[key][categoryKey] = LutMatch{file, folderText, doc.uid, doc.name};
            break;
        }
    }

    for (const auto& [key, byCategory] : g_lutMatches) {
        for (const auto& [categoryKey, match] : byCategory) {
            LUT lut{normalize(match.displayName), match.path, match.uid};
            // The outer key is the category and the inner one the display name, which sets the
            // order behind every index.
            if (!lut.name.empty() && !lut.file.empty()) g_lutCategories[categoryKey][match.displayName] = lut;
        }
    }
    auto& negatives = g_lutCategories["g_negativeOptions"];
    negatives.clear();
    for (const Palette& p : kPalettes) negatives[p.key] = LUT{normalize(p.key), "", ""};
    g_paletteAOptionsArray.clear();
    for (const Palette& p : kPalettes) g_paletteAOptionsArray[p.key] = PaletteAOptions{1, p.tableKey, p.table};
    // Set last, so that an early return or an exception leaves the next call free to try again.
    g_matched = true;
}

// Uses find rather than operator[], so asking for an unknown key does not create an empty
// category. The pointer is valid until the categories are cleared.
const std::map<std::string, LUT>* Category(const std::string& key) {
    const auto it = g_lutCategories.find(key);
    return it == g_lutCategories.end() ? nullptr : &it->second;
}

}  // namespace

bool getFileList(const std::string& folder, std::vector<std::string>& list) {
    std::set<fs::path> visited;
    return ListFolder(folder, list, visited, true);
}

void matchLUTs(const std::string& lookFolder) {
    // Held for the whole run: a second thread waits here, then returns at once if the first one
    // completed.
    std::lock_guard lock(g_lutMatchMutex);
    if (g_matched) return;
    try {
        MatchLocked(lookFolder);
    } catch (const std::exception& e) {  // never out of the load action
        glLog::GetLogger()->error("Matching the look folder {} failed: {}", lookFolder, e.what());
    }
}

void matchLUTs() {
    // Trailing slashes are removed for the prefix cut in MatchLocked: with "/looks/" the folder
    // "Minor" would be read as "inor". A lone "/" is kept.
    std::string folder = getX02Path(SharedX01s);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    matchLUTs(folder);
}

void resetLUTMatches() {
    std::lock_guard lock(g_lutMatchMutex);
    g_lutMatches.clear();
    g_lutCategories.clear();
    g_paletteAOptionsArray.clear();
    g_matched = false;
}

// Walks the category in display-name order and compares normalized names without case, so "look
// 12b" finds "Look 12-B". An unknown category and an unknown name both give -1.
int getLUTIndexByName(const std::string& categoryKey, const std::string& name) {
    const auto* category = Category(categoryKey);
    if (!category) return -1;
    const std::string wanted = normalize(name);
    int index = 0;
    for (const auto& [displayName, lut] : *category) {
        if (iequals(lut.name, wanted)) return index;
        ++index;
    }
    return -1;
}

LUT getLUTByIndex(const std::string& categoryKey, int index, std::string& displayName) {
    const auto* category = Category(categoryKey);
    if (!category || category->empty()) return LUT{};
    const std::size_t size = category->size();
    // Out-of-range indexes are clamped: among four looks, -3 gives the first and 9 the last. Only
    // a missing or empty category gives an empty LUT, and displayName is then left unchanged.
    const std::size_t steps = index < 0 ? 0 : std::min<std::size_t>(std::size_t(index), size - 1);
    auto it = std::next(category->begin(), static_cast<std::ptrdiff_t>(steps));
    displayName = it->first;
    return it->second;
}

int getLUTIndexByUID(const std::string& categoryKey, const std::string& uid) {
    const auto* category = Category(categoryKey);
    if (!category) return -1;
    int index = 0;
    for (const auto& [displayName, lut] : *category) {
        // UIDs are compared exactly, unlike names.
        if (lut.uid == uid) return index;
        ++index;
    }
    return -1;
}

// Returns the palette's own key, not its tableKey, for the first palette whose category holds the
// UID, or an empty string if none does.
std::string getNegativeCategoryByUID(const std::string& uid) {
    for (const auto& [key, palette] : g_paletteAOptionsArray)
        if (getLUTIndexByUID(palette.tableKey, uid) >= 0) return key;
    return {};
}
