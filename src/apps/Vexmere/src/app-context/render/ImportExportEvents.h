#pragma once
// The requests of the import/export system (target 5): the render dialog's
// request here; fetches and pushes are the host payloads of
// app-context/events/ProjectEvents.h.

#include "app-context/events/ProjectEvents.h"
#include "app-context/prefs/ExportRenderSettings.h"

namespace vxai::uievent {

// The render dialog's request.
struct ExportRenderMovies {
    ExportRenderSettings settings;
};

}  // namespace vxai::uievent
