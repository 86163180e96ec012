#pragma once
// The .cube files of a Resolve push: per shot its input transform, its look
// (baked from the look parameters) and the project's output transform, in the
// folders "IDTs", "Show Looks" and "ODTs" under the push's LUT folder. Each
// distinct file is written once per push: the push document's maps "IDTs",
// "Show Looks" and "ODTs" record the ids already written.

#include "project-state/ProjectState.h"
#include "project-state/host/HostExport.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace vxai {

class LUTCache;
namespace gpu {
class Context;
}

// `text` as one file-name component: "/", "\" and control characters become
// "_", and a name made only of dots gets a leading "_".
std::string SafeFileNameComponent(const std::string& text);

// Prepares one shot: makes the folders, names the files and returns
// {"IDT Path", "LUT Path", "ODT Path"} for the files it can name (all three
// empty when the folders cannot be made or the shot has no IDT or the project
// no ODT; null without a parent folder or push document). When `exportOps`
// holds a list, appends the operation that writes the files later. The
// operation keeps pointers to the cache, the GPU context and the push
// document, which the caller keeps alive until the operations have run.
nlohmann::json AdvancedExportLUTsToParentDirectory(LUTCache& cache, gpu::Context& gpu, const Shot& shot,
                                                   const ProjectState& project, DeferredOps& exportOps,
                                                   std::optional<std::filesystem::path>& parentFolder,
                                                   std::optional<nlohmann::json>& pushDocument);

}  // namespace vxai
