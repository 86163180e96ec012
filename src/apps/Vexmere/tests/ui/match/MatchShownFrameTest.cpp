// The Match button matches the frame the viewer shows ("Frame" mode), also
// when the player got there by its step button (the slider, which stores the
// shot's position, never moved), and in "Shot" mode the frame its search
// finds, where the viewer then stays: through the real main window (offscreen)
// over the real general, frame-analysis and player systems, for a clip made
// by ffmpeg whose six frames are six colours. The style model is a stand-in
// that hands the frame it is given back; the frame it was given is read from
// its colour, and the frame the saved project records for the match from the
// file, with Python's json.

#include "UiHarness.h"

#include "app-context/analysis/FrameAnalysisTasks.h"
#include "app-context/context/UIState.h"
#include "app-context/events/ProjectEvents.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/player/App_Player.h"
#include "project-state/ProjectState.h"
#include "ui/match/MatchControlPanel.h"
#include "ui/viewer/MediaPlayer.h"
#include "ui/widgets/ToolButton.h"

#include "Core/AppEnvironment.h"
#include "Core/ColorMatching.h"
#include "Core/ConcurrencyServices.h"
#include "Core/LUTCache.h"
#include "Core/Reference.h"
#include "Core/ReferenceFrames.h"
#include "GPU/Context.h"
#include "MediaEngine/media-engine.h"

#include <OpenImageIO/imagebufalgo.h>
#include <VxaiTesting/TestEnvironment.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>

namespace fs = std::filesystem;
using namespace vxai;
using namespace vxai::testing;

namespace {

constexpr int kFrames = 6;  // at 6 frames a second: red, green, blue, cyan, magenta, yellow
// Which of red, green and blue each frame holds.
constexpr std::array<std::array<bool, 3>, kFrames> kColours{{{true, false, false},
                                                              {false, true, false},
                                                              {false, false, true},
                                                              {false, true, true},
                                                              {true, false, true},
                                                              {true, true, false}}};

// The frame of the clip a picture is, by which channels are on (above 0.6)
// and off (below 0.4: the shot's transforms lift a colour's zero channels);
// -1 when it is none of them.
int FrameOfColour(const std::array<float, 3>& mean) {
    for (int k = 0; k < kFrames; ++k) {
        bool all = true;
        for (int c = 0; c < 3; ++c) all = all && (kColours[k][c] ? mean[c] > 0.6f : mean[c] < 0.4f);
        if (all) return k;
    }
    return -1;
}

// Hands the target back and keeps its mean colour.
class RecordingModels final : public FrameAnalysis::AnalysisModels {
public:
    Graded whiteBalance(const CPUImage& target, bool) override { return keep(target); }
    Graded transferStyle(int, const CPUImage&, const CPUImage& target, bool) override { return keep(target); }
    std::unique_ptr<Encoder> createEncoder() override { return nullptr; }

    std::optional<std::array<float, 3>> target() {
        std::lock_guard lock(_mutex);
        return _mean;
    }

private:
    Graded keep(const CPUImage& target) {
        const OIIO::ImageBufAlgo::PixelStats stats = OIIO::ImageBufAlgo::computePixelStats(target.imageBuf());
        std::lock_guard lock(_mutex);
        if (stats.avg.size() >= 3) _mean = std::array<float, 3>{stats.avg[0], stats.avg[1], stats.avg[2]};
        return {target.clone(), std::nullopt};
    }
    std::mutex _mutex;
    std::optional<std::array<float, 3>> _mean;
};

TEST(MatchShownFrameTest, FrameModeMatchesTheShownFrameAfterStepsAndShotModeTheFoundOne) {
    MediaEngine::MediaIO::RegisterExtensions();
    const fs::path dir = MakeTempDir("matchshown");
    const fs::path clip = dir / "colours.mp4";
    const auto on = [](int a, int b, int c) {
        return "255*(eq(N\\," + std::to_string(a) + ")+eq(N\\," + std::to_string(b) + ")+eq(N\\," + std::to_string(c) +
               "))";
    };
    const auto made = RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i \"color=s=320x180:r=6:d=1,format=gbrp,geq=r='" +
                                 on(0, 4, 5) + "':g='" + on(1, 3, 5) + "':b='" + on(2, 3, 4) +
                                 "'\" -c:v libx264 -preset veryfast -pix_fmt yuv420p '" + clip.string() + "' 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;

    const auto config = DefaultOCIOConfigPath();
    const auto looks = GetResourcePath(kLookFolderName);
    ASSERT_TRUE(config && InitializeOIIO(*config) && looks);
    UiHarness ui(AppHarness::RealDesktop(true));
    AppHarness& h = ui.app();
    auto gpu = std::make_unique<gpu::Context>(std::move(*gpu::Context::create()));
    auto cache = LUTCache::CreateForLookFolder(*gpu, *looks);
    ASSERT_TRUE(RegisterIDTWithOIIO(*cache, kRec709IDTName));
    ASSERT_TRUE(h.context().initialize(std::move(gpu), std::move(cache)));
    auto models = std::make_shared<RecordingModels>();
    FrameAnalysis::SetAnalysisModels(models);
    h.context().getProjectState().odtUUID = kDefaultODTUID;

    std::unique_ptr<MainWindow> window = ui.makeMainWindow();
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->resize(1600, 900);
    window->show();
    auto* panel = window->findChild<MatchControlPanel*>();
    auto* step = window->findChild<QToolButton*>("_stepForwardByOneFrameButton");
    auto* player = dynamic_cast<App_Player*>(h.context().getPlayer());
    ASSERT_TRUE(panel && panel->_matchToolButton && step && player);
    std::atomic<int> presented{0};
    std::optional<Rational> shownTime;
    player->setPresentObserver([&](const App_Player::PresentedFrame& f) {
        shownTime = f.time;
        ++presented;
    });

    // The references: the clip's first frame (red) and its third (blue).
    std::vector<std::string> references;
    for (int frame : {0, 2}) {
        RefCreateParamsWithSrc ref;
        ref.idt = kDefaultIDTUID;
        ref.odt = kDefaultODTUID;
        ref.source = clip;
        ref.time = Rational(frame, kFrames);
        auto doc = CreateReference(*h.context().getLUTCache(), *h.context().getGpuContext(), ref);
        ASSERT_TRUE(doc);
        references.push_back(doc->uid);
        h.context().getLUTCache()->addUnsavedShowLookDoc(std::move(*doc));
    }
    UIState& state = h.context().getUIState();

    ProjectState& project = h.context().getProjectState();
    Shot shot("shot", "colours");
    shot.idtUUID = std::string(kDefaultIDTUID);
    shot.isSelected = true;
    const std::string uuid = h.addActiveShot(shot, clip);
    player->requestUpdate(UpdateRequest::Reopen);
    ASSERT_TRUE(UiHarness::waitFor([&] { return presented > 0; }, 30000)) << "no first frame";

    // Four steps: the viewer shows the fifth frame (magenta).
    for (int i = 1; i <= 4; ++i) {
        step->click();
        ASSERT_TRUE(UiHarness::waitFor([&] { return shownTime == Rational(i, 6); }, 30000)) << "step " << i;
    }
    UiHarness::waitFor([] { return false; }, 200);  // the scope and the reader come back

    // Frame mode, red reference: the frame shown (magenta). Shot mode, blue
    // reference: the frame the search finds (blue), where the viewer then stays.
    const struct {
        const char* name;
        int mode;  // UIState::matchingMode
        std::size_t reference;
        int frame;
    } cases[] = {{"frame mode", 1, 0, 4}, {"shot mode", 0, 1, 2}};
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE(cases[c].name);
        state.matchingMode = cases[c].mode;
        state.neuralLookView.activeReference = references[cases[c].reference];
        panel->_matchToolButton->click();
        ASSERT_TRUE(UiHarness::waitFor(
            [&] {
                const Shot* s = project.findShotByUUID(uuid);
                return s && s->versions.size() == c + 1;
            },
            60000))
            << "no match recorded";
        UiHarness::waitFor([] { return false; }, 300);
        SaveScreenshot(*window, QString("match_shown_frame_") + QString::number(c));
        const auto target = models->target();
        ASSERT_TRUE(target);
        EXPECT_EQ(FrameOfColour(*target), cases[c].frame)
            << "the match was given " << (*target)[0] << " " << (*target)[1] << " " << (*target)[2];
        // The viewer shows the matched frame.
        EXPECT_EQ(shownTime, Rational(cases[c].frame, kFrames));
    }

    const fs::path saved = dir / "saved.vx_ai";
    SendToAppAsync(Message{Target_App, uievent::MenuFileSaveProject{saved, nullptr, false}}, 0);
    ASSERT_TRUE(UiHarness::waitFor([&] { return fs::exists(saved); }, 30000)) << "not saved";
    // The saved match record's position, as the frame of the 1 s clip it names.
    const auto read = RunCommand(
        "/usr/bin/python3 -c \"import json,sys\n"
        "def walk(n):\n"
        "    if isinstance(n, dict):\n"
        "        if 'matchInfo' in n: yield n['matchInfo']['timeStamp']\n"
        "        for v in n.values(): yield from walk(v)\n"
        "    elif isinstance(n, list):\n"
        "        for v in n: yield from walk(v)\n"
        "print(' '.join(str(int(t * 6 + 0.5)) for t in walk(json.load(open(sys.argv[1])))))\" '" +
        saved.string() + "' 2>&1");
    ASSERT_EQ(read.status, 0) << read.out;
    EXPECT_EQ(read.out, "4 2\n");

    player->setPresentObserver(nullptr);
    FrameAnalysis::SetAnalysisModels(nullptr);
    window.reset();
}

}  // namespace
