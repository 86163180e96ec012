/*
 * Answers requests that only need the UI or the facade, and turns a selection kind into the shot
 * UUIDs other handlers work on. A UI or facade that is not there yet drops the request. GetShots
 * and GetShotsForScene call each other: the first passes on the UUID of a shot it has just found,
 * the second falls back to the active scene when it finds none, so the exchange ends after one
 * round. With no active shot the result is empty.
 */
#include "Util/Assert.h"
#include "Util/Log.h"
#include "app-context/context/AppContext.h"
#include "app-context/general/AppGeneralControl.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/context/UI.h"
#include "app-context/context/UIState.h"
#include "app-util/AppStats.h"
#include "project-state/ProjectState.h"

namespace vxai {

void AppGeneralControl::notHandled(const char* operation) { Log()->warn("not handled: {}", operation); }

void AppGeneralControl::FirstMessage(msg::FirstMessage*) { AppStats::instance().markEvent("FirstMessage received"); }

void AppGeneralControl::ShowModalMessageBox(MessageBoxPars* payload) {
    if (UI* ui = getUI()) ui->showMessageBox(*payload);
}

void AppGeneralControl::OpenUrl(uievent::OpenUrl* payload) {
    if (UI* ui = getUI()) ui->openUrl(payload->url);
}

void AppGeneralControl::SpawnAboutPopup(msg::SpawnAboutPopup*) {
    if (AppToUI* facade = getAppToUI()) facade->spawnAboutPopupFn();
}

std::vector<std::string> AppGeneralControl::GetShots(SelectionType type) {
    Timeline& timeline = getProjectState().timeline;
    const std::optional<std::string>& activeUuid = getUIState().timeline.activeShotUuid;
    const Shot* active = timeline.getShot(activeUuid);
    std::vector<std::string> uuids;
    switch (type) {
        case SelectionType::kActiveShot:
            if (active) uuids.push_back(active->uuid);
            break;
        case SelectionType::kSelectedShots:
            ForEachShotApplyFunConst(timeline, [&](const Shot& shot) {
                // The active shot counts as selected even without its flag. With A and C flagged
                // and B active the answer is A, B, C, in timeline order and without duplicates.
                if (shot.isSelected || (activeUuid && shot.uuid == *activeUuid)) uuids.push_back(shot.uuid);
            });
            break;
        case SelectionType::kActiveScene:
            if (active) uuids = GetShotsForScene(active->uuid);
            break;
        case SelectionType::kAllShots:
            ForEachShotApplyFunConst(timeline, [&](const Shot& shot) { uuids.push_back(shot.uuid); });
            break;
    }
    return uuids;
}

std::vector<std::string> AppGeneralControl::GetShotsForScene(const std::optional<std::string>& shotUuid) {
    Timeline& timeline = getProjectState().timeline;
    const Shot* shot = timeline.getShot(shotUuid);
    if (!shot) return GetShots(SelectionType::kActiveScene);
    const Scene* scene = GetSceneForShot(shot->uuid, timeline);
    // The shot was just found in this timeline, so a scene must hold it; the dereference below
    // relies on that.
    VXAI_ASSERT(scene);
    std::vector<std::string> uuids;
    uuids.reserve(scene->shots.size());
    for (const Shot& member : scene->shots) uuids.push_back(member.uuid);
    return uuids;
}

}  // namespace vxai
