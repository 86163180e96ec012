#include "LookCategories.h"

#include <algorithm>

namespace VexmereBeta2 {

namespace {
// The negative categories the matching always sets, whatever looks exist.
const std::vector<std::string> kNegativeCategories = {"Cinetone", "Negative Stock", "Negative Stock GEN 2",
                                                      "Major",    "Minor",          "Photo Stock"};
}  // namespace

void MatchLooks() {}

std::vector<std::string> CategoryKeys(const std::string& category) {
    if (category != "g_negativeOptions") return {};
    std::vector<std::string> keys = kNegativeCategories;
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::string PaletteTableKey(const std::string& palette) { return {}; }

}  // namespace VexmereBeta2
