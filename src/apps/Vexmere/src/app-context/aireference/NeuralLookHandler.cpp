/*
 * Maps filter type numbers to button names and icons through one constant table, and sorts looks
 * into the two panels by file extension. A type's number is its table position plus one, so the
 * order of the rows is part of the contract with the filter constants in the header. The functions
 * keep no state; GetActiveLook hands out a reference into the caller's UI state.
 */
#include "app-context/aireference/NeuralLookHandler.h"

#include "app-context/context/UIState.h"

#include "Util/Assert.h"

#include <array>

namespace vxai {

namespace {

// Both members must point to text. Rows missing from the table's end would hold null pointers,
// from which no std::string may be built, so all 48 are needed.
struct FilterRow {
    const char* name;
    const char* icon;
};

constexpr const char* kRefIcons = ":/assets/Png/neural/reference/";
constexpr const char* kLookIcons = ":/assets/Png/neural/showlook/";

// Types 1..48 in order; icons relative to kRefIcons, or to kLookIcons when
// the row's icon starts with '@'.
constexpr std::array<FilterRow, kLastFilterType> kFilterRows{{
    {"Skin Tone", "4.png"},       {"Interior", "5.png"},        {"Exterior", "6.png"},
    {"Night", "7.png"},           {"Sunset", "8.png"},          {"Ocean", "9.png"},
    {"Urban", "10.png"},          {"Desert", "11.png"},         {"Red", "12.png"},
    {"Blue", "16.png"},           {"Green", "13.png"},          {"Yellow", "14.png"},
    {"Cyan", "15.png"},           {"Purple", "17.png"},         {"Pink", "18.png"},
    {"B & W", "19.png"},          {"Recent", "20.png"},         {"Favorites", "21.png"},
    {"Imported", "22.png"},       {"All", "23.png"},            {"Look Book 1", "24.png"},
    {"Look Book 2", "25.png"},    {"Look Book 3", "26.png"},    {"Look Book 4", "27.png"},
    {"Strong", "@4-strong.png"},  {"Soft", "@5-soft.png"},      {"Warm", "@6-warm.png"},
    {"Cold", "@7-cold.png"},      {"Natural", "@8-nautral.png"}, {"Docu", "@9-docu.png"},
    {"B & W", "@10-bw.png"},      {"Historic", "@11-historic.png"}, {"Contrast", "@12-contrast.png"},
    {"Print", "@13-print.png"},   {"Negative", "@14-negative.png"}, {"Post", "@15-post.png"},
    {"Subtractive", "@16-sub.png"}, {"Exposure", "@17-exposure.png"}, {"WB", "@18-WB.png"},
    {"Saturation", "@19-saturation.png"}, {"Recent", "20.png"}, {"Favorites", "21.png"},
    {"Imported", "22.png"},       {"All", "23.png"},            {"Custom1", "24.png"},
    {"Custom2", "25.png"},        {"Custom3", "26.png"},        {"Custom4", "27.png"},
}};

}  // namespace

std::string FilterTypeToString(X01FilterType type) {
    const int value = static_cast<int>(type);
    if (value < kFirstFilterType || value > kLastFilterType) return {};
    // Types count from 1 and rows from 0: type 17 reads row 16, "Recent". Names are not unique ("B
    // & W" is both 16 and 31), so a name cannot be turned back into a type.
    return kFilterRows[static_cast<std::size_t>(value - 1)].name;
}

std::vector<FilterItem> GetFilterItems(NeuralLookPanelType panel) {
    const int p = static_cast<int>(panel);
    if (p != 1 && p != 2) return {};
    std::vector<FilterItem> items;
    items.reserve(kFiltersPerPanel);
    for (int i = 0; i < kFiltersPerPanel; ++i) {
        // Panel 1 yields 1..24 and panel 2 yields 25..48; for panel 2 with i = 0 this is 25, row
        // 24, "Strong".
        const int value = (p - 1) * kFiltersPerPanel + i + 1;
        const std::string icon = kFilterRows[static_cast<std::size_t>(value - 1)].icon;
        FilterItem item;
        // The '@' is only a marker and is cut off before the path is joined. The show-look panel's
        // last eight rows carry none, so they share the reference icons.
        item.iconPath = icon.front() == '@' ? kLookIcons + icon.substr(1) : kRefIcons + icon;
        item.type = static_cast<X01FilterType>(value);
        // Integer division puts buttons 0..7 on page 0, 8..15 on page 1 and 16..23 on page 2.
        item.page = i / 8;
        items.push_back(std::move(item));
    }
    return items;
}

bool IsMetaDataReference(const X01MetaData& metaData) {
    // A look without a source path counts as a show look.
    if (!metaData.srcURL) return false;
    const std::string ext = metaData.srcURL->extension().string();
    return ext == ".x02" || ext == ".X02";
}

NeuralLookPanelType GetMetaDataType(const X01MetaData& metaData) {
    return IsMetaDataReference(metaData) ? NeuralLookPanelType::kReference : NeuralLookPanelType::kShowLook;
}

std::optional<std::string>& GetActiveLook(UIState* uiState, bool reference) {
    VXAI_ASSERT(uiState);
    return reference ? uiState->neuralLookView.activeReference : uiState->neuralLookView.activeShowLook;
}

}  // namespace vxai
