#pragma once
// What the effect's description reads of the film-look tables: the keys of a
// look category and the category that holds a negative palette's looks, as
// the look matching over the shared look folder (LookMatching.h) left them.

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
