/*
 * Exercises the UI facade against a harness that supplies the context, a message bus, a call
 * recorder and a fake render controller. Each test gets a harness of its own, so nothing carries
 * over between them. The first tests cover registration, thread identity, service access, recorded
 * channels and the message box path. The fixture tests put two shots and a decoded frame in place,
 * change the UI state directly, call a request method on the facade and read what arrived at the
 * fake controller.
 */
#include "AppHarness.h"

#include "app-context/context/UIState.h"
#include "GPU/Context.h"
#include "MediaEngine/media-engine-interface.h"
#include "project-state/ProjectState.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vxai::testing;
using vxai::AppToUI;

// The harness has already registered a facade for its context, so this second Register call must
// return false and leave the earlier object in place. Comparing addresses shows it was not
// replaced by an equal one.
TEST(AppToUITest, SecondRegistrationKeepsTheFirstFacade) {
    AppHarness h;
    AppToUI* first = &h.facade();
    EXPECT_FALSE(AppToUI::Register(&h.context()));
    EXPECT_EQ(&h.facade(), first);
    EXPECT_EQ(h.context().getSystem(vxai::Target_UI), first);
}

TEST(AppToUITest, MainThreadIsTheConstructingThread) {
    AppHarness h;
    EXPECT_TRUE(AppToUI::IsMainThread());
    // Starts as true, the opposite of the expected answer, so the check fails if the thread never
    // writes it. The join before the read keeps the two threads from racing on the variable.
    bool other = true;
    std::thread([&] { other = AppToUI::IsMainThread(); }).join();
    EXPECT_FALSE(other);
}

TEST(AppToUITest, AccessorsReachTheContextsServicesAndMessagesAreIgnored) {
    AppHarness h;
    AppToUI& ui = h.facade();
    // The getters that return references are compared by address, because a copy with equal
    // contents would not be the context's own object.
    EXPECT_EQ(&ui.getUIState(), &h.context().getUIState());
    EXPECT_EQ(&ui.getProjectState(), &h.context().getProjectState());
    EXPECT_EQ(&ui.getPreferences(), &h.context().getPreferences());
    EXPECT_EQ(ui.getClipBoard(), h.context().getClipBoard());
    EXPECT_EQ(ui.getRenderController(), h.context().getRenderController());
    // The payload is a plain int sent to the facade's own target. The drain still counts it as one
    // handled message.
    vxai::SendToAppAsync({vxai::Target_UI, 42}, 0);
    EXPECT_EQ(h.drainBus(), 1u);
}

TEST(AppToUITest, RecorderSeesChannelCallsAndAnswers) {
    AppHarness h;
    AppToUI& ui = h.facade();
    auto& rec = h.recorder();
    // A channel has to be recorded before it is called. The recorder then numbers calls across all
    // channels in call order, so getSearchPathFn, called fourth, is read back with index 3.
    VXAI_RECORD_CHANNEL(rec, ui, undoRedoEnabledFn);
    VXAI_RECORD_CHANNEL(rec, ui, activeShotChanged);
    VXAI_RECORD_CHANNEL(rec, ui, getMediaPlayerButtonsFn);
    VXAI_RECORD_CHANNEL(rec, ui, getSearchPathFn);

    ui.undoRedoEnabledFn(true, false);
    ui.activeShotChanged.notify();
    // The answer must be set before the channel is called. getSearchPathFn gets none, and its
    // result is then an empty optional.
    rec.answer("getMediaPlayerButtonsFn", AppToUI::MediaPlayerButtons{1, 0});
    const auto buttons = ui.getMediaPlayerButtonsFn();
    EXPECT_EQ(buttons.looping, 1);
    EXPECT_EQ(buttons.playing, 0);
    EXPECT_EQ(ui.getSearchPathFn("Looks"), std::nullopt);

    EXPECT_EQ(rec.callNames(), (std::vector<std::string>{"undoRedoEnabledFn", "activeShotChanged",
                                                          "getMediaPlayerButtonsFn", "getSearchPathFn"}));
    EXPECT_EQ((rec.argsOf<bool, bool>(0)), std::make_tuple(true, false));
    EXPECT_EQ(std::get<0>(rec.argsOf<std::string>(3)), "Looks");
}

TEST(AppToUITest, SpawnMessageBoxPostsAnInformationBoxToTheGeneralSystem) {
    AppHarness h;
    // Posts from another thread and joins it before draining, so the message is surely on the bus
    // when the main thread handles it.
    std::thread([] { vxai::SpawnMessageBox("Export", "3 LUTs written"); }).join();
    h.drainBus();
    const auto& msgs = h.system(vxai::Target_App).messages();
    ASSERT_EQ(msgs.size(), 1u);
    // The pointer form of any_cast gives null when the payload has another type, so the assertion
    // below must come before the box is read.
    const auto* box = std::any_cast<vxai::MessageBoxPars>(&msgs[0].payload);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title, "Export");
    EXPECT_EQ(box->text, "3 LUTs written");
    EXPECT_EQ(box->icon, 1);
    EXPECT_NE(box->buttonMode, 1);
    EXPECT_FALSE(box->buttons.has_value());
}

namespace {

// A project of two shots with a decoded frame for the popups.
struct RenderRequests : ::testing::Test {
    static AppHarness::Options Options() {
        AppHarness::Options options;
        options.gpu = true;
        return options;
    }
    // The frame has its default member initializer, so it already exists when this body gives it a
    // texture. The GPU option must be passed in the initializer list, because the texture is
    // created from the harness's GPU context.
    RenderRequests() : h(Options()) {
        h.context().getProjectState().appendSceneWithNewShots({vxai::Shot("A", "a"), vxai::Shot("B", "b")});
        frame->texture = vxai::gpu::Texture::create2D(*h.context().getGpuContext(), vxai::TexelFormat::RGBA32F, 1,
                                                      glm::ivec2(4, 4));
    }
    vxai::UIState& ui() { return h.context().getUIState(); }
    FakeRenderController& render() { return *h.context().fakeRenderController(); }

    // Declared before the frame, so it is destroyed after it: the fixture's reference to the
    // texture goes while the GPU context still exists.
    AppHarness h;
    std::shared_ptr<vxai::MediaEngine::Frame> frame = std::make_shared<vxai::MediaEngine::Frame>();
};

TEST_F(RenderRequests, AShotPictureShowsThePreviewedTileOnlyForThePopupsShot) {
    // An unknown shot gives null and must not reach the render controller at all.
    EXPECT_EQ(h.facade().requestShotImage("nope", {16, 9}), nullptr);
    EXPECT_TRUE(render().shotRequests.empty());

    // Three requests follow: A without the popup, A with the popup open on it, and B while the
    // popup is still on A. Only the second may carry tile 3's CDL, with saturation 0.25.
    h.facade().requestShotImage("A", {16, 9});
    vxai::UIState::ColorTune tune;
    tune.shotUuid = "A";
    tune.selectedIndex = 3;
    tune.variations[3].cdl.saturation = 0.25;
    ui().colorTune = std::move(tune);
    h.facade().requestShotImage("A", {16, 9});
    h.facade().requestShotImage("B", {16, 9});
    ASSERT_EQ(render().shotRequests.size(), 3u);
    EXPECT_FALSE(render().shotRequests[0].cdlOverride);
    ASSERT_TRUE(render().shotRequests[1].cdlOverride);
    EXPECT_EQ(render().shotRequests[1].cdlOverride->saturation, 0.25);
    EXPECT_FALSE(render().shotRequests[2].cdlOverride);
    EXPECT_EQ(render().shotRequests[2].size, glm::ivec2(16, 9));
}

TEST_F(RenderRequests, ColourTuneTilesAreStoredAndRequestedWithOneNumber) {
    h.facade().requestColorTunePreviewImages(6, vxai::CDLValue::identity(), 7);  // popup closed
    EXPECT_TRUE(render().colorTuneTiles.empty());

    vxai::UIState::ColorTune tune;
    tune.shotUuid = "B";  // the popup grades B while A is active
    tune.mediaFrame = frame;
    ui().colorTune = std::move(tune);
    ui().timeline.activeShotUuid = "A";
    h.facade().requestColorTunePreviewImages(6, vxai::CDLValue::identity(), 7);
    // One tile for each index from 0 to 10. The request takes its shot and source from the popup,
    // and its CDL must equal the variation stored under the same index, or a picked tile would
    // apply another grade than the one shown.
    ASSERT_EQ(render().colorTuneTiles.size(), 11u);
    for (int i = 0; i < 11; ++i) {
        const auto& tile = render().colorTuneTiles[static_cast<std::size_t>(i)];
        EXPECT_EQ(tile.index, i);
        EXPECT_EQ(tile.generation, 7);
        EXPECT_EQ(tile.shotUuid, "B");
        EXPECT_TRUE(tile.hasSource);
        EXPECT_EQ(tile.cdl, ui().colorTune->variations[static_cast<std::size_t>(i)].cdl);
    }
    EXPECT_NE(ui().colorTune->variations[0].cdl, ui().colorTune->variations[10].cdl);
    EXPECT_EQ(ui().colorTune->variations[5].cdl, vxai::CDLValue::identity());  // the middle tile is the grade itself
    // The count stays at 11, so an unknown variation neither adds tiles nor renders the old ones
    // again.
    h.facade().requestColorTunePreviewImages(42, vxai::CDLValue::identity(), 8);  // no such variation
    EXPECT_EQ(render().colorTuneTiles.size(), 11u);
}

TEST_F(RenderRequests, LookBuildingPreviewsNeedAnActiveShotAndTheFrame) {
    vxai::CMParams look;
    // The three calls add one precondition at a time: no active shot, active shot without a popup
    // frame, then both. Only the last one leaves a tile.
    h.facade().requestChromaloomPreviewImages(2, look, 1);
    ui().timeline.activeShotUuid = "A";
    h.facade().requestChromaloomPreviewImages(2, look, 1);  // no popup frame
    EXPECT_TRUE(render().chromaloomTiles.empty());
    ui().cmPopup = vxai::UIState::ChromaloomPopup{frame};
    h.facade().requestChromaloomPreviewImages(2, look, 5);
    ASSERT_EQ(render().chromaloomTiles.size(), 1u);
    EXPECT_EQ(render().chromaloomTiles[0].variation, 2);
    EXPECT_EQ(render().chromaloomTiles[0].generation, 5);
    EXPECT_TRUE(render().chromaloomTiles[0].hasSource);
    EXPECT_EQ(h.facade().getShowlookFromLUTCacheByUUID("unknown"), nullptr);  // no cache: nothing
    EXPECT_TRUE(h.facade().getLUTCacheShowlookDocs().empty());
}

}  // namespace
