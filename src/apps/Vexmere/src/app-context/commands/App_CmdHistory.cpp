/*
 * Builds the undoable steps of the application. Each function packs its change into an execute and
 * an undo closure and hands the pair to the command history; several also take a `record` flag
 * that, when false, applies the change directly without a step. The closures keep UUIDs and copied
 * values instead of shot pointers, look the shots up again on every run, write the project or UI
 * state and then trigger the refreshes. A closure that can't find what it needs returns false, in
 * most cases before it has changed anything.
 */
#include "app-context/commands/App_CmdHistory.h"

#include "app-context/general/AppGeneralControl.h"
#include "app-context/context/AppSystem.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/commands/CommandHistory.h"
#include "app-context/commands/HistoryStorage.h"
#include "app-context/context/UIState.h"
#include "app-context/aireference/CreateReferenceTask.h"
#include "app-context/grading/ShotGrade.h"

#include "Util/Filesystem.h"
#include "Util/Log.h"
#include "Util/TimeUtils.h"

#include <algorithm>

#include <memory>
#include <unordered_map>
#include <utility>

namespace vxai::cmd_history {
namespace {

using Closure = std::function<bool()>;

// The closures built in this namespace hold a plain pointer to `control`, so it has to outlive the
// history that stores them.
void Record(AppGeneralControl& control, Closure execute, Closure undo, const std::string& name) {
    control.getCommandHistory()->add(std::move(execute), std::move(undo), name);
}

// Every listed shot, or none when one is gone (logged under the command's name).
std::optional<std::vector<Shot*>> FindShots(AppGeneralControl& control, const std::vector<std::string>& uuids,
                                            const std::string& name) {
    // Callers get the whole list before they write to the first shot, so a missing one leaves all
    // of them unchanged. The pointers lead into the current project and are good for one run only;
    // replacing the timeline can invalidate them. An empty UUID list succeeds with an empty
    // result.
    std::vector<Shot*> shots;
    shots.reserve(uuids.size());
    for (const auto& uuid : uuids) {
        Shot* shot = control.getProjectState().findShotByUUID(uuid);
        if (!shot) {
            Log()->warn("{}: shot {} is no longer in the project", name, uuid);
            return std::nullopt;
        }
        shots.push_back(shot);
    }
    return shots;
}

Shot* FindShot(AppGeneralControl& control, const std::string& uuid, const std::string& name) {
    auto shots = FindShots(control, {uuid}, name);
    // One UUID went in, so a successful lookup holds exactly one pointer and front() is valid.
    return shots ? shots->front() : nullptr;
}

bool IsActive(AppGeneralControl& control, const std::string& shotUuid) {
    // With no active shot the answer is false for every UUID.
    const auto& active = control.getUIState().timeline.activeShotUuid;
    return active && *active == shotUuid;
}

// The match-choice list of the active shot shows its version's variations.
void MatchChoicesChanged(AppGeneralControl& control, const Shot& shot) {
    // Despite its name, activeVersionIndex holds a version's UUID; an empty string is passed when
    // the shot has no active version.
    control.getAppToUI()->loadShotVersionFn(shot.uuid, shot.activeVersionIndex.value_or(std::string()));
}

// One member of every shot of the project, by shot UUID.
template <typename Get>
auto SnapshotShots(AppGeneralControl& control, Get get) {
    // The decayed type makes the map own copies, so the saved values do not follow later changes
    // to the shots.
    std::unordered_map<std::string, std::decay_t<decltype(get(std::declval<const Shot&>()))>> values;
    ForEachShotApplyFunConst(control.getProjectState().timeline,
                             [&](const Shot& shot) { values[shot.uuid] = get(shot); });
    return values;
}

// Sets one member of the listed shots, then runs `refresh(value of each
// shot, record)`; undo puts back the member of every shot of the project as
// it was when the command was built and refreshes with record true.
template <typename T, typename Member, typename Refresh>
void RecordPerShotChange(AppGeneralControl& control, const std::vector<std::string>& shotUUIDs, const T& value,
                         Member member, bool record, const std::string& name, Refresh refresh) {
    // Everything but the control is captured by value, since the step can run again long after the
    // caller's arguments are gone.
    auto execute = [c = &control, shotUUIDs, value, member, name, refresh, record] {
        auto shots = FindShots(*c, shotUUIDs, name);
        if (!shots) return false;
        // Holds only the listed shots, whereas undo hands `refresh` the values of the whole
        // project. A refresh must therefore cope with shots missing from the map.
        std::unordered_map<std::string, T> applied;
        for (Shot* shot : *shots) {
            shot->*member = value;
            applied[shot->uuid] = value;
        }
        refresh(*c, applied, record);
        return true;
    };
    // Applied once and forgotten: no snapshot is taken, so the earlier values can't be brought
    // back from here.
    if (!record) {
        execute();
        return;
    }
    // The snapshot is taken while the closure is built, which must stay ahead of Record, as that
    // may already run execute and overwrite the values.
    auto undo = [c = &control, saved = SnapshotShots(control, [member](const Shot& s) { return s.*member; }),
                 member, name, refresh] {
        for (const auto& [uuid, old] : saved) {
            Shot* shot = c->getProjectState().findShotByUUID(uuid);
            if (!shot) {
                Log()->warn("{}: shot {} is no longer in the project", name, uuid);
                // Unlike execute, undo goes on without a missing shot and restores the others.
                continue;
            }
            shot->*member = old;
        }
        refresh(*c, saved, true);
        return true;
    };
    Record(control, std::move(execute), std::move(undo), name);
}

}  // namespace

void ChangeShowlook(AppGeneralControl& control, const std::vector<std::string>& shotUUIDs, const CMParams& params,
                    bool record) {
    // The refresh ignores the values it is given and rebuilds the menu, the timeline and the
    // active shot's state. `recorded` is passed on to the last of these; on undo it is true.
    RecordPerShotChange(control, shotUUIDs, params, &Shot::cmParam, record, "Apply Showlook",
                        [](AppGeneralControl& c, const auto&, bool recorded) {
                            c.updateMenuAndToolbarUI();
                            c.getAppToUI()->rebuildTimelineFn();
                            c.activeShotSelectionChanged_UpdateAffectedState(false, recorded);
                        });
}

void ShowlookLockOrUnlock(AppGeneralControl& control, const std::vector<std::string>& shotUUIDs, bool lock) {
    RecordPerShotChange(control, shotUUIDs, lock, &Shot::showLookLocked, true,
                        lock ? "Lock Showlooks" : "Unlock Showlooks",
                        [](AppGeneralControl& c, const std::unordered_map<std::string, bool>& locks, bool) {
                            const auto& active = c.getUIState().timeline.activeShotUuid;
                            // The lock display belongs to the active shot. On execute it changes
                            // only if that shot was among the listed ones; on undo the map covers
                            // the project, so it gets its old state back.
                            if (active) {
                                auto it = locks.find(*active);
                                if (it != locks.end()) c.getAppToUI()->setLookLockedFn(it->second);
                            }
                            c.updateMenuAndToolbarUI();
                        });
}

void ChangeSelection(AppGeneralControl& control, const std::vector<std::string>& oldSelection,
                     const std::vector<std::string>& newSelection, const std::optional<std::string>& oldActiveShot,
                     const std::optional<std::string>& newActiveShot, const ExposureParams& oldExposure,
                     const ExposureParams& newExposure, const std::string& name) {
    // One closure serves both directions; only the captured values differ. The active shot has to
    // be set before the refresh, which works from it, and an absent value leaves no shot active.
    auto apply = [c = &control](const std::vector<std::string>& selection, const std::optional<std::string>& active,
                                const ExposureParams& exposure) {
        auto& timeline = c->getProjectState().timeline;
        ClearSelection(timeline);
        SelectShots(selection, timeline, true);  // UUIDs that name no shot are skipped
        c->getUIState().timeline.activeShotUuid = active;
        c->activeShotSelectionChanged_UpdateAffectedState(true, true);
        c->updateMenuAndToolbarUI();
        // The tool follows the refresh for the new active shot.
        c->onExposureUpdated(exposure);
        return true;
    };
    Record(control,
           [apply, newSelection, newActiveShot, newExposure] { return apply(newSelection, newActiveShot, newExposure); },
           [apply, oldSelection, oldActiveShot, oldExposure] { return apply(oldSelection, oldActiveShot, oldExposure); },
           name);
}

void ModifyProjectState(AppGeneralControl& control, const ProjectState& oldState, const ProjectState& newState,
                        const std::optional<std::string>& oldActiveShot,
                        const std::optional<std::string>& newActiveShot, const ExposureParams& oldExposure,
                        const ExposureParams& newExposure, const std::string& name,
                        const std::optional<ProjectFileChange>& file) {
    // Copies `newState` and passes the copy to the overload that consumes its argument, so the
    // caller's project stays whole.
    ModifyProjectState(control, oldState, ProjectState(newState), oldActiveShot, newActiveShot, oldExposure,
                       newExposure, name, file);
}

void ModifyProjectState(AppGeneralControl& control, const ProjectState& oldState, ProjectState&& newState,
                        const std::optional<std::string>& oldActiveShot,
                        const std::optional<std::string>& newActiveShot, const ExposureParams& oldExposure,
                        const ExposureParams& newExposure, const std::string& name,
                        const std::optional<ProjectFileChange>& file) {
    // The command keeps only the value that is not in the project: the new
    // one until it has run, the old one after that, and so on. Each direction
    // swaps it with the project's, so that a large project (a fetched
    // timeline) is held once by the project and never again by its step.
    // The first run, inside Record, moves `newState` itself in.
    struct Away {
        // Exactly one of the two members is set between runs: `first` until the step has run or
        // Record has returned, `stored` from then on.
        std::shared_ptr<const StoredProject> stored;
        std::optional<ProjectState> first;
    };
    auto away = std::make_shared<Away>();
    away->first = std::move(newState);
    // Both closures copy `apply`, and the copies share the one `away`. Execute and undo must
    // therefore alternate, as each run swaps whatever is there. With A in the project and B new,
    // execute leaves B live and A stored, undo leaves A live and B stored.
    auto apply = [c = &control, withFile = file.has_value(), away](const std::optional<std::string>& active,
                                                                  const ExposureParams& exposure,
                                                                  const std::string& path) {
        ProjectState& live = c->getProjectState();
        if (away->first) {
            // Built while both states are still whole: the project being left, stored against the
            // one that takes its place. The move on the next line would empty the second of them.
            auto left = std::make_shared<const StoredProject>(live, *away->first);
            live = std::move(*away->first);
            away->first.reset();
            away->stored = std::move(left);
        } else {
            // Rebuilds the stored project with the help of the live one. If that yields nothing,
            // the run ends before the project, path or UI has changed.
            auto state = away->stored->project(live);
            if (!state) return false;
            auto left = std::make_shared<const StoredProject>(live, *state);
            // Assigned, not moved: the live containers keep their storage
            // where they can, as they always have.
            live = *state;
            // Frees the rebuilt copy at once, so it does not take up memory through the refreshes
            // below.
            state.reset();
            away->stored = std::move(left);
        }
        // Without a file change the path and title stay untouched. With one, "/work/demo.ext"
        // shows as "demo", and an empty path clears the shown name.
        if (withFile) {
            c->getUIState().projectPath = path;
            c->getAppToUI()->setProjectNameFn(path.empty() ? std::nullopt
                                                           : std::optional(to_string(std::filesystem::path(path).stem())));
        }
        // Runs after the project and path are in place, and the exposure comes last so that it is
        // not overwritten by the refresh for the active shot.
        c->projectStateReplaced_UpdateAffectedState(active);
        c->onExposureUpdated(exposure);
        return true;
    };
    // With no file change both paths are empty, but `withFile` is false then and `apply` does not
    // read them.
    const ProjectFileChange paths = file.value_or(ProjectFileChange{});
    Record(control,
           [apply, newActiveShot, newExposure, path = paths.newPath] { return apply(newActiveShot, newExposure, path); },
           [apply, oldActiveShot, oldExposure, path = paths.oldPath] { return apply(oldActiveShot, oldExposure, path); },
           name);
    // A history that did not run the step keeps the new value for its redo.
    if (away->first) {
        // Stored against `oldState`, because that is what the project holds when the redo comes.
        // Clearing `first` sends that run down the branch that rebuilds from `stored`.
        away->stored = std::make_shared<const StoredProject>(*away->first, oldState);
        away->first.reset();
    }
}

void ChangeHostMarkers(AppGeneralControl& control, std::vector<ResolveMarker> oldMarkers,
                       std::vector<ResolveMarker> newMarkers, const std::string& name) {
    // Looks the host document up on each run, as another step may have replaced the project since.
    // The nodes are updated after the markers are assigned, so that they are derived from the new
    // list.
    auto apply = [c = &control, name](const std::vector<ResolveMarker>& markers) {
        std::optional<ResolveDoc>& doc = c->getProjectState().resolveDoc;
        if (!doc) {
            Log()->warn("{}: the project has no host document", name);
            return false;
        }
        doc->markers = markers;
        doc->updateNodes();
        c->updateMenuAndToolbarUI();
        return true;
    };
    // Both lists were taken by value and are moved into the closures, so each is kept once. This
    // step goes in through addKeepingRedo, not through Record like the others here.
    control.getCommandHistory()->addKeepingRedo(
        [apply, markers = std::move(newMarkers)] { return apply(markers); },
        [apply, markers = std::move(oldMarkers)] { return apply(markers); }, name);
}

void ModifyTimeline(AppGeneralControl& control, const Timeline& oldTimeline, const Timeline& newTimeline,
                    const std::optional<ExposureParams>& oldExposure, const std::optional<ExposureParams>& newExposure,
                    const std::optional<MatchingRegionParams>& oldRegion,
                    const std::optional<MatchingRegionParams>& newRegion, const std::optional<std::string>& activeShot,
                    bool defaultPlayerUpdate, const std::string& name) {
    const int playerUpdate = defaultPlayerUpdate ? 6 : 7;
    auto apply = [c = &control, activeShot, playerUpdate](const StoredTimeline& stored,
                                                         const std::optional<ExposureParams>& exposure,
                                                         const std::optional<MatchingRegionParams>& region) {
        // Rebuilds the timeline from its stored form and the one now in the project. An empty
        // result ends the run with nothing changed.
        const auto timeline = stored.timeline(c->getProjectState().timeline);
        if (!timeline) return false;
        c->getProjectState().timeline = *timeline;  // assigned, not moved, as for a project
        c->timelineReplaced_UpdateAffectedState(activeShot, playerUpdate);
        // An absent exposure or region means the step did not touch that tool, which then keeps
        // its present setting. Both follow the timeline refresh.
        if (exposure) c->onExposureUpdated(*exposure);
        if (region) c->onUpdateMatchingRegion(*region);
        return true;
    };
    Record(control,
           [apply, stored = std::make_shared<StoredTimeline>(newTimeline, oldTimeline), newExposure, newRegion] {
               return apply(*stored, newExposure, newRegion);
           },
           [apply, stored = std::make_shared<StoredTimeline>(oldTimeline, newTimeline), oldExposure, oldRegion] {
               return apply(*stored, oldExposure, oldRegion);
           },
           name);
}

void ChangeGrading(AppGeneralControl& control, const GradingParams& before, const GradingParams& after,
                   const std::vector<std::string>& shotUUIDs, bool record, const std::string& name) {
    // Worked out once, as the answer is the same for execute and undo.
    const bool activeVersionChanged = before.activeVersion != after.activeVersion;
    auto apply = [c = &control, shotUUIDs, name, activeVersionChanged](const GradingParams& grade) {
        auto shots = FindShots(*c, shotUUIDs, name);
        if (!shots) return false;
        for (Shot* shot : *shots) {
            ApplyGrade(*shot, grade);
            // Only the active shot takes over the grade's version; the other listed shots keep
            // their own, although they get the same grade.
            if (IsActive(*c, shot->uuid)) shot->activeVersionIndex = grade.activeVersion;
            c->gradingChanged_UpdateAffectedState(shot->uuid, activeVersionChanged);
        }
        c->updateMenuAndToolbarUI();
        return true;
    };
    // Writes `after` at once and leaves no step; `before` then serves only for the version
    // comparison above.
    if (!record) {
        apply(after);
        return;
    }
    Record(control, [apply, after] { return apply(after); }, [apply, before] { return apply(before); }, name);
}

void CreateShotVersion(AppGeneralControl& control, const std::string& shotUUID) {
    const std::string name = "Create Snapshot";
    const Shot* shot = FindShot(control, shotUUID, name);
    if (!shot) return;
    ShotVersion snapshot;
    // A snapshot has a single variation, the shot's current grade, next to the look, its intensity
    // and both transforms.
    snapshot.cdlVariations = {shot->CDL};
    snapshot.cmBlend = shot->showLookIntensity;
    snapshot.cmParam = shot->cmParam;
    snapshot.idt = shot->idtUUID;
    snapshot.odt = control.getProjectState().odtUUID;
    snapshot.creationTime = static_cast<uint64_t>(TimeSinceEpoch());
    // A shot without a stored time gets 0.
    snapshot.matchInfo.timeStamp = shot->normalizedTime.value_or(0.0f);
    snapshot.kind = eMatchSnapshot;
    // An index of 0 or more means the shot already has such a snapshot, so no step is made.
    if (ShotContainsSnapShot(shot, snapshot) >= 0) return;

    auto execute = [c = &control, snapshot, shotUUID, name] {
        Shot* s = FindShot(*c, shotUUID, name);
        if (!s) return false;
        // The same prepared snapshot is pushed on a redo, with the same UUID and creation time, so
        // undo finds it again by that UUID.
        s->versions.push_back(snapshot);
        s->activeVersionIndex = snapshot.uuid;
        c->getAppToUI()->refreshVersionsFn(s->uuid, s->activeVersionIndex);
        c->updateMenuAndToolbarUI();
        return true;
    };
    // Removes the snapshot by its UUID rather than the last version, so a
    // version added behind the history's back survives the undo.
    auto undo = [c = &control, uuid = snapshot.uuid, shotUUID, previous = shot->activeVersionIndex, name] {
        // `previous` was read before the step first ran, so the shot gets back the version that
        // was active then, or none.
        Shot* s = FindShot(*c, shotUUID, name);
        if (!s) return false;
        s->activeVersionIndex = previous;
        std::erase_if(s->versions, [&](const ShotVersion& v) { return v.uuid == uuid; });
        c->getAppToUI()->refreshVersionsFn(s->uuid, s->activeVersionIndex);
        c->updateMenuAndToolbarUI();
        return true;
    };
    Record(control, std::move(execute), std::move(undo), name);
}

void DeleteShotVersion(AppGeneralControl& control, const std::string& shotUUID,
                       const std::vector<std::string>& versionUUIDs) {
    const std::string name = "Delete Snapshot";
    const Shot* shot = FindShot(control, shotUUID, name);
    if (!shot) return;
    std::vector<ShotVersion> reduced = shot->versions;
    std::erase_if(reduced, [&](const ShotVersion& v) {
        return std::find(versionUUIDs.begin(), versionUUIDs.end(), v.uuid) != versionUUIDs.end();
    });
    // None of the UUIDs named a version of this shot, so there is nothing to undo and no step is
    // recorded.
    if (reduced.size() == shot->versions.size()) return;

    // Both directions put a complete list in place, so undo brings the deleted versions back at
    // their old positions.
    auto apply = [c = &control, shotUUID, name](const std::vector<ShotVersion>& versions,
                                               const std::optional<std::string>& active) {
        Shot* s = FindShot(*c, shotUUID, name);
        if (!s) return false;
        s->versions = versions;
        s->activeVersionIndex = active;
        c->getAppToUI()->refreshVersionsFn(s->uuid, s->activeVersionIndex);
        // The File menu offers Save for the change, as after making a snapshot.
        c->updateMenuAndToolbarUI();
        return true;
    };
    // Deleting leaves the shot with no active version, whichever one was removed; undo brings back
    // the one active before.
    Record(control, [apply, reduced] { return apply(reduced, std::nullopt); },
           [apply, full = shot->versions, previous = shot->activeVersionIndex] { return apply(full, previous); }, name);
}

void CreateReference(CommandHistory* history, LUTCache& lutCache, gpu::Context& gpuContext, const AppToUI* appToUI,
                     const RefCreateParamsWithSrc& refBefore, const RefCreateParamsWithSrc& refAfter,
                     const ExposureParams& exposureBefore, const ExposureParams& exposureAfter,
                     const MatchingRegionParams& matchingRegionBefore,
                     const MatchingRegionParams& matchingRegionAfter, std::optional<SelectionType> selection,
                     const std::string& name) {
    // The match that came with the reference runs once, on the first
    // execute: a redo only installs the reference again, so the redo stack
    // keeps the undone match result for the next redo.
    auto execute = [&lutCache, &gpuContext, appToUI, refAfter, exposureAfter, matchingRegionAfter,
                    pendingSelection = std::make_shared<std::optional<SelectionType>>(selection)] {
        // Takes the selection and leaves nothing behind: the first run passes it on, each later
        // run passes nullopt.
        const std::optional<SelectionType> match = std::exchange(*pendingSelection, std::nullopt);
        CreateReferenceTask(lutCache, gpuContext, appToUI, refAfter, exposureAfter, matchingRegionAfter, match);
        return true;
    };
    // Installs the earlier reference with its own exposure and region, without a match. Like
    // execute, it refers to the cache and GPU context and holds a plain `appToUI` pointer, so all
    // three must outlive the history.
    auto undo = [&lutCache, &gpuContext, appToUI, refBefore, exposureBefore, matchingRegionBefore] {
        CreateReferenceTask(lutCache, gpuContext, appToUI, refBefore, exposureBefore, matchingRegionBefore,
                            std::nullopt);
        return true;
    };
    history->add(std::move(execute), std::move(undo), name);
}

void ChangeExposure(AppGeneralControl& control, const ExposureParams& oldExposure,
                    const std::optional<GradingParams>& oldGrading, const ExposureParams& newExposure,
                    const std::optional<GradingParams>& newGrading, const std::vector<std::string>& shotUUIDs,
                    bool record) {
    const std::string name = "Change Exposure";
    // True when just one side has a grade, or both have one and they differ. Two absent or two
    // equal grades make this a step for the exposure tool alone.
    const bool gradingChanged = oldGrading.has_value() != newGrading.has_value() ||
                                (oldGrading && newGrading && !(*oldGrading == *newGrading));
    // The shots a grade step writes, or none (logged) when one is gone; an
    // empty list when the step does not run.
    auto shotsFor = [c = &control, gradingChanged, shotUUIDs, name](const std::optional<GradingParams>& g) {
        // The empty list is a success, unlike nullopt. It also keeps the loop in `apply` from
        // running, which would otherwise dereference an absent grade.
        if (!gradingChanged || !g) return std::optional<std::vector<Shot*>>(std::vector<Shot*>{});
        return FindShots(*c, shotUUIDs, name);
    };
    // Looks the shots up before anything changes, so that a stale command
    // leaves the tool as it was too.
    auto apply = [c = &control, shotsFor](const ExposureParams& exposure, const std::optional<GradingParams>& g,
                                          bool withTools) {
        auto shots = shotsFor(g);
        if (!shots) return false;
        // The exposure tool is set before the shots are written, and the menu is refreshed once
        // after all of them.
        if (withTools) c->onExposureUpdated(exposure);
        for (Shot* shot : *shots) {
            ApplyGrade(*shot, *g);
            c->gradingChanged_UpdateAffectedState(shot->uuid, false);
        }
        if (withTools) c->updateMenuAndToolbarUI();
        return true;
    };
    // Only the grades are written then: the exposure passed along is not used, and neither the
    // tool nor the menu is refreshed.
    if (!record) {
        apply(newExposure, newGrading, false);
        return;
    }
    Record(control, [apply, newExposure, newGrading] { return apply(newExposure, newGrading, true); },
           [apply, oldExposure, oldGrading] { return apply(oldExposure, oldGrading, true); }, name);
}

void ChangeMatchingRegion(AppGeneralControl& control, const MatchingRegionParams& oldRegion,
                          const MatchingRegionParams& newRegion, bool record) {
    // The direct path updates the region alone; the menu and toolbar are refreshed only for a
    // recorded change.
    if (!record) {
        control.onUpdateMatchingRegion(newRegion);
        return;
    }
    auto apply = [c = &control](const MatchingRegionParams& region) {
        c->onUpdateMatchingRegion(region);
        c->updateMenuAndToolbarUI();
        return true;
    };
    Record(control, [apply, newRegion] { return apply(newRegion); }, [apply, oldRegion] { return apply(oldRegion); },
           "Change Matching Region");
}

void ChangeOdt(AppGeneralControl& control, const std::optional<std::string>& oldOdt,
               const std::optional<std::string>& newOdt, const std::string& name) {
    auto apply = [c = &control](const std::optional<std::string>& odt) {
        // The project keeps a plain string, so an absent transform is stored as an empty one.
        c->getProjectState().odtUUID = odt.value_or(std::string());
        c->activeOdtSelectionChanged_UpdateAffectedStates();
        c->updateMenuAndToolbarUI();
        return true;
    };
    Record(control, [apply, newOdt] { return apply(newOdt); }, [apply, oldOdt] { return apply(oldOdt); }, name);
}

void ChangeIdt(AppGeneralControl& control, const std::optional<std::string>& oldIdt,
               const std::optional<std::string>& newIdt, const std::string& shotUUID, const std::string& name) {
    auto apply = [c = &control, shotUUID, name](const std::optional<std::string>& idt) {
        Shot* shot = FindShot(*c, shotUUID, name);
        if (!shot) return false;
        // Here the absent value is kept as such, since the shot's member is itself optional.
        shot->idtUUID = idt;
        c->getAppToUI()->refreshShotImageFn(shot->uuid);
        // The player needs a new frame only if it shows this shot; the shot's own image is
        // refreshed in either case.
        if (IsActive(*c, shot->uuid)) c->requestPlayerUpdate(0);
        c->updateMenuAndToolbarUI();
        return true;
    };
    Record(control, [apply, newIdt] { return apply(newIdt); }, [apply, oldIdt] { return apply(oldIdt); }, name);
}

namespace {

using StyleResult = msg::MatchShotsToReferenceCompleted::StyleTransferResult;

ShotVersion VersionFromResult(const StyleResult& r) {
    ShotVersion v;
    v.uuid = r.versionUuid;
    v.idt = r.refCreateParams.idt;
    v.odt = r.refCreateParams.odt;
    v.cmParam = r.refCreateParams.cmParams;
    v.cmBlend = r.refCreateParams.blend;
    v.matchInfo = r.match;
    v.kind = r.versionKind;
    v.transferLUT = r.transferLUT;
    v.cdlVariations.clear();
    // A result with versions gets one variation per pass, in pass order; any other gets just that
    // of pass 0. The list is cleared first, so the first entry is always pass 0, the one execute
    // puts on the shot.
    const int passes = r.withVersions ? kPassCount : 1;
    for (int k = 0; k < passes; ++k) v.cdlVariations.push_back(r.cdlResult.getCDLValue(static_cast<Passes>(k)));
    return v;
}

// The shot a result grades: the matched shot's UUID travels as the source name.
const std::string& ResultShot(const StyleResult& r) {
    // Lets the function return a reference even when the result names no shot.
    static const std::string none;
    return r.refCreateParams.sourceName ? *r.refCreateParams.sourceName : none;
}

// Negative values are refused before the cast to an unsigned type. With 3 versions 0 to 2 are
// valid; 3, -1 and an absent index are not.
bool ValidVersionIndex(const Shot& shot, const std::optional<int32_t>& index) {
    return index && *index >= 0 && static_cast<std::size_t>(*index) < shot.versions.size();
}

// The closing part of both directions. It runs once after the loop over the shots, with the
// exposure and region last so that they stand after the refresh of the active shot.
void FinishStyleTransfer(AppGeneralControl& control, const ExposureParams& exposure,
                         const std::optional<MatchingRegionParams>& region) {
    control.updateMenuAndToolbarUI();
    control.getAppToUI()->rebuildTimelineFn();
    control.activeShotSelectionChanged_UpdateAffectedState(false, true);
    control.onExposureUpdated(exposure);
    if (region) control.onUpdateMatchingRegion(*region);
}

}  // namespace

void StyleTransferResultCompleted(AppGeneralControl& control, const std::vector<StyleResult>& results,
                                  const ExposureParams& exposureBefore, const ExposureParams& exposureAfter,
                                  const std::optional<MatchingRegionParams>& matchingRegionBefore,
                                  const std::optional<MatchingRegionParams>& matchingRegionAfter,
                                  const std::string& name) {
    // Per touched shot: its grade before, and the stored version a result re-activates.
    std::unordered_map<std::string, std::pair<GradingParams, std::optional<int32_t>>> saved;
    // Must run before Record, while the shots still have the grades they had before the match. A
    // result whose shot is gone is logged and left out, so undo knows nothing of it.
    for (const StyleResult& r : results) {
        const Shot* shot = control.getProjectState().findShotByUUID(ResultShot(r));
        if (!shot) {
            Log()->info("{}: result for shot {} dropped, the shot was removed while the match ran", name,
                        ResultShot(r));
            continue;
        }
        saved[shot->uuid] = {GradingFromShot(*shot), r.existingVersionIndex};
    }

    // The versions are made once, so that a redo restores them exactly
    // (their creation time included).
    std::vector<ShotVersion> versions;
    versions.reserve(results.size());
    for (const StyleResult& r : results) versions.push_back(VersionFromResult(r));

    auto execute = [c = &control, results, versions, matchingRegionAfter, exposureAfter] {
        for (std::size_t i = 0; i < results.size(); ++i) {
            const StyleResult& r = results[i];
            Shot* shot = c->getProjectState().findShotByUUID(ResultShot(r));
            // Skips just this result. A match over many shots is still applied to the rest, where
            // a lookup through FindShots would refuse the whole step.
            if (!shot) continue;
            // A copy, because it may be moved into the shot below while the captured one is needed
            // for the next redo.
            ShotVersion version = versions[i];
            shot->CDL = version.cdlVariations.front();
            shot->showLookIntensity = version.cmBlend;
            shot->cmParam = version.cmParam;
            shot->normalizedTime = r.match.timeStamp;
            // The result points at a version the shot already has, so that one is made active and
            // none is added. An index that no longer fits leaves the active version alone.
            if (r.existingVersionIndex) {
                if (ValidVersionIndex(*shot, r.existingVersionIndex))
                    shot->activeVersionIndex = shot->versions[std::size_t(*r.existingVersionIndex)].uuid;
            } else {
                // The UUID is read before the version is moved from.
                shot->activeVersionIndex = version.uuid;
                shot->versions.push_back(std::move(version));
            }
            // What follows concerns the player and the version strip, which show the active shot
            // only. Its playhead goes to the matched time.
            if (c->getUIState().timeline.activeShotUuid != shot->uuid) continue;
            c->getUIState().player.normalizedTime = r.match.timeStamp;
            c->getAppToUI()->seekRequested.notify(r.match.timeStamp);
            // Several variations give the user a choice, so the choices are loaded before the
            // strip is shown.
            if (r.withVersions) {
                MatchChoicesChanged(*c, *shot);
                c->getAppToUI()->showVersionStripFn(true);
            }
            c->getAppToUI()->refreshVersionsFn(shot->uuid, shot->activeVersionIndex);
        }
        FinishStyleTransfer(*c, exposureAfter, matchingRegionAfter);
        return true;
    };
    auto undo = [c = &control, saved, matchingRegionBefore, exposureBefore] {
        for (const auto& [uuid, entry] : saved) {
            Shot* shot = c->getProjectState().findShotByUUID(uuid);
            if (!shot) continue;
            const auto& [grading, existing] = entry;
            // Puts back the grade, look, intensity and time saved before the step was recorded.
            shot->CDL = grading.cdl;
            shot->cmParam = grading.cmParams;
            shot->showLookIntensity = grading.showLookIntensity;
            shot->normalizedTime = grading.matchTimeStamp;
            if (existing) {
                if (ValidVersionIndex(*shot, existing))
                    shot->activeVersionIndex = shot->versions[std::size_t(*existing)].uuid;
            } else {
                shot->activeVersionIndex = grading.activeVersion;
                if (!shot->versions.empty()) shot->versions.pop_back();
            }
            if (c->getUIState().timeline.activeShotUuid == shot->uuid)
                c->getAppToUI()->refreshVersionsFn(shot->uuid, shot->activeVersionIndex);
        }
        FinishStyleTransfer(*c, exposureBefore, matchingRegionBefore);
        return true;
    };
    Record(control, std::move(execute), std::move(undo), name);
}

}  // namespace vxai::cmd_history
