#pragma once
// An effect instance's film-look choices kept by the chosen look's display
// name: the text stored in the hidden parameter "choiceMatchParam" and its
// reading back into choice indices, which move with the looks installed
// today. The effect supplies the three operations on its choice parameters.
//
// The text: one line "<category key>:<display name>" per category whose
// choice shows a look, in byte order of the keys, then
// "saved_with_version:<plug-in name>"; every line ends with a line feed. No
// choice on a look: an empty text.

#include "LUTNames.h"

#include <cstdint>
#include <map>
#include <string>

class PluginInstanceData {
public:
    struct DropdownOption {
        std::int32_t indexOffset = 1;  // options before the category's looks
        const LUT* table = nullptr;    // the static table of the category, if any
        std::int32_t tableRows = 0;
    };

    // Needs the look matching to have run (the factory's load action).
    PluginInstanceData();
    virtual ~PluginInstanceData() = default;

    // The current index (time 0) of the choice that shows the category, its
    // default into defaultIndex; below the entry's indexOffset (or -1) when no
    // choice shows it.
    virtual int getDropdownIndex(const std::string& table, int& defaultIndex) = 0;
    virtual void setDropdownIndex(const std::string& table, int index) = 0;
    virtual std::string getPluginName() = 0;

    std::string serializeToString();
    // A stored text, or for an empty text the choices' indices read as rows
    // of the static tables and moved to today's categories.
    void deserializeFromString(const std::string& text);
    // Splits at the first ':'; a line without one leaves key and value.
    static void getKeyValue(const std::string& line, std::string& key, std::string& value);

    std::map<std::string, DropdownOption> items;
};
