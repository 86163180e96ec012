// Projects (open, save, new, replace, sample, publish), media import, start-up
// completion and the preferences, progress popups, the unsaved-changes check
// and quitting, the requests of the editing hosts, and the refresh of the
// state that depends on the project, the active shot and the selection.

#include "Core/AppEnvironment.h"
#include "Core/ColorMatching.h"
#include "Core/ConcurrencyServices.h"
#include "Core/LUTCache.h"
#include "Core/Reference.h"
#include "Core/ThreadPool.h"
#include "ML/MLRuntime.h"
#include "MediaEngine/media-engine.h"
#include "Util/FileUtils.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"
#include "Util/StringUtils.h"
#include "Util/UUID.h"
#include "app-context/context/AppContext.h"
#include "app-context/general/AppGeneralControl.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/commands/App_CmdHistory.h"
#include "app-context/general/ClipBoard.h"
#include "app-context/general/RecoveryStore.h"
#include "app-context/commands/CommandHistory.h"
#include "app-context/aireference/LookLibrary.h"
#include "app-context/context/UI.h"
#include "app-context/context/UIState.h"
#include "app-context/hostlinks/HostLinkTasks.h"
#include "app-context/hostlinks/LinkUtils.h"
#include "app-context/hostlinks/ResolveLink.h"
#include "app-context/player/App_Player.h"
#include "project-state/ProjectIntegrity.h"
#include "project-state/ProjectState.h"
#include "app-context/cloud/CloudLibraryManager.h"
#include "project-state/fcp/FCPDoc.h"
#include "project-state/fcp/VxaiToFcp.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <malloc.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace vxai {

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kIconInformation = 1;
constexpr std::int32_t kIconWarning = 2;
constexpr std::int32_t kIconCritical = 3;
constexpr std::int32_t kIconQuestion = 4;
constexpr const char* kOsascript = "/usr/bin/osascript";
constexpr const char* kSampleProjectFile = "SampleProject.vx_ai";
// Project files are JSON text of a few megabytes; anything far larger is not one.
constexpr std::uintmax_t kMaxProjectFileBytes = 512u * 1024u * 1024u;

// The player, when the system under Target_Player is the real one.
App_Player* Player(const SystemControl& control) { return dynamic_cast<App_Player*>(control.getPlayer()); }

// Every player request of the controller goes through its one seam.
void RequestPlayerUpdate(AppGeneralControl& control, UpdateRequest request) {
    control.requestPlayerUpdate(static_cast<int>(request));
}

MessageBoxPars InfoBox(const std::string& title, const std::string& text) {
    return MessageBoxPars{title, text, kIconInformation, 0, std::nullopt};
}

const KnownDocuments& KnownLookDocuments(LUTCache* cache) {
    static const KnownDocuments kNone;
    return cache ? cache->getPreparsedDocs() : kNone;
}

// Sets the input transform of `shot` by the default-IDT rule: the asset's
// detected IDT for the automatic setting, the fixed IDT otherwise, none
// without a default. A shot without an asset in the table keeps its IDT.
void ApplyDefaultIdt(const ProjectState& project, const std::optional<std::string>& defaultIdt, Shot& shot) {
    if (!defaultIdt) {
        shot.idtUUID = std::nullopt;
        return;
    }
    if (*defaultIdt != kAutoIDTUUID) {
        shot.idtUUID = defaultIdt;
        return;
    }
    const Asset* asset = shot.assetUUID ? project.findAssetByUUID(*shot.assetUUID) : nullptr;
    if (!asset) {
        Log()->warn("shot {} has no asset; its IDT is left as it was", shot.uuid);
        return;
    }
    shot.idtUUID = asset->getDetectedIdt();
}

void ApplyDefaultIdtToAllShots(ProjectState& project, const std::optional<std::string>& defaultIdt) {
    ForEachShotApplyFun(project.timeline, [&](Shot& shot) { ApplyDefaultIdt(project, defaultIdt, shot); });
}

// Starts the input-transform detection of the assets of `state` that have
// none on the thread pool, and returns at once: when it has ended, `request`
// (moved out: a fetch's is its whole timeline) with the results comes back to
// the general system, which then goes on with it. False, with `request` as it
// was, when there is nothing to detect (or no GPU or pool), and for a request
// that already carries its results: go on at once.
template <class Request>
bool DetectIdtsThenResend(const ProjectState& state, gpu::Context* gpu, const std::string& projectUuid,
                          Request& request) {
    if (!gpu || request.detected) return false;
    std::map<std::string, fs::path> paths;  // asset UUID -> media file
    for (const auto& [uuid, asset] : state.assets)
        if (!asset.getDetectedIdt()) paths.emplace(uuid, asset.getPath());
    if (paths.empty()) return false;
    auto pending = std::make_shared<Request>(std::move(request));
    const auto done = [pending, paths, projectUuid](DetectedIdts idts) {
        uievent::DetectedIdtsByPath found{projectUuid, {}};
        for (const auto& [uuid, idt] : idts)
            if (auto it = paths.find(uuid); it != paths.end()) found.idts[it->second] = idt;
        pending->detected = std::move(found);
        try {
            SendToAppAsync(Message{Target_App, std::move(*pending)}, 0);
        } catch (const std::exception& e) {
            Log()->error("Detected input transforms not delivered: {}", e.what());
        }
    };
    if (!AutoDetectIdtsAsync(state, *gpu, done)) {
        Log()->warn("No thread pool: the input transforms of {} media are not detected", paths.size());
        request = std::move(*pending);
        return false;
    }
    Log()->info("Detecting the input transforms of {} media", paths.size());
    return true;
}

// Gives each asset without a detected IDT the one found for its media file.
void ApplyIdtsFoundForMedia(ProjectState& state, const uievent::DetectedIdtsByPath& detected) {
    for (auto& [uuid, asset] : state.assets)
        if (auto it = detected.idts.find(asset.getPath()); it != detected.idts.end() && !asset.getDetectedIdt())
            asset.setDetectedIdt(it->second);
}

// The RAW import plug-in the program was built with: lib/rawplugin beside the
// executable's bin folder (build tree), or lib/vexmere/rawplugin (install tree).
std::optional<fs::path> OwnRawPluginFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    const fs::path lib = self.parent_path().parent_path() / "lib";
    for (const fs::path& candidate : {lib / "rawplugin", lib / "vexmere" / "rawplugin"})
        if (fs::is_directory(candidate, ec)) return candidate;
    return std::nullopt;
}

// The media engine loads its RAW plug-in from the program's own folder only:
// a folder named in the user-editable preferences is never loaded from.
void ConfigureMediaEngine(const ProjectSettings& settings) {
    if (settings.proSettings.ravuzuPath)
        Log()->info("RAW plug-in folder {} from the settings is not used; loading the program's own",
                    to_string(*settings.proSettings.ravuzuPath));
    MediaEngine::MediaIO::SetDownSample(static_cast<MediaEngine::Downsample>(settings.proSettings.downSampling));
    MediaEngine::MediaIO::SetPluginPath(OwnRawPluginFolder());
}

// A new private folder (mode 0700) under $TMPDIR or /tmp.
std::optional<fs::path> MakePrivateTempFolder(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    const fs::path parent = (base && *base) ? fs::path(base) : fs::path("/tmp");
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    return fs::path(pattern);
}

// An AppleScript string literal holding `text` unchanged.
std::string AppleScriptString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::optional<SelectionType> SelectionForExportType(std::int32_t exportType) {
    switch (exportType) {
        case 0: return SelectionType::kSelectedShots;
        case 1: return SelectionType::kActiveScene;
        case 2: return SelectionType::kAllShots;
        default: return std::nullopt;
    }
}

// The shots are resolved when the action runs, after any save.
void PushAfterSaveCheck(AppGeneralControl& control, std::int32_t exportType,
                        uievent::PushMultipleShots::PushTo host) {
    control.performActionWithSaveCheck([&control, exportType, host] {
        if (auto selection = SelectionForExportType(exportType))
            control.PushSelectedShots(control.GetShots(*selection), host);
        else
            Log()->error("Unknown export type {}", exportType);
    });
}

// Copies each asset's media into `dataFolder`, points the copy's assets at
// them and writes the copy to `target`; false when stopped or anything failed.
bool PublishProject(ProjectState project, const fs::path& target, const fs::path& dataFolder,
                    LongRunningProcess& progress) {
    const std::size_t n = project.assets.size();
    std::size_t i = 0;
    for (auto& [uuid, asset] : project.assets) {
        if (progress.stopRequested()) {
            Log()->info("Publishing {} stopped", to_string(target));
            return false;
        }
        progress.update(static_cast<float>(++i) / static_cast<float>(n));
        const fs::path copy = dataFolder / asset.getPath().filename();
        std::error_code ec;
        if (!fs::copy_file(asset.getPath(), copy, fs::copy_options::none, ec)) {
            Log()->error("Publishing {}: cannot copy {} to {}: {}", to_string(target), to_string(asset.getPath()),
                         to_string(copy), ec ? ec.message() : "not copied");
            return false;
        }
        asset.setPath(copy);
    }
    if (auto written = WriteProjectFile(project, target); !written) {
        Log()->error("Publishing: {}", written.error());
        return false;
    }
    Log()->info("Project published as: {}", to_string(target));
    return true;
}

// Why the media facade could not read a file: the reader's own words when it
// gave them, else what the asset's status code says.
std::string MediaFailureReason(std::int32_t code, const std::string& reason) {
    if (!reason.empty() && code != kAssetUnsupportedFormat) return reason;
    switch (code) {
        case kAssetUnsupportedFormat: return "this kind of file is not supported";
        case kAssetOpenFailed:
            return "its picture could not be decoded (the file is damaged, cut short, too large or no media file)";
        case kAssetProbeError: return "the media reader stopped with an error (see the log)";
        case kAssetMissing: return "the file is missing or not a regular file";
        default: return "it cannot be read";
    }
}

// The box that says what of a project file this version could not read or
// does not know, and that it is kept; nothing when there is no such part.
std::optional<MessageBoxPars> UnreadPartsBox(const ProjectState& project) {
    const std::vector<std::string> notes = UnreadNotes(project);
    const bool newer = HoldsNewerData(project);
    if (notes.empty() && !newer) return std::nullopt;
    std::string text;
    if (newer)
        text = "This project was saved by a newer version of Vexmere Ai. What this version does not know is kept "
               "and saved back as it was.";
    if (!notes.empty()) {
        if (!text.empty()) text += "\n\n";
        text += fmt::format("{} {} of the project could not be read and {} left out of the timeline; {} kept in "
                            "the file as {} and saved back:",
                            notes.size(), notes.size() == 1 ? "part" : "parts", notes.size() == 1 ? "is" : "are",
                            notes.size() == 1 ? "it is" : "they are", notes.size() == 1 ? "it was" : "they were");
        constexpr size_t kShownNotes = 10;
        for (size_t i = 0; i < notes.size() && i < kShownNotes; ++i) text += "\n" + notes[i];
        if (notes.size() > kShownNotes) text += fmt::format("\n… and {} more (see the log)", notes.size() - kShownNotes);
        for (size_t i = kShownNotes; i < notes.size(); ++i) Log()->warn("Not readable: {}", notes[i]);
    }
    return MessageBoxPars{newer && notes.empty() ? "Project from a newer version" : "Parts of the project not read",
                          text, notes.empty() ? kIconInformation : kIconWarning, 0, std::nullopt};
}

}  // namespace

// ---- Projects -------------------------------------------------------------------------------------------------

void AppGeneralControl::MenuFileOpen(uievent::MenuFileOpen* payload) {
    performActionWithSaveCheck([this, request = *payload] { HandleDeserializeRequest(request); });
}

void AppGeneralControl::HandleDeserializeRequest(const uievent::MenuFileOpen& request) {
    const std::string path = to_string(request.path);
    Log()->info("Loading project {}", path);
    std::optional<ProjectState> project = readProjectFile(request.path, to_string(request.path.stem()));
    if (!project) return;
    installProject(std::move(*project), path, true);
    Log()->info("Project file loaded: {}", path);
    Preferences& preferences = getPreferences();
    preferences.save_last_project(request.path, false);
    preferences.save_project_open_dir(request.path.parent_path(), true);
}

std::optional<ProjectState> AppGeneralControl::readProjectFile(const fs::path& file, const std::string& name) {
    const std::string path = to_string(file);
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    const std::optional<std::string> text =
        !ec && size <= kMaxProjectFileBytes ? ReadFileIntoString(path, false) : std::nullopt;
    if (!text) {
        if (!ec && size > kMaxProjectFileBytes) Log()->error("Project file {} is too large ({} bytes)", path, size);
        getUI()->showMessageBox(InfoBox("File Read Error", "Failed to read file: " + path));
        return std::nullopt;
    }
    std::optional<ProjectState> parsed = ProjectState::deserialize(*text, name);
    if (!parsed) {
        getUI()->showMessageBox(InfoBox("Invalid Project File", "Failed to parse project file: " + path));
        return std::nullopt;
    }
    ProjectState project = std::move(*parsed);
    try {
        if (auto relocated = ProjectStateFromRelativeData(file, project)) {
            Log()->info("loaded assets from relative path");
            project = std::move(*relocated);
        }
    } catch (const fs::filesystem_error& e) {
        Log()->warn("Project data folder of {} not usable: {}", path, e.what());
    }
    ProjectIntegrity integrity;
    try {
        integrity = VerifyProject(KnownLookDocuments(getLUTCache()), project);
    } catch (const fs::filesystem_error& e) {
        // The media cannot even be looked for (a folder without access):
        // the open project stays.
        Log()->error("Cannot check the media of {}: {}", path, e.what());
        getUI()->showMessageBox(InfoBox("File Read Error", "Failed to read file: " + path));
        return std::nullopt;
    }
    // Shots whose media are found again are online again.
    ForEachShotApplyFun(project.timeline,
                        [&](Shot& shot) { shot.offline = integrity.shotsWithMissingMedia.count(shot.uuid) != 0; });
    if (!integrity.clean()) {
        // Shots whose media or looks are missing stay on the timeline as
        // offline, so that their grades survive the next save.
        FixProjectState(integrity, project);
        std::string detail;
        for (const fs::path& missing : integrity.missingMediaPaths) detail += to_string(missing) + "\n";
        for (const std::string& reference : integrity.missingReferences) detail += reference + "\n";
        Log()->warn("Project file loaded with warnings: {}", path);
        PostMessageBox(InfoBox("Project is missing media",
                               "Some media files were not found, affected shots\nare shown as offline on the "
                               "timeline."));
        Log()->warn("Project File Has Missing Media: {}", detail);
    }
    if (auto box = UnreadPartsBox(project)) {
        Log()->warn("Project file loaded with parts it cannot read: {}: {}", path, box->text);
        PostMessageBox(*box);
    }
    return project;
}

void AppGeneralControl::installProject(ProjectState project, const std::string& path, bool saved) {
    clear();
    const std::optional<std::string> title = project.projectName;
    getContext()->setProjectState(std::move(project), saved);
    getAppToUI()->rebuildTimelineFn();
    getUIState().projectPath = path;
    _projectFileStamp = path.empty() ? std::nullopt : StampOfFile(path);
    if (const Shot* first = getProjectState().timeline.getFirstShot()) {
        getUIState().timeline.activeShotUuid = first->uuid;
        activeShotSelectionChanged_UpdateAffectedState(true, true);
    }
    updateMenuAndToolbarUI();
    getAppToUI()->setProjectNameFn(title);
    // The file's text and tree and what the timeline's rebuild made on the
    // way are freed: their pages go back to the system rather than stay with
    // the process; so do those of the work that follows (the timeline's
    // rows, the first shot's media), once it has run.
    malloc_trim(0);
    SendToAppAsync(Message{Target_App, uievent::GiveBackFreedMemory{}}, kRecoverySettleMs);
}

void AppGeneralControl::GiveBackFreedMemory(uievent::GiveBackFreedMemory*) { malloc_trim(0); }

// ---- Recovery: the unsaved project kept while the user works ---------------------------------------------------

namespace {

// The recovery folder, in the user's own data folder, never beside a project;
// empty (logged) when the data folder is not known.
fs::path RecoveryRoot() {
    try {
        return vxai_app_per_user_path() / "Recovery";
    } catch (const std::exception& e) {
        Log()->error("No recovery folder: {}", e.what());
        return {};
    }
}

// The recovery note: an object, or null when it is missing or unreadable.
nlohmann::json ReadRecoveryNote(const fs::path& folder) {
    const std::optional<std::string> text = ReadFileIntoString(to_string(folder / kRecoveryNoteName), false);
    nlohmann::json note = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    return note.is_object() ? note : nlohmann::json();
}

// A text field of the note, empty when it is missing or not text.
std::string RecoveryNoteField(const nlohmann::json& note, const char* key) {
    return note.contains(key) && note[key].is_string() ? note[key].get<std::string>() : std::string();
}

}  // namespace

AppGeneralControl::AppGeneralControl(AppContext* appCtx) : SystemControl(appCtx) {}

AppGeneralControl::~AppGeneralControl() {
    if (_recovery && !_keepRecoveryOnExit) _recovery->removeOwn(true);
}

RecoveryStore* AppGeneralControl::recoveryStore() {
    if (!_recovery) {
        const fs::path root = RecoveryRoot();
        if (root.empty()) return nullptr;
        _recovery = std::make_unique<RecoveryStore>(root);
    }
    return _recovery.get();
}

void AppGeneralControl::projectMayHaveChanged() {
    // Kept once the changes settle, not at every step of a drag; a project
    // whose copy takes long to write waits ten times that long, so that the
    // copy never takes more than a tenth of the user's time.
    const int settle = static_cast<int>(std::clamp<std::int64_t>(10 * _lastKeepMs, kRecoverySettleMs, 60'000));
    SendToAppAsync(Message{Target_App, uievent::KeepRecoveryCopy{++_recoveryGeneration}}, settle);
}

void AppGeneralControl::KeepRecoveryCopy(uievent::KeepRecoveryCopy* payload) {
    if (payload->generation == _recoveryGeneration) keepRecoveryCopy(0);
}

bool AppGeneralControl::keepRecoveryCopy(int signal) {
    const ProjectState& project = getProjectState();
    if (project.empty() || !getContext()->projectStateChanged()) {
        if (_recovery) _recovery->removeOwn();
        _keptHash.reset();
        if (signal) Log()->info("Signal {}: no unsaved changes to keep", signal);
        return true;
    }
    RecoveryStore* store = recoveryStore();
    if (!store) return false;
    const auto started = std::chrono::steady_clock::now();
    struct Timed {
        std::chrono::steady_clock::time_point started;
        std::int64_t& ms;
        ~Timed() {
            ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                     .count();
            // A large project's tree is freed: its pages go back to the system.
            if (ms > 200) malloc_trim(0);
        }
    } timed{started, _lastKeepMs};
    const nlohmann::json serialized = project.serialize(ClipJson::CompactNode);
    nlohmann::json note = {{"projectPath", ToValidUtf8(getUIState().projectPath)},
                           {"title", ToValidUtf8(project.projectName.value_or(std::string()))},
                           {"pid", static_cast<std::int64_t>(::getpid())}};
    if (signal) note["signal"] = signal;
    if (_projectFileStamp && _projectFileStamp->path == getUIState().projectPath)
        note["stamp"] = {{"modified", _projectFileStamp->modified}, {"size", _projectFileStamp->size}};
    const std::size_t hash = std::hash<nlohmann::json>{}(serialized) ^ std::hash<nlohmann::json>{}(note);
    if (_keptHash == hash && store->holdsOwn()) return true;
    if (const std::optional<std::string> failure = store->keep(serialized, note)) {
        Log()->error("The unsaved project could not be kept: {}", *failure);
        return false;
    }
    _keptHash = hash;
    const std::string kept = to_string(store->ownFolder() / kRecoveryProjectName);
    if (signal)
        Log()->warn("Signal {}: the unsaved project was kept in {}", signal, kept);
    else
        Log()->info("The unsaved project is kept in {}", kept);
    return true;
}

void AppGeneralControl::writeRecoveryFile(int signal) {
    _keepRecoveryOnExit = keepRecoveryCopy(signal) && _recovery && _recovery->holdsOwn();
}

void AppGeneralControl::offerRecovery() {
    RecoveryStore* store = recoveryStore();
    if (!store) return;
    std::vector<KeptRecovery> left = store->claimLeft();
    for (size_t i = 0; i < left.size(); ++i) {
        KeptRecovery& kept = left[i];
        const nlohmann::json note = ReadRecoveryNote(kept.folder);
        const std::string original = RecoveryNoteField(note, "projectPath");
        std::string text2 = note.contains("signal") ? "Vexmere Ai was ended by the system while a project had unsaved changes"
                                                    : "Vexmere Ai ended unexpectedly while a project had unsaved changes";
        text2 += original.empty() ? "." : " (" + original + ").";
        text2 += " The changes were kept. Do you want to restore them? Discard removes them.";
        if (left.size() > 1)
            text2 += "\n\nThese are the changes kept by " + std::to_string(i + 1) + " of " + std::to_string(left.size()) +
                     " windows that ended, the newest first. Discard shows the next; after Restore the others are "
                     "offered at the next start.";
        enum class Answer { kNone, kRestore, kDiscard } answer = Answer::kNone;
        getUI()->showMessageBox(MessageBoxPars{"Restore unsaved changes?", text2, kIconQuestion, 1,
                                               std::vector<MessageBoxButton>{
                                                   {"Restore", [&answer] { answer = Answer::kRestore; }},
                                                   {"Discard", [&answer] { answer = Answer::kDiscard; }},
                                               }});
        if (answer == Answer::kDiscard) {
            RecoveryStore::remove(kept);
            Log()->info("Recovered changes discarded{}", original.empty() ? std::string() : " for " + original);
            continue;
        }
        if (answer == Answer::kRestore) restoreRecovery(kept);
        return;  // the rest stay for the next start
    }
}

void AppGeneralControl::restoreRecovery(KeptRecovery& kept) {
    const nlohmann::json note = ReadRecoveryNote(kept.folder);
    const std::string original = RecoveryNoteField(note, "projectPath");
    const std::string title = RecoveryNoteField(note, "title");
    std::optional<ProjectState> project =
        readProjectFile(kept.folder / kRecoveryProjectName, title.empty() ? "Recovered project" : title);
    if (!project) return;  // the files stay for another try
    if (title.empty()) project->projectName.reset();
    // The restored project is unsaved and belongs to its own file again (a
    // save asks before writing over it when it has changed since).
    installProject(std::move(*project), std::string(), false);
    getUIState().projectPath = original;
    _projectFileStamp.reset();
    if (!original.empty() && note.contains("stamp") && note["stamp"].is_object()) {
        const nlohmann::json& stamp = note["stamp"];
        if (stamp.value("modified", nlohmann::json()).is_number_integer() &&
            stamp.value("size", nlohmann::json()).is_number_unsigned())
            _projectFileStamp = ProjectFileStamp{original, stamp["modified"].get<std::int64_t>(),
                                                 stamp["size"].get<std::uintmax_t>()};
    }
    updateMenuAndToolbarUI();
    Log()->info("Unsaved changes restored{}", original.empty() ? std::string() : " for " + original);
    // The kept files go only once this instance keeps the restored project
    // itself: a crash from here on loses nothing.
    if (keepRecoveryCopy(0) && _recovery && _recovery->holdsOwn())
        RecoveryStore::remove(kept);
    else
        Log()->warn("The restored changes stay in {} until they can be kept again", to_string(kept.folder));
}

void AppGeneralControl::MenuFileSaveProject(uievent::MenuFileSaveProject* payload) {
    HandleSerializeRequest(*payload);
}

std::optional<AppGeneralControl::ProjectFileStamp> AppGeneralControl::StampOfFile(const std::string& path) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return ProjectFileStamp{path, static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                            static_cast<std::uintmax_t>(info.st_size)};
}

void AppGeneralControl::HandleSerializeRequest(const uievent::MenuFileSaveProject& request) {
    const std::string path = to_string(request.path);
    Log()->info("Saving project {}", path);
    // Another program (a second Vexmere Ai on the same project) may have
    // written the file since it was read or saved here: ask before replacing.
    if (!request.replaceChanged && _projectFileStamp && _projectFileStamp->path == path) {
        const std::optional<ProjectFileStamp> now = StampOfFile(path);
        if (now && *now != *_projectFileStamp) {
            Log()->warn("Project file {} changed on disk since it was read or saved here", path);
            uievent::MenuFileSaveProject again = request;
            again.replaceChanged = true;
            getUI()->showMessageBox(MessageBoxPars{
                "Project file changed on disk",
                "The project file\n" + path +
                    "\nwas changed on disk since it was opened or saved here (by another program or another "
                    "Vexmere Ai window). Do you want to replace it with this project?",
                kIconQuestion, 1,
                std::vector<MessageBoxButton>{
                    {"Replace", [again] { SendToAppAsync(Message{Target_App, again}, 0); }},
                    {"Cancel", [path] { Log()->info("Save over the changed file {} cancelled", path); }},
                }});
            return;
        }
    }
    {
        // The fetched clips stay compact text in the tree: the writer writes
        // them through. The tree is freed before the last-saved copy is made,
        // so that its pages can go back to the system below.
        const nlohmann::json json = getProjectState().serialize(ClipJson::CompactNode);
        if (json.is_null() || ((json.is_object() || json.is_array()) && json.empty())) {
            getUI()->showMessageBox(InfoBox("Save State Error", "Failed to create save state for: " + path));
            return;
        }
        // Written through a temporary file renamed over the target: a failed
        // write leaves the file on disk as it was.
        if (auto written = WriteProjectFile(json, request.path); !written) {
            const bool contents = written.error().rfind("Failed to create", 0) == 0;
            getUI()->showMessageBox(InfoBox(contents ? "Save State Error" : "File Write Error", written.error()));
            return;
        }
    }
    _projectFileStamp = StampOfFile(path);
    getPreferences().save_last_project(request.path, true);
    getUIState().projectPath = path;
    getAppToUI()->setProjectNameFn(to_string(request.path.stem()));
    getContext()->markProjectSaved();
    Log()->info("Project file saved as: {}", path);
    // What the recovery copy held is in the file now.
    keepRecoveryCopy(0);
    updateMenuAndToolbarUI();
    // The user show looks made in this project carry its name.
    if (LUTCache* cache = getLUTCache())
        UpdateShowlooksProjectName(*cache, getProjectState().projectUUID, to_string(request.path.stem()));
    // The saved tree is freed: its pages go back to the system rather than
    // stay with the process.
    malloc_trim(0);
    if (request.onSaved) request.onSaved();
}

void AppGeneralControl::MenuFileNewProject(uievent::MenuFileNewProject*) {
    performActionWithSaveCheck([this] { newProject(); });
}

void AppGeneralControl::ReplaceProject(uievent::ReplaceProject* payload) {
    clear();
    // The imported project has no file yet: a later Save asks for one
    // instead of writing over the previous project's.
    getUIState().projectPath.clear();
    getAppToUI()->setProjectNameFn(std::nullopt);
    getContext()->setProjectState(payload->projectState, false);
    getAppToUI()->rebuildTimelineFn();
    if (const Shot* first = getProjectState().timeline.getFirstShot()) {
        getUIState().timeline.activeShotUuid = first->uuid;
        activeShotSelectionChanged_UpdateAffectedState(true, true);
    }
    updateMenuAndToolbarUI();
}

void AppGeneralControl::LoadSampleProject(uievent::LoadSampleProject*) {
    const fs::path sample = fs::path(getUIState().resourcePaths[7]) / kSampleProjectFile;
    for (const fs::path& recent : getPreferences().lastProjects)
        if (recent != sample) return;
    SendToAppAsync(Message{Target_App, uievent::MenuFileOpen{sample}}, 0);
}

void AppGeneralControl::MenuDebugPublishProject(uievent::MenuDebugPublishProject* payload) {
    ProjectState copy = getProjectState();
    if (copy.assets.empty()) {
        getUI()->showMessageBox(InfoBox("Nothing to publish", "Make sure this project contains assets and shots"));
        return;
    }
    const fs::path target = payload->path;
    const fs::path dataFolder = target.parent_path() / (to_string(target.stem()) + "_data");
    if (!create_folder(dataFolder)) {
        Log()->error("Publishing: cannot make the data folder {}", to_string(dataFolder));
        return;
    }
    // The copying runs on the pool under a popup of its own, whose Cancel
    // stops this publish only.
    auto progress = std::make_shared<LongRunningProcess>("Publishing Project", true, "Progress:");
    auto task = [copy = std::move(copy), target, dataFolder, progress]() mutable {
        PublishProject(std::move(copy), target, dataFolder, *progress);
        progress->complete();
    };
    if (ThreadPool* pool = GetThreadPool())
        pool->enqueue([task = std::move(task)](TaskController) mutable { task(); });
    else
        task();
}

// ---- Media import ---------------------------------------------------------------------------------------------

void AppGeneralControl::MenuFileImportMedia(uievent::MenuFileImportMedia* payload) {
    if (payload->detected && payload->detected->projectUuid != getProjectState().projectUUID) {
        Log()->warn("Import of {} media files dropped: another project was opened while it ran",
                    payload->paths.size());
        return;
    }
    const ProjectState oldState = getProjectState();
    ProjectState newState = oldState;
    const std::optional<std::string> oldActive = getUIState().timeline.activeShotUuid;
    std::vector<Shot> shots;
    for (const fs::path& path : payload->paths) {
        Shot shot(GenerateUUID(), to_string(path.filename()));
        shot.assetUUID = AssetForPath(newState, path);
        if (!shot.assetUUID) return;  // all or nothing
        shots.push_back(std::move(shot));
        if (!payload->detected) getPreferences().save_import_dir(path.parent_path(), true);
    }
    // The detection runs on the pool; the import goes on when its results are back.
    if (DetectIdtsThenResend(newState, getGpuContext(), oldState.projectUUID, *payload)) return;
    if (payload->detected) ApplyIdtsFoundForMedia(newState, *payload->detected);
    const auto& defaultIdt = getPreferences().settings.displayColorPage.defaultIDT;
    for (Shot& shot : shots) ApplyDefaultIdt(newState, defaultIdt, shot);
    // Once per import: which files cannot be shown, and why.
    std::vector<std::string> unreadable;
    for (const Shot& shot : shots) {
        const Asset* asset = newState.findAssetByUUID(*shot.assetUUID);
        const std::int32_t code = asset && asset->status() ? asset->status()->code : kAssetMissing;
        if (code >= 0) continue;
        unreadable.push_back(fmt::format("{}: {}", to_string(asset ? asset->getPath() : fs::path(shot.name)),
                                         MediaFailureReason(code, asset && asset->status() ? asset->status()->reason
                                                                                             : std::string())));
    }
    if (!unreadable.empty()) {
        std::string text = fmt::format("{} of the {} files imported cannot be read; {} shown as \"Media not "
                                       "supported\" on the timeline:",
                                       unreadable.size(), shots.size(), unreadable.size() == 1 ? "it is" : "they are");
        for (const std::string& line : unreadable) text += "\n" + line;
        Log()->warn("Import: {}", text);
        PostMessageBox(MessageBoxPars{"Some media cannot be read", text, kIconWarning, 0, std::nullopt});
    }
    const Shot* last = newState.timeline.getLastShot();
    const std::optional<std::string> lastUuid = last ? std::optional(last->uuid) : std::nullopt;
    newState.appendSceneWithNewShots(std::move(shots));
    const Shot* first = lastUuid ? newState.timeline.getNextShot(*lastUuid) : newState.timeline.getFirstShot();
    const std::optional<std::string> newActive = first ? std::optional(first->uuid) : std::nullopt;
    cmd_history::ModifyProjectState(*this, oldState, newState, oldActive, newActive, getUIState().exposure,
                                    ExposureParams{}, "Import Media");
    getAppToUI()->exposureToolActiveFn(false);
}

// ---- Start-up completion, preferences and window state --------------------------------------------------------

void AppGeneralControl::PostInitializeApp(uievent::PostInitializeApp* payload) {
    Preferences::s_prefPath = payload->configFolder / kPreferencesFileName;
    Preferences loaded = loadPreferences(Preferences::s_prefPath);
    if (!loaded.sessionPath) {
        std::error_code ec;
        if (auto folder = GetRavUzuInstallFolder(); folder && fs::exists(*folder, ec)) {
            Log()->info("Automatically changing RavUzu Path to: {}", to_string(*folder));
            loaded.sessionPath = folder;
        }
    }
    UIState& ui = getUIState();
    ui.autoWhiteBalanceImage = payload->autoWhiteBalanceImage ? payload->autoWhiteBalanceImage->clone() : nullptr;
    ui.chromaloomImage = payload->chromaloomImage ? payload->chromaloomImage->clone() : nullptr;
    const fs::path* folders[] = {&payload->onnxFolder,           &payload->userShowlooksFolder,
                                 &payload->showlookFolder,       &payload->userReferencesFolder,
                                 &payload->aiReferencesFolder,   &payload->userLutsFolder,
                                 &payload->tempFolder,           &payload->miscFolder};
    for (std::size_t i = 0; i < ui.resourcePaths.size(); ++i) ui.resourcePaths[i] = to_string(*folders[i]);
    CloudLibraryManager::UseLookFolders(payload->aiReferencesFolder, payload->showlookFolder);
    ui.debugMenuEnabled = loaded.debugMode;

    if (!ml::Initialize(payload->onnxFolder, payload->pythonFolder))
        Log()->warn("The machine-learning runtime did not start");

    if (auto text = ReadFileIntoString(to_string(payload->sharedVersionFile), false)) {
        const auto version = nlohmann::json::parse(*text, nullptr, false);
        auto field = [&](const char* key) {
            return version.is_object() && version.contains(key) && version[key].is_string()
                       ? version[key].get<std::string>()
                       : std::string();
        };
        Log()->info("VX Engine Build: {}, Date: {}", field("Build"), field("Date"));
    }

    if (!payload->fallbackMediaFile.empty()) MediaEngine::MediaIO::SetFallBackMedia(payload->fallbackMediaFile);
    ConfigureMediaEngine(loaded.settings);
    updatePreferences(loaded);

    // Without colour management nothing can be shown: tell the user and end
    // the program in an orderly way.
    bool succeed = InitializeOIIO(payload->ocioConfigFile);
    LUTCache* cache = getLUTCache();
    for (const std::string& name : payload->idtNames) {
        const bool registered = cache && RegisterIDTWithOIIO(*cache, name);
        if (!registered) Log()->error("Cannot register the input transform {}", name);
        succeed = succeed && registered;
    }
    if (!succeed) {
        Log()->critical("Colour management could not be started from {}", to_string(payload->ocioConfigFile));
        getUI()->showMessageBox(MessageBoxPars{
            "Colour management could not be started",
            "The colour configuration " + to_string(payload->ocioConfigFile) +
                " or one of its input transforms could not be loaded. Vexmere will close.",
            kIconCritical, 0, std::nullopt});
        getAppToUI()->exitAppFn();
        return;
    }

    updateMenuAndToolbarUI();
    UpdateStatusBar();
    offerRecovery();
    getAppToUI()->referenceActionsEnabledFn(ui.neuralLookView.activeReference.has_value());
    getAppToUI()->showLookActionsEnabledFn(ui.neuralLookView.activeShowLook.has_value());

    const auto& restore = getPreferences().referenceOnOpen;
    if (!restore || !cache) return;
    const auto meta = ui.neuralLookView.referenceMetaData.find(*restore);
    if (meta == ui.neuralLookView.referenceMetaData.end()) return;
    if (std::optional<X01Doc> doc = LoadX02FromFile(meta->second.path)) {
        cache->addUnsavedShowLookDoc(std::move(*doc));
        SendToAppAsync(Message{Target_AiRef, uievent::SetNeuralLookAsReference{*restore}}, 0);
    }
}

void AppGeneralControl::updatePreferences(const Preferences& preferences) {
    if (getPreferences() == preferences) return;
    getContext()->setPreferences(preferences);
    getAppToUI()->preferencesChangedFn(getPreferences());
}

void AppGeneralControl::ProjectSettingsChanged(uievent::ProjectSettingsChanged* payload) {
    const ProjectSettings& settings = payload->settings;
    if (!getPreferences().save_settings(settings)) Log()->error("The preferences file could not be written");
    if (App_Player* player = Player(*this)) player->projectSettingsChanged();
    if (settings.displayColorPage.defaultODT) getAppToUI()->selectDefaultOdtFn(*settings.displayColorPage.defaultODT);
    ConfigureMediaEngine(settings);
    UpdateStatusBar();
}

void AppGeneralControl::PreferencesChanged(uievent::PreferencesChanged* payload) {
    getContext()->setPreferences(payload->preferences);
    if (!savePreferences(getPreferences(), Preferences::s_prefPath))
        Log()->error("The preferences file could not be written");
}

void AppGeneralControl::LastSyncChanged(uievent::LastSyncChanged* payload) {
    Preferences& preferences = getPreferences();
    preferences.update_last_sync(payload->time, payload->isReferences);
    // A sync may end after the settings dialog was closed.
    CallIfBound(getAppToUI()->lastSyncTimesFn, preferences.lastSyncReferences, preferences.lastSyncShowlooks);
}

void AppGeneralControl::ShowMaximizedUpdated(uievent::ShowMaximizedUpdated* payload) {
    getPreferences().saveShowMaximized(payload->showMaximized, true);
}

void AppGeneralControl::MainWindowGeometryUpdated(uievent::MainWindowGeometryUpdated* payload) {
    getPreferences().saveLastGeometry(payload->x, payload->y, payload->width, payload->height, true);
}

void AppGeneralControl::ResetMainWindowLayout(uievent::ResetMainWindowLayout*) { getAppToUI()->resetLayoutFn(); }

// ---- Progress popups ------------------------------------------------------------------------------------------

void AppGeneralControl::SpawnLongRunningProcess(msg::SpawnLongRunningProcess* payload) {
    getAppToUI()->spawnLongRunningProcessFn(*payload);
}

void AppGeneralControl::UpdateLongRunningProcess(msg::UpdateLongRunningProcess* payload) {
    if (payload->kind == msg::UpdateLongRunningProcess::eCancel) {
        // Stops the process whose popup asked, and no other.
        LongRunningProcess::RequestStop(payload->processId);
        return;
    }
    getAppToUI()->updateLongRunningProcessFn(*payload);
}

void AppGeneralControl::UpdateLongRunningProcessText(msg::UpdateLongRunningProcessText* payload) {
    getAppToUI()->updateLongRunningProcessTextFn(*payload);
}

// ---- Unsaved-changes check and quitting -----------------------------------------------------------------------

void AppGeneralControl::performActionWithSaveCheck(const std::function<void()>& action) {
    if (getProjectState().empty() || !getContext()->projectStateChanged()) {
        if (action) action();
        return;
    }
    AppToUI* facade = getAppToUI();
    MessageBoxPars question{"Do you want to save your changes?", "There are unsaved changes.", kIconQuestion, 1,
                            std::vector<MessageBoxButton>{
                                {"Save", [facade, action] { facade->saveProjectThenFn(action); }},
                                {"Discard", [action] { if (action) action(); }},
                                {"Cancel", [] {}},
                            }};
    getUI()->showMessageBox(question);
}

void AppGeneralControl::ExitAppRequest(uievent::ExitAppRequest* payload) {
    AppToUI* facade = getAppToUI();
    if (payload->signal != 0) writeRecoveryFile(payload->signal);
    if (!payload->withSaveCheck) {
        facade->exitAppFn();
        return;
    }
    performActionWithSaveCheck([facade] { facade->exitAppFn(); });
}

// ---- Host requests --------------------------------------------------------------------------------------------

void AppGeneralControl::ReceiveFromFcp(uievent::ReceiveFromFcp* payload) {
    try {
        const auto unsupported = [] {
            SpawnMessageBox("Unsupported fcpxml", "Please make sure the provided fcpxml\ncontains a sequence with clips.");
        };
        auto imported = ImportFcpxml(payload->fcpxml);
        std::optional<ProjectState> project;
        if (imported) project = std::move(imported->project);
        if (!project || !VerifyProject(KnownLookDocuments(getLUTCache()), *project).clean()) {
            unsupported();
            return;
        }
        if (DetectIdtsThenResend(*project, getGpuContext(), project->projectUUID, *payload)) return;
        if (payload->detected) ApplyIdtsFoundForMedia(*project, *payload->detected);
        if (imported->refused > 0) {
            const MessageBoxPars box =
                CountedFailuresBox("Parts of the fcpxml were left out", static_cast<std::uint32_t>(imported->refused),
                                   "values or clips of the fcpxml", imported->refusedNotes);
            SpawnMessageBox(box.title, box.text);
        }
        ApplyDefaultIdtToAllShots(*project, getPreferences().settings.displayColorPage.defaultIDT);
        performActionWithSaveCheck([copy = std::move(*project)] {
            SendToAppAsync(Message{Target_App, uievent::ReplaceProject{copy}}, 0);
        });
    } catch (const std::exception& e) {
        Log()->error("Error parsing fcp xml {}", e.what());
    }
}

void AppGeneralControl::PushToFCP(uievent::PushToFCP* payload) {
    const ProjectState& project = getProjectState();
    if (!project.fcpxmlOriginalUuids || *project.fcpxmlOriginalUuids != GetAllShotUuids(project.timeline)) {
        SpawnMessageBox("Timeline mismatch",
                        "Please make sure that the clips on the Timeline\nmatch the sequence from Final Cut Pro");
        return;
    }
    std::error_code ec;
    const fs::path projectFile = getUIState().projectPath;
    const std::string eventName =
        !projectFile.empty() && fs::exists(projectFile, ec) ? to_string(projectFile.stem()) : "Untitled";
    // The file goes into a folder of our own: the request names the file,
    // never where it is written.
    const std::optional<fs::path> folder = MakePrivateTempFolder("vxai_fcp_");
    if (!folder) {
        SpawnMessageBox("Export to Final Cut Pro failed", "No private temporary folder could be made.");
        return;
    }
    std::string name = SanitizeFilename(to_string(payload->path.filename()));
    if (name.empty() || name == "." || name == "..") name = SanitizeFilename(eventName) + ".fcpxml";
    const fs::path file = *folder / name;
    VxaiToFcp writer(file, eventName);
    writer.exportToFile(project);
    if (!fs::exists(file, ec)) return;
    // Only a stored sequence can lack a shot's clip (a new document has none to match).
    if (project.fcpxml && writer.unmatchedShotCount() > 0)
        SpawnMessageBox("Some grades were not exported",
                        fmt::format("{} shots could not be matched to a clip of the Final Cut Pro sequence; their "
                                    "grades were not written.",
                                    writer.unmatchedShotCount()));
    if (::access(kOsascript, X_OK) != 0) {
        SpawnMessageBox("Final Cut Pro is not available",
                        "Opening the timeline in Final Cut Pro is not available on this system.\nThe FCPXML file "
                        "was written to:\n" +
                            to_string(file));
        return;
    }
    const std::string script = "tell application \"Final Cut Pro\"\nactivate\nopen POSIX file " +
                               AppleScriptString(to_string(file)) + "\nend tell";
    const PathTaskResult result = pathTask(kOsascript, {"-e", script});
    if (result.error) Log()->error("osascript: {}", result.error->message());
}

void AppGeneralControl::PushToResolve(uievent::PushToResolve* payload) {
    if (!getProjectState().currentDocIsResolveSync) {
        SpawnMessageBox("Not a Resolve project", "Please make sure that this project is a DaVinci Resolve project.");
        return;
    }
    PushAfterSaveCheck(*this, payload->exportType, uievent::PushMultipleShots::kResolve);
}

void AppGeneralControl::PushToPremiere(uievent::PushToPremiere* payload) {
    if (!getProjectState().currentDocIsPremiere) {
        SpawnMessageBox("Not a Premiere project", "Please make sure that this project is an Adobe Premiere project.");
        return;
    }
    PushAfterSaveCheck(*this, payload->exportType, uievent::PushMultipleShots::kPremiere);
}

// The open project stays until the fetched timeline has arrived: a fetch
// that fails or brings nothing leaves it as it was (see ResolveDocCompleted).
void AppGeneralControl::FetchFromResolve(uievent::FetchFromResolve*) {
    performActionWithSaveCheck([this] {
        _fetchForProject = getProjectState().projectUUID;
        SendToAppAsync(Message{Target_ImportExport, uievent::FetchFromResolve{}}, 0);
    });
}

void AppGeneralControl::FetchFromPremiere(uievent::FetchFromPremiere*) {
    performActionWithSaveCheck([this] {
        _fetchForProject = getProjectState().projectUUID;
        SendToAppAsync(Message{Target_ImportExport, uievent::FetchFromPremiere{}}, 0);
    });
}

void AppGeneralControl::PushSelectedShots(const std::vector<std::string>& shotUuids,
                                          uievent::PushMultipleShots::PushTo host) {
    if (shotUuids.empty()) {
        const char* hostName = host == uievent::PushMultipleShots::kResolve        ? "Resolve"
                               : host == uievent::PushMultipleShots::kFinalCutPro ? "FCP"
                               : host == uievent::PushMultipleShots::kPremiere    ? "Premiere"
                                                                                    : "";
        const std::string what = getProjectState().empty() ? "either import media or open an existing project."
                                                           : "please select a shot on the timeline.";
        getUI()->showMessageBox(InfoBox("Unable to run action", fmt::format("To push to {}, {}", hostName, what)));
        return;
    }
    Log()->debug("push selected shots: {}", shotUuids.size());
    SendToAppAsync(Message{Target_ImportExport, uievent::PushMultipleShots{shotUuids, host}}, 0);
}

void AppGeneralControl::DebugImportVXX(uievent::MenuDebugImportVXX*) {}

// A fetched timeline replaces the project it was asked for, once it has
// arrived, as one undoable step: whatever was done to the project while the
// fetch ran is one undo away. A timeline nobody agreed to, or one that comes
// after another project was opened, is dropped.
void AppGeneralControl::ResolveDocCompleted(msg::ResolveDocCompleted* payload) {
    if (payload->scenes.empty()) return;
    const ProjectState& oldState = getProjectState();
    if (!_fetchForProject || *_fetchForProject != oldState.projectUUID) {
        Log()->warn("Fetched timeline of {} scenes dropped: {}", payload->scenes.size(),
                    _fetchForProject ? "another project was opened while the fetch ran" : "no fetch was asked for");
        _fetchForProject.reset();
        return;
    }
    ProjectState newState;
    newState.odtUUID = oldState.odtUUID;
    // The media first: the request goes back as it came while detecting.
    std::vector<std::optional<std::string>> assetOfShot;
    for (const Scene& scene : payload->scenes) {
        for (const Shot& shot : scene.shots) {
            const std::optional<fs::path> media = payload->doc.mediaPathForShot(shot);
            if (!media) Log()->error("No media recorded for the fetched shot {}", shot.name);
            assetOfShot.push_back(media ? AssetForPath(newState, *media) : std::nullopt);
        }
    }
    // The detection runs on the pool; the fetch goes on when its results are back.
    if (DetectIdtsThenResend(newState, getGpuContext(), oldState.projectUUID, *payload)) return;
    auto asset = assetOfShot.begin();
    for (Scene& scene : payload->scenes)
        for (Shot& shot : scene.shots)
            if (auto uuid = std::move(*asset++)) shot.assetUUID = std::move(uuid);
    newState.appendScenes(std::move(payload->scenes));
    ApplyFetchedDocument(newState, *payload);
    if (payload->detected) ApplyIdtsFoundForMedia(newState, *payload->detected);
    _fetchForProject.reset();
    ApplyDefaultIdtToAllShots(newState, getPreferences().settings.displayColorPage.defaultIDT);
    const Shot* first = newState.timeline.getFirstShot();
    const std::optional<std::string> newActive = first ? std::optional(first->uuid) : std::nullopt;
    const std::optional<std::string> oldActive = getUIState().timeline.activeShotUuid;
    // The fetched project has no file of its own yet; undo gives the old one back.
    cmd_history::ModifyProjectState(*this, oldState, std::move(newState), oldActive, newActive,
                                    getUIState().exposure, ExposureParams{}, "Resolve Doc",
                                    cmd_history::ProjectFileChange{getUIState().projectPath, std::string()});
    // The fetched document's tree and the copies made on the way are freed:
    // their pages go back to the system rather than stay with the process.
    malloc_trim(0);
}

void AppGeneralControl::PushedMarkers(msg::PushedMarkers* payload) {
    if (!payload) return;
    const ProjectState& current = getProjectState();
    std::optional<ProjectState> changed = ProjectWithPushedMarkers(current, *payload);
    if (!changed) {
        Log()->info("Pushed markers not kept: the project changed or has no host document");
        return;
    }
    cmd_history::ChangeHostMarkers(*this, current.resolveDoc->markers, changed->resolveDoc->markers, "Push Markers");
}

// ---- Dependent-state refresh ----------------------------------------------------------------------------------

void AppGeneralControl::activeShotSelectionChanged_UpdateAffectedState(bool reloadPlayer, bool updateChromaloom) {
    AppToUI* facade = getAppToUI();
    facade->activeShotChanged.notify();
    RequestPlayerUpdate(*this, reloadPlayer ? UpdateRequest::FirstFrame : UpdateRequest::Refresh);
    const std::optional<std::string>& activeUuid = getUIState().timeline.activeShotUuid;
    if (!activeUuid) {
        facade->disableChromaloomControlsFn();
        facade->exposureValueFn(std::nullopt);
        facade->selectedShotsIdtFn({});
        return;
    }
    const Shot* shot = getProjectState().findShotByUUID(*activeUuid);
    if (!shot) {
        Log()->error("Invalid activated shot: {}", *activeUuid);
        return;
    }
    const Shot active = *shot;  // the channels below may change the project
    if (updateChromaloom) {
        facade->chromaloomActiveShotFn(active.uuid);
        facade->setChromaloomParamsFn(active.cmParam);
        getUIState().showLookIntensity = active.showLookIntensity;
        facade->updateShowLookIntensityFn();
    }
    updateGradeViewUIStateAndUIWithCDL(active.CDL);
    facade->updateShotSettingsFn(active.uuid);
    facade->exposureValueFn(active.exposure);
    if (!active.versions.empty() && active.versions.back().cdlVariations.size() == 5)
        facade->matchReferenceListFn(active.versions.back().uuid);
    else
        facade->matchReferenceListFn(std::nullopt);
    std::vector<std::string> selected = GetSelectedShots(getProjectState().timeline);
    selected.push_back(active.uuid);
    facade->selectedShotsIdtFn(selected);
}

void AppGeneralControl::timelineAppendedFromStorage_UpdateAffectedState() { getAppToUI()->rebuildTimelineFn(); }

namespace {

// The refresh after the project state or its timeline was replaced; they
// differ in the player update and in whether the player reloads its shot.
void ReplacedUpdateAffectedState(AppGeneralControl& control, const std::optional<std::string>& activeShot,
                                 UpdateRequest playerUpdate, bool reloadPlayer) {
    const Timeline& timeline = control.getProjectState().timeline;
    const bool present = activeShot && GetShot(*activeShot, timeline) != nullptr;
    control.getUIState().timeline.activeShotUuid = present ? activeShot : std::nullopt;
    RequestPlayerUpdate(control, playerUpdate);
    if (!present) control.getAppToUI()->updateScopesFn(nullptr);
    control.timelineAppendedFromStorage_UpdateAffectedState();
    control.activeShotSelectionChanged_UpdateAffectedState(reloadPlayer, true);
    control.updateMenuAndToolbarUI();
}

}  // namespace

void AppGeneralControl::projectStateReplaced_UpdateAffectedState(const std::optional<std::string>& activeShot) {
    ReplacedUpdateAffectedState(*this, activeShot, UpdateRequest::Reopen, true);
}

void AppGeneralControl::timelineReplaced_UpdateAffectedState(const std::optional<std::string>& activeShot,
                                                             int playerUpdate) {
    ReplacedUpdateAffectedState(*this, activeShot, static_cast<UpdateRequest>(playerUpdate), false);
}

void AppGeneralControl::gradingChanged_UpdateAffectedState(const std::string& shotUuid, bool activeVersionChanged) {
    const Shot* found = getProjectState().findShotByUUID(shotUuid);
    if (!found) {
        Log()->error("gradingChanged: shot {} is not in the project", shotUuid);
        return;
    }
    const Shot shot = *found;  // the channels below may change the project
    AppToUI* facade = getAppToUI();
    getUIState().showLookIntensity = shot.showLookIntensity;
    updateGradeViewUIStateAndUIWithCDL(shot.CDL);
    facade->updateShowLookIntensityFn();
    facade->setChromaloomParamsFn(shot.cmParam);
    // This asks the player for the refresh that shows the new grade (once: a
    // second request would start a second frame task behind the first).
    activeShotSelectionChanged_UpdateAffectedState(false, true);
    facade->refreshShotImageFn(shot.uuid);
    const auto& active = getUIState().timeline.activeShotUuid;
    if (!active || *active != shot.uuid) return;
    if (activeVersionChanged) facade->refreshVersionsFn(shot.uuid, shot.activeVersionIndex);
}

void AppGeneralControl::activeOdtSelectionChanged_UpdateAffectedStates() {
    getAppToUI()->rebuildTimelineFn();
    getAppToUI()->selectOdtFn(getProjectState().odtUUID);
    RequestPlayerUpdate(*this, UpdateRequest::Refresh);
}

void AppGeneralControl::updateMenuAndToolbarUI() {
    updateFileMenu();
    updateEditMenu();
    getAppToUI()->updateDebugMenuFn();
}

void AppGeneralControl::updateFileMenu() {
    getAppToUI()->fileActionsEnabledFn(!getProjectState().empty(), getContext()->projectStateChanged());
    projectMayHaveChanged();
}

void AppGeneralControl::updateEditMenu() {
    ClipBoard* clipBoard = getClipBoard();
    const bool canPaste = clipBoard && clipBoard->hasContent(ClipBoard::ContentId::kGradingAndCmParams);
    const bool anyShot = !GetShots(SelectionType::kSelectedShots).empty();
    getAppToUI()->editActionsEnabledFn(anyShot, canPaste);
    CommandHistory* history = getCommandHistory();
    getAppToUI()->undoRedoEnabledFn(history && history->canUndo(), history && history->canRedo());
}

void AppGeneralControl::uiClearReference() {
    AppToUI* facade = getAppToUI();
    setReferenceData(nullptr);
    facade->referenceImageFn(std::nullopt);
    facade->clearReferenceScopesFn();
    facade->activeShotChanged.notify();
    facade->lookActivated.notify(std::nullopt, NeuralLookPanelType::kReference);
    facade->lookActivated.notify(std::nullopt, NeuralLookPanelType::kShowLook);
}

void AppGeneralControl::clear() {
    AppToUI* facade = getAppToUI();
    getProjectState().clear();
    if (CommandHistory* history = getCommandHistory()) history->clear();
    if (ClipBoard* clipBoard = getClipBoard()) clipBoard->clearAll();
    getUIState().clear();
    facade->setFrameOrShotButtonFn(false);
    facade->exposureValueFn(std::nullopt);
    updateMenuAndToolbarUI();
    uiClearReference();
    UpdateStatusBar();
    facade->lookLibraryCleared.notify();
    const msg::ExposureUpdated noExposure{};
    ExposureUpdated(&noExposure);
    onUpdateMatchingRegion(MatchingRegionParams{});
    facade->playerFrameChanged.notify(nullptr, glm::ivec2(0, 0));
    facade->updateScopesFn(nullptr);
    facade->clearPlayerFn();
}

void AppGeneralControl::newProject() {
    clear();
    // A new project has no file: a later Save asks for one instead of
    // overwriting the previous project's.
    getUIState().projectPath.clear();
    RequestPlayerUpdate(*this, UpdateRequest::Reopen);
    getAppToUI()->rebuildTimelineFn();
    getAppToUI()->selectedShotsIdtFn({});
    getAppToUI()->setProjectNameFn(std::nullopt);
}

void AppGeneralControl::UpdateStatusBar(uievent::UpdateStatusBar* payload) {
    getAppToUI()->statusBarFieldFn(payload->field, payload->text);
}

void AppGeneralControl::UpdateStatusBar() {
    const auto& defaultIdt = getPreferences().settings.displayColorPage.defaultIDT;
    if (!defaultIdt) return;
    std::string text = "Default IDT: ";
    if (*defaultIdt == kAutoIDTUUID) {
        text += "Automatically Detect";
    } else if (LUTCache* cache = getLUTCache()) {
        if (auto doc = cache->docForLUTWithUID(*defaultIdt, LUTType::IDT)) text += doc->name;
    }
    getAppToUI()->statusBarFieldFn(StatusbarField::kDefaultIdt, text);
}

}  // namespace vxai
