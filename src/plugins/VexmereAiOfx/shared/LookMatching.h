#pragma once
// The shared look folder matched to the film-look tables (LUTNames.h), the
// lookups between a choice index, a look's display name and its UID, and the
// string utilities by which look names are compared: only ASCII letters and
// digits count, without regard to letter case.

#include "LUTNames.h"

#include <string>
#include <vector>

std::string normalize(const std::string& text);
// True for a byte that normalize removes.
bool alphanumeric_predicate(char c);
bool iequals(const std::string& a, const std::string& b);
bool iequals(const std::wstring& a, const std::wstring& b);

// Appends every ".x01" file below folder, depth first in listing order,
// skipping the folders the plug-in keeps for itself and hidden entries.
// Folder links are followed once (a link back to a folder already visited is
// not entered again); a sub-folder that cannot be listed is logged and
// skipped. False when folder itself cannot be listed.
bool getFileList(const std::string& folder, std::vector<std::string>& list);

// Builds the run-time categories from the shared look folder; returns at once
// after the first completed run.
void matchLUTs();
// The same on another look folder (tests, tools).
void matchLUTs(const std::string& lookFolder);
// Forgets a completed run (tests).
void resetLUTMatches();

int getLUTIndexByName(const std::string& categoryKey, const std::string& name);
LUT getLUTByIndex(const std::string& categoryKey, int index, std::string& displayName);
int getLUTIndexByUID(const std::string& categoryKey, const std::string& uid);
std::string getNegativeCategoryByUID(const std::string& uid);
