// Edit requests, selection clicks, timeline navigation and scene edits, and
// the timeline context menu.
//
// Requests are queued: the state a menu saw when it posted one may be gone by
// the time it is handled (a scene removed twice, a clipboard cleared, a shot
// deleted). Such a request is logged and changes nothing.

#include "Core/ConcurrencyServices.h"
#include "Util/Log.h"
#include "Util/UUID.h"
#include "app-context/context/AppContext.h"
#include "app-context/general/AppGeneralControl.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/commands/App_CmdHistory.h"
#include "app-context/general/ClipBoard.h"
#include "app-context/commands/CommandHistory.h"
#include "app-context/context/UI.h"
#include "app-context/context/UIState.h"
#include "project-state/ProjectState.h"

#include <algorithm>
#include <any>
#include <functional>
#include <map>
#include <set>
#include <utility>

namespace vxai {
namespace {

// Copies the timeline, lets `change` edit the copy and, when it says so,
// records the copy as the new timeline under `name`.
void RecordTimelineEdit(AppGeneralControl& control, const std::function<bool(Timeline&)>& change,
                        const std::string& name) {
    // Two full copies are held: `before` stays untouched for the history entry and `after` is the
    // one `change` edits, so the callback itself never alters the live project. Pointers into the
    // live timeline are therefore of no use inside `change`; it has to find its shots and scenes
    // in the copy it is given.
    const Timeline before = control.getProjectState().timeline;
    Timeline after = before;
    // A false answer discards the copy, so undo gains no step that changes nothing.
    if (!change(after)) return;
    // The four empty optionals are the exposure and matching-region pairs, old and new, that a
    // grading reset fills in. Left empty, this edit concerns the timeline alone.
    cmd_history::ModifyTimeline(control, before, after, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                control.getUIState().timeline.activeShotUuid, true, name);
}

// Makes `shotUuid` the active shot without recording anything.
void ActivateShot(AppGeneralControl& control, const std::string& shotUuid) {
    // The update call below takes no UUID, so the new active shot is handed over through the UI
    // state and has to be written there first.
    control.getUIState().timeline.activeShotUuid = shotUuid;
    control.activeShotSelectionChanged_UpdateAffectedState(true, true);
}

// A confirmation box whose "Yes" runs `onYes`.
MessageBoxPars DeleteConfirmation(const std::string& text, std::function<void()> onYes) {
    // The callback runs when the user answers, and the project may have changed by then. It has to
    // own what it needs: the callers capture UUIDs by value, not Shot pointers.
    MessageBoxPars pars;
    pars.title = "Delete Clip";
    pars.text = text;
    pars.icon = 4;
    pars.buttonMode = 1;
    pars.buttons = std::vector<MessageBoxButton>{{"Yes", std::move(onYes)}, {"No", {}}};
    return pars;
}

// Removes the shots that still exist; records nothing when none does.
void RecordShotRemoval(AppGeneralControl& control, const std::set<std::string>& uuids, const std::string& name) {
    RecordTimelineEdit(
        control,
        [&](Timeline& t) {
            // One survivor is enough to go on. With {a, b} asked for and b deleted while the box
            // was open, the test is true because of a, and the whole set is handed to the removal.
            // An empty set answers false and records nothing.
            const bool any = std::ranges::any_of(
                uuids, [&](const std::string& uuid) { return GetShot(uuid, std::as_const(t)) != nullptr; });
            if (!any) {
                Log()->warn("{}: the shots are no longer in the project", name);
                return false;
            }
            RemoveShotsFromTimeline(uuids, t);
            return true;
        },
        name);
}

// A pasted shot is a new shot: new UUIDs for it and for each of its versions,
// so that no two shots or versions of the project share one.
Shot PastedCopy(const Shot& copied) {
    // Nothing below sets the shot's own UUID, so the promise of a new one rests on clone(); the
    // loop only renames the versions.
    Shot shot = copied.clone();
    // Maps old version UUIDs to new ones. It is needed because activeVersionIndex holds the UUID
    // of a version, not a position in the list.
    std::map<std::string, std::string> renamed;
    for (ShotVersion& version : shot.versions) {
        std::string fresh = GenerateUUID();
        // The entry is made while version.uuid still holds the old value; after the next line the
        // key would be lost.
        renamed[version.uuid] = fresh;
        version.uuid = std::move(fresh);
    }
    // Keeps the copy pointing at its own version. With versions v1 and v2 renamed to n1 and n2 and
    // v2 active, the copy ends with n2 active. A UUID that matches no version of the shot is left
    // as it was.
    if (shot.activeVersionIndex) {
        auto it = renamed.find(*shot.activeVersionIndex);
        if (it != renamed.end()) shot.activeVersionIndex = it->second;
    }
    return shot;
}

// The single element of a clipboard kind, or null (logged) when the kind is
// empty or holds another number of elements or another type.
template <typename T>
const T* SingleClipboardValue(ClipBoard& clipboard, ClipBoard::ContentId id, const char* request) {
    if (!clipboard.hasContent(id)) {
        Log()->warn("{}: the clipboard holds nothing to paste", request);
        return nullptr;
    }
    const std::vector<std::any>& contents = clipboard.get(id);
    // The size test comes first, so front() is not reached on an empty list. The pointer form of
    // any_cast answers null for another type instead of throwing, and it matches the exact type
    // only, without conversions.
    const T* value = contents.size() == 1 ? std::any_cast<T>(&contents.front()) : nullptr;
    if (!value) Log()->error("{}: the clipboard holds {} elements of an unexpected kind", request, contents.size());
    // This points at the clipboard's element and is no copy. The callers copy the value before
    // they record anything, so a later change of the clipboard cannot reach the edit.
    return value;
}

// Assigns to every listed shot of the after copy and records `name`.
void RecordShotsEdit(AppGeneralControl& control, const std::vector<std::string>& uuids,
                     const std::function<void(Shot&)>& assign, const std::string& name) {
    RecordTimelineEdit(
        control,
        [&](Timeline& t) {
            // Looks each shot up in the copy, so a UUID that is gone is skipped and the others are
            // still edited.
            for (const std::string& uuid : uuids)
                if (Shot* shot = GetShot(uuid, t)) assign(*shot);
            // True whatever the loop found, so the request becomes a history entry under its name
            // without comparing old and new values.
            return true;
        },
        name);
}

}  // namespace

// ---- Edit menu ----

void AppGeneralControl::EditModifierRequest(uievent::EditModifierRequest* payload) {
    switch (payload->modifier) {
        case EditModifier::Undo:
            getCommandHistory()->undo();  // an empty stack is logged there
            return;
        case EditModifier::Redo:
            getCommandHistory()->redo();
            return;
        case EditModifier::Copy: {
            // This kind includes the active shot, so Copy also works with nothing selected, and
            // the refusal below means that no shot is active either.
            const std::vector<std::string> uuids = GetShots(SelectionType::kSelectedShots);
            if (uuids.empty()) {
                Log()->warn("Copy Shots: no shot is selected or active");
                return;
            }
            std::vector<std::any> contents;
            // The lookup is dereferenced without a test because GetShots read these UUIDs from the
            // same project just before. Each element holds a Shot by value, the exact type Paste
            // casts back to, so the clipboard does not depend on the original staying in the
            // project.
            for (const std::string& uuid : uuids) contents.emplace_back(*getProjectState().findShotByUUID(uuid));
            getClipBoard()->set(contents, ClipBoard::ContentId::kShots);
            updateEditMenu();
            return;
        }
        case EditModifier::Paste: {
            ClipBoard& clipboard = *getClipBoard();
            if (!clipboard.hasContent(ClipBoard::ContentId::kShots)) {
                Log()->warn("Paste Shots: the clipboard holds no shots");
                return;
            }
            // Every element is checked and copied before the timeline is touched. One element of
            // another type ends the request, so a paste is never carried out in part.
            std::vector<Shot> pasted;
            for (const std::any& element : clipboard.get(ClipBoard::ContentId::kShots)) {
                const Shot* copied = std::any_cast<Shot>(&element);
                if (!copied) {
                    Log()->error("Paste Shots: the clipboard holds something other than shots");
                    return;
                }
                pasted.push_back(PastedCopy(*copied));
            }
            RecordTimelineEdit(
                *this,
                [&](Timeline& t) {
                    Scene scene = t.createScene();
                    // The shots go into a new scene at the end of the timeline, wherever they were
                    // copied from. Moving them out of the captured vector works because
                    // RecordTimelineEdit calls this lambda exactly once; a second call would
                    // insert an empty scene.
                    scene.shots = std::move(pasted);
                    t.scenes.push_back(std::move(scene));
                    // Has to follow the push_back, so that the update also covers the new scene.
                    t.updateScenes();
                    return true;
                },
                "Paste Shots");
            return;
        }
        case EditModifier::Delete: {
            const std::vector<std::string> target = GetShots(SelectionType::kSelectedShots);
            if (target.empty()) return;
            // Fixes the targets at the moment of the request: shots clicked while the box is open
            // do not change what "Yes" removes.
            std::set<std::string> uuids(target.begin(), target.end());
            getUI()->showMessageBox(
                DeleteConfirmation("Are you sure that you want to delete following clips? ", [this, uuids] {
                    RecordShotRemoval(*this, uuids, "Timeline Remove Selection");
                }));
            return;
        }
        case EditModifier::DeselectAll:
            RecordTimelineEdit(
                *this,
                [](Timeline& t) {
                    // Only the flags in the timeline are cleared. The active shot lives in the UI
                    // state and is passed to the history as it is, so it still counts as selected
                    // for GetShots.
                    ClearSelection(t);
                    return true;
                },
                "Timeline De-select All");
            return;
        case EditModifier::SelectAll:
            RecordTimelineEdit(
                *this,
                [](Timeline& t) {
                    SelectAllShots(t);
                    return true;
                },
                "Timeline Select All");
            return;
    }
    // Each case returns, so only a value that no case names gets here, such as a number cast into
    // the enum.
    Log()->error("Invalid Edit Modifier Request: {}", static_cast<std::int32_t>(payload->modifier));
}

// ---- Clicks on the timeline ----

void AppGeneralControl::TimelineShotSelectionToggled(uievent::TimelineShotSelectionToggled* payload) {
    const std::string& clicked = payload->shotUuid;
    Timeline& timeline = getProjectState().timeline;
    UIState& ui = getUIState();
    const std::vector<std::string> oldSelection = GetSelectedShots(timeline);
    // A copy and not a reference: the Single case overwrites the active UUID in the UI state
    // before the history call, which still needs the old one.
    const std::optional<std::string> oldActive = ui.timeline.activeShotUuid;
    std::optional<std::string> newActive = oldActive;
    // Starts empty, so Single and Clear deselect everything without further code, while Toggle and
    // Range fill it.
    std::set<std::string> newSelection;
    const ExposureParams oldExposure = ui.exposure;
    ExposureParams newExposure = oldExposure;

    // Clear is let through because it does not use the clicked shot; the other modes need one that
    // exists.
    if (payload->mode != SelectionToggleMode::Clear && !timeline.getShot(clicked)) {
        Log()->warn("TimelineShotSelectionToggled: shot {} is no longer in the project", clicked);
        return;
    }
    switch (payload->mode) {
        case SelectionToggleMode::Single: {
            // A click on the shot that is already active changes nothing unless others are
            // selected. In that case it goes on, because the click has to drop that selection.
            if (oldActive == clicked && oldSelection.empty()) return;
            newActive = clicked;
            ui.timeline.activeShotUuid = clicked;
            // A shot without a remembered position opens at its start, 0.
            const float position = timeline.getShot(clicked)->normalizedTime.value_or(0.0f);
            ui.player.normalizedTime = position;
            getAppToUI()->seekRequested.notify(position);
            newExposure = ExposureParams{};  // the exposure tool belongs to the shot it was drawn on
            break;
        }
        case SelectionToggleMode::Toggle:
            // The active shot counts as selected whatever its flag says, so toggling it would have
            // no visible meaning.
            if (oldActive == clicked) return;
            newSelection.insert(oldSelection.begin(), oldSelection.end());
            // erase returns how many elements it removed, which decides the toggle. With {a, b}
            // selected, a click on b leaves {a}; a click on c removes nothing and so inserts it,
            // giving {a, b, c}.
            if (!newSelection.erase(clicked)) newSelection.insert(clicked);
            break;
        case SelectionToggleMode::Range: {
            if (!oldActive) return;
            // Leaves the switch instead of returning: a range from the active shot to itself is an
            // empty selection, and that is still recorded.
            if (*oldActive == clicked) break;
            std::vector<std::string> order;
            ForEachShotApplyFunConst(timeline, [&](const Shot& shot) { order.push_back(shot.uuid); });
            auto from = std::ranges::find(order, *oldActive);
            auto to = std::ranges::find(order, clicked);
            if (from == order.end() || to == order.end()) return;
            // Puts the ends in timeline order. For A B C D E with B active and D clicked, the
            // half-open insert adds C and the next line adds D. With D active and B clicked the
            // ends are swapped, the insert adds C again and the next line adds B. The active shot
            // stays out in both directions, as it counts as selected anyway. The ends differ here,
            // so next(from) never passes `to`.
            if (from > to) std::swap(from, to);
            newSelection.insert(std::next(from), to);
            newSelection.insert(clicked);
            break;
        }
        case SelectionToggleMode::Clear:
            if (!oldActive) return;
            // Clear drops the active shot together with the selection, so the exposure tool has no
            // shot left to belong to and starts afresh.
            newActive.reset();
            newExposure = ExposureParams{};
            break;
        default:
            Log()->error("TimelineShotSelectionToggled: unknown mode {}", static_cast<std::int32_t>(payload->mode));
            return;
    }
    // Old and new state go over together, so one history entry covers selection, active shot and
    // exposure. The new selection comes out of a set and is therefore sorted by UUID text, not in
    // timeline order.
    cmd_history::ChangeSelection(*this, oldSelection, {newSelection.begin(), newSelection.end()}, oldActive,
                                 newActive, oldExposure, newExposure, "Change Selection");
}

void AppGeneralControl::TimelineShotActivated(uievent::TimelineShotActivated* payload) {
    if (!getProjectState().findShotByUUID(payload->shotUuid)) {
        Log()->warn("TimelineShotActivated: shot {} is no longer in the project", payload->shotUuid);
        return;
    }
    // Unlike a Single click this makes no ChangeSelection entry and hands over no selection or
    // exposure.
    ActivateShot(*this, payload->shotUuid);
}

// ---- Timeline menu ----

void AppGeneralControl::TimelineModifierRequest(uievent::TimelineModifierRequest* payload) {
    Timeline& timeline = getProjectState().timeline;
    // Handled before the rest because it names its own scene and needs no active shot; everything
    // below starts from the active one.
    if (payload->modifier == TimelineModifier::RemoveScene) {
        if (!payload->sceneUuid) return;
        const std::string sceneUuid = *payload->sceneUuid;
        if (!GetScene(sceneUuid, timeline)) {
            Log()->warn("Timeline Remove Scene: scene {} is no longer in the project", sceneUuid);
            return;
        }
        RecordTimelineEdit(
            *this, [&](Timeline& t) { return RemoveSceneFromTimeline(sceneUuid, t); }, "Timeline Remove Scene");
        return;
    }

    // A copy, because ActivateShot writes the same field of the UI state further down.
    const std::optional<std::string> active = getUIState().timeline.activeShotUuid;
    if (!active) return;
    const Scene* scene = GetSceneForShot(*active, timeline);
    if (!scene) {
        Log()->warn("TimelineModifierRequest: the active shot {} is not on the timeline", *active);
        return;
    }
    // `scene` points into the live timeline, while the edits work on a copy. The UUID lets them
    // find the same scene there.
    const std::string sceneUuid = scene->uuid;
    switch (payload->modifier) {
        case TimelineModifier::PreviousShot:
        case TimelineModifier::NextShot: {
            const Shot* next = payload->modifier == TimelineModifier::NextShot ? timeline.getNextShot(*active)
                                                                               : timeline.getPreviousShot(*active);
            // Also covers a neighbour lookup that answers with the shot itself: nothing is
            // activated then.
            if (next && next->uuid != *active) ActivateShot(*this, next->uuid);
            return;
        }
        case TimelineModifier::PreviousScene:
        case TimelineModifier::NextScene: {
            const Scene* next = payload->modifier == TimelineModifier::NextScene
                                    ? timeline.getNextScene(sceneUuid)
                                    : timeline.getPreviousScene(sceneUuid);
            // Both directions land on the first shot of the scene, also when going back. An empty
            // scene is not skipped over: the active shot stays.
            if (next && !next->shots.empty()) ActivateShot(*this, next->shots.front().uuid);
            return;
        }
        case TimelineModifier::MergeSceneLeft:
            // Asking the live timeline first spares two copies of it when the merge is impossible.
            // The merge reports its own success again, and that answer decides whether an entry is
            // made.
            if (!CanMergeSceneLeft(sceneUuid, timeline)) return;
            RecordTimelineEdit(
                *this, [&](Timeline& t) { return MergeSceneLeft(sceneUuid, t); }, "Timeline Merge Scene Left");
            return;
        case TimelineModifier::MergeSceneRight:
            if (!CanMergeSceneRight(sceneUuid, timeline)) return;
            RecordTimelineEdit(
                *this, [&](Timeline& t) { return MergeSceneRight(sceneUuid, t); }, "Timeline Merge Scene Right");
            return;
        case TimelineModifier::AddSceneMarker:
            if (!CanAddSceneMarker(*active, timeline)) return;
            RecordTimelineEdit(
                *this, [&](Timeline& t) { return AddSceneMarker(*active, t); }, "Timeline Add Scene Marker");
            return;
        case TimelineModifier::RemoveScene:
            return;  // handled above
    }
    Log()->error("Invalid Timeline modification request: {}", static_cast<std::int32_t>(payload->modifier));
}

// ---- Timeline context menu ----

void AppGeneralControl::TimelineContextMenuRequest(uievent::TimelineContextMenuRequest* payload) {
    using Kind = TimelineContextMenuModifier;
    using Content = ClipBoard::ContentId;
    const Kind kind = payload->modifier;
    // A null context has two meanings. With no UUID in the request it is allowed, as many entries
    // work on the selection or on all shots; with a UUID that finds nothing the request ends here,
    // whatever its kind.
    const Shot* context = payload->shotUuid ? getProjectState().findShotByUUID(*payload->shotUuid) : nullptr;
    if (payload->shotUuid && !context) {
        Log()->warn("TimelineContextMenuRequest: shot {} is no longer in the project", *payload->shotUuid);
        return;
    }
    const std::optional<std::string> contextUuid = context ? std::optional(context->uuid) : std::nullopt;
    ClipBoard& clipboard = *getClipBoard();

    auto needContext = [&](const char* request) {
        if (!context) Log()->warn("{}: no shot was given", request);
        return context != nullptr;
    };
    // Without a context shot this falls back to the scene of the active shot. The scene match
    // relies on that, while the scene pastes below insist on a context shot and return first.
    auto sceneShots = [&] { return GetShotsForScene(contextUuid); };

    switch (kind) {
        case Kind::MatchOnlyThisShotToReference:
            // The whole frame of the one shot: no matching region, so the
            // user's region is left as it is.
            if (context)
                SendToAppAsync(Message{Target_FrameAnalysis,
                                       uievent::MatchMultipleFrameWithReference{{context->uuid}, std::nullopt,
                                                                                std::nullopt}},
                               0);
            return;
        case Kind::MatchSelectedShotsToReference: {
            // Asks for an active shot even when others are selected, which the empty-list test in
            // MatchSelectedShots would let through.
            const auto& active = getUIState().timeline.activeShotUuid;
            if (active && getProjectState().findShotByUUID(*active)) {
                MatchSelectedShots(GetShots(SelectionType::kSelectedShots));
                return;
            }
            MessageBoxPars pars;
            pars.title = "Unable to run action";
            pars.icon = 1;
            pars.text = getProjectState().empty() ? "To perform AI Match, either import media or open an existing project."
                                                  : "To perform AI Match, please select a shot on the timeline.";
            getUI()->showMessageBox(pars);
            return;
        }
        case Kind::MatchSceneToReference:
            MatchSelectedShots(sceneShots());
            return;
        case Kind::MatchAllShotsToReference:
            MatchSelectedShots(GetShots(SelectionType::kAllShots));
            return;

        case Kind::CopyGrade:
            // Stored as one element of exactly CDLValue, because the paste asks for a single
            // element and casts to that type.
            if (context) clipboard.set({context->CDL}, Content::kGrading);
            return;
        case Kind::CopyShowlook:
            // get() unwraps the parameters to the CMParams the paste casts to; the member itself
            // would put its holder type into the clipboard and the paste would refuse it.
            if (needContext("Copy Showlook")) clipboard.set({context->cmParam.get()}, Content::kCmParams);
            return;
        case Kind::CopyGradeAndShowlook:
            if (context) {
                GradingParams grade;
                grade.cdl = context->CDL;
                grade.showLookIntensity = context->showLookIntensity;
                grade.cmParams = context->cmParam;
                // Has a content kind of its own, so the plain grade and showlook pastes, which
                // read kGrading and kCmParams, do not pick it up.
                clipboard.set({grade}, Content::kGradingAndCmParams);
            }
            return;

        case Kind::PasteCopiedGradeToSelectedShots:
        case Kind::PasteCopiedGradeToScene:
        case Kind::PasteCopiedGradeToAllShots: {
            static const std::map<Kind, std::string> names = {
                {Kind::PasteCopiedGradeToSelectedShots, "Paste Copied Grade to Selected Shots"},
                {Kind::PasteCopiedGradeToScene, "Paste Copied Grade to Scene"},
                {Kind::PasteCopiedGradeToAllShots, "Paste Copied Grade to all Shots"}};
            // The name serves as log prefix and as history entry. at() cannot throw here, since
            // the map holds the same three kinds as the case labels.
            const std::string& name = names.at(kind);
            if (kind == Kind::PasteCopiedGradeToScene && !needContext(name.c_str())) return;
            const CDLValue* cdl = SingleClipboardValue<CDLValue>(clipboard, Content::kGrading, name.c_str());
            if (!cdl) return;
            const std::vector<std::string> targets = kind == Kind::PasteCopiedGradeToSelectedShots
                                                         ? GetShots(SelectionType::kSelectedShots)
                                                     : kind == Kind::PasteCopiedGradeToScene
                                                         ? sceneShots()
                                                         : GetShots(SelectionType::kAllShots);
            RecordShotsEdit(*this, targets, [value = *cdl](Shot& shot) { shot.CDL = value; }, name);
            return;
        }
        case Kind::PasteShowlookToSelectedShots:
        case Kind::PasteShowlookToScene:
        case Kind::PasteShowlookToAllShots: {
            static const std::map<Kind, std::string> names = {
                {Kind::PasteShowlookToSelectedShots, "Paste Showlook to Selected Shots"},
                {Kind::PasteShowlookToScene, "Paste Showlook to Scene"},
                {Kind::PasteShowlookToAllShots, "Paste Showlook to All Shots"}};
            const std::string& name = names.at(kind);
            if (kind == Kind::PasteShowlookToScene && !context) return;
            const CMParams* params = SingleClipboardValue<CMParams>(clipboard, Content::kCmParams, name.c_str());
            if (!params) return;
            // Pasting to the selection or to a scene leaves shots with a locked look as they are;
            // pasting to all shots overwrites those as well.
            const bool keepLocked = kind != Kind::PasteShowlookToAllShots;
            const std::vector<std::string> targets = kind == Kind::PasteShowlookToSelectedShots
                                                         ? GetShots(SelectionType::kSelectedShots)
                                                     : kind == Kind::PasteShowlookToScene
                                                         ? sceneShots()
                                                         : GetShots(SelectionType::kAllShots);
            RecordShotsEdit(
                *this, targets,
                [value = *params, keepLocked](Shot& shot) {
                    if (!(keepLocked && shot.showLookLocked)) shot.cmParam = value;
                },
                name);
            return;
        }
        case Kind::PasteGradeAndShowlookToSelectedShots:
        case Kind::PasteReferenceGradeToSelectedShots:
        case Kind::PasteReferenceGradeToScene:
        case Kind::PasteReferenceGradeToAllShots: {
            static const std::map<Kind, std::string> names = {
                {Kind::PasteGradeAndShowlookToSelectedShots, "Paste Copied Grade and showlook to Selected Shots"},
                {Kind::PasteReferenceGradeToSelectedShots, "Paste Reference Grading to Selected Shots"},
                {Kind::PasteReferenceGradeToScene, "Paste Reference Grading to Scene"},
                {Kind::PasteReferenceGradeToAllShots, "Paste Reference Grading to all Shots"}};
            const std::string& name = names.at(kind);
            if (kind == Kind::PasteReferenceGradeToScene && !needContext(name.c_str())) return;
            std::optional<GradingParams> grade;
            // Only the first kind reads the clipboard; the other three take the grade of the
            // current reference. Both ways end in the same optional, so the targets and the
            // recording are shared.
            if (kind == Kind::PasteGradeAndShowlookToSelectedShots) {
                if (const auto* copied =
                        SingleClipboardValue<GradingParams>(clipboard, Content::kGradingAndCmParams, name.c_str()))
                    grade = *copied;
            } else {
                grade = getGradingParamFromReference();
                if (!grade) Log()->warn("{}: the current reference has no grading", name);
            }
            if (!grade) return;
            // The last branch serves two kinds, the clipboard paste and the reference paste to the
            // selected shots.
            const std::vector<std::string> targets = kind == Kind::PasteReferenceGradeToScene ? sceneShots()
                                                     : kind == Kind::PasteReferenceGradeToAllShots
                                                         ? GetShots(SelectionType::kAllShots)
                                                         : GetShots(SelectionType::kSelectedShots);
            // CDL, intensity and look parameters are written as one set, and showLookLocked is not
            // consulted, unlike in the showlook paste above.
            RecordShotsEdit(
                *this, targets,
                [value = *grade](Shot& shot) {
                    shot.CDL = value.cdl;
                    shot.showLookIntensity = value.showLookIntensity;
                    shot.cmParam = value.cmParams;
                },
                name);
            return;
        }
        case Kind::DeleteShot:
            if (!context) return;
            getUI()->showMessageBox(
                DeleteConfirmation("Are you sure that you want to delete this clip? ", [this, uuid = context->uuid] {
                    RecordShotRemoval(*this, {uuid}, "Timeline Delete Shot");
                }));
            return;
    }
    Log()->error("Unknown Timeline ContextMenu Request: {}", static_cast<std::int32_t>(kind));
}

}  // namespace vxai
