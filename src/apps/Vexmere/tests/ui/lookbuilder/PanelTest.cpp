// The look-building panel over the real facade: what it shows from the
// parameters, and what every user action and channel call posts.

#include "UiHarness.h"
#include "ChromaloomTestSupport.h"
#include "GradingTestSupport.h"

#include "app-context/events/GradingEvents.h"
#include "app-context/events/LookEvents.h"
#include "app-context/events/ReferenceEvents.h"
#include "app-context/grading/App_Grading.h"
#include "project-state/ProjectState.h"
#include "ui/lookbuilder/ChromaloomListWidget.h"
#include "ui/lookbuilder/ChromaloomPopup.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/lookbuilder/GaugeControl.h"
#include "ui/widgets/SearchPaths.h"
#include "ui/widgets/ToolButton.h"

#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QMouseEvent>

using namespace vxai;
using namespace vxai::testing;

namespace {

// Binds a real panel to the application's facade and watches both sides: tests act on widgets,
// panel methods or facade channels, then read the widgets back or look at what was posted. Posted
// messages pile up in `posted` until a test clears it, so counts cover everything since the last
// clear. Most tests call activate() first, because without an active shot the panel keeps its
// changes to itself. Members are destroyed in reverse order, so the panel goes before the pointer
// pin and the application it uses.
class PanelTest : public ::testing::Test {
protected:
    // The default folder has documents for each stage; a derived fixture passes another list to
    // leave a stage empty. Shot "A" exists from the start but is not active yet.
    explicit PanelTest(std::vector<StageDoc> docs = OneDocPerStage())
        : ui(StageOptions(docs)), pin(true), usePin(pin) {
        ui.app().context().getProjectState().appendSceneWithNewShots({Shot("A", "a")});
        panel.initialize(&ui.app().facade());
    }
    Ui::Chromaloom& f() { return panel.form(); }
    AppToUI& facade() { return ui.app().facade(); }
    // Sets the active shot both in the UI state and through the panel's channel, since tests
    // depend on both. Draining and clearing afterwards removes the traffic this causes, so a test
    // counts from zero.
    void activate(const char* uuid = "A") {
        facade().getUIState().timeline.activeShotUuid = uuid;
        facade().chromaloomActiveShotFn(std::optional<std::string>(uuid));
        ui.app().drainBus();
        posted.clear();
    }
    // Does not empty the record: a second call returns the earlier changes again, so tests index
    // into it or clear `posted` between steps.
    std::vector<uievent::CmParamsChanged> changes() const { return posted.of<uievent::CmParamsChanged>(); }
    // A press gives true and a release false, so {true, false} is one complete gesture.
    std::vector<bool> mouse() const {
        std::vector<bool> out;
        for (auto& m : posted.of<uievent::GradingByMouse>()) out.push_back(m.begin);
        return out;
    }
    // The position inside the widget stays at (3, 3) and only the last point moves, so the
    // distance comes from that point alone. With dx and dy at 0 it is a plain press and release.
    void drag(QWidget& w, int dx, int dy = 0) {
        const QPoint home(400, 400);
        SendMouse(w, QEvent::MouseButtonPress, {3, 3}, Qt::LeftButton, home);
        SendMouse(w, QEvent::MouseMove, {3, 3}, Qt::NoButton, home + QPoint(dx, dy));
        SendMouse(w, QEvent::MouseButtonRelease, {3, 3}, Qt::LeftButton, home);
    }

    UiHarness ui;
    PostedMessages posted{ui.app()};
    // Must be declared before `usePin`, which is constructed from it, and it has to outlive
    // `usePin`.
    FakePointerPin pin;
    ScopedPointerPin usePin;
    Chromaloom panel;
};

// Each stage's reset and on/off buttons are whole inside their header (two
// 28 px buttons once shared a 40 px header, and the power icon showed half).
TEST_F(PanelTest, StageButtonsAreWholeInsideTheirHeaders) {
    panel.setAttribute(Qt::WA_DontShowOnScreen);
    panel.resize(1900, 700);
    panel.show();
    UiHarness::processEvents();
    // Matches by object name: "_resetPrintToolButton" and "_contrastToggleToolButton" fit,
    // "_crunchResetToolButton" does not, because "reset" must follow the underscore directly.
    const auto buttons = panel.findChildren<QWidget*>(QRegularExpression("^_(reset\\w+|\\w+Toggle)ToolButton$"));
    // Guards the loop below, which would pass without checking anything if renamed buttons no
    // longer matched.
    EXPECT_GE(buttons.size(), 8);
    for (const QWidget* b : buttons) {
        EXPECT_GE(b->height(), 28) << b->objectName().toStdString();
        // geometry() is in the parent's coordinates, so it is compared with the parent's rect(),
        // which starts at (0, 0).
        EXPECT_TRUE(b->parentWidget()->rect().contains(b->geometry())) << b->objectName().toStdString();
    }
}

TEST_F(PanelTest, ParametersMapOntoTheControls) {
    EXPECT_FALSE(f()._publishX01ToolButton->isEnabled());
    EXPECT_FALSE(f()._importX01ToolButton->isEnabled());
    EXPECT_FALSE(f()._contrastToggleToolButton->isEnabled());
    EXPECT_TRUE(f()._showLookLockToolButton->isHidden());
    // Every stage mix steps by 0.01 (the wheel moves the Post mix by a hundredth too).
    for (DoubleSpinBox* s : {f()._negativeDoubleSpinBox, f()._printDoubleSpinBox, f()._contrastDoubleSpinBox,
                             f()._postDoubleSpinBox})
        EXPECT_DOUBLE_EQ(s->singleStep(), 0.01) << s->objectName().toStdString();

    CMParams p;
    p.negativeGamutMix = 1.0;
    p.subtractiveC = 1.0;
    p.pushPull = 1.0;
    p.printGamutMix = 0.5;
    // NEG-2 is stored under "Major" rather than "Negative", so this uid alone has to move the
    // negative stage to another group.
    p.negativeGamutUID = "NEG-2";
    panel.setParams(p);
    // Stage mixes run over positions 0 to 99: a mix of 1.0 is 99, and 0.5 is 49.5, shown as 50.
    EXPECT_EQ(f()._negativeSlider->value(), 99);
    EXPECT_EQ(f()._printSlider->value(), 50);
    EXPECT_EQ(f()._cyanSlider->value(), 50);
    // Other sliders have scales of their own: a push/pull of 1.0 sits at 33, a cyan of 1.0 at 50.
    EXPECT_EQ(f()._pushPullSlider->value(), 33);
    EXPECT_FLOAT_EQ(static_cast<float>(f()._negativeDoubleSpinBox->value()), 1.0f);
    // The negative stage follows the document's group.
    EXPECT_EQ(panel.stage(ChromaloomVariationType::Negative)->getActiveVariationType(),
              ChromaloomVariationType::Major);
    EXPECT_FALSE(f()._negativeImagePlaceHolder->image().isNull());

    // Edits are posted only with an active shot; this also clears the record, so the slider move
    // below is the first change counted.
    activate();
    // A user move of the Cyan slider to 73 is Cyan 1.23 in the box and the message.
    f()._cyanSlider->setValue(73);
    EXPECT_NEAR(f()._cyanDoubleSpinBox->value(), 1.23, 1e-6);
    ASSERT_EQ(changes().size(), 1u);
    EXPECT_NEAR(changes()[0].params.subtractiveC, 1.23, 1e-9);
    EXPECT_EQ(changes()[0].shotUuid, std::optional<std::string>("A"));
    EXPECT_TRUE(changes()[0].params.subtractiveFlag);
    // A Negative slider moved to 0 is a mix of 0.
    f()._negativeSlider->setValue(0);
    EXPECT_DOUBLE_EQ(panel.getParams().negativeGamutMix, 0.0);
}

TEST_F(PanelTest, SetParamsIsSilentAndADragIsOneGesture) {
    activate();
    CMParams p;
    p.printGamutUID = "PRT-1";
    p.printGamutMix = 0.5;
    panel.setParams(p);
    panel.setParams(p);
    ui.app().drainBus();
    // Counts messages of all types, so setting parameters may not even announce a gesture. The
    // second identical call above must be silent as well.
    EXPECT_EQ(posted.size(), 0u);

    // 100 px add 0.1 of the range, which is 9.9 positions: 50 + 9.9 = 59.9, cut down to 59.
    drag(*f()._negativeSlider->control(), 100);  // 50/99 + 0.1: position 59
    EXPECT_EQ(mouse(), (std::vector<bool>{true, false}));
    ASSERT_EQ(changes().size(), 1u);
    // The message carries the value of the whole position, 59/99 or about 0.596, not the unrounded
    // 0.605 of the drag.
    EXPECT_NEAR(changes()[0].params.negativeGamutMix, 59.0 / 99.0, 1e-9);
    EXPECT_EQ(f()._negativeSlider->value(), 59);
    // Pressing a spin box and a gauge posts one pair each, however often the parameters were set.
    posted.clear();
    panel.setParams(p);
    SendMouse(*f()._cyanDoubleSpinBox, QEvent::MouseButtonPress, {3, 3}, Qt::LeftButton);
    SendMouse(*f()._cyanDoubleSpinBox, QEvent::MouseButtonRelease, {3, 3}, Qt::LeftButton);
    // A drag of no distance: the gauge must announce the gesture even though its value stays put.
    drag(*f()._crunchGaugeControl->sliderControl(), 0);
    EXPECT_EQ(mouse(), (std::vector<bool>{true, false, true, false}));
}

TEST_F(PanelTest, StageResetsSelectTheIdentityAndTheNeutralMix) {
    activate();
    CMParams p;
    p.printGamutUID = "PRT-1";
    p.printGamutMix = 0.9;
    p.printGamutFlag = true;
    panel.setParams(p);
    f()._resetPrintToolButton->click();
    // The reset posts two changes. The second is the one that holds the finished result, so the
    // checks read index 1.
    ASSERT_EQ(changes().size(), 2u);
    EXPECT_EQ(changes()[1].params.printGamutUID, std::nullopt);
    EXPECT_DOUBLE_EQ(changes()[1].params.printGamutMix, 0.5);
    EXPECT_FALSE(changes()[1].params.printGamutFlag);

    posted.clear();
    // With the stage already neutral, the same button has nothing to change and must stay silent.
    panel.setParams(CMParams{});
    f()._resetPrintToolButton->click();
    EXPECT_TRUE(changes().empty());

    // Crunch reset after 0.7: one change, flag off, toggle unchecked.
    CMParams c;
    c.crunchAmount = 0.7;
    c.crunchFlag = true;
    panel.setParams(c);
    f()._crunchResetToolButton->click();
    ASSERT_EQ(changes().size(), 1u);
    EXPECT_DOUBLE_EQ(changes()[0].params.crunchAmount, 0.0);
    EXPECT_FALSE(changes()[0].params.crunchFlag);
    EXPECT_FALSE(f()._crunchToggleToolButton->isChecked());
    // The subtractive reset with neutral values posts nothing.
    posted.clear();
    panel.setParams(CMParams{});
    f()._subtractiveResetToolButton->click();
    EXPECT_TRUE(changes().empty());
}

TEST_F(PanelTest, ChevronsWrapAroundTheGroup) {
    activate();
    panel.setParams(CMParams{});
    ChromaloomDocHelper* prints = panel.stage(ChromaloomVariationType::Print);
    // Two print documents plus the entry for no document at index 0, which is where neutral
    // parameters leave the stage.
    ASSERT_EQ(prints->getDocDataVector().size(), 3u);
    // One step back from index 0 wraps to index 2, PRT-2; one step forward from there wraps to
    // index 0, whose uid is empty.
    f()._printPrevToolButton->click();
    EXPECT_EQ(prints->getCurrentIndex(), 2);
    ASSERT_EQ(changes().size(), 1u);
    EXPECT_EQ(changes()[0].params.printGamutUID, std::optional<std::string>("PRT-2"));
    EXPECT_TRUE(changes()[0].params.printGamutFlag);
    f()._printNextToolButton->click();
    EXPECT_EQ(prints->getCurrentIndex(), 0);
    EXPECT_EQ(changes().back().params.printGamutUID, std::nullopt);
}

TEST_F(PanelTest, StageFlagsAndToggles) {
    activate();
    CMParams p;
    p.printContrastUID = "CON-1";
    p.printContrastFlag = true;
    p.negativeGamutUID = "NEG-1";
    p.negativeFlag = true;
    panel.setParams(p);
    // Refreshes the contrast toggle from the parameters just set, so that the next steps can see
    // it go from enabled to disabled.
    panel.checkContrast();
    EXPECT_TRUE(f()._contrastToggleToolButton->isEnabled());
    // A mix of zero clears the flag of either stage, but only the contrast toggle is disabled with
    // it; the negative toggle below stays enabled.
    panel.setContrastMix(0.0);
    EXPECT_FALSE(panel.getParams().printContrastFlag);
    EXPECT_FALSE(f()._contrastToggleToolButton->isEnabled());
    panel.setNegativeMix(0.0);
    EXPECT_FALSE(panel.getParams().negativeFlag);
    EXPECT_TRUE(f()._negativeToggleToolButton->isEnabled());
    // Push/pull alone sets its flag and checks the Subtractive button; setParams shows subtractiveFlag.
    panel.setPushPull(1.5);
    EXPECT_TRUE(panel.getParams().pushPullFlag);
    EXPECT_FALSE(panel.getParams().subtractiveFlag);
    EXPECT_TRUE(f()._subtractiveToggleToolButton->isChecked());
    // Hands the panel its own parameters: the button is redrawn from subtractiveFlag, which is
    // still false, and loses the check that push/pull gave it.
    panel.setParams(panel.getParams());
    EXPECT_FALSE(f()._subtractiveToggleToolButton->isChecked());
    // A NaN mix always counts as a change.
    posted.clear();
    // NaN is unequal even to itself, so the second call cannot be recognised as a repeat and posts
    // again.
    panel.setPrintMix(std::nan(""));
    panel.setPrintMix(std::nan(""));
    EXPECT_EQ(changes().size(), 2u);
}

TEST_F(PanelTest, BlendDragsClampAndPostTheBlend) {
    activate();
    facade().getUIState().showLookIntensity = 0.5f;
    // The blend is 0 to 1 in the state and in messages but a percentage in the box, so 0.5 reads
    // 50. Coming from the application, it must not be posted back.
    facade().updateShowLookIntensityFn();
    EXPECT_DOUBLE_EQ(f()._showLookSpinBox->value(), 50.0);
    EXPECT_TRUE(posted.of<uievent::ValueChanged>().empty());
    f()._showLookSlider->resize(24, 120);
    // Negative dy is upwards and raises the blend. 3000 px is far beyond the 120 px slider, so the
    // value stops at 1.0, and the whole drag posts a single message.
    drag(*f()._showLookSlider, 0, -3000);
    auto blends = posted.of<uievent::ValueChanged>();
    ASSERT_EQ(blends.size(), 1u);
    EXPECT_EQ(blends[0].id, UIValueID::kShowLookIntensity);
    EXPECT_FLOAT_EQ(blends[0].value, 1.0f);
    EXPECT_EQ(posted.targetsOf<uievent::ValueChanged>()[0], Target_Grading);
    EXPECT_DOUBLE_EQ(f()._showLookSpinBox->value(), 100.0);
    EXPECT_EQ(mouse(), (std::vector<bool>{true, false}));

    posted.clear();
    facade().updateShowLookIntensityFn();  // back to 0.5
    drag(*f()._showLookSlider, 0, 1000);
    blends = posted.of<uievent::ValueChanged>();
    ASSERT_EQ(blends.size(), 1u);
    EXPECT_FLOAT_EQ(blends[0].value, 0.0f);
}

TEST_F(PanelTest, SaveIsEnabledWhileTheParametersDifferFromTheBoundLook) {
    activate();
    X01Doc look;
    look.uid = "LOOK-1";
    look.name = "Bound";
    CMParams lookParams;
    lookParams.sat = 0.25;
    lookParams.satFlag = true;
    look.setCMParams(lookParams);
    // The document goes into the cache without being saved, so the panel can find it by uid. It is
    // moved from here, so the checks below use `lookParams` instead of `look`.
    facade().getLUTCache()->addUnsavedShowLookDoc(std::move(look));

    // Binding loads the look's parameters into the panel. That is one change for the shot, and as
    // both sides are then equal, Save stays disabled.
    panel.updateWithShowlook(std::string("LOOK-1"));
    ASSERT_EQ(changes().size(), 1u);  // the shot's parameters were neutral
    EXPECT_FALSE(f()._publishX01ToolButton->isEnabled());
    CMParams changed = lookParams;
    changed.temp = 100;
    panel.setParams(changed);
    EXPECT_TRUE(f()._publishX01ToolButton->isEnabled());
    panel.setParams(lookParams);
    EXPECT_FALSE(f()._publishX01ToolButton->isEnabled());
    // Reset goes by a different rule than Save: the parameters equal the look's but are not
    // neutral, so there is still something to reset.
    EXPECT_TRUE(f()._resetToolButton->isEnabled());
    // Binding again to the same look, or to none while neutral, posts nothing more.
    posted.clear();
    panel.updateWithShowlook(std::string("LOOK-1"));
    EXPECT_TRUE(changes().empty());
    // Neutral parameters come first; unbinding the look then finds nothing left to change.
    panel.setParams(CMParams{});
    panel.updateWithShowlook(std::nullopt);
    EXPECT_TRUE(changes().empty());
}

TEST_F(PanelTest, ChannelsUpdateTheToolBarAndTheLock) {
    activate();
    CMParams p;
    p.sat = 0.5;
    facade().setChromaloomParamsFn(p);
    EXPECT_TRUE(f()._resetToolButton->isEnabled());
    EXPECT_TRUE(f()._bypassToolButton->isEnabled());
    facade().disableChromaloomControlsFn();
    for (ToolButton* b : {f()._publishX01ToolButton, f()._importX01ToolButton, f()._resetToolButton,
                          f()._bypassToolButton})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    facade().setLookLockedFn(true);
    EXPECT_TRUE(f()._showLookLockToolButton->isChecked());
    EXPECT_FALSE(f()._showLookResetToolButton->isEnabled());
    // Losing the shot releases the lock and its effect on the reset button, but keeps the
    // parameters, as the 0.5 below shows.
    facade().chromaloomActiveShotFn(std::nullopt);
    EXPECT_FALSE(f()._showLookLockToolButton->isChecked());
    EXPECT_TRUE(f()._showLookResetToolButton->isEnabled());
    EXPECT_DOUBLE_EQ(panel.getParams().sat, 0.5);  // kept
    {
        // The block ends this capture before the next one starts, so each count covers only its
        // own step.
        LogCapture log;
        facade().openChromaloomPopupFn(6);
        EXPECT_EQ(log.count("Chromaloom popup not opened: no active shot or variation type 6"), 1);
        EXPECT_TRUE(panel.findChildren<ChromaloomPopup*>().empty());
    }
    // Without an active shot a change stays in the panel.
    LogCapture log;
    panel.setCyan(1.2);
    ui.app().drainBus();
    EXPECT_EQ(log.count("No Active Shot Specified in Chromaloom"), 1);
    // Nothing has been cleared since activate(), so this also shows that the parameters set
    // through the channel at the start were not posted.
    EXPECT_TRUE(changes().empty());
}

TEST_F(PanelTest, DoubleClicksOnPicturesAskForThePopup) {
    // Sends the double-click event straight to the widget, without the press and release that come
    // before it in real use.
    auto dbl = [](QWidget& w) {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(&w, &e);
    };
    dbl(*f()._printImagePlaceHolder);  // no active shot: nothing
    ui.app().drainBus();
    EXPECT_TRUE(posted.of<uievent::OpenChromaloomPopup>().empty());
    activate();
    dbl(*f()._printImagePlaceHolder);
    dbl(*f()._negativeImagePlaceHolder);
    LogCapture log;
    // This picture belongs to no single stage and reports type -1, which falls back to 0. That is
    // why the last request has the same kind as the negative picture's.
    dbl(*f()._dynamicPreviewLabel);
    EXPECT_EQ(log.count("Invalid variation type -1, setting to 'Film'"), 1);
    const auto opens = posted.of<uievent::OpenChromaloomPopup>();
    ASSERT_EQ(opens.size(), 3u);
    EXPECT_EQ(opens[0].kind, 6);
    EXPECT_EQ(opens[1].kind, 0);
    EXPECT_EQ(opens[2].kind, 0);
    EXPECT_EQ(opens[0].shotUuid, "A");
    EXPECT_EQ(opens[0].size, glm::ivec2(480, 270));
    // The timeline loses its active shot (the application disables the page):
    // the pictures ask for no popup of the shot that was active.
    posted.clear();
    // Both are needed to imitate the application: the state loses its active shot, and the channel
    // disables the panel's controls.
    facade().getUIState().timeline.activeShotUuid.reset();
    facade().disableChromaloomControlsFn();
    dbl(*f()._printImagePlaceHolder);
    dbl(*f()._dynamicPreviewLabel);
    ui.app().drainBus();
    EXPECT_TRUE(posted.of<uievent::OpenChromaloomPopup>().empty());
}

TEST_F(PanelTest, TheOpenChannelShowsOneVariationPopupWithTheStagesDocuments) {
    activate();
    facade().openChromaloomPopupFn(6);
    auto popups = panel.findChildren<ChromaloomPopup*>();
    ASSERT_EQ(popups.size(), 1);
    ChromaloomPopup* popup = popups[0];
    EXPECT_EQ(popup->windowTitle(), "Print");
    EXPECT_EQ(popup->shownGroup(), 6);
    EXPECT_EQ(popup->form()._listWidget->count(), 3);  // "Off", Print A, Print B
    // The negative family of "Major" holds one document, Minor none: its button is off.
    EXPECT_TRUE(popup->form().groupButtons[1]->isEnabled());
    EXPECT_FALSE(popup->form().groupButtons[2]->isEnabled());
    facade().openChromaloomPopupFn(5);  // one at a time
    EXPECT_EQ(panel.findChildren<ChromaloomPopup*>().size(), 1);
    ui.app().drainBus();
    posted.clear();
    // Deleting the popup by hand stands for closing it, and its end must post exactly one close
    // message.
    delete popup;
    ui.app().drainBus();
    EXPECT_EQ(posted.of<uievent::CloseChromaloomPopup>().size(), 1u);
    // Closed, the next request opens a new one; a panel destroyed with it open posts nothing.
    facade().openChromaloomPopupFn(7);
    ASSERT_EQ(panel.findChildren<ChromaloomPopup*>().size(), 1);
    EXPECT_EQ(panel.findChildren<ChromaloomPopup*>()[0]->windowTitle(), "Post-Process");
}

TEST_F(PanelTest, ImportResetAndBypassAskTheApplication) {
    activate();
    ui.prompter().answerFile(QString());  // cancelled
    panel.importX01();
    ui.app().drainBus();
    EXPECT_EQ(posted.size(), 0u);
    ui.prompter().answerFile("/tmp/some look.x01");
    // Enabled by hand, because Qt ignores click() on a disabled button.
    f()._importX01ToolButton->setEnabled(true);
    f()._importX01ToolButton->click();
    const auto imports = posted.of<uievent::ShowLookImportRequest>();
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].files, std::vector<std::filesystem::path>{"/tmp/some look.x01"});
    EXPECT_EQ(imports[0].destinationFolder,
              std::filesystem::path(GetSearchPath("UserShowlooks").absolutePath().toStdString()));
    EXPECT_FALSE(imports[0].isReference);
    EXPECT_EQ(posted.targetsOf<uievent::ShowLookImportRequest>()[0], Target_AiRef);

    CMParams p;
    p.sat = 0.3;
    panel.setParams(p);
    posted.clear();
    // Reset and bypass only send requests. Reset asks for neutral parameters with `record` set,
    // bypass for the same without it.
    panel.reset();
    panel.bypass(true);
    panel.bypass(false);
    const auto requests = posted.of<uievent::ShowLookUpdateRequest>();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[0].record);
    EXPECT_TRUE(requests[0].params == CMParams{});
    EXPECT_FALSE(requests[1].record);
    EXPECT_TRUE(requests[1].params == CMParams{});
    EXPECT_FALSE(requests[2].record);
    // Still 0.3 although reset() was called before: the panel keeps its own parameters until the
    // application sends new ones, and ending the bypass asks for those again.
    EXPECT_DOUBLE_EQ(requests[2].params.sat, 0.3);
}

// A stage without documents stays disabled; the others work.
class PanelWithoutContrastTest : public PanelTest {
protected:
    // The same folder as the default, cut down to one document per remaining stage and none for
    // contrast.
    PanelWithoutContrastTest()
        : PanelTest({{"chromaloom_negative_gamut", "NEG-1", "Kodak N", "Negative"},
                     {"chromaloom_print_gamut", "PRT-1", "Print A", "Print"},
                     {"chromaloom_postprocess", "POS-1", "Post A", "Post-Process"}}) {}
};

TEST_F(PanelWithoutContrastTest, TheEmptyStageIsDisabled) {
    // A stage without documents has no helper object, so code that calls stage() must expect null.
    EXPECT_EQ(panel.stage(ChromaloomVariationType::Contrast), nullptr);
    EXPECT_FALSE(f()._contrastSlider->isEnabled());
    EXPECT_FALSE(f()._contrastNextToolButton->isEnabled());
    activate();
    CMParams p;
    // Names a document that no folder holds, for the stage that does not exist; setting it and
    // then selecting a contrast entry must both pass without effect.
    p.printContrastUID = "GONE";
    panel.setParams(p);
    panel.selectContrastType(0);
    f()._printNextToolButton->click();
    // The single change comes from the Print chevron, moving from no document to PRT-1, so the
    // contrast calls before it posted nothing.
    ASSERT_EQ(changes().size(), 1u);
    EXPECT_EQ(changes()[0].params.printGamutUID, std::optional<std::string>("PRT-1"));
}

}  // namespace
