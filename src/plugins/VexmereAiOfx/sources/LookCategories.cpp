/*
 * Answers from tables filled by the look matching, so MatchLooks must run first; lookups go
 * through find, so an unknown key gives an empty result and adds no entry.
 */
#include "LookCategories.h"

#include "LookMatching.h"

namespace VexmereBeta2 {

void MatchLooks() { matchLUTs(); }

std::vector<std::string> CategoryKeys(const std::string& category) {
    std::vector<std::string> keys;
    const auto it = g_lutCategories.find(category);
    if (it == g_lutCategories.end()) return keys;
    for (const auto& [displayName, lut] : it->second) keys.push_back(displayName);
    return keys;
}

std::string PaletteTableKey(const std::string& palette) {
    const auto it = g_paletteAOptionsArray.find(palette);
    return it == g_paletteAOptionsArray.end() ? std::string() : it->second.tableKey;
}

}  // namespace VexmereBeta2
