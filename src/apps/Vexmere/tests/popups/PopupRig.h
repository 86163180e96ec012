#pragma once
// The tile popups' test rig: the UI harness with the real general and
// grading systems over a project of one shot "A" (active), whose controller
// hands out an empty source frame, so that the popups open and their render
// requests reach the fake render controller. The facade's answering channels
// get silent stand-ins, except those of the popups and dialogs.

#include "UiHarness.h"

#include "app-context/commands/CommandHistory.h"
#include "app-context/context/UIState.h"
#include "app-context/events/GradingEvents.h"
#include "project-state/ProjectState.h"

#include "CPUImage/CPUImage.h"
#include "Core/ConcurrencyServices.h"
#include "Core/project/Shot.h"

#include <glm/vec3.hpp>

#include <memory>
#include <vector>

namespace vxai::testing {

class FrameControl final : public AppGeneralControl {
public:
    using AppGeneralControl::AppGeneralControl;
    std::shared_ptr<MediaEngine::Frame> getSourceFrame(const Shot&, glm::ivec2) override {
        return std::make_shared<MediaEngine::Frame>();
    }
    void requestPlayerUpdate(int) override {}
};

inline AppHarness::Options PopupRigOptions() {
    AppHarness::Options o;
    o.realGeneral = true;
    o.makeGeneralControl = [](AppContext* ctx) { return std::make_unique<FrameControl>(ctx); };
    return o;
}

struct PopupRig {
    PopupRig() : ui(PopupRigOptions()) {
        project().appendSceneWithNewShots({Shot("A", "a")});
        state().timeline.activeShotUuid = "A";
    }
    // Call after the test's own bindings.
    void bindTheRest() { ui.app().recorder().bindDefaults(facade(), false); }

    template <typename T>
    void send(T payload, Target target = Target_App) {
        SendToAppAsync(Message{target, std::move(payload)}, 0);
        drain();
    }
    // Delivers what is queued and lets Qt run what it deferred.
    void drain() {
        ui.app().drainBus();
        UiHarness::processEvents();
        ui.app().drainBus();
    }

    AppToUI& facade() { return ui.app().facade(); }
    ProjectState& project() { return ui.app().context().getProjectState(); }
    UIState& state() { return ui.app().context().getUIState(); }
    Shot& shot() { return *project().findShotByUUID("A"); }
    CommandHistory& history() { return *ui.app().context().getCommandHistory(); }
    FakeRenderController& render() { return *ui.app().context().fakeRenderController(); }
    int undoDepth() {
        int n = 0;
        for (; history().canUndo(); ++n) history().undo();
        for (int i = 0; i < n; ++i) history().redo();
        return n;
    }

    UiHarness ui;
};

// A 4 x 4 picture of one colour.
inline std::shared_ptr<CPUImage> Picture(float grey) {
    const std::vector<glm::vec3> pixels(16, glm::vec3(grey));
    return std::shared_ptr<CPUImage>(CPUImage::createFromRGBPixels(pixels, {4, 4}));
}

}  // namespace vxai::testing
