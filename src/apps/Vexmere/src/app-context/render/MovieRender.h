#pragma once
// Rendering graded movies of timeline shots: one movie per shot, or the whole
// list one after the other in one movie. The request is checked and copied on
// the main thread (StartMovieRender); the render runs as one thread-pool task
// under a cancellable progress popup and ends with one summary notice.
//
// Each job has a private scratch folder (mkdtemp, mode 0700) that it removes
// when it ends, so two renders never share or empty each other's folders.
// The task works on a copy of the project taken with the request.

#include "app-context/prefs/ExportRenderSettings.h"
#include "app-context/render/ExportUtils.h"

#include "MediaEngine/export-frames.h"
#include "project-state/ProjectState.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vxai {

class AppContext;
class LUTCache;
namespace gpu {
class Context;
}

enum class ExportRange : int32_t { SelectedShots = 1, Scene = 2, AllShots = 3, TimelineAsOneClip = 4 };

struct MovieRenderJob {
    std::shared_ptr<const ProjectState> project;  // a copy taken with the request
    LUTCache* lutCache = nullptr;                 // not owned
    gpu::Context* gpuContext = nullptr;           // not owned
    std::vector<std::string> shotUUIDs;           // in render order
    std::string outputColorSpace;                 // output transform id
    ExportQuality resolution = ExportQuality::Native;
    ExportFormat format = ExportFormat::H264;
    ExportRange selection = ExportRange::TimelineAsOneClip;
    ImageAspectRatio arType = ImageAspectRatio::Default;
    double arVal = 1.77778;
    bool rotate = false;
    std::filesystem::path outputFolder;
    std::string affix;        // already made safe for a file name
    std::string projectStem;  // the combined movie's name; "Untitled" when empty
    std::filesystem::path scratchRoot;
};

struct MovieRenderReport {
    std::vector<std::filesystem::path> written;  // finished movies, in render order
    std::vector<std::string> failed;             // names of shots that gave no movie
    bool stopped = false;
    std::optional<std::string> error;  // a failure that ended the whole render
};

// The affix as a piece of a file name: path separators and control
// characters become "_", at most 64 bytes.
std::string SanitizeAffix(const std::string& affix);

// The shots of a render: all in timeline order (3, 4), the selection plus the
// active shot in ascending UUID order (1), the active shot's scene (2);
// nothing for another value.
std::vector<std::string> ShotsForRender(const ProjectState& project, const std::optional<std::string>& activeShot,
                                        ExportRange selection);

// A new private folder "export-XXXXXX" under the system's temporary folder
// ("Vexmere" there when that is a folder of ours, not a link).
std::optional<std::filesystem::path> MakeScratchFolder();

// Renders the job on the calling thread. `progress` receives 0..1.
MovieRenderReport RunMovieRender(const MovieRenderJob& job, const std::function<bool()>& stop,
                                 const std::function<void(float)>& progress);

// The title and text of the notice that ends a render.
std::pair<std::string, std::string> MovieRenderSummary(const MovieRenderJob& job, const MovieRenderReport& report);

// The render dialog's request, on the main thread: checks it, remembers the
// settings in the preferences and starts the task. True when a notice was
// shown and nothing started.
bool StartMovieRender(AppContext& context, const ExportRenderSettings& settings);

}  // namespace vxai
