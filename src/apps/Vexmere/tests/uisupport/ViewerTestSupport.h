/*
 * Builds a viewer test's starting state: a shown window whose startup messages are already
 * delivered and dropped from the record, so a test sees just what its own actions post. Tests
 * reach the panels through the window's form and the data through the facade. The free functions
 * make input for them: textures, mouse events and numbered scenes.
 */
#pragma once
// The viewer and timeline tests' fixture: the real main window (shown
// offscreen) over the UI harness with a CPU GPU context and two input
// transforms, every posted message recorded, and small helpers for mouse
// events, textures and projects.

#include "UiHarness.h"

#include "project-state/ProjectState.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/MainWindowForm.h"
#include "ui/viewer/MediaPlayer.h"
#include "ui/timeline/TimelinePanel.h"
#include "ui/widgets/ToolButton.h"
#include "ui/widgets/tools/ToolManager.h"
#include "ui/viewer/VideoContentsLabel.h"

#include "GPU/Texture.h"

#include <QApplication>
#include <QMouseEvent>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxai::testing {

inline AppHarness::Options ViewerOptions() {
    AppHarness::Options o;
    o.gpu = true;
    // Written to disk here, before the harness exists: 000_ODT-A goes under ODT, 001_IDT-ALPHA and
    // 002_IDT-BETA under IDT.
    o.lookFolder = MakeTransformLookFolder({{"ODT-A", "Rec.709"}}, {{"IDT-ALPHA", "Alpha Log"}, {"IDT-BETA", "Beta Log"}});
    return o;
}

// Member order matters: the recorder needs the harness, and it precedes the window so that
// messages sent during construction are caught. Destruction runs in reverse, so the window goes
// before the harness it points into.
struct ViewerWindow {
    UiHarness ui{ViewerOptions()};
    PostedMessages posted{ui.app()};
    std::unique_ptr<MainWindow> window = ui.makeMainWindow();

    ViewerWindow() {
        window->resize(1400, 1000);
        window->show();
        // Showing the window can post events whose handlers post messages, so the events run
        // first, then the bus is drained, and the record is cleared last.
        UiHarness::processEvents();
        ui.app().drainBus();
        posted.clear();
    }
    AppToUI& facade() { return ui.app().facade(); }
    // These references lead into the window's form and end with the window.
    MediaPlayer& player() { return *window->form()._mediaPlayerPanel; }
    MediaPlayerOverlayControl& overlay() { return *player().overlay(); }
    TimelinePanel& timeline() { return *window->form()._timelineListWidget; }
    ProjectState& project() { return facade().getProjectState(); }
    UIState& state() { return facade().getUIState(); }
    template <typename T>
    std::vector<T> of() {
        return posted.of<T>();
    }
};

// A uniform RGBA8 texture.
inline gpu::Texture SolidTexture(gpu::Context& context, glm::ivec2 size, std::uint8_t r, std::uint8_t g,
                                 std::uint8_t b) {
    auto texture = gpu::Texture::create2D(context, TexelFormat::RGBA8UB, 1, size);
    // Four bytes per texel with no row padding: a 4 by 2 texture takes 32 bytes. The cast comes
    // first so the product is not computed in int.
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(size.x) * size.y * 4);
    for (std::size_t i = 0; i < texels.size(); i += 4) {
        texels[i] = r;
        texels[i + 1] = g;
        texels[i + 2] = b;
        texels[i + 3] = 255;
    }
    texture->write({reinterpret_cast<const std::byte*>(texels.data()), texels.size()});
    return std::move(*texture);
}

inline void Mouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // A move carries no held button, so it acts as a hover and not as a drag, and its button
    // argument is ignored. A release names its button but no longer lists it as held, as Qt does.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                                      ? Qt::MouseButtons(Qt::NoButton)
                                      : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, modifiers);
    QApplication::sendEvent(&widget, &event);
}

inline Shot MakeShot(const std::string& uuid, const std::string& name) { return Shot(uuid, name); }

// Scenes "1", "2", ... with shots "<scene>-<n>" (UUIDs) named "Shot <scene>.<n>".
inline void MakeTimeline(ProjectState& project, const std::vector<int>& shotsPerScene) {
    // Existing scenes are replaced. For {2, 1} the result is scene-1 with shots 1-1 and 1-2, then
    // scene-2 with shot 2-1; a count of 0 gives a scene without shots.
    project.timeline.scenes.clear();
    for (std::size_t s = 0; s < shotsPerScene.size(); ++s) {
        Scene scene;
        scene.uuid = "scene-" + std::to_string(s + 1);
        scene.name = std::to_string(s + 1);
        for (int n = 1; n <= shotsPerScene[s]; ++n)
            scene.shots.push_back(MakeShot(std::to_string(s + 1) + "-" + std::to_string(n),
                                           "Shot " + std::to_string(s + 1) + "." + std::to_string(n)));
        project.timeline.scenes.push_back(std::move(scene));
    }
}

}  // namespace vxai::testing
