#include "app-context/App_CmdHistory.h"

#include "app-context/AppGeneralControl.h"
#include "app-context/AppSystem.h"
#include "app-context/AppToUI.h"
#include "app-context/CommandHistory.h"
#include "app-context/UIState.h"
#include "app-context/aireference/CreateReferenceTask.h"

#include "Util/Log.h"
#include "Util/TimeUtils.h"

#include <algorithm>

#include <memory>
#include <unordered_map>

namespace vxai::cmd_history {
namespace {

using Closure = std::function<bool()>;

void Record(SystemControl& control, Closure execute, Closure undo, const std::string& name) {
    control.getCommandHistory()->add(std::move(execute), std::move(undo), name);
}

// Makes `shotUuid` active when the current timeline holds it, else leaves none.
void SetActiveShotIfPresent(SystemControl& control, const std::optional<std::string>& shotUuid) {
    auto& timeline = control.getProjectState().timeline;
    const bool present = shotUuid && GetShot(*shotUuid, static_cast<const Timeline&>(timeline)) != nullptr;
    control.getUIState().timeline.activeShotUuid = present ? shotUuid : std::nullopt;
}

// Every listed shot, or none when one is gone (logged under the command's name).
std::optional<std::vector<Shot*>> FindShots(SystemControl& control, const std::vector<std::string>& uuids,
                                            const std::string& name) {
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

Shot* FindShot(SystemControl& control, const std::string& uuid, const std::string& name) {
    auto shots = FindShots(control, {uuid}, name);
    return shots ? shots->front() : nullptr;
}

// The grade view follows the active shot's grade.
void GradeChanged(SystemControl& control, const Shot& shot) {
    auto* general = dynamic_cast<AppGeneralControl*>(&control);
    const auto& active = control.getUIState().timeline.activeShotUuid;
    if (general && active && *active == shot.uuid) general->updateGradeViewUIStateAndUIWithCDL(shot.CDL);
}

void VersionsChanged(SystemControl& control, const Shot& shot) {
    control.getAppToUI()->loadShotVersionFn(shot.uuid, shot.activeVersionIndex.value_or(std::string()));
}

// One member of every shot of the project, by shot UUID.
template <typename Get>
auto SnapshotShots(SystemControl& control, Get get) {
    std::unordered_map<std::string, std::decay_t<decltype(get(std::declval<const Shot&>()))>> values;
    ForEachShotApplyFunConst(control.getProjectState().timeline,
                             [&](const Shot& shot) { values[shot.uuid] = get(shot); });
    return values;
}

// Sets one member of the listed shots; undo puts back the member of every
// shot of the project as it was when the command was built.
template <typename T, typename Member>
void RecordPerShotChange(SystemControl& control, const std::vector<std::string>& shotUUIDs, const T& value,
                         Member member, bool record, const std::string& name) {
    auto execute = [c = &control, shotUUIDs, value, member, name] {
        auto shots = FindShots(*c, shotUUIDs, name);
        if (!shots) return false;
        for (Shot* shot : *shots) shot->*member = value;
        return true;
    };
    if (!record) {
        execute();
        return;
    }
    auto undo = [c = &control, saved = SnapshotShots(control, [member](const Shot& s) { return s.*member; }),
                 member] {
        for (const auto& [uuid, old] : saved)
            if (Shot* shot = c->getProjectState().findShotByUUID(uuid)) shot->*member = old;
        return true;
    };
    Record(control, std::move(execute), std::move(undo), name);
}

}  // namespace

void ChangeShowlook(SystemControl& control, const std::vector<std::string>& shotUUIDs, const CMParams& params,
                    bool record) {
    RecordPerShotChange(control, shotUUIDs, params, &Shot::cmParam, record, "Apply Showlook");
}

void ShowlookLockOrUnlock(SystemControl& control, const std::vector<std::string>& shotUUIDs, bool lock) {
    RecordPerShotChange(control, shotUUIDs, lock, &Shot::showLookLocked, true,
                        lock ? "Lock Showlooks" : "Unlock Showlooks");
}

void ChangeSelection(SystemControl& control, const std::vector<std::string>& oldSelection,
                     const std::vector<std::string>& newSelection, const std::optional<std::string>& oldActiveShot,
                     const std::optional<std::string>& newActiveShot, const std::string& name) {
    auto apply = [c = &control](const std::vector<std::string>& selection, const std::optional<std::string>& active) {
        auto& timeline = c->getProjectState().timeline;
        ClearSelection(timeline);
        SelectShots(selection, timeline, true);  // UUIDs that name no shot are skipped
        c->getUIState().timeline.activeShotUuid = active;
        return true;
    };
    Record(control, [apply, newSelection, newActiveShot] { return apply(newSelection, newActiveShot); },
           [apply, oldSelection, oldActiveShot] { return apply(oldSelection, oldActiveShot); }, name);
}

void ModifyProjectState(SystemControl& control, const ProjectState& oldState, const ProjectState& newState,
                        const std::optional<std::string>& oldActiveShot,
                        const std::optional<std::string>& newActiveShot, const std::string& name) {
    auto apply = [c = &control](const ProjectState& state, const std::optional<std::string>& active) {
        c->getProjectState() = state;
        SetActiveShotIfPresent(*c, active);
        return true;
    };
    Record(control, [apply, newState, newActiveShot] { return apply(newState, newActiveShot); },
           [apply, oldState, oldActiveShot] { return apply(oldState, oldActiveShot); }, name);
}

void ModifyTimeline(SystemControl& control, const Timeline& oldTimeline, const Timeline& newTimeline,
                    const std::optional<std::string>& activeShot, const std::string& name) {
    auto apply = [c = &control, activeShot](const Timeline& timeline) {
        c->getProjectState().timeline = timeline;
        SetActiveShotIfPresent(*c, activeShot);
        return true;
    };
    Record(control, [apply, newTimeline] { return apply(newTimeline); },
           [apply, oldTimeline] { return apply(oldTimeline); }, name);
}

void ChangeGrading(SystemControl& control, const GradingParams& before, const GradingParams& after,
                   const std::vector<std::string>& shotUUIDs, bool record, const std::string& name) {
    auto apply = [c = &control, shotUUIDs, name](const GradingParams& grade) {
        auto shots = FindShots(*c, shotUUIDs, name);
        if (!shots) return false;
        const auto& active = c->getUIState().timeline.activeShotUuid;
        for (Shot* shot : *shots) {
            ApplyGrade(*shot, grade);
            if (active && *active == shot->uuid) {
                shot->activeVersionIndex = grade.activeVersion;
                c->getUIState().showLookIntensity = shot->showLookIntensity;
            }
            GradeChanged(*c, *shot);
        }
        return true;
    };
    if (!record) {
        apply(after);
        return;
    }
    Record(control, [apply, after] { return apply(after); }, [apply, before] { return apply(before); }, name);
}

void CreateShotVersion(SystemControl& control, const std::string& shotUUID) {
    const std::string name = "Create Snapshot";
    const Shot* shot = FindShot(control, shotUUID, name);
    if (!shot) return;
    ShotVersion snapshot;
    snapshot.cdlVariations = {shot->CDL};
    snapshot.cmBlend = shot->showLookIntensity;
    snapshot.cmParam = shot->cmParam;
    snapshot.idt = shot->idtUUID;
    snapshot.odt = control.getProjectState().odtUUID;
    snapshot.creationTime = static_cast<uint64_t>(TimeSinceEpoch());
    snapshot.matchInfo.timeStamp = shot->normalizedTime.value_or(0.0f);
    snapshot.kind = eMatchSnapshot;
    if (ShotContainsSnapShot(shot, snapshot) >= 0) return;

    auto execute = [c = &control, snapshot, shotUUID, name] {
        Shot* s = FindShot(*c, shotUUID, name);
        if (!s) return false;
        s->versions.push_back(snapshot);
        s->activeVersionIndex = snapshot.uuid;
        VersionsChanged(*c, *s);
        return true;
    };
    // Removes the snapshot by its UUID rather than the last version, so a
    // version added behind the history's back survives the undo.
    auto undo = [c = &control, uuid = snapshot.uuid, shotUUID, previous = shot->activeVersionIndex, name] {
        Shot* s = FindShot(*c, shotUUID, name);
        if (!s) return false;
        s->activeVersionIndex = previous;
        std::erase_if(s->versions, [&](const ShotVersion& v) { return v.uuid == uuid; });
        VersionsChanged(*c, *s);
        return true;
    };
    Record(control, std::move(execute), std::move(undo), name);
}

void DeleteShotVersion(SystemControl& control, const std::string& shotUUID,
                       const std::vector<std::string>& versionUUIDs) {
    const std::string name = "Delete Snapshot";
    const Shot* shot = FindShot(control, shotUUID, name);
    if (!shot) return;
    std::vector<ShotVersion> reduced = shot->versions;
    std::erase_if(reduced, [&](const ShotVersion& v) {
        return std::find(versionUUIDs.begin(), versionUUIDs.end(), v.uuid) != versionUUIDs.end();
    });
    if (reduced.size() == shot->versions.size()) return;

    auto apply = [c = &control, shotUUID, name](const std::vector<ShotVersion>& versions,
                                               const std::optional<std::string>& active) {
        Shot* s = FindShot(*c, shotUUID, name);
        if (!s) return false;
        s->versions = versions;
        s->activeVersionIndex = active;
        VersionsChanged(*c, *s);
        return true;
    };
    Record(control, [apply, reduced] { return apply(reduced, std::nullopt); },
           [apply, full = shot->versions, previous = shot->activeVersionIndex] { return apply(full, previous); }, name);
}

void CreateReference(CommandHistory* history, LUTCache& lutCache, gpu::Context& gpuContext, const AppToUI* appToUI,
                     const RefCreateParamsWithSrc& refBefore, const RefCreateParamsWithSrc& refAfter,
                     const ExposureParams& exposureBefore, const ExposureParams& exposureAfter,
                     const MatchingRegionParams& matchingRegionBefore,
                     const MatchingRegionParams& matchingRegionAfter, std::optional<SelectionType> selection,
                     const std::string& name) {
    auto execute = [&lutCache, &gpuContext, appToUI, refAfter, exposureAfter, matchingRegionAfter, selection] {
        CreateReferenceTask(lutCache, gpuContext, appToUI, refAfter, exposureAfter, matchingRegionAfter, selection);
        return true;
    };
    auto undo = [&lutCache, &gpuContext, appToUI, refBefore, exposureBefore, matchingRegionBefore] {
        CreateReferenceTask(lutCache, gpuContext, appToUI, refBefore, exposureBefore, matchingRegionBefore,
                            std::nullopt);
        return true;
    };
    history->add(std::move(execute), std::move(undo), name);
}

void ModifyTimelineAndTools(AppGeneralControl& control, const Timeline& oldTimeline, const Timeline& newTimeline,
                            const ExposureParams& oldExposure, const ExposureParams& newExposure,
                            const MatchingRegionParams& oldRegion, const MatchingRegionParams& newRegion,
                            const std::optional<std::string>& activeShot, const std::string& name) {
    auto apply = [c = &control, activeShot](const Timeline& timeline, const ExposureParams& exposure,
                                            const MatchingRegionParams& region) {
        c->getProjectState().timeline = timeline;
        SetActiveShotIfPresent(*c, activeShot);
        c->onExposureUpdated(exposure);
        c->onUpdateMatchingRegion(region);
        if (const auto& active = c->getUIState().timeline.activeShotUuid)
            if (const Shot* shot = c->getProjectState().findShotByUUID(*active)) GradeChanged(*c, *shot);
        return true;
    };
    Record(control, [apply, newTimeline, newExposure, newRegion] { return apply(newTimeline, newExposure, newRegion); },
           [apply, oldTimeline, oldExposure, oldRegion] { return apply(oldTimeline, oldExposure, oldRegion); }, name);
}

void ChangeExposure(AppGeneralControl& control, const ExposureParams& oldExposure,
                    const std::optional<GradingParams>& oldGrading, const ExposureParams& newExposure,
                    const std::optional<GradingParams>& newGrading, const std::vector<std::string>& shotUUIDs,
                    bool record) {
    const std::string name = "Change Exposure";
    const bool gradingChanged = oldGrading.has_value() != newGrading.has_value() ||
                                (oldGrading && newGrading && !(*oldGrading == *newGrading));
    auto grade = [c = &control, gradingChanged, shotUUIDs, name](const std::optional<GradingParams>& g) {
        if (!gradingChanged || !g) return true;
        auto shots = FindShots(*c, shotUUIDs, name);
        if (!shots) return false;
        for (Shot* shot : *shots) {
            ApplyGrade(*shot, *g);
            GradeChanged(*c, *shot);
        }
        return true;
    };
    auto execute = [c = &control, grade, newExposure, newGrading](bool withTools) {
        if (withTools) c->onExposureUpdated(newExposure);
        const bool ok = grade(newGrading);
        if (withTools) c->updateMenuAndToolbarUI();
        return ok;
    };
    if (!record) {
        execute(false);
        return;
    }
    Record(control, [execute] { return execute(true); },
           [c = &control, grade, oldExposure, oldGrading] {
               c->onExposureUpdated(oldExposure);
               const bool ok = grade(oldGrading);
               c->updateMenuAndToolbarUI();
               return ok;
           },
           name);
}

void ChangeMatchingRegion(AppGeneralControl& control, const MatchingRegionParams& oldRegion,
                          const MatchingRegionParams& newRegion, bool record) {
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
        shot->idtUUID = idt;
        c->getAppToUI()->refreshShotImageFn(shot->uuid);
        const auto& active = c->getUIState().timeline.activeShotUuid;
        if (active && *active == shot->uuid) c->requestPlayerUpdate(0);
        c->updateMenuAndToolbarUI();
        return true;
    };
    Record(control, [apply, newIdt] { return apply(newIdt); }, [apply, oldIdt] { return apply(oldIdt); }, name);
}

}  // namespace vxai::cmd_history
