#include "app-context/App_CmdHistory.h"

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

}  // namespace vxai::cmd_history
