// The scopes page's buttons, the tab container's pages and the shot settings
// page over the real facade and UI state: what a choice posts, and that
// following the application posts nothing.

#include "UiHarness.h"  // the UI harness (the build links it by this line)

#include "app-context/context/UIState.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/facade/AppToUI.h"
#include "project-state/ProjectState.h"
#include "ui/shell/PlaceholderPanel.h"
#include "ui/scopes/ScopesAndShotSettingsPanel.h"
#include "ui/scopes/ScopesPanel.h"
#include "ui/scopes/ScopesVideoWidget.h"
#include "ui/scopes/ShotSettingsPanel.h"
#include "ui/match/VersionsPanel.h"
#include "ui/widgets/ToolButton.h"

#include "Core/LUTCache.h"
#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QStackedWidget>
#include <QToolButton>

#include <any>
#include <string>
#include <utility>
#include <vector>

using namespace vxai;
using namespace vxai::testing;

namespace {

using Changed = std::pair<int, int>;
// Flattens the recorded posts to (scope, state) number pairs, so that one EXPECT_EQ against a list
// checks values, order and count together.
std::vector<Changed> Pairs(const PostedMessages& r) {
    std::vector<Changed> out;
    for (const auto& m : r.of<uievent::ScopeChanged>()) out.emplace_back(m.activeScope, m.scopeState);
    return out;
}

// One output transform and two IDTs. The second IDT gives the settings test an entry other than
// kDefaultIDTUID to choose, and that test expects the profile box to hold exactly these two.
AppHarness::Options WithIdts() {
    AppHarness::Options o;
    o.gpu = true;
    o.lookFolder = MakeTransformLookFolder({{"ODT-A", "Rec.709"}},
                                           {{kDefaultIDTUID, "REC709 IDT"}, {"IDT-LOG", "ARRI LOG-C"}});
    return o;
}

class ScopesContainerTest : public ::testing::Test {
protected:
    // The panel gets the facade before it is shown, and the events of the first show are handled
    // before the record is cleared. The tests therefore start from an empty record and count just
    // the posts they cause.
    ScopesContainerTest() {
        panel.setAttribute(Qt::WA_DontShowOnScreen);
        panel.resize(800, 400);
        panel.initialize(&ui.app().facade());
        panel.show();
        UiHarness::processEvents();
        posted.clear();
    }
    const ScopesPanel::Form& scopes() const { return panel.form()._scopesWidget->form(); }
    QWidget* currentPage() const { return panel.form()._scopesOrShotSettingsStackedStackedWidget->currentWidget(); }

    // Members are destroyed in reverse order, so the panel goes first, while the recorder and the
    // application it was initialised with still exist.
    UiHarness ui{WithIdts()};
    PostedMessages posted{ui.app()};
    ScopesAndShotSettingsPanel panel;
};

TEST_F(ScopesContainerTest, ScopeButtonsPostOnlyChangesAndTheSwitchPostsEachToggle) {
    const auto& f = scopes();
    EXPECT_TRUE(f._waveformToolButton->isChecked());
    f._waveformToolButton->click();  // checked already
    EXPECT_TRUE(f._waveformToolButton->isChecked());
    EXPECT_TRUE(posted.of<uievent::ScopeChanged>().empty());
    // Each number is the activeScope value expected in the post of the button beside it. The
    // waveform is missing because it is the scope the panel starts with.
    const std::pair<ToolButton*, int> buttons[] = {
        {f._paradeToolButton, 2}, {f._vectorScopeToolButton, 3}, {f._orvelleZonesToolButton, 4}};
    std::vector<Changed> expected;
    for (const auto& [button, scope] : buttons) {
        button->click();
        EXPECT_TRUE(button->isChecked());
        EXPECT_FALSE(f._waveformToolButton->isChecked());
        expected.emplace_back(scope, 0);
    }
    // The scope stays at 4, the last button clicked above, while the state goes from 0 to 1 and
    // back to 0. That gives the two extra pairs {4, 1} and {4, 0}.
    f._singleOrDualToolButtton->click();
    f._singleOrDualToolButtton->click();
    expected.insert(expected.end(), {{4, 1}, {4, 0}});
    EXPECT_EQ(Pairs(posted), expected);
    EXPECT_EQ(f._scopesContainer->scopeState(), SingleDualToneState::Single);
    // The ramps and the pop-out button are hidden and disabled.
    for (ToolButton* b : {f._toneMapToolButton, f._saturationRampToolButton, f._exposureRampToolButton,
                          f._popupScopesToFloatingWindowToolButton}) {
        EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    }
    EXPECT_EQ(f._vectorScopeToolButton->toolTip(), "Vectorscope");
}

TEST_F(ScopesContainerTest, TabsSwitchPagesAndShowTabReturnsToTheScopesOnly) {
    const auto& f = panel.form();
    EXPECT_EQ(currentPage(), f._scopesWidget);
    EXPECT_TRUE(f._scopesToolButton->isChecked());
    EXPECT_FALSE(f._shotSettingsToolButton->isVisible());
    EXPECT_FALSE(f._shotSettingsToolButton->isEnabled());
    EXPECT_TRUE(ui.app().facade().refreshVersionsFn.isBound());  // the versions page is initialised
    f._versionsToolButton->click();
    EXPECT_EQ(currentPage(), f._versionsPanel);
    // Requests for tabs 6 and 7 leave the page alone. The versions page is open at this point, so
    // a wrong jump to the scopes would show.
    panel.showTab(ShowWidgetTab(6));
    panel.showTab(ShowWidgetTab(7));
    EXPECT_EQ(currentPage(), f._versionsPanel);
    panel.showTab(ShowWidgetTab(4));
    EXPECT_EQ(currentPage(), f._scopesWidget);
    EXPECT_TRUE(f._scopesToolButton->isChecked());
    EXPECT_FALSE(f._versionsToolButton->isChecked());
    // Asked again from the scopes page, tab 6 still moves nothing, so the result does not depend
    // on which of the two pages is open.
    panel.showTab(ShowWidgetTab(6));
    EXPECT_EQ(currentPage(), f._scopesWidget);
    EXPECT_TRUE(posted.of<uievent::ScopeChanged>().empty());
}

TEST_F(ScopesContainerTest, ShotSettingsFollowTheActiveShotSilentlyAndPostTheUsersChoice) {
    const ShotSettingsPanel& settings = *panel.form()._shotSettingsWidget;
    QComboBox* box = settings.form()._cameraProfileComboBox;
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->currentData().toString().toStdString(), kDefaultIDTUID);
    EXPECT_EQ(settings.form()._cameraComboBox->count(), 0);
    EXPECT_EQ(settings.form()._aspectRatioComboBox->count(), 0);

    Shot logShot("S1", "log");
    logShot.idtUUID = "IDT-LOG";
    Shot plain("S2", "plain");
    plain.idtUUID.reset();
    ui.app().context().getProjectState().appendSceneWithNewShots({logShot, plain});
    ui.app().facade().updateShotSettingsFn("S1");
    EXPECT_EQ(box->currentData().toString(), "IDT-LOG");
    ui.app().facade().updateShotSettingsFn("S2");  // no IDT of its own: the default
    EXPECT_EQ(box->currentData().toString().toStdString(), kDefaultIDTUID);
    // The default in the box is a display fallback. Following a shot must not write it into the
    // project, where S2 still has no IDT.
    EXPECT_FALSE(ui.app().context().getProjectState().findShotByUUID(std::string("S2"))->idtUUID);
    {
        LogCapture log;
        // An unknown shot is logged once and leaves the box as it was, on the default shown for
        // S2.
        ui.app().facade().updateShotSettingsFn("nope");
        EXPECT_EQ(log.count("ShotSettings: invalid activated shot: nope"), 1);
    }
    EXPECT_EQ(box->currentData().toString().toStdString(), kDefaultIDTUID);
    EXPECT_TRUE(posted.of<uievent::IdtChanged>().empty());

    // A choice without an active shot is refused; with one it posts the IDT and the shot.
    {
        LogCapture log;
        // The box stands on the default, so this is a real change of index; QComboBox emits no
        // change signal when the same index is set again. The facade calls above followed shots
        // without making one active in the UI state, hence the refusal.
        box->setCurrentIndex(box->findData("IDT-LOG"));
        EXPECT_EQ(log.count("Can't set IDT; no current shot"), 1);
    }
    EXPECT_TRUE(posted.of<uievent::IdtChanged>().empty());
    ui.app().context().getUIState().timeline.activeShotUuid = "S2";
    // The refused choice left the box on IDT-LOG, so going back to the default is again a change
    // of index and gives exactly one post.
    box->setCurrentIndex(box->findData(QString(kDefaultIDTUID)));
    const auto changes = posted.of<uievent::IdtChanged>();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].idt, kDefaultIDTUID);
    EXPECT_EQ(changes[0].shotUuid, "S2");
}

TEST(ShotSettingsPanelTest, ACacheWithoutIdtsLeavesTheProfileBoxEmpty) {
    AppHarness::Options o;
    o.gpu = true;
    o.lookFolder = MakeTransformLookFolder({{"ODT-A", "Rec.709"}}, {});
    UiHarness ui(o);
    ShotSettingsPanel panel;
    panel.initialize(&ui.app().facade());
    EXPECT_EQ(panel.form()._cameraProfileComboBox->count(), 0);
    // With no entries in the box even the default IDT cannot be selected, and the call reports
    // that by returning false.
    EXPECT_FALSE(panel.selectCameraProfileByUUID(kDefaultIDTUID, true));
}

}  // namespace
