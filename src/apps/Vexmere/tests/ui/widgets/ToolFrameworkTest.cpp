// The tool framework: the manager's switching through the facade's channels,
// the input bookkeeping of a tool, the widget's event forwarding and the
// Escape key, over the main window's own tool manager.

#include "UiHarness.h"  // the UI harness (the build links it by this line)
#include "ToolTestSupport.h"

#include "app-context/events/GradingEvents.h"
#include "ui/widgets/tools/ExposureSelection.h"
#include "ui/widgets/tools/MatchRegionSelection.h"
#include "ui/widgets/tools/ToolManager.h"

#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

#include <QWheelEvent>

#include <string>
#include <vector>

using namespace vxai::testing;
using vxai::eMouseButtonBits;
using vxai::ToolBase;
using vxai::ToolManager;

namespace {

// A tool that writes down what the manager asks of it.
class RecordingTool final : public ToolBase {
public:
    RecordingTool(std::string name, std::vector<std::string>& log) : ToolBase(std::move(name)), _log(log) {}
    void applyTool() override {}
    void drawInternal(QWidget*) override { ++draws; }
    void activate(const std::any& params, bool notify) override {
        _log.push_back(getToolName() + " on " + (notify ? "notify" : "quiet") +
                       (params.has_value() ? " " + std::to_string(std::any_cast<int>(params)) : ""));
    }
    void deActivate(bool notify) override { _log.push_back(getToolName() + " off " + (notify ? "notify" : "quiet")); }
    void updateParam(const std::any& param) override {
        _log.push_back(getToolName() + " param " + std::to_string(std::any_cast<int>(param)));
    }
    int draws = 0;

private:
    std::vector<std::string>& _log;
};

struct ToolsFixture {
    UiHarness ui;
    std::unique_ptr<vxai::MainWindow> window = ui.makeMainWindow();
    ToolManager& manager = *window->getToolManager();
    std::vector<std::string> log;
    RecordingTool* a = add("A");
    RecordingTool* b = add("B");

    RecordingTool* add(const std::string& name) {
        auto tool = std::make_unique<RecordingTool>(name, log);
        RecordingTool* raw = tool.get();
        manager.registerTool(std::move(tool));
        return raw;
    }
    void activate(std::optional<std::string> name, std::any params, bool notify) {
        ui.app().facade().activateToolFn(std::move(name), std::move(params), notify);
    }
};

TEST(ToolManagerTest, TheWindowRegistersExposureThenMatchRegionAndBindsBothChannels) {
    UiHarness ui;
    LogCapture capture;
    auto window = ui.makeMainWindow();
    ToolManager* manager = window->getToolManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->getAppToUI(), &ui.app().facade());
    EXPECT_NE(dynamic_cast<vxai::ExposureSelection*>(manager->getTool("Exposure Selection")), nullptr);
    EXPECT_NE(dynamic_cast<vxai::MatchRegionSelection*>(manager->getTool("Match Region Selection")), nullptr);
    EXPECT_EQ(manager->getActiveTool(), nullptr);
    const auto lines = capture.lines();
    const auto exposure = std::find(lines.begin(), lines.end(), "info: Registering tool: Exposure Selection");
    const auto match = std::find(lines.begin(), lines.end(), "info: Registering tool: Match Region Selection");
    ASSERT_NE(exposure, lines.end());
    ASSERT_NE(match, lines.end());
    EXPECT_LT(exposure, match);
    EXPECT_TRUE(ui.app().facade().activateToolFn.isBound());
    EXPECT_TRUE(ui.app().facade().updateActiveToolParamFn.isBound());
    window.reset();  // the manager unbinds with the window
    EXPECT_FALSE(ui.app().facade().activateToolFn.isBound());
    EXPECT_FALSE(ui.app().facade().updateActiveToolParamFn.isBound());
}

TEST(ToolManagerTest, SwitchingThroughTheChannels) {
    ToolsFixture f;
    struct Step {
        std::optional<std::string> name;
        std::any params;
        bool notify;
        std::vector<std::string> calls;  // what the tools were asked, in order
        const char* activeAfter;         // null: none
    };
    const Step steps[] = {
        {"A", 1, true, {"A on notify 1"}, "A"},
        // Switching passes the notify flag to both tools.
        {"B", 2, false, {"A off quiet", "B on quiet 2"}, "B"},
        // Re-activating the active tool runs its activate again, nothing else.
        {"B", 3, true, {"B on notify 3"}, "B"},
        // An unknown name deactivates the active tool and leaves none.
        {"Nope", {}, true, {"B off notify"}, nullptr},
        {"A", 4, true, {"A on notify 4"}, "A"},
        {std::nullopt, {}, false, {"A off quiet"}, nullptr},
        // Nothing active: deactivation asks nothing of anybody.
        {std::nullopt, {}, true, {}, nullptr},
    };
    for (const Step& s : steps) {
        f.log.clear();
        LogCapture capture;
        f.activate(s.name, s.params, s.notify);
        EXPECT_EQ(f.log, s.calls) << s.name.value_or("none");
        if (s.activeAfter) {
            ASSERT_NE(f.manager.getActiveTool(), nullptr);
            EXPECT_EQ(f.manager.getActiveTool()->getToolName(), s.activeAfter);
            EXPECT_TRUE(f.manager.isActiveTool(s.activeAfter));
        } else {
            EXPECT_EQ(f.manager.getActiveTool(), nullptr) << s.name.value_or("none");
        }
        EXPECT_EQ(capture.has("Failed to activate tool Nope"), s.name == std::string("Nope"));
    }
    // Parameters reach the active tool only, and nothing while none is active.
    f.log.clear();
    f.ui.app().facade().updateActiveToolParamFn(std::any(7));
    EXPECT_TRUE(f.log.empty());
    f.activate("B", 5, true);
    f.log.clear();
    f.ui.app().facade().updateActiveToolParamFn(std::any(8));
    EXPECT_EQ(f.log, std::vector<std::string>{"B param 8"});
    // The direct call answers whether a tool was found.
    EXPECT_FALSE(f.manager.activate("Nope", {}, false));
    EXPECT_TRUE(f.manager.registerWidget("A", f.window.get()));
    EXPECT_FALSE(f.manager.registerWidget("Nope", f.window.get()));
}

TEST(ToolWidgetTest, ButtonsAndPositionsReachOnlyTheActiveToolForItsOwnWidgets) {
    ToolsFixture f;
    Surface w(QSize(800, 450));
    Surface other(QSize(100, 100));
    ASSERT_EQ(w.getToolManager(), &f.manager);  // found through the main window
    f.manager.registerWidget("A", &w);
    f.manager.registerWidget("B", &w);

    // Nothing active: input is dropped.
    Press(w, {5, 5});
    EXPECT_EQ(f.a->getMouseButtons(&w), 0u);
    EXPECT_FALSE(f.a->getMouseDownPos(&w));
    Release(w, {5, 5});

    f.activate("A", 0, true);
    struct Button {
        Qt::MouseButton qt;
        unsigned bit;
    };
    const Button map[] = {{Qt::LeftButton, 1}, {Qt::MiddleButton, 2}, {Qt::RightButton, 4},
                          {Qt::BackButton, 8}, {Qt::ForwardButton, 16}};
    unsigned held = 0;
    for (const Button& b : map) {
        EXPECT_EQ(vxai::ToolWidget::mapMouseButton(b.qt), b.bit);
        Press(w, {10, 20}, b.qt);
        held |= b.bit;
        EXPECT_EQ(f.a->getMouseButtons(&w), held);
    }
    EXPECT_TRUE(f.a->isMouseButtonDown(eMouseButtonBits::Middle, &w));
    EXPECT_EQ(f.a->getMouseDownPos(&w), glm::ivec2(10, 20));
    for (const Button& b : map) {
        Release(w, {30, 40}, b.qt);
        held &= ~b.bit;
        EXPECT_EQ(f.a->getMouseButtons(&w), held);
    }
    EXPECT_FALSE(f.a->getMouseDownPos(&w));
    EXPECT_EQ(f.a->getMouseUpPos(&w), glm::ivec2(30, 40));
    EXPECT_EQ(f.b->getMouseButtons(&w), 0u);  // the inactive tool heard nothing
    {
        LogCapture capture;
        EXPECT_EQ(vxai::ToolWidget::mapMouseButton(Qt::ExtraButton4), 1u);
        EXPECT_TRUE(capture.has("warning: No mouse button map for"));
    }

    // Positions round half away from zero.
    struct Rounding {
        QPointF local;
        glm::ivec2 pixel;
    };
    for (const Rounding& r : {Rounding{{10.5, -10.5}, {11, -11}}, Rounding{{10.49, 2.5}, {10, 3}},
                              Rounding{{-0.5, 0.4}, {-1, 0}}}) {
        Move(w, r.local, Qt::NoButton);
        EXPECT_EQ(f.a->getCurrentMousePos(&w), r.pixel) << r.local.x() << " " << r.local.y();
    }

    // The canvas follows the widget's size.
    w.resize(640, 360);
    EXPECT_EQ(f.a->inputState(&w)->canvasTopLeft, glm::ivec2(0, 0));
    EXPECT_EQ(f.a->inputState(&w)->canvasBottomRight, glm::ivec2(639, 359));

    // Keys, enter and leave.
    Key(w, QEvent::KeyPress, Qt::Key_A);
    EXPECT_TRUE(f.a->isKeyDown(Qt::Key_A, &w));
    Key(w, QEvent::KeyRelease, Qt::Key_A);
    EXPECT_FALSE(f.a->isKeyDown(Qt::Key_A, &w));
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), w.mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(&w, &enter);
    EXPECT_TRUE(f.a->inputState(&w)->mouseInside);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&w, &leave);
    EXPECT_FALSE(f.a->inputState(&w)->mouseInside);

    // A widget the tool does not serve changes nothing in it.
    Press(other, {3, 3});
    EXPECT_FALSE(f.a->getMouseDownPos(&other));
    EXPECT_FALSE(f.a->isRegistered(&other));

    // The active tool paints over its widget, after the widget.
    const int before = f.a->draws;
    (void)w.grab();
    EXPECT_GT(f.a->draws, before);
    (void)other.grab();
}

TEST(ToolWidgetTest, TheManagerSourceStandsInForTheMainWindow) {
    UiApplication();
    ToolManager manager(nullptr);  // no facade: nothing is bound
    vxai::SetToolManagerSource([&manager] { return &manager; });
    {
        Surface w(QSize(10, 10));
        EXPECT_EQ(w.getToolManager(), &manager);
        EXPECT_EQ(w.getActiveTool(), nullptr);
    }
    vxai::SetToolManagerSource(nullptr);
    UiHarness ui;
    auto window = ui.makeMainWindow();
    Surface w(QSize(10, 10));
    EXPECT_EQ(w.getToolManager(), window->getToolManager());
}

TEST(ToolWidgetTest, EscapeOnlyPostsTheDeactivationAndTheWindowsEscapeSwitchesOff) {
    ToolsFixture f;
    Surface w(QSize(200, 100));
    f.manager.registerWidget("A", &w);
    f.activate("A", 0, true);
    PostedMessages posted(f.ui.app());
    f.log.clear();
    Key(w, QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_TRUE(f.log.empty());  // the widget switches nothing off itself
    EXPECT_TRUE(f.manager.isActiveTool("A"));
    EXPECT_FALSE(f.a->isKeyDown(Qt::Key_Escape, &w));
    const auto requests = posted.of<vxai::uievent::ActivateTool>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted.targetsOf<vxai::uievent::ActivateTool>(), std::vector<vxai::Target>{vxai::Target_App});
    EXPECT_FALSE(requests[0].toolName);
    EXPECT_FALSE(requests[0].parameters.has_value());
    EXPECT_TRUE(requests[0].flag);

    // Escape that reaches the window, and disableTool, switch off with notify.
    Key(*f.window, QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(f.log, std::vector<std::string>{"A off notify"});
    EXPECT_EQ(f.manager.getActiveTool(), nullptr);
    f.activate("B", 1, false);
    f.log.clear();
    f.window->disableTool();
    EXPECT_EQ(f.log, std::vector<std::string>{"B off notify"});
}

}  // namespace
