// The show-look library: applying, locking, removing and duplicating looks,
// keeping the number of loaded look documents small, taking the results of
// the look-building panel and of the reference tasks into the LUT cache and
// the browsers.

#include "Core/ConcurrencyServices.h"
#include "Core/LUTCache.h"
#include "Util/Log.h"
#include "Util/TimeUtils.h"
#include "app-context/context/AppContext.h"
#include "app-context/general/AppGeneralControl.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/commands/App_CmdHistory.h"
#include "app-context/aireference/LookLibrary.h"
#include "app-context/prefs/Preferences.h"
#include "app-context/aireference/RefData.h"
#include "app-context/player/App_Player.h"
#include "app-context/render/RenderController.h"
#include "app-context/context/UI.h"
#include "app-context/context/UIState.h"
#include "project-state/ProjectState.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace vxai {
namespace {

namespace fs = std::filesystem;

// Over this many loaded reference documents, the hidden ones seen longest ago are unloaded.
constexpr std::size_t kMaxLoadedReferenceDocs = 200;

// The flag picks one of two search-path keys. An empty result means there is no such folder, so
// the callers test it before they delete or write anything.
std::optional<fs::path> UserLookFolder(AppGeneralControl& control, bool isReference) {
    return control.getAppToUI()->getSearchPathFn(isReference ? "UserReferences" : "UserShowlooks");
}

// True when `file` resolves to a place strictly inside `folder` (both made
// canonical, so neither ".." nor a symbolic link leads out of it).
bool LiesInside(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    // canonical needs the folder to exist, while weakly_canonical below also accepts a file that
    // does not. The error_code forms turn a failed lookup into "not inside" instead of a
    // filesystem exception.
    const fs::path base = fs::canonical(folder, ec);
    if (ec) return false;
    const fs::path resolved = fs::weakly_canonical(file, ec);
    if (ec) return false;
    // The comparison goes by path component, not by character. With base /u/looks, the file
    // /u/looks/a.x01 uses up the base and leaves a.x01, so it passes; /u/looks-old/a.x01 already
    // differs at "looks", so it fails; /u/looks itself leaves nothing over and fails too.
    auto [b, r] = std::mismatch(base.begin(), base.end(), resolved.begin(), resolved.end());
    return b == base.end() && r != resolved.end();
}

// Deletes a look file of the user folder. A file that is a symbolic link or
// lies outside the folder is left alone (logged); a missing file is fine.
bool DeleteUserLookFile(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    // symlink_status describes the link itself. Plain status would follow it and report the
    // target, and the link test below could then never be true.
    const fs::file_status status = fs::symlink_status(file, ec);
    if (ec || status.type() == fs::file_type::not_found) return true;
    if (fs::is_symlink(status) || !fs::is_regular_file(status) || !LiesInside(file, folder)) {
        Log()->warn("Refusing to delete {}: not a look file of the user folder {}", file.string(), folder.string());
        return false;
    }
    if (!fs::remove(file, ec) || ec) {
        Log()->warn("Could not delete {}: {}", file.string(), ec.message());
        return false;
    }
    return true;
}

// Used where something the user asked for, a duplicate or an export, failed while writing its
// file; the callers write the log entry themselves.
void TellUser(AppGeneralControl& control, const std::string& title, const std::string& text) {
    MessageBoxPars pars;
    pars.title = title;
    pars.text = text;
    pars.icon = 2;
    control.getUI()->showMessageBox(pars);
}

NeuralLookPanelType PanelOf(bool isReference) {
    return isReference ? NeuralLookPanelType::kReference : NeuralLookPanelType::kShowLook;
}

// Returns a reference into the UI state, so callers reset or assign the active look through it. A
// reference kept by a caller also shows later changes.
std::optional<std::string>& ActiveLook(UIState& ui, bool isReference) {
    return isReference ? ui.neuralLookView.activeReference : ui.neuralLookView.activeShowLook;
}

// Also a live reference: VisibleLooksChanged replaces the list through it, Remove erases from it,
// and PurgeShowLooks reads it to decide what to spare.
std::vector<std::string>& VisibleLooks(UIState& ui, bool isReference) {
    return isReference ? ui.neuralLookView.visibleReferences : ui.neuralLookView.visibleShowLooks;
}

}  // namespace

// ---- Library requests ----

void AppGeneralControl::ShowlookModifierRequest(uievent::ShowlookModifierRequest* payload) {
    using Kind = ShowlookModification;
    const bool isReference = payload->isReference;
    UIState& ui = getUIState();
    Timeline& timeline = getProjectState().timeline;
    const std::optional<std::string> active = ui.timeline.activeShotUuid;
    // A look named in the request wins over the active one. If both are missing, uid stays empty,
    // which the apply requests take as "no look".
    const std::optional<std::string> uid = payload->uuid ? payload->uuid : ActiveLook(ui, isReference);
    LUTCache* cache = getLUTCache();
    // A null doc has several causes: no look was meant, there is no cache, or the cache does not
    // deliver the document. The code below tells them apart by looking at uid as well.
    std::shared_ptr<const X01Doc> doc = uid && cache ? cache->docForLUTWithUID(*uid, LUTType::ShowLook) : nullptr;

    auto unlocked = [](const Shot& shot) { return !shot.showLookLocked; };
    // The shots of the active shot's scene passing `keep`; none without an active shot.
    auto sceneShots = [&](const std::function<bool(const Shot&)>& keep) -> std::optional<std::vector<std::string>> {
        // An empty optional means there is no scene to work on, which differs from a scene where
        // no shot passes the filter; that one gives an empty list.
        if (!active) return std::nullopt;
        const Scene* scene = GetSceneForShot(*active, timeline);
        if (!scene) {
            Log()->warn("Showlook request: the active shot {} is not on the timeline", *active);
            return std::nullopt;
        }
        std::vector<std::string> uuids;
        for (const Shot& shot : scene->shots)
            if (keep(shot)) uuids.push_back(shot.uuid);
        return uuids;
    };
    // Without a uid the shots get default CMParams, which takes their look away. A uid without a
    // document is refused instead, so a look that cannot be found does not wipe the looks the
    // shots already have.
    auto apply = [&](const std::vector<std::string>& shots) {
        if (uid && !doc) {
            Log()->warn("Apply Showlook: look {} is not in the library", *uid);
            return;
        }
        cmd_history::ChangeShowlook(*this, shots, doc ? doc->cmParams() : CMParams{}, true);
    };
    // Takes an optional so that the results of activeOnly and sceneShots can be passed straight
    // in. A missing or empty list issues no command.
    auto lock = [&](const std::optional<std::vector<std::string>>& shots, bool on) {
        if (shots && !shots->empty()) cmd_history::ShowlookLockOrUnlock(*this, *shots, on);
    };
    // The active uuid is checked against the timeline first, because the UI state may name a shot
    // that is no longer there.
    auto activeOnly = [&]() -> std::optional<std::vector<std::string>> {
        if (!active || !timeline.getShot(active)) return std::nullopt;
        return std::vector<std::string>{*active};
    };
    auto everyShot = [](const Shot&) { return true; };

    // These values are sorted out as plain integers before the switch over the enumerators, and
    // each of them returns here. They therefore never reach the error message at the end of the
    // method.
    switch (const std::int32_t raw = static_cast<std::int32_t>(payload->kind); raw) {
        case 10:
            Log()->warn("Invalid Showlook modification request: {}", raw);
            return;
        case 11:
        case 14:
        case 15:
        case 16:
            return;  // not assigned: nothing happens
        default:
            break;
    }
    switch (payload->kind) {
        case Kind::ApplyToSelected:
            // The lock protects selected shots but not the active one. If A is active and locked,
            // B selected, and C selected and locked, the list is A and B. Without an active shot
            // the uuid comparison is false throughout, and only unlocked selected shots remain.
            apply(GetShotUuids(timeline, [&](const Shot& shot) {
                return (shot.isSelected && !shot.showLookLocked) || shot.uuid == active;
            }));
            return;
        case Kind::ApplyToScene:
            // Without a scene nothing is applied at all; the optional must be tested before it is
            // dereferenced.
            if (auto shots = sceneShots(unlocked)) apply(*shots);
            return;
        case Kind::ApplyToAll:
            apply(GetShotUuids(timeline, unlocked));
            return;
        case Kind::LockShot:
        case Kind::UnlockShot:
            lock(activeOnly(), payload->kind == Kind::LockShot);
            return;
        case Kind::LockScene:
        case Kind::UnlockScene:
            // Locking uses everyShot rather than unlocked: a filter on unlocked shots would leave
            // UnlockScene with nothing to unlock. The same holds for the whole timeline below.
            lock(sceneShots(everyShot), payload->kind == Kind::LockScene);
            return;
        case Kind::LockAll:
        case Kind::UnlockAll:
            lock(GetShotUuids(timeline, everyShot), payload->kind == Kind::LockAll);
            return;
        case Kind::ApplyDefaultToShot:
            Log()->warn("Invalid Showlook modification request: {}", static_cast<std::int32_t>(payload->kind));
            return;

        case Kind::Remove: {
            if (!uid || !doc) return;
            const std::optional<fs::path> folder = UserLookFolder(*this, isReference);
            // Only looks whose source file lies in the user folder can be removed. This is settled
            // before the cache, the UI state or the disk is touched.
            if (!folder || !doc->srcURL || !LiesInside(*doc->srcURL, *folder)) {
                Log()->warn("Trying to remove a non-userlook, uuid {}", *uid);
                return;
            }
            const std::vector<std::string> removed{*uid};
            // The cache must confirm the unloading of the look before its file goes. If it reports
            // fewer looks than were asked for, the request ends here with file and metadata still
            // in place. The shared pointer in doc keeps the document readable after the purge.
            if (cache->purgeLooks(removed).size() != removed.size()) return;
            std::erase(VisibleLooks(ui, isReference), *uid);
            std::erase(isReference ? ui.neuralLookView.activeReferenceUuids : ui.neuralLookView.activeShowLookUuids,
                       *uid);
            bool ok = true;
            for (const std::string& look : removed) {
                // Read before removeMetaData drops the entry. Its path takes precedence over the
                // document's source, and since that path has not been checked yet,
                // DeleteUserLookFile tests it against the folder again.
                const std::optional<X01MetaData> data = cache->getMetaData(look);
                const fs::path file = data && !data->path.empty() ? data->path : *doc->srcURL;
                // The &= operator does not short-circuit, so the metadata is removed even when
                // deleting the file failed. The failure only shows up in the warning after the
                // loop.
                ok &= DeleteUserLookFile(file, *folder);
                ok &= cache->removeMetaData(look);
            }
            if (!ok) Log()->warn("Not all looks have been removed");
            std::optional<std::string>& activeLook = ActiveLook(ui, isReference);
            // The active look is cleared before the notification goes out, so a listener that
            // reads the UI state no longer finds the removed look there.
            if (activeLook == *uid) {
                activeLook.reset();
                getAppToUI()->lookActivated.notify(std::nullopt, PanelOf(isReference));
            }
            getAppToUI()->looksRemoved.notify(removed, isReference);
            return;
        }
        case Kind::Duplicate: {
            if (!doc) return;
            const std::optional<fs::path> folder = UserLookFolder(*this, isReference);
            if (!folder) {
                Log()->warn("Could not duplicate showlook: no user folder");
                return;
            }
            X01Doc copy = doc->copy();
            // Only the display name gets the suffix: "Dusk" becomes "Dusk _copy". The file name is
            // built from the copy's uid, so duplicates with equal names do not compete for one
            // file.
            copy.name = doc->name + " _copy";
            const fs::path target = *folder / (copy.uid + (isReference ? ".x02" : ".x01"));
            try {
                copy.exportToFile(target);
            } catch (const std::exception& e) {
                Log()->error("Could not duplicate showlook {} to {}: {}", doc->uid, target.string(), e.what());
                TellUser(*this, "Duplicate Look", "The look \"" + doc->name + "\" could not be duplicated: " + e.what());
                return;
            }
            // Set before the metadata is created from the copy, so that the document handed over
            // already names its own file.
            copy.srcURL = target;
            // Catches an export that returned without an exception but left no file. Nothing has
            // been registered up to this point, so returning leaves the library as it was.
            if (!fs::exists(target)) {
                Log()->warn("Could not duplicate showlook");
                return;
            }
            Log()->info("Duplicated Showlook {} to {} with new uuid: {} ", doc->uid, target.string(), copy.uid);
            Preferences& prefs = getPreferences();
            const auto& recent = isReference ? prefs.recentReferences : prefs.recentShowlooks;
            // The copy joins the recent list only if its original is on it; duplicating a look
            // does not by itself make it a recent one.
            if (std::ranges::find(recent, doc->uid) != recent.end()) {
                if (isReference)
                    prefs.save_recent_reference(copy.uid, true);
                else
                    prefs.save_recent_showlook(copy.uid, true);
            }
            // The copy is not put into the cache here. Its metadata travels as a message, and the
            // look's entry depends on that message being handled.
            uievent::NeuralLooksPreparsed preparsed;
            preparsed.looks.emplace(copy.uid, CreateMetaDataFromDoc(copy, true));  // the copy is the user's own look
            preparsed.isReference = isReference;
            SendToAppAsync({Target_AiRef, std::move(preparsed)}, 0);
            return;
        }
    }
    // Every case above returns, so this line is reached only by values that neither switch
    // handles.
    Log()->error("Invalid Showlook modification request: {}", static_cast<std::int32_t>(payload->kind));
}

void AppGeneralControl::ShowLookUpdateRequest(uievent::ShowLookUpdateRequest* payload) {
    if (!payload->record) {
        // The bypass switch: the renderer leaves the look out while it is on;
        // the shots keep their looks, so a project saved meanwhile keeps them too.
        const bool bypassed = payload->params == CMParams{};
        // Default parameters mean bypass on, any others mean bypass off. A repeated request with
        // the same state stops here and causes no refresh.
        if (getUIState().showLookBypassed == bypassed) return;
        getUIState().showLookBypassed = bypassed;
        requestPlayerUpdate(static_cast<int>(UpdateRequest::Refresh));
        return;
    }
    const std::optional<std::string>& active = getUIState().timeline.activeShotUuid;
    // Same choice as ApplyToSelected: the active shot is included even when locked, the other
    // selected shots only when unlocked.
    const std::vector<std::string> shots = GetShotUuids(getProjectState().timeline, [&](const Shot& shot) {
        return (shot.isSelected && !shot.showLookLocked) || shot.uuid == active;
    });
    if (shots.empty()) {
        Log()->warn("ShowLookUpdateRequest: no shot is selected or active");
        return;
    }
    cmd_history::ChangeShowlook(*this, shots, payload->params, true);
}

// ---- Loaded documents ----

void AppGeneralControl::PurgeShowLooks(PurgeStrategy strategy, bool isReference) {
    LUTCache* cache = getLUTCache();
    if (!cache) return;
    UIState& ui = getUIState();
    // Both are references into the UI state, not copies, so the caller must have updated the
    // visible list before calling.
    const std::vector<std::string>& visible = VisibleLooks(ui, isReference);
    const std::optional<std::string>& activeLook = ActiveLook(ui, isReference);
    auto& metaData = cache->getPreparsedDocs();
    // Collects uids from the metadata, leaving out those on screen and the active one. The active
    // look is spared even when it is scrolled out of view.
    auto hidden = [&] {
        std::vector<std::string> uids;
        for (const auto& [uid, data] : metaData)
            if (uid != activeLook && std::ranges::find(visible, uid) == visible.end()) uids.push_back(uid);
        return uids;
    };

    std::vector<std::string> purge;
    switch (strategy) {
        case PurgeStrategy::All:
            for (const auto& [uid, data] : metaData) purge.push_back(uid);
            break;
        case PurgeStrategy::Hidden:
            purge = hidden();
            break;
        case PurgeStrategy::OverLimit: {
            const std::size_t loaded = cache->neuralLookDocs().size();
            // Exactly 200 loaded documents are still within the limit. This return also keeps the
            // subtraction below, which is unsigned, from wrapping around.
            if (loaded <= kMaxLoadedReferenceDocs) return;
            purge = hidden();
            // Ascending order puts the looks seen longest ago first. The call to at() cannot miss,
            // because hidden() took the uids from this same map.
            std::ranges::sort(purge, {}, [&](const std::string& uid) { return metaData.at(uid).lastVisibleTime; });
            // With 230 loaded and 50 hidden, the 30 oldest hidden ones stay in the list. With 230
            // loaded and only 12 hidden, all 12 go and the count remains above the limit, since
            // visible and active looks are not given up for it.
            purge.resize(std::min(loaded - kMaxLoadedReferenceDocs, purge.size()));
            break;
        }
        default:
            return;
    }
    AppToUI& facade = *getAppToUI();
    if (!purge.empty()) {
        // Work continues with the list the cache returns, not with the one requested: only these
        // looks change their load state and are named in the notification. The metadata entries
        // stay, so the looks remain known to the library.
        const std::vector<std::string> unloaded = cache->purgeLooks(purge);
        for (const std::string& uid : unloaded)
            if (X01MetaData* data = cache->getMetaDataAsPtr(uid)) data->loadState = 1;
        facade.looksUnloaded.notify(unloaded, strategy == PurgeStrategy::All, isReference);
    }
    // Unloading hidden or surplus looks leaves the active one alone, so the rest is needed only
    // when everything was purged. The state is cleared first and the listeners are told
    // afterwards.
    if (strategy != PurgeStrategy::All) return;
    setReferenceData(nullptr);
    ActiveLook(ui, isReference).reset();
    facade.clearReferenceScopesFn();
    facade.activeShotChanged.notify();
    facade.lookActivated.notify(std::nullopt, PanelOf(isReference));
}

// The message carries no look kind; it is always carried out for references.
void AppGeneralControl::PurgeLooks(msg::PurgeLooks* payload) { PurgeShowLooks(payload->strategy, true); }

void AppGeneralControl::VisibleLooksChanged(uievent::VisibleLooksChanged* payload) {
    // The new list must be stored before the purge at the end, which would otherwise spare the
    // looks of the previous view.
    VisibleLooks(getUIState(), payload->isReference) = payload->uuids;
    if (LUTCache* cache = getLUTCache()) {
        // One time stamp serves the whole list, so looks shown together rank equally when
        // OverLimit sorts by lastVisibleTime.
        const std::int64_t now = TimeSinceEpoch();
        for (const std::string& uid : payload->uuids) {
            if (X01MetaData* data = cache->getMetaDataAsPtr(uid))
                data->lastVisibleTime = now;
            else
                Log()->warn("VisibleLooksChanged: look {} is no longer in the library", uid);
        }
    }
    PurgeShowLooks(PurgeStrategy::OverLimit, payload->isReference);
}

void AppGeneralControl::NewShowlooksAdded(uievent::NewShowlooksAdded* payload) {
    LUTCache* cache = getLUTCache();
    if (!cache) return;
    // Only metadata is entered here, no documents.
    for (const auto& [uid, data] : payload->looks) cache->setMetaData(uid, data);
}

void AppGeneralControl::removeUserGeneratedShowlooksFromApp(const std::set<std::string>& uuids) {
    // The purge and the notification take a list, hence the copy of the set. Listeners are told
    // even when there is no cache.
    const std::vector<std::string> list(uuids.begin(), uuids.end());
    if (LUTCache* cache = getLUTCache()) cache->purgeLooks(list);
    getAppToUI()->looksRemoved.notify(list, false);
}

void AppGeneralControl::synchronizeWithNewUserShowLooks(const std::vector<std::string>& paths, bool highlight) {
    LUTCache* cache = getLUTCache();
    std::vector<std::string> uids;
    for (const std::string& path : paths) {
        // Holds either the document or an error text. A failure returned by fromFile and an
        // exception thrown by it thus end in the same branch below.
        std::variant<X01Doc, std::string> read = std::string();
        try {
            read = X01Doc::fromFile(path, {}, false);
        } catch (const std::exception& e) {
            read = std::string(e.what());
        }
        auto* doc = std::get_if<X01Doc>(&read);
        // A bad file is logged and skipped, and the remaining paths are still read. A valid
        // document is also rejected when there is no cache to keep it.
        if (!doc || !cache) {
            Log()->error("Invalid X01 Encountered! {}: {}", path, doc ? "no look cache" : std::get<std::string>(read));
            continue;
        }
        // The uid must be taken before the document is moved into the cache on the next line.
        uids.push_back(doc->uid);
        cache->addUnsavedShowLookDoc(std::move(*doc));
    }
    getAppToUI()->looksAdded.notify(uids, false, highlight, X01FilterType::kRecent);
}

// ---- Look-building panel and library results ----

void AppGeneralControl::NewShowlookFromChromaloom(uievent::NewShowlookFromChromaloom* payload) {
    // The look was built on a worker: its shot may be gone, the file is there either way.
    if (!getProjectState().findShotByUUID(payload->shotUuid))
        Log()->warn("NewShowlookFromChromaloom: shot {} is no longer in the project", payload->shotUuid);
    // The look enters the cache first, so the player update, the recent list and the tab request
    // that follow all concern a look that was already offered to the library.
    synchronizeWithNewUserShowLooks({payload->filePath}, true);
    requestPlayerUpdate(0);
    getPreferences().save_recent_showlook(payload->lookUuid, true);
    SendToAppAsync({Target_App, uievent::ShowTabRequest{ShowWidgetTab::kShowLook}}, 0);
}

void AppGeneralControl::UpdateExistingShowlook(uievent::UpdateExistingShowlook* payload) {
    if (LUTCache* cache = getLUTCache())
        cache->updateUserShowlook(payload->uuid, payload->params, payload->albumCover, payload->save);
    // Sent even when there is no cache.
    getAppToUI()->lookUpdated.notify(payload->uuid, false);
    requestPlayerUpdate(0);  // shots that carry this look are drawn again
}

void AppGeneralControl::ShowlookAlbumCoverLoadedPtr(std::shared_ptr<msg::ShowlookAlbumCoverLoaded> payload) {
    // The result is passed on as it came, through the same notification that ReferenceDeserialized
    // uses for its thumbnails; nothing is stored here.
    if (!payload) return;
    getAppToUI()->lookThumbnailReady.notify(payload->uuid, payload->image, payload->dominantColors,
                                            payload->metaData, payload->isReference);
}

void AppGeneralControl::ShowlookExportRequest(uievent::ShowlookExportRequest* payload) {
    LUTCache* cache = getLUTCache();
    if (!payload->uuid || !cache) return;
    std::shared_ptr<const X01Doc> doc = cache->docForLUTWithUID(*payload->uuid, LUTType::ShowLook);
    if (!doc) return;
    // The cached document is shared and const, so the export works on a copy of its own.
    X01Doc copy = *doc;
    try {
        copy.exportToFile(payload->destination);
    } catch (const std::exception& e) {
        Log()->error("Could not export look {} to {}: {}", *payload->uuid, payload->destination.string(), e.what());
        TellUser(*this, "Export Look", "The look \"" + doc->name + "\" could not be exported: " + e.what());
    }
}

void AppGeneralControl::EditMetaData(uievent::EditMetaData* payload) {
    LUTCache* cache = getLUTCache();
    if (!payload->uuid || !cache) return;
    // The listener gets a copy of the metadata, not access to the cache entry. A look without an
    // entry triggers nothing.
    if (std::optional<X01MetaData> data = cache->getMetaData(*payload->uuid))
        getAppToUI()->editMetaDataRequested.notify(data);
}

// ---- References ----

void AppGeneralControl::ReferenceCreated(std::shared_ptr<msg::ReferenceCreated> payload) {
    // A match that waited for this reference runs now, on the shots still in
    // the project; without a reference it answers that there is none.
    const auto runWaitingMatch = [this] {
        // The exchange empties the member before the match is posted, so the waiting request runs
        // once and the next reference does not start it again.
        std::optional<std::vector<std::string>> waiting = std::exchange(_matchOnceReferenced, std::nullopt);
        if (!waiting) return;
        std::erase_if(*waiting, [&](const std::string& uuid) { return !getProjectState().findShotByUUID(uuid); });
        if (!waiting->empty()) postMatch(*waiting);
    };
    if (!payload) {
        // The old reference is cleared before the waiting match runs; otherwise the match could
        // still find it.
        uiClearReference();
        requestPlayerUpdate(0);
        updateMenuAndToolbarUI();
        runWaitingMatch();
        return;
    }
    AppToUI& facade = *getAppToUI();
    const std::optional<std::string> uid = payload->refData.params.uid;
    setReferenceData(&payload->refData);
    // Asked for again after setting, because everything inside this block needs an actual
    // reference. The notifications further down go out in either case.
    if (RefData* reference = getReferenceData()) {
        if (uid) {
            facade.looksAdded.notify({*uid}, true, false, X01FilterType::kReference);
            getPreferences().save_recent_reference(*uid, true);
        }
        facade.referenceImageFn(reference->gradedTexture);
        getUIState().neuralLookView.activeReference = uid;
        // The ticket goes along with the request and comes back with the preview, where
        // ReferenceScopePreviewCompleted compares it with the current one.
        if (RenderController* render = getRenderController())
            render->requestAiRefPreviewImage(*reference, _referenceTicket);
    }
    facade.activeShotChanged.notify();
    facade.lookActivated.notify(uid, NeuralLookPanelType::kReference);
    // Both this match and the waiting one come after setReferenceData, since they need the new
    // reference. The player update follows them.
    if (payload->selection) MatchSelectedShots(GetShots(*payload->selection));
    runWaitingMatch();
    requestPlayerUpdate(0);
    updateMenuAndToolbarUI();
}

void AppGeneralControl::ReferenceDeserialized(std::shared_ptr<msg::ReferenceDeserialized> payload) {
    LUTCache* cache = getLUTCache();
    if (!payload || !cache) return;
    // A copy, because the document is moved into the cache before the uid is used for the last
    // time.
    const std::string uid = payload->doc.uid;
    X01MetaData* data = cache->getMetaDataAsPtr(uid);
    // The look may have been removed while it was loading. Dropping the document here keeps it
    // from returning to the cache without metadata.
    if (!data) {
        Log()->warn("ReferenceDeserialized: look {} is no longer in the library", uid);
        return;
    }
    data->loadState = 0;
    // hasGrade is changed only if the document carries reference data; it becomes true when the
    // CDL differs from identity.
    if (const auto& ref = payload->doc.refData()) data->hasGrade = !ref->cdl.isIdentityCDL();
    // The notification below uses this copy, so it does not depend on the pointer staying valid
    // once the cache has been changed.
    const std::optional<X01MetaData> copy = *data;
    cache->addUnsavedShowLookDoc(std::move(payload->doc));
    getAppToUI()->lookThumbnailReady.notify(uid, payload->image, payload->dominantColors, copy,
                                            payload->isReference);
}

void AppGeneralControl::RefDeserializeCancelled(msg::RefDeserializeCancelled* payload) {
    if (LUTCache* cache = getLUTCache()) {
        // Only state 2 goes back to 1. A look whose document arrived before the cancellation has
        // state 0 from ReferenceDeserialized and keeps it.
        for (const std::string& uid : payload->uuids) {
            X01MetaData* data = cache->getMetaDataAsPtr(uid);
            if (!data)
                Log()->warn("RefDeserializeCancelled: look {} is no longer in the library", uid);
            else if (data->loadState == 2)
                data->loadState = 1;
        }
    }
    // Names all uuids of the request, including those whose state did not change.
    getAppToUI()->looksNeedRefresh.notify(payload->uuids, payload->isReference);
}

void AppGeneralControl::ReferencesLoaded(std::shared_ptr<msg::ReferencesLoaded> payload) {
    LUTCache* cache = getLUTCache();
    if (!payload || !cache) return;
    std::vector<std::string> uids;
    for (X01Doc& doc : payload->docs) {
        // Taken before the move on the next line, as the notification needs the uids afterwards.
        uids.push_back(doc.uid);
        cache->addUnsavedShowLookDoc(std::move(doc));
    }
    getAppToUI()->looksAdded.notify(uids, true, false, std::nullopt);
}

void AppGeneralControl::ReferenceScopePreviewCompleted(std::shared_ptr<msg::ReferenceScopePreviewCompleted> payload) {
    if (!payload) return;
    // Previews arrive later than they were requested. One with an old ticket would show the scopes
    // of a reference that is no longer current.
    if (payload->ticket != _referenceTicket) {
        Log()->info("Reference preview dropped: its reference was replaced or cleared meanwhile");
        return;
    }
    getAppToUI()->referenceScopePreviewFn(std::move(payload));
}

}  // namespace vxai
