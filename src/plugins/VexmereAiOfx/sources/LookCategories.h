#pragma once
// What the effect's description reads of the film-look tables: the keys of a
// look category and the category that holds a negative palette's looks.
//
// Until the look matching over the shared look folder is part of the
// plug-in, these answer as that matching does with no look documents
// installed: the negative category lists its six palettes and every other
// category is absent (empty).

#include <string>
#include <vector>

namespace VexmereBeta2 {

// Runs the look matching (the factory's load action).
void MatchLooks();
// The keys of the category, in byte-wise key order; empty when absent.
std::vector<std::string> CategoryKeys(const std::string& category);
// The category key of the negative palette's looks; empty when unknown.
std::string PaletteTableKey(const std::string& palette);

}  // namespace VexmereBeta2
