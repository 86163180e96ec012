/*
 * Saves drop-down choices as "key:display name" lines and turns them back into indexes. Names are
 * stored because an index depends on which looks are installed. matchLUTs has to run before
 * construction, since the palette items come from g_paletteAOptionsArray, and before saving or
 * restoring, which look names up in the matched categories.
 */
#include "PluginInstanceData.h"

#include "LookMatching.h"

#include <iterator>

namespace {

// The constructor makes no item with this key, so deserializeFromString passes over the version
// line.
constexpr const char* kVersionKey = "saved_with_version";

template <std::size_t N>
PluginInstanceData::DropdownOption Option(std::int32_t offset, const LUT (&table)[N]) {
    // N is deduced from the array type, so the row count follows the table; a plain pointer does
    // not compile here.
    return {offset, table, static_cast<std::int32_t>(N)};
}

}  // namespace

PluginInstanceData::PluginInstanceData() {
    // The offset is the number of leading choices that name no look: with 1, index 0 is such a
    // choice and index 1 is the first look.
    items["g_idtProfileLUTs"] = Option(1, g_idtProfileLUTs);
    items["g_contrastLUTs"] = Option(1, g_contrastLUTs);
    items["g_negativeOptions"] = Option(1, g_negativeOptions);
    items["g_printLutNames"] = Option(1, g_printLutNames);
    items["g_outProfileLUTs"] = Option(1, g_outProfileLUTs);
    items["g_postProcessLUT"] = Option(0, g_postProcessLUT);
    for (const auto& [palette, options] : g_paletteAOptionsArray) {
        // The row count is found by comparing table addresses. A palette whose table is not in
        // g_allLUTs keeps 0 rows.
        std::int32_t rows = 0;
        for (const LUTTableEntry& t : g_allLUTs)
            if (t.luts == options.table) rows = t.count;
        items[options.tableKey] = DropdownOption{options.indexOffset, options.table, rows};
    }
}

std::string PluginInstanceData::serializeToString() {
    std::string text;
    for (const auto& [key, option] : items) {
        const auto category = g_lutCategories.find(key);
        if (category == g_lutCategories.end() || category->second.empty()) continue;
        int defaultIndex = 0;
        const int index = getDropdownIndex(key, defaultIndex);
        // With offset 1, index 3 is the look at position 2 of the category.
        const long position = long(index) - option.indexOffset;
        // An index past the category's last look names no look: no line.
        if (index < option.indexOffset || position >= long(category->second.size())) continue;
        auto entry = std::next(category->second.begin(), position);
        text += key + ":" + entry->first + "\n";
    }
    // Added only when a choice was written, because empty text has a meaning of its own to
    // deserializeFromString.
    if (!text.empty()) text += std::string(kVersionKey) + ":" + getPluginName() + "\n";
    return text;
}

void PluginInstanceData::getKeyValue(const std::string& line, std::string& key, std::string& value) {
    // Splits at the first colon, so a value may contain more. Without a colon both outputs stay as
    // they were.
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) return;
    key = line.substr(0, colon);
    value = line.substr(colon + 1);
}

void PluginInstanceData::deserializeFromString(const std::string& text) {
    if (!text.empty()) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string key, value;
            getKeyValue(text.substr(start, end - start), key, value);
            start = end + 1;
            const auto item = items.find(key);
            if (item == items.end()) continue;
            const int position = getLUTIndexByName(key, value);
            // A look that is not installed gives -1 and leaves the current choice alone.
            if (position != -1) setDropdownIndex(key, position + item->second.indexOffset);
        }
        return;
    }
    // With empty text, the current indexes are read as rows of the static tables and moved to the
    // matched categories.
    for (const auto& [key, option] : items) {
        if (!option.table) continue;
        int defaultIndex = 0;
        const int index = getDropdownIndex(key, defaultIndex);
        if (index < option.indexOffset || index == defaultIndex) continue;
        // An index past the static table has no row to read: the choice stays.
        if (index >= option.tableRows) continue;
        // The raw index selects the row, as the table includes its leading placeholder. If row 4's
        // name is found at position 1, offset 1 makes the new index 2.
        const int position = getLUTIndexByName(key, option.table[index].name);
        if (position >= 0) setDropdownIndex(key, position + option.indexOffset);
    }
}
