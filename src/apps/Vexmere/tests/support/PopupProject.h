#pragma once
// The tile popups' project: the real general and grading systems over a
// project of one shot "A" (active) on an application harness, whose
// controller hands out an empty source frame, so that the popups open and
// their render requests reach the fake render controller. The facade's
// answering channels get silent stand-ins, except those of the popups and
// dialogs. The harness must have been made with PopupProjectOptions(), and a
// QApplication must exist. (The UI tests use PopupRig, uisupport/PopupRig.h.)

#include "AppHarness.h"

#include "app-context/commands/CommandHistory.h"
#include "app-context/context/UIState.h"
#include "app-context/events/GradingEvents.h"
#include "project-state/ProjectState.h"

#include "CPUImage/CPUImage.h"
#include "Core/ConcurrencyServices.h"
#include "Core/project/Shot.h"

#include <QCoreApplication>
#include <QEvent>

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

inline AppHarness::Options PopupProjectOptions() {
    AppHarness::Options o;
    o.realGeneral = true;
    o.makeGeneralControl = [](AppContext* ctx) { return std::make_unique<FrameControl>(ctx); };
    return o;
}

struct PopupProject {
    explicit PopupProject(AppHarness& harness) : h(harness) {
        project().appendSceneWithNewShots({Shot("A", "a")});
        state().timeline.activeShotUuid = "A";
    }
    // Call after the test's own bindings.
    void bindTheRest() { h.recorder().bindDefaults(facade(), false); }

    template <typename T>
    void send(T payload, Target target = Target_App) {
        SendToAppAsync(Message{target, std::move(payload)}, 0);
        drain();
    }
    // Delivers what is queued and lets Qt run what it deferred.
    void drain() {
        h.drainBus();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        h.drainBus();
    }

    AppToUI& facade() { return h.facade(); }
    ProjectState& project() { return h.context().getProjectState(); }
    UIState& state() { return h.context().getUIState(); }
    Shot& shot() { return *project().findShotByUUID("A"); }
    CommandHistory& history() { return *h.context().getCommandHistory(); }
    FakeRenderController& render() { return *h.context().fakeRenderController(); }
    int undoDepth() {
        int n = 0;
        for (; history().canUndo(); ++n) history().undo();
        for (int i = 0; i < n; ++i) history().redo();
        return n;
    }

    AppHarness& h;
};

// A 4 x 4 picture of one colour.
inline std::shared_ptr<CPUImage> Picture(float grey) {
    const std::vector<glm::vec3> pixels(16, glm::vec3(grey));
    return std::shared_ptr<CPUImage>(CPUImage::createFromRGBPixels(pixels, {4, 4}));
}

}  // namespace vxai::testing
