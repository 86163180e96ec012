#pragma once
// The plug-in's 30 colour spaces under their three names: the display name
// (shown in the profile choices and kept in the hidden name parameters), the
// choice index, and the colour-space code that selects a transform or a
// built-in LUT; and the archive entries of the built-in LUTs by code.
//
// loadMappings fills the maps on the host's thread that describes the
// effect, before any instance exists; afterwards they are only read (render
// threads included), so readers must use find, never element access.

#include <map>
#include <string>

extern std::map<std::string, int> input_localMapping;   // name -> choice index
extern std::map<std::string, int> input_loadMapping;    // name -> choice index (same pairs)
extern std::map<std::string, int> input_globalMapping;  // name -> colour-space code
extern std::map<std::string, int> LUTs;                 // archive entry -> built-in LUT code

// Assigns every pair (again), so a second call leaves the same content.
void loadMappings();

// The archive entry of the shaper of a built-in LUT's table (a 1D table whose
// first column maps each channel before the table and whose second after
// it): the table's entry with "-shaper" before ".cube". A table whose archive
// holds no such entry is applied alone.
std::string ShaperEntryOf(const std::string& tableEntry);

// The first key in ascending key order whose value is `value`, or "".
std::string find_key_by_value(const std::map<std::string, int>& map, int value);

// The value stored for `name`, or 0 when the map lacks it (0 selects no
// transform and is the first choice); never inserts.
int find_value_or_zero(const std::map<std::string, int>& map, const std::string& name);
