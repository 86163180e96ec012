#pragma once
// The user's preferences: recent projects and folders, the main window's
// geometry, debug switches, the last render settings, the AI reference shown
// at start-up, the project settings and the times of the last cloud library
// synchronisations. The application context holds the current record; it is
// read and written on the main thread only and persists as one JSON file
// ("vexmere_3_0.pref" in the per-user configuration folder).
//
// Lists keep each value once, the most recent last; they are not limited in
// memory, the file keeps the newest 10 (folders, projects) or 20 (recent
// references and show looks).

#include "app-context/prefs/ExportRenderSettings.h"
#include "project-state/ProjectSettings.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vxai {

inline constexpr const char* kDefaultReferenceOnOpen = "B622B427-3996-4CD2-9803-CA87531AB65E";
inline constexpr const char* kPreferencesFileName = "vexmere_3_0.pref";

struct WindowGeometry {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 1440;
    std::int32_t height = 968;
    bool operator==(const WindowGeometry&) const = default;
};

struct Preferences {
    std::optional<ExportRenderSettings> exportRenderSettings;  // "exportrendersettings"
    std::vector<std::filesystem::path> lastProjects;           // "last_projects"
    std::vector<std::filesystem::path> projectOpenDirs;        // "project_open_dirs"
    std::vector<std::filesystem::path> importDirs;             // "import_dirs"
    std::vector<std::filesystem::path> referenceDirs;          // "reference_dirs"
    std::vector<std::filesystem::path> exportShotDirs;         // "export_shot_dirs"
    bool showMaximized = false;                                // "showMaximized"
    bool lutExport = false;                                    // "lutExport"
    bool debugMode = false;                                    // "debugMode"
    WindowGeometry lastGeometry;                               // "lastGeometry" {x, y, z: width, w: height}
    std::vector<std::string> recentReferences;                 // "recent_references"
    std::vector<std::string> recentShowlooks;                  // "recent_showlooks"
    std::optional<std::string> referenceOnOpen = kDefaultReferenceOnOpen;  // "referenceOnOpen"
    ProjectSettings settings;                                  // "settings"
    std::int64_t lastSyncReferences = 0;                       // "lastSyncReferences", seconds since 1970
    std::int64_t lastSyncShowlooks = 0;                        // "lastSyncShowlooks"
    // Not stored in the file.
    std::optional<std::filesystem::path> sessionPath;

    // Where the update operations save; set once at start-up.
    static std::optional<std::filesystem::path> s_prefPath;

    // Empty (one error line) when a value has the wrong type or a required
    // member is missing; a value that is not an object gives the defaults.
    static std::optional<Preferences> deserialize(const nlohmann::json& json);
    static std::optional<Preferences> deserialize(const std::string& text);
    nlohmann::json serialize() const;

    // Move the value to the end of its list, then save when `save` is true;
    // the result is the save's (false without saving).
    bool save_last_project(const std::filesystem::path& p, bool save);
    bool save_project_open_dir(const std::filesystem::path& p, bool save);
    bool save_import_dir(const std::filesystem::path& p, bool save);
    bool save_references_import_dir(const std::filesystem::path& p, bool save);
    bool save_export_shot_dir(const std::filesystem::path& p, bool save);
    bool save_recent_reference(const std::string& uuid, bool save);
    bool save_recent_showlook(const std::string& uuid, bool save);
    bool saveShowMaximized(bool value, bool save);
    bool saveLastGeometry(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, bool save);
    // These two always save.
    bool save_settings(const ProjectSettings& settings);
    bool update_last_sync(std::int64_t time, bool references);

    bool operator==(const Preferences&) const = default;
};

// The file used when no path is given: the configuration folder's
// "ai.vexmere.VexmereV3/vexmere.prefs"; empty when no home folder is known.
std::filesystem::path PreferencesFallbackPath();

// The file's record, or the defaults when it is missing or unusable (logged).
Preferences loadPreferences(const std::optional<std::filesystem::path>& path);
// Writes the whole record through a temporary file renamed over the target,
// creating missing folders; true when it was written.
bool savePreferences(const Preferences& preferences, const std::optional<std::filesystem::path>& path);

void to_json(nlohmann::json& j, const Preferences& p);

// Fills `j` with the last min(n, size) entries of `list`, oldest first, as
// strings; an empty list leaves `j` null.
template <typename T>
void save_upto_n_elements(nlohmann::json& j, const std::vector<T>& list, std::size_t n);

}  // namespace vxai
