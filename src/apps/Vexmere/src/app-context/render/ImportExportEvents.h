#pragma once
// The requests of the import/export system (target 5).

#include "app-context/prefs/ExportRenderSettings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vxai::uievent {

// The render dialog's request.
struct ExportRenderMovies {
    ExportRenderSettings settings;
};
// Sent after the unsaved-changes check.
struct FetchFromResolve {};
struct FetchFromPremiere {};
struct PushMultipleShots {
    enum class PushTo : int32_t { DaVinciResolve = 0, FinalCutPro = 1, PremierePro = 2 };
    std::vector<std::string> uuids;
    PushTo pushTo = PushTo::DaVinciResolve;
};

}  // namespace vxai::uievent
