#pragma once
// The vocabulary of the look library: the filter types with their display
// names and buttons, how a look is classed as AI reference or show look, and
// where the UI state keeps each panel's active look.

#include "app-context/context/UIValues.h"

#include "Shared/X01MetaData.h"

#include <optional>
#include <string>
#include <vector>

namespace vxai {

class UIState;

// The filter types run 1..48: 1..24 belong to the reference panel, 25..48 to
// the show-look panel; each panel's three pages hold eight buttons each.
inline constexpr int kFirstFilterType = 1;
inline constexpr int kLastFilterType = 48;
inline constexpr int kFiltersPerPanel = 24;
inline constexpr X01FilterType kFilterRecentReferences{17};
inline constexpr X01FilterType kFilterFavoriteReferences{18};
inline constexpr X01FilterType kFilterImportedReferences{19};
inline constexpr X01FilterType kFilterAllReferences{20};
inline constexpr X01FilterType kFilterRecentShowLooks{41};
inline constexpr X01FilterType kFilterFavoriteShowLooks{42};
inline constexpr X01FilterType kFilterImportedShowLooks{43};
inline constexpr X01FilterType kFilterAllShowLooks{44};

// One filter button of a library panel.
struct FilterItem {
    std::string iconPath;  // a Qt resource path
    X01FilterType type{};
    int page = 0;  // 0..2

    bool operator==(const FilterItem&) const = default;
};

// The display name of a filter type; "" outside 1..48.
std::string FilterTypeToString(X01FilterType type);
// The 24 buttons of a panel in type order; empty for any other panel value.
std::vector<FilterItem> GetFilterItems(NeuralLookPanelType panel);
// True when the look's file path ends in ".x02" or ".X02".
bool IsMetaDataReference(const X01MetaData& metaData);
// The panel a look belongs to: kReference for a reference, else kShowLook.
NeuralLookPanelType GetMetaDataType(const X01MetaData& metaData);
// The UI state's active reference (reference) or active show look; callers
// may read and clear it. A null UI state is a fatal assertion.
std::optional<std::string>& GetActiveLook(UIState* uiState, bool reference);

}  // namespace vxai
