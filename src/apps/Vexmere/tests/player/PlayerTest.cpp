// The player system against ffmpeg: the frames it shows for slider positions
// equal `ffmpeg -ss` of the same time, playback on the audio clock with the
// sound written by SDL2's disk driver (FFT with numpy), timecode texts against
// libavutil, and recovery after a failed frame task.

#include "AppHarness.h"
#include "app-context/commands/CommandHistory.h"
#include "app-context/grading/ColorTuneConfig.h"
#include "app-context/context/UIState.h"
#include "app-context/player/App_Player.h"
#include "app-context/player/PlayerCore.h"
#include "app-context/context/LongRunningProcess.h"
#include "app-context/player/ExposureSearch.h"
#include "app-context/player/PlayerRender.h"
#include "project-state/ProjectState.h"

#include "Core/ConcurrencyServices.h"
#include "CPUImage/CPUImage.h"
#include "Core/LUTCache.h"
#include "Core/ReferenceFrames.h"
#include "app-context/render/RenderController.h"
#include "app-context/render/ShotImage.h"
#include "app-context/events/ReferenceEvents.h"
#include "Core/Reference.h"
#include "Core/project/Shot.h"
#include "GPU/Compute.h"
#include "GPU/Context.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace vxai {
namespace {

namespace fs = std::filesystem;
using namespace vxai::testing;
using Clock = std::chrono::steady_clock;

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "vxai_app_player_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until `done` or a safety limit that only keeps a broken
// build from hanging. The limit's timer ends with the call, so that it never
// cuts a later loop short.
void RunLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) QCoreApplication::quit();
    });
    poll.start(2);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::quit(); });
    deadline.start(limit);
    if (!done()) QCoreApplication::exec();
}

void Shell(const std::string& command) {
    const auto r = RunCommand(command + " 2>&1");
    ASSERT_EQ(r.status, 0) << command << "\n" << r.out;
}

std::vector<std::uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// ffmpeg's own picture of `clip` at `seconds`, RGBA.
std::vector<std::uint8_t> FfmpegFrame(const fs::path& clip, double seconds, const fs::path& out) {
    Shell(fmt::format("ffmpeg -nostdin -v error -y -ss {:.6f} -i '{}' -frames:v 1 -f rawvideo -pix_fmt rgba '{}'",
                    seconds, clip.string(), out.string()));
    return ReadFile(out);
}

// Runs the Python lines `checks` over the sound that SDL2's disk driver wrote
// to `raw` (interleaved 16-bit stereo at 48 kHz): `tones` holds its blocks of
// 1024 sample frames that carry sound, by their strongest frequency (500,
// 2000, or 0 for another), and `starts` the first sample frame of each.
void ExpectTones(const fs::path& raw, const std::string& checks) {
    const std::string script = fmt::format(
        "import numpy as np\n"
        "a = np.fromfile('{}', np.int16).reshape(-1, 2)[:, 0].astype(float)\n"
        "tones, starts = [], []\n"
        "for i in range(0, len(a) - 1024, 1024):\n"
        "    b = a[i:i + 1024]\n"
        "    if np.abs(b).max() < 1000: continue\n"
        "    f = np.argmax(np.abs(np.fft.rfft(b * np.hanning(1024)))) * 48000.0 / 1024\n"
        "    tones.append(500 if abs(f - 500) < 100 else 2000 if abs(f - 2000) < 100 else 0)\n"
        "    starts.append(i)\n",
        raw.string());
    const fs::path file = raw.parent_path() / "tones.py";
    std::ofstream(file) << script << checks;
    const auto r = RunCommand("/usr/bin/python3 '" + file.string() + "' 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
}

// The sanitisers slow every thread several times over: there every frame
// costs more than a frame period, and playback drops frames to keep time.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class PlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        App();
        MediaEngine::MediaIO::RegisterExtensions();
        s_dir = MakeTempDir("player");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (s_dir / "audio.raw").c_str(), 1);
        // 50 grey frames at 25 fps whose level rises by 4 every frame, one
        // key frame every 12 frames (seeks land inside groups of pictures).
        Shell("ffmpeg -nostdin -v error -y -f lavfi -i color=c=black:size=64x48:rate=25:duration=2 "
            "-vf \"geq=lum='16+4*N':cb=128:cr=128\" -c:v libx264 -g 12 -pix_fmt yuv420p '" +
            (s_dir / "ramp.mp4").string() + "'");
        Shell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x48:rate=1 -frames:v 1 '" +
            (s_dir / "still.png").string() + "'");
        // 3 s at 24000/1001 with a 1 kHz tone.
        Shell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x48:rate=24000/1001:duration=3 "
            "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=3 -ac 2 -c:v libx264 -g 24 "
            "-pix_fmt yuv420p -c:a aac -shortest '" + (s_dir / "tone.mp4").string() + "'");
        // 3 s whose sound is 500 Hz for the first half and 2 kHz after.
        Shell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x48:rate=24000/1001:duration=3 "
              "-f lavfi -i \"aevalsrc=sin(2*PI*if(lt(t\\,1.5)\\,500\\,2000)*t):s=48000:d=3\" -ac 2 "
              "-c:v libx264 -g 24 -pix_fmt yuv420p -c:a pcm_s16le -shortest '" + (s_dir / "twotone.mov").string() + "'");
        s_looks = BinDir().parent_path() / "share" / "vexmere" / "Vexmere_X01s";
    }

    void SetUp() override {
        AppHarness::Options options;
        options.qtDispatch = true;
        options.initialize = false;
        options.registerPlayer = [](AppContext* ctx) { return App_Player::Register(ctx); };
        options.realGeneral = _realGeneral;
        options.realRenderController = _realGeneral;
        _h = std::make_unique<AppHarness>(options);
        auto gpu = std::make_unique<gpu::Context>(std::move(*gpu::Context::create()));
        auto cache = LUTCache::CreateForLookFolder(*gpu, s_looks);
        ASSERT_TRUE(_h->context().initialize(std::move(gpu), std::move(cache)));
        _player = dynamic_cast<App_Player*>(_h->context().getPlayer());
        ASSERT_NE(_player, nullptr);

        AppToUI& ui = _h->facade();
        _subs.push_back(ui.getMediaPlayerButtonsFn.bind([this] { return _buttons; }));
        _subs.push_back(ui.getPlayheadPositionFn.bind([this] { return _slider; }));
        _subs.push_back(ui.setPlayButtonFn.bind([this](bool on) { _buttons.playing = on; }));
        _subs.push_back(ui.togglePlayFn.bind([this] { _buttons.playing = !_buttons.playing; }));
        _subs.push_back(ui.toggleLoopFn.bind([this] { _buttons.looping = !_buttons.looping; }));
        _subs.push_back(ui.updateScopesFn.bind([this](const gpu::Texture* t) {
            _scopes.push_back(t != nullptr);
            _scopePictures.emplace_back();
            if (t) {
                _scopePictures.back().resize(static_cast<std::size_t>(t->size().x) * t->size().y * 4);  // A2BGR10
                t->read(std::as_writable_bytes(std::span(_scopePictures.back())));
            }
            _arrivals += 'S';
        }));
        _subs.push_back(ui.playerFrameChanged.subscribe([this](const gpu::Texture* t, const glm::ivec2&) {
            _frame.clear();
            _composed.clear();
            if (!t) return;
            const std::size_t texels = static_cast<std::size_t>(t->size().x) * t->size().y * 4;
            if (t->texelFormat() == TexelFormat::RGBA32F) {
                // The compare layouts: float pixels.
                _composed.resize(texels);
                t->read(std::as_writable_bytes(std::span(_composed)));
            } else {
                _frame.resize(texels);
                t->read(std::as_writable_bytes(std::span(_frame)));
            }
            ++_frames;
            _arrivals += 'F';
        }));
        _subs.push_back(ui.playheadMoved.subscribe([this](float position, const std::string& timecode) {
            _position = position;
            _timecode = timecode;
        }));
        UIState& state = _h->context().getUIState();
        state.player.viewerSize = {64, 48};
        // Identity input and output documents, neutral grade: the picture as decoded.
        state.debugMenuEnabled = true;
        state.player.previewFlags = 0;
    }

    void TearDown() override {
        _subs.clear();
        _h.reset();
    }

    std::string addShot(const fs::path& media) {
        ProjectState& project = _h->context().getProjectState();
        const std::string assetUUID = "asset-" + media.stem().string();
        project.assets.emplace(assetUUID, Asset(assetUUID, media));
        Shot shot("shot-" + std::to_string(project.timeline.scenes.size()), media.stem().string());
        shot.assetUUID = assetUUID;
        project.appendSceneWithNewShots({shot});
        return project.timeline.scenes.back().shots.back().uuid;
    }

    void activate(const std::string& uuid) { _h->context().getUIState().timeline.activeShotUuid = uuid; }

    // Requests and waits for the frame it shows.
    void show(UpdateRequest request) {
        const int before = _frames;
        _player->requestUpdate(request);
        RunLoopUntil([&] { return _frames > before; }, std::chrono::seconds(30));
        ASSERT_GT(_frames, before);
    }

    // Runs `change` and waits until a frame and, after it, a scope have
    // reached the UI, and a little longer for anything arriving late; what
    // arrived ('F' and 'S' in order).
    std::string arrivalsAfter(const std::function<void()>& change) {
        const std::size_t from = _arrivals.size();
        change();
        RunLoopUntil(
            [&] {
                const std::size_t frame = _arrivals.find('F', from);
                return frame != std::string::npos && _arrivals.find('S', frame) != std::string::npos;
            },
            std::chrono::seconds(30));
        RunLoopUntil([] { return false; }, std::chrono::milliseconds(300));
        return _arrivals.substr(from);
    }

    // Sets the shot's printer light (the player reads it at its next request).
    void grade(const std::string& uuid, double luma) {
        _h->context().getProjectState().findShotByUUID(uuid)->CDL.plValue.luma = luma;
    }

    std::vector<msg::SkipTo> skips() {
        std::vector<msg::SkipTo> out;
        for (const Message& m : _h->system(Target_App).messages())
            if (auto* s = std::any_cast<msg::SkipTo>(&m.payload)) out.push_back(*s);
        return out;
    }

    // A pure red RGBA8UB picture.
    gpu::Texture RedPicture(glm::ivec2 size) {
        auto t = gpu::Texture::create2D(*_h->context().getGpuContext(), TexelFormat::RGBA8UB, 1, size);
        std::vector<std::uint8_t> px(static_cast<std::size_t>(size.x) * size.y * 4, 0);
        for (std::size_t i = 0; i < px.size(); i += 4) px[i] = 255, px[i + 3] = 255;
        t->write(std::as_bytes(std::span(px)));
        return std::move(*t);
    }

    // Pixels of the shown compare layout that are pure red.
    int RedPixels() const {
        int n = 0;
        for (std::size_t i = 0; i + 3 < _composed.size(); i += 4)
            n += _composed[i] > 0.95f && _composed[i + 1] < 0.05f && _composed[i + 2] < 0.05f;
        return n;
    }

    static int MaxDiff(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        if (a.size() != b.size()) return 1000;
        int worst = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (i % 4 != 3) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        return worst;
    }

    static inline fs::path s_dir;
    static inline fs::path s_looks;
    bool _realGeneral = false;  // the real general controller and render controller
    std::unique_ptr<AppHarness> _h;
    App_Player* _player = nullptr;
    std::vector<std::unique_ptr<Subscription>> _subs;
    AppToUI::MediaPlayerButtons _buttons;
    Rational _slider{0, 1};
    std::vector<std::uint8_t> _frame;
    std::vector<float> _composed;  // the shown picture when it is RGBA32F
    int _frames = 0;
    std::vector<bool> _scopes;  // per scope picture handed to the UI: whether there was one
    std::vector<std::vector<std::uint8_t>> _scopePictures;  // their texels (empty for none)
    std::string _arrivals;  // what reached the UI in order: 'F' a frame, 'S' a scope
    float _position = -1.0f;
    std::string _timecode;
};

TEST_F(PlayerTest, SliderPositionsShowTheFramesFfmpegSeeksTo) {
    // Movie: 2 s at 25 fps from 0; the slider's half is 1 s, the last frame 1.96 s.
    // Still: every position shows the picture; its saved rate and range stay.
    struct Case {
        fs::path media;
        std::vector<std::pair<Rational, double>> positions;  // slider, ffmpeg time
    } cases[] = {
        {s_dir / "ramp.mp4", {{Rational(0, 1), 0.0}, {Rational(1, 2), 1.0}, {Rational(1, 1), 1.96}}},
        {s_dir / "still.png", {{Rational(0, 1), 0.0}, {Rational(1, 2), 0.0}, {Rational(1, 1), 0.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.media.filename().string());
        const std::string uuid = addShot(c.media);
        activate(uuid);
        show(UpdateRequest::Reopen);
        for (const auto& [slider, seconds] : c.positions) {
            SCOPED_TRACE(seconds);
            _slider = slider;
            if (slider == Rational(1, 1)) show(UpdateRequest::LastFrame);
            else show(UpdateRequest::SeekToSlider);
            EXPECT_LE(MaxDiff(_frame, FfmpegFrame(c.media, seconds, s_dir / "ref.rgba")), 2);
        }
        const Shot* shot = _h->context().getProjectState().findShotByUUID(uuid);
        EXPECT_FALSE(shot->fpsAsRational.has_value());
        EXPECT_FALSE(shot->getInOut().has_value());
    }
}

// The scopes show what the viewer shows: the shot's frame, then nothing once
// the active shot is cleared (the viewer goes black).
TEST_F(PlayerTest, TheScopesClearWithTheActiveShot) {
    activate(addShot(s_dir / "ramp.mp4"));
    show(UpdateRequest::Reopen);
    RunLoopUntil([&] { return !_scopes.empty() && _scopes.back(); }, std::chrono::seconds(30));
    ASSERT_FALSE(_scopes.empty());
    ASSERT_TRUE(_scopes.back());
    _h->context().getUIState().timeline.activeShotUuid.reset();
    _player->requestUpdate(UpdateRequest::Refresh);
    RunLoopUntil([&] { return !_scopes.back(); }, std::chrono::seconds(30));
    EXPECT_FALSE(_scopes.back());
    EXPECT_TRUE(_frame.empty() && _composed.empty());  // the viewer is black
}

// Stopped, a frame is in the viewer before its scope is made, and a scope
// whose frame is no longer shown or about to be never reaches the scopes: the
// request that replaces it comes while the grade (the frame is passed over)
// or the scope (the scope is of the frame shown until the next) is slow. The
// scopes end with the new frame's scope, the one a refresh without delays
// gives.
TEST_F(PlayerTest, ALateScopeIsShownOnlyWithItsFrame) {
    const std::string ramp = addShot(s_dir / "ramp.mp4");
    const std::string still = addShot(s_dir / "still.png");
    _h->context().getUIState().player.previewFlags = 2;  // the CDL alone
    _slider = Rational(1, 2);
    // The scopes of the pictures the cases end on, unhurried.
    auto scopeOf = [&](const std::string& uuid, double luma, UpdateRequest request) {
        activate(uuid);
        grade(uuid, luma);
        EXPECT_EQ(arrivalsAfter([&] { _player->requestUpdate(UpdateRequest::Reopen); }), "FS");
        EXPECT_EQ(arrivalsAfter([&] { _player->requestUpdate(request); }), "FS");
        return _scopePictures.back();
    };
    const auto darker = scopeOf(ramp, -0.2, UpdateRequest::SeekToSlider);
    const auto brighter = scopeOf(ramp, 0.2, UpdateRequest::SeekToSlider);
    const auto firstOfRamp = scopeOf(ramp, -0.2, UpdateRequest::FirstFrame);
    const auto stillPicture = scopeOf(still, 0.2, UpdateRequest::FirstFrame);
    ASSERT_NE(darker, brighter);
    ASSERT_NE(brighter, firstOfRamp);

    struct Case {
        const char* name;
        App_Player::RenderStep slow;
        std::function<void()> replace;  // after the first frame task is launched
        const char* arrivals;           // from the first request on
        std::vector<std::uint8_t> last;  // the scope the scopes end with
    } cases[] = {
        {"a grade change while the scope is made", App_Player::RenderStep::Scope,
         [&] {
             grade(ramp, 0.2);
             _player->requestUpdate(UpdateRequest::Refresh);
         },
         "FSFS", brighter},
        {"a move to the first frame while the grade is made", App_Player::RenderStep::Grade,
         [&] { _player->requestUpdate(UpdateRequest::FirstFrame); }, "FS", firstOfRamp},
        {"another shot while the grade is made", App_Player::RenderStep::Grade,
         [&] {
             activate(still);
             _player->requestUpdate(UpdateRequest::Reopen);
         },
         "FS", stillPicture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        activate(ramp);
        grade(ramp, -0.2);
        arrivalsAfter([&] { _player->requestUpdate(UpdateRequest::Reopen); });
        arrivalsAfter([&] { _player->requestUpdate(UpdateRequest::SeekToSlider); });
        const std::size_t from = _arrivals.size();
        const std::size_t scopesBefore = _scopePictures.size();
        _player->setRenderStage([slow = c.slow](App_Player::RenderStep step, const Rational&) {
            if (step == slow) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        });
        _player->requestUpdate(UpdateRequest::Refresh);
        _player->setRenderStage(nullptr);  // the task launched keeps it
        if (c.slow == App_Player::RenderStep::Scope) {
            // The frame comes without waiting for its scope.
            RunLoopUntil([&] { return _arrivals.size() > from; }, std::chrono::seconds(30));
            EXPECT_EQ(_arrivals.substr(from), "F");
        }
        c.replace();
        RunLoopUntil([&] { return _arrivals.size() >= from + std::strlen(c.arrivals); }, std::chrono::seconds(30));
        RunLoopUntil([] { return false; }, std::chrono::milliseconds(800));
        EXPECT_EQ(_arrivals.substr(from), c.arrivals);
        ASSERT_GT(_scopePictures.size(), scopesBefore);
        EXPECT_EQ(_scopePictures.back(), c.last);
        if (c.slow == App_Player::RenderStep::Scope) {
            EXPECT_EQ(_scopePictures[scopesBefore], darker);
        }
    }
}

TEST_F(PlayerTest, StepsAndTimecodeFollowTheFrames) {
    activate(addShot(s_dir / "ramp.mp4"));
    show(UpdateRequest::Reopen);
    // The first shot starts the timeline at one hour.
    EXPECT_EQ(_timecode, "01:00:00:00");
    EXPECT_FLOAT_EQ(_position, 0.0f);
    for (int i = 1; i <= 13; ++i) show(UpdateRequest::NextFrame);
    EXPECT_EQ(_timecode, "01:00:00:13");
    EXPECT_LE(MaxDiff(_frame, FfmpegFrame(s_dir / "ramp.mp4", 13 / 25.0, s_dir / "ref.rgba")), 2);
    show(UpdateRequest::PreviousFrame);
    EXPECT_EQ(_timecode, "01:00:00:12");
    EXPECT_FLOAT_EQ(_position, 12.0f / 50.0f);
    EXPECT_LE(MaxDiff(_frame, FfmpegFrame(s_dir / "ramp.mp4", 12 / 25.0, s_dir / "ref.rgba")), 2);

    // A step back from the first frame asks for the previous shot's last frame.
    show(UpdateRequest::FirstFrame);
    _player->requestUpdate(UpdateRequest::PreviousFrame);
    RunLoopUntil([&] { return !skips().empty(); }, std::chrono::seconds(30));
    ASSERT_EQ(skips().size(), 1u);
    EXPECT_EQ(skips()[0], (msg::SkipTo{0, 1, false}));
}

// The reference picture of the UI state stands beside the frame in the split,
// side-by-side and quad layouts (the ramp's first frame is near black), and
// the placeholder when there is none.
TEST_F(PlayerTest, CompareLayoutsShowTheReferencePicture) {
    activate(addShot(s_dir / "ramp.mp4"));
    show(UpdateRequest::Reopen);
    UIState& state = _h->context().getUIState();
    const int area = 64 * 48;
    struct Case {
        PlayerDisplayMode mode;
        double share;  // of the viewer the reference covers, at least
    } cases[] = {{PlayerDisplayMode::kSplit, 0.45}, {PlayerDisplayMode::kSideBySide, 0.08},
                 {PlayerDisplayMode::kQuad, 0.08}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        state.player.mode = c.mode;
        state.referenceImage = RedPicture({16, 12});
        show(UpdateRequest::Refresh);
        ASSERT_FALSE(_composed.empty());
        EXPECT_GE(RedPixels(), static_cast<int>(c.share * area));
        state.referenceImage.reset();
        show(UpdateRequest::Refresh);
        EXPECT_EQ(RedPixels(), 0);
    }
}

// The general controller's redraw requests reach the real player: a grade
// changed on the shot is on screen after the refresh the controller asks for.
class PlayerWithGeneralTest : public PlayerTest {
protected:
    PlayerWithGeneralTest() { _realGeneral = true; }
};

TEST_F(PlayerWithGeneralTest, AGradeChangeIsOnScreenAfterTheControllersRefresh) {
    const std::string uuid = addShot(s_dir / "ramp.mp4");
    activate(uuid);
    show(UpdateRequest::Reopen);
    const std::vector<std::uint8_t> before = _frame;
    _h->context().getUIState().player.previewFlags = 2;  // the CDL alone
    _h->context().getProjectState().findShotByUUID(uuid)->CDL.contrast = 0.0;
    const int frames = _frames;
    _h->general().RefreshCurrentFrame(nullptr);
    RunLoopUntil([&] { return _frames > frames; }, std::chrono::seconds(30));
    ASSERT_GT(_frames, frames);
    EXPECT_GT(MaxDiff(_frame, before), 10);
    // Contrast 0: one flat colour.
    int off = 0;
    for (std::size_t i = 4; i < _frame.size(); ++i)
        off += i % 4 != 3 && std::abs(int(_frame[i]) - int(_frame[i % 4])) > 1;
    EXPECT_EQ(off, 0);
}

// Stopped, a grade change puts the new frame in the viewer and then its scope
// in the scopes, on do, undo and redo: the scope after undo is the first
// frame's again, the one after redo the changed frame's.
TEST_F(PlayerWithGeneralTest, AGradeChangeShowsTheFrameThenItsScopeOnDoUndoAndRedo) {
    _h->recorder().bindDefaults(_h->facade());  // the panels' channels the controller calls
    const std::string uuid = addShot(s_dir / "ramp.mp4");
    _h->context().getUIState().player.previewFlags = 2;  // the CDL alone
    _slider = Rational(1, 2);  // a mid grey, which a printer light moves
    activate(uuid);
    ASSERT_EQ(arrivalsAfter([&] { _player->requestUpdate(UpdateRequest::Reopen); }), "FS");
    ASSERT_EQ(arrivalsAfter([&] { _player->requestUpdate(UpdateRequest::SeekToSlider); }), "FS");
    const std::vector<std::uint8_t> firstFrame = _frame, firstScope = _scopePictures.back();
    ASSERT_FALSE(firstScope.empty());
    CommandHistory& history = *_h->context().getCommandHistory();

    CDLValue brighter = _h->context().getProjectState().findShotByUUID(uuid)->CDL;
    brighter.plValue.luma = 0.3;
    EXPECT_EQ(arrivalsAfter([&] { SendToAppAsync(Message{Target_App, uievent::ChangeCDL{brighter}}, 0); }), "FS");
    const std::vector<std::uint8_t> changedFrame = _frame, changedScope = _scopePictures.back();
    EXPECT_GT(MaxDiff(changedFrame, firstFrame), 10);
    EXPECT_NE(changedScope, firstScope);

    ASSERT_TRUE(history.canUndo());
    EXPECT_EQ(arrivalsAfter([&] { history.undo(); }), "FS");
    EXPECT_LE(MaxDiff(_frame, firstFrame), 0);
    EXPECT_EQ(_scopePictures.back(), firstScope);

    ASSERT_TRUE(history.canRedo());
    EXPECT_EQ(arrivalsAfter([&] { history.redo(); }), "FS");
    EXPECT_LE(MaxDiff(_frame, changedFrame), 0);
    EXPECT_EQ(_scopePictures.back(), changedScope);
}

// The colour-tune popup grades the shot's own source frame, read by the
// render controller at the popup's size.
TEST_F(PlayerWithGeneralTest, ColorTuneOpensOnTheShotsSourceFrame) {
    _subs.push_back(_h->facade().openColorTuneFn.bind([] {}));
    const std::string uuid = addShot(s_dir / "ramp.mp4");
    uievent::OpenColorTune open{uuid, {32, 24}};
    _h->general().OpenColorTune(&open);
    const auto& tune = _h->context().getUIState().colorTune;
    ASSERT_TRUE(tune.has_value());
    ASSERT_TRUE(tune->mediaFrame && tune->mediaFrame->texture);
    EXPECT_EQ(tune->mediaFrame->texture->size().x, 32);
    EXPECT_EQ(tune->mediaFrame->texture->size().y, 24);
}

// The strip's tiles step the shot's own grade; while the popup is open the
// viewer shows the selected tile on the popup's shot only, and at first that
// is the shot's grade itself.
TEST_F(PlayerWithGeneralTest, ColorTuneTilesVaryTheShotsGradeAndTheViewerKeepsIt) {
    _subs.push_back(_h->facade().openColorTuneFn.bind([] {}));
    _h->recorder().bindDefaults(_h->facade());
    ProjectState& project = _h->context().getProjectState();
    const std::string tuned = addShot(s_dir / "ramp.mp4");
    const std::string other = addShot(s_dir / "ramp.mp4");
    CDLValue grade;
    grade.saturation = 0.5;
    grade.contrast = 1.3;
    grade.plValue.luma = 0.05;
    project.findShotByUUID(tuned)->CDL = grade;
    project.findShotByUUID(other)->CDL = grade;
    _h->context().getUIState().player.previewFlags = 2;  // the CDL alone
    _slider = Rational(1, 2);
    activate(tuned);
    show(UpdateRequest::Reopen);
    show(UpdateRequest::SeekToSlider);
    const std::vector<std::uint8_t> graded = _frame;

    uievent::OpenColorTune open{tuned, {32, 24}};
    _h->general().OpenColorTune(&open);
    const auto& tune = _h->context().getUIState().colorTune;
    ASSERT_TRUE(tune.has_value());
    EXPECT_EQ(tune->selectedIndex, 5);
    for (int i = 0; i < kNumColorTunePreviewImages; ++i) {
        const ShotVariation expected = NewCDLForShotVariationType(ShotVariationType::Exposure, grade, i);
        EXPECT_EQ(tune->variations[static_cast<std::size_t>(i)].cdl, expected.cdl) << i;
        EXPECT_EQ(tune->variations[static_cast<std::size_t>(i)].label, expected.label) << i;
    }
    show(UpdateRequest::Refresh);
    EXPECT_LE(MaxDiff(_frame, graded), 1);

    uievent::SelectColorTunePreviewImage select{10};
    const int frames = _frames;
    _h->general().SelectColorTunePreviewImage(&select);
    RunLoopUntil([&] { return _frames > frames; }, std::chrono::seconds(30));
    EXPECT_GT(MaxDiff(_frame, graded), 10);
    // Another shot in the viewer keeps its own grade.
    activate(other);
    show(UpdateRequest::Reopen);
    show(UpdateRequest::SeekToSlider);
    EXPECT_LE(MaxDiff(_frame, graded), 1);
}

// A reference made or chosen (both arrive as ReferenceCreated) is held by the
// UI state, shown by the viewer after the controller's refresh and rendered as
// the reference preview; an empty one clears it.
TEST_F(PlayerWithGeneralTest, ACreatedReferenceIsInTheViewerAndItsPreviewIsRendered) {
    int previews = 0;
    _subs.push_back(_h->facade().referenceScopePreviewFn.bind(
        [&](std::shared_ptr<msg::ReferenceScopePreviewCompleted>) { ++previews; }));
    _h->recorder().bindDefaults(_h->facade());
    activate(addShot(s_dir / "ramp.mp4"));
    show(UpdateRequest::Reopen);
    UIState& state = _h->context().getUIState();
    state.player.mode = PlayerDisplayMode::kSplit;

    auto created = std::make_shared<msg::ReferenceCreated>();
    created->refData.gradedTexture = RedPicture({16, 12});
    std::vector<std::uint8_t> red(16 * 12 * 4, 0);
    for (std::size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 255;
    created->refData.graded = CPUImage::createFromRGBAU8Pixels(red, {16, 12});
    int frames = _frames;
    _h->general().ReferenceCreated(created);
    ASSERT_TRUE(state.referenceImage.has_value());
    RunLoopUntil([&] { return _frames > frames && previews > 0; }, std::chrono::seconds(30));
    EXPECT_EQ(previews, 1);
    EXPECT_GE(RedPixels(), 64 * 48 * 45 / 100);

    frames = _frames;
    _h->general().ReferenceCreated(nullptr);
    EXPECT_FALSE(state.referenceImage.has_value());
    RunLoopUntil([&] { return _frames > frames; }, std::chrono::seconds(30));
    ASSERT_GT(_frames, frames);
    EXPECT_EQ(RedPixels(), 0);
}

// Playback against the audio clock: these tests hold the picture to the sound
// in real time, so they run alone (the folder's SERIAL file), never beside
// other tests that load the machine.
class PlayerPlaybackTest : public PlayerTest {};

TEST_F(PlayerTest, ThePlayerRecoversFromAFrameTaskThatThrew) {
    const std::string ramp = addShot(s_dir / "ramp.mp4");
    const std::string still = addShot(s_dir / "still.png");
    activate(ramp);
    show(UpdateRequest::Reopen);
    // A frame task that throws hands back no reader: stand in for one by
    // lending the reader and answering in its place before its result arrives.
    _player->requestUpdate(UpdateRequest::NextFrame);
    SendToAppAsync(Message{Target_Player, MediaPlayerFrameRequestFailed{2, nullptr, false}}, 0);
    DrainThreadPool();
    RunLoopUntil([] { return false; }, std::chrono::milliseconds(200));
    // The next shot plays.
    activate(still);
    show(UpdateRequest::FirstFrame);
    EXPECT_LE(MaxDiff(_frame, FfmpegFrame(s_dir / "still.png", 0.0, s_dir / "ref.rgba")), 2);
    // And so does the first one again.
    activate(ramp);
    show(UpdateRequest::FirstFrame);
    EXPECT_EQ(_timecode, "01:00:00:00");
}

// What one play-through to the end of a shot showed and dropped.
struct PlayThrough {
    std::vector<Rational> shown, dropped;
};

// How much longer than it needs each step of a frame takes (stages that
// sleep): the grade, each decoded frame, and putting the frame on screen.
struct SlowSteps {
    std::chrono::milliseconds grade{0}, decode{0}, compose{0};
};

// Plays the active shot from its first frame to the SkipTo at its end, with
// every step slowed by `slow`.
PlayThrough PlayToTheEnd(App_Player& player, AppToUI::MediaPlayerButtons& buttons,
                         const std::function<bool()>& ended, SlowSteps slow) {
    PlayThrough out;
    player.setPresentObserver([&](const App_Player::PresentedFrame& f) { out.shown.push_back(f.time); });
    player.setDropObserver([&](const Rational& time) { out.dropped.push_back(time); });
    if (slow.grade.count() > 0 || slow.decode.count() > 0 || slow.compose.count() > 0)
        player.setRenderStage([slow](App_Player::RenderStep step, const Rational&) {
            switch (step) {
            case App_Player::RenderStep::Decode: std::this_thread::sleep_for(slow.decode); break;
            case App_Player::RenderStep::Grade: std::this_thread::sleep_for(slow.grade); break;
            case App_Player::RenderStep::Compose: std::this_thread::sleep_for(slow.compose); break;
            case App_Player::RenderStep::Scope: break;
            }
        });
    buttons.playing = 1;
    SendToAppAsync(Message{Target_Player, uievent::MediaPlayerPlayButtonChanged{}}, 0);
    RunLoopUntil(ended);
    RunLoopUntil([] { return false; }, std::chrono::milliseconds(300));
    player.setPresentObserver(nullptr);
    player.setDropObserver(nullptr);
    player.setRenderStage(nullptr);
    return out;
}

// Every frame after the first (on screen before play), frames 1 .. count - 1
// at `rate`, is shown or dropped, exactly once; the shown ones in order.
void ExpectEveryFrameShownOrDropped(const PlayThrough& run, int count, const Rational& rate) {
    EXPECT_TRUE(std::is_sorted(run.shown.begin(), run.shown.end()));
    EXPECT_EQ(std::adjacent_find(run.shown.begin(), run.shown.end()), run.shown.end()) << "a frame shown twice";
    std::vector<Rational> all = run.shown;
    all.insert(all.end(), run.dropped.begin(), run.dropped.end());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), static_cast<std::size_t>(count - 1));
    for (int i = 1; i < count; ++i) EXPECT_EQ(all[static_cast<std::size_t>(i - 1)], Rational(i, 1) / rate) << i;
}

// A render that keeps up drops frames only where the machine stalls the
// program (a throttled or busy machine: each stall of a tenth of a second
// makes two or three frames late, and the player drops those as designed),
// so fewer than one in four; a player that drops as a rule (every other
// frame, or each frame it judges against the wrong clock) drops more. How
// many frames a given machine drops is a speed: the player benchmark's
// frames_dropped.
void ExpectFewDropped(const PlayThrough& run) {
    if (kSanitized) return;
    EXPECT_LT(run.dropped.size() * 4, run.shown.size() + run.dropped.size());
}

TEST_F(PlayerPlaybackTest, PlaysOnTheAudioClockAndWritesTheTone) {
    std::vector<App_Player::PresentedFrame> shown;
    std::vector<Rational> dropped;
    _player->setPresentObserver([&](const App_Player::PresentedFrame& f) { shown.push_back(f); });
    _player->setDropObserver([&](const Rational& time) { dropped.push_back(time); });
    // Sound plays when the timeline runs at the clip's rate.
    _h->context().getPreferences().settings.displayColorPage.tlFrameRateIdx = 0;  // 24000/1001
    activate(addShot(s_dir / "tone.mp4"));
    show(UpdateRequest::Reopen);
    shown.clear();
    _buttons.playing = 1;
    SendToAppAsync(Message{Target_Player, uievent::MediaPlayerPlayButtonChanged{}}, 0);
    RunLoopUntil([&] { return !skips().empty() && shown.size() + dropped.size() >= 71; }, std::chrono::seconds(30));
    RunLoopUntil([] { return false; }, std::chrono::milliseconds(300));
    _player->setPresentObserver(nullptr);
    _player->setDropObserver(nullptr);

    ASSERT_EQ(skips().size(), 1u);
    EXPECT_EQ(skips()[0].direction, 1);
    EXPECT_EQ(skips()[0].position, 0);
    // Frames 1 .. 71 (the first was on screen before play), each shown in
    // order or dropped, once, and most shown.
    PlayThrough run{{}, dropped};
    for (const auto& f : shown) run.shown.push_back(f.time);
    ExpectEveryFrameShownOrDropped(run, 72, Rational(24000, 1001));
    ExpectFewDropped(run);
    if (kSanitized) return;
    // Frame 1 is shown at once; from frame 2 on the audio clock paces the
    // frames: one frame period apart, and never drifting from the sound (the
    // disk driver's clock itself may run a little off the steady clock).
    // The picture moves at most 2 ms a frame towards the sound, so that the
    // audio thread's timing jitter does not reach the frame spacing; a stall
    // of the program or its audio thread on a busy machine makes it jump (or
    // drops frames), which some intervals and one window of ten frames may
    // show: fewer than one interval in four, where a pacing at fault is off
    // in most.
    // The pacing is held in the plain build (see kSanitized above).
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::size_t offPace = 0;
    for (std::size_t i = 3; i < shown.size(); ++i)
        offPace += std::abs(ms(shown[i].due - shown[i - 1].due) - 1001.0 / 24.0) > 3.0;
    EXPECT_LT(offPace * 4, shown.size() - 3);
    // Picture minus sound, averaged over ten frames at a time, stays within
    // 3 ms of zero once the picture has caught up with the sound.
    int offSync = 0;
    for (std::size_t i = 22; i + 10 <= shown.size(); i += 10) {
        double sum = 0;
        for (std::size_t k = i; k < i + 10; ++k) {
            ASSERT_TRUE(shown[k].audioDue.has_value()) << k;
            sum += ms(shown[k].due - *shown[k].audioDue);
        }
        offSync += std::abs(sum / 10) > 3.0;
    }
    EXPECT_LE(offSync, 1);

    // The disk driver's file: interleaved 16-bit stereo at 48 kHz.
    _h.reset();
    const std::string script = fmt::format(
        "import numpy as np; a = np.fromfile('{}', np.int16).reshape(-1, 2)[:, 0].astype(float); "
        "a = a[np.abs(a) > 0]; assert len(a) > 48000, len(a); a = a[:48000]; "
        "f = np.abs(np.fft.rfft(a * np.hanning(len(a)))); print(np.argmax(f) * 48000.0 / len(a))",
        (s_dir / "audio.raw").string());
    const auto r = RunCommand("/usr/bin/python3 -c \"" + script + "\" 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NEAR(std::stod(r.out), 1000.0, 2.0);
}

// The decoder meets the end of the media while frames are still queued:
// playback hands over to the next shot only after the last of them is shown.
TEST_F(PlayerPlaybackTest, PlaybackShowsTheLastFramesBeforeHandingOver) {
    std::vector<Rational> shown, dropped;
    _player->setPresentObserver([&](const App_Player::PresentedFrame& f) { shown.push_back(f.time); });
    _player->setDropObserver([&](const Rational& time) { dropped.push_back(time); });
    activate(addShot(s_dir / "ramp.mp4"));
    show(UpdateRequest::Reopen);
    shown.clear();
    _buttons.playing = 1;
    SendToAppAsync(Message{Target_Player, uievent::MediaPlayerPlayButtonChanged{}}, 0);
    std::optional<std::size_t> shownAtSkip;
    RunLoopUntil([&] {
        if (!shownAtSkip && !skips().empty()) shownAtSkip = shown.size() + dropped.size();
        return shownAtSkip.has_value();
    });
    RunLoopUntil([] { return false; }, std::chrono::milliseconds(200));
    _player->setPresentObserver(nullptr);
    _player->setDropObserver(nullptr);
    // Frames 1 .. 49 of 50, shown in order or dropped, most shown, every one
    // before the SkipTo.
    ASSERT_TRUE(shownAtSkip.has_value());
    EXPECT_EQ(*shownAtSkip, 49u);
    ExpectEveryFrameShownOrDropped({shown, dropped}, 50, Rational(25, 1));
    ExpectFewDropped({shown, dropped});
    ASSERT_EQ(skips().size(), 1u);
    EXPECT_EQ(skips()[0], (msg::SkipTo{1, 0, false}));
}

// A render that cannot keep up (every frame task sleeps 100 ms, 2.4 frame
// periods): playback drops frames rather than falling behind. On the sound's
// clock every frame is shown or dropped once, most are dropped (a render of
// 100 ms shows at most one frame in two), the picture reaches the clip's end,
// and the sound plays once through, 500 Hz for 1.5 s and then 2 kHz for
// 1.5 s, never going back (a player that fell behind would have the sound
// follow its picture back).
TEST_F(PlayerPlaybackTest, ASlowRenderDropsFramesOnTheSoundsClockAndTheSoundPlaysThrough) {
    _h->context().getPreferences().settings.displayColorPage.tlFrameRateIdx = 0;  // 24000/1001: sound plays
    activate(addShot(s_dir / "twotone.mov"));
    show(UpdateRequest::Reopen);
    std::error_code ec;
    const auto beforePlay = fs::file_size(s_dir / "audio.raw", ec);
    const PlayThrough run =
        PlayToTheEnd(*_player, _buttons, [&] { return !skips().empty(); }, {.grade = std::chrono::milliseconds(100)});
    _h.reset();

    const Rational rate(24000, 1001);
    ExpectEveryFrameShownOrDropped(run, 72, rate);
    EXPECT_GE(run.dropped.size(), 71u / 2);
    ASSERT_FALSE(run.shown.empty());
    EXPECT_GE(run.shown.back(), Rational(71 - 8, 1) / rate);

    ExpectTones(s_dir / "audio.raw",
                fmt::format("tones = [t for t, s in zip(tones, starts) if s >= {} // 4]\n"
                            "seconds = lambda t: tones.count(t) * 1024 / 48000.0\n"
                            "first = tones.index(2000)\n"
                            "assert 500 not in tones[first:], tones\n"
                            "assert abs(seconds(500) - 1.5) < 0.2 and abs(seconds(2000) - 1.5) < 0.2, "
                            "(seconds(500), seconds(2000))\n",
                            ec ? 0 : beforePlay));
}

// Without sound (a 25 fps clip on the 24 fps timeline, which sets the pace)
// the frames are due on the clock of the frames before them: a render of
// 100 ms drops most frames and still reaches the end, also when decoding a
// frame takes a whole frame period (42 ms) so that reading on cannot catch up
// and the player jumps ahead; a fast render shows most frames. When putting
// each frame on screen costs three periods, the frame tasks reckon with it:
// about one frame in four is shown, never eight in a row dropped, and the
// picture moves on to the end rather than standing still.
TEST_F(PlayerPlaybackTest, OnTheFrameClockASlowRenderDropsFramesAndAFastOneFew) {
    using std::chrono::milliseconds;
    const SlowSteps cases[] = {{.grade = milliseconds(100)},
                               {.grade = milliseconds(100), .decode = milliseconds(42)},
                               {.compose = milliseconds(125)},
                               {}};
    for (const SlowSteps& c : cases) {
        SCOPED_TRACE(fmt::format("grade {} decode {} compose {}", c.grade.count(), c.decode.count(), c.compose.count()));
        _h->system(Target_App).clear();
        activate(addShot(s_dir / "ramp.mp4"));
        show(UpdateRequest::Reopen);
        const PlayThrough run = PlayToTheEnd(*_player, _buttons, [&] { return !skips().empty(); }, c);
        ExpectEveryFrameShownOrDropped(run, 50, Rational(25, 1));
        ASSERT_FALSE(run.shown.empty());
        const bool slow = c.grade.count() > 0 || c.compose.count() > 0;
        if (slow) {
            EXPECT_GE(run.dropped.size(), 49u / 2);
            EXPECT_GE(run.shown.back(), Rational(49 - 8, 25));
        } else {
            ExpectFewDropped(run);
        }
        if (c.compose.count() > 0) {
            EXPECT_GE(run.shown.size(), 49u / 8);
            for (std::size_t i = 1; i < run.shown.size() && !kSanitized; ++i)
                EXPECT_LE(run.shown[i] - run.shown[i - 1], Rational(8, 25)) << i;
        }
        _buttons.playing = 0;
        SendToAppAsync(Message{Target_Player, uievent::MediaPlayerPlayButtonChanged{}}, 0);
    }
}

// Exposure in stops of display pixels as the tool means it (stops above or
// below a scene-linear mid grey of 0.18), from the BT.709 transfer curve.
double StopsOf(const std::vector<glm::vec3>& pixels) {
    double sum = 0;
    for (const glm::vec3& p : pixels) {
        double y = 0;
        const double w[3] = {0.2126, 0.7152, 0.0722};
        for (int c = 0; c < 3; ++c) {
            const double v = std::clamp(double(p[c]), 0.0, 1.0);
            y += w[c] * (v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1 / 0.45));
        }
        sum += y;
    }
    return std::log2(sum / double(pixels.size()) / 0.18);
}

TEST_F(PlayerTest, ExposureSearchReachesTheToolsTargetInStopsAndEndsCleanlyWithoutMedia) {
    // A mid-grey picture (BT.709 code value 105 of 255), as ffmpeg writes it.
    const fs::path grey = s_dir / "grey.png";
    Shell("ffmpeg -nostdin -v error -y -f lavfi -i color=c=0x696969:size=64x48 -frames:v 1 '" + grey.string() + "'");
    const std::vector<std::uint8_t> raw = FfmpegFrame(grey, 0.0, s_dir / "grey.rgba");
    ASSERT_EQ(raw.size(), 64u * 48u * 4u);
    auto source = CPUImage::createFromRGBAU8Pixels(raw, {64, 48});
    const double frameStops = StopsOf(source->readToRGBPixels());
    ASSERT_NEAR(frameStops, 0.0, 0.03);  // mid grey

    const std::string uuid = addShot(grey);
    activate(uuid);
    show(UpdateRequest::Reopen);
    AppContext& ctx = _h->context();
    const ColorPipelineStateObject state = MakeColorPipelineStateObject(
        *ctx.getLUTCache(), ctx.getProjectState(), *ctx.getProjectState().findShotByUUID(uuid), std::nullopt);
    auto gradedStops = [&](const CDLValue& cdl) {
        ColorPipelineStateObject s = state;
        s.cdl = cdl;
        auto graded = ApplyColorPipeline(*source, *ctx.getGpuContext(), *ctx.getLUTCache(), s);
        return graded ? StopsOf(graded->readToRGBPixels()) : -100.0;
    };
    const double ungraded = gradedStops(state.cdl.value_or(CDLValue::identity()));
    auto completed = [&] {
        std::vector<msg::MediaPlayerExposureChangeCompleted> out;
        for (const Message& m : _h->system(Target_App).messages())
            if (auto* c = std::any_cast<msg::MediaPlayerExposureChangeCompleted>(&m.payload)) out.push_back(*c);
        return out;
    };
    auto popupClosed = [&] {
        for (const Message& m : _h->system(Target_App).messages())
            if (auto* u = std::any_cast<msg::UpdateLongRunningProcess>(&m.payload))
                if (u->kind == msg::UpdateLongRunningProcess::eComplete) return true;
        return false;
    };
    // Targets of 0, +1 and +2 stops from the frame's own exposure.
    std::vector<double> reached;
    for (int offset = 0; offset <= 2; ++offset) {
        SCOPED_TRACE(offset);
        _h->system(Target_App).clear();
        uievent::MediaPlayerExposureChanged request;
        request.params.exposureValue = frameStops + offset;
        SendToAppAsync(Message{Target_Player, request}, 0);
        RunLoopUntil([&] { return popupClosed(); });
        ASSERT_EQ(completed().size(), 1u);
        EXPECT_EQ(completed()[0].shotUuid, uuid);
        reached.push_back(gradedStops(completed()[0].cdl));
    }
    // 0 stops leaves the picture as the shot's grade shows it.
    EXPECT_NEAR(reached[0], ungraded, 0.02);
    EXPECT_NEAR(reached[0], frameStops, 0.02);
    EXPECT_NEAR(reached[1] - reached[0], 1.0, 0.03);
    EXPECT_NEAR(reached[2] - reached[1], 1.0, 0.03);

    uievent::MediaPlayerExposureChanged request;
    // The media file has gone: an error line, no result, the popup closes.
    fs::copy_file(s_dir / "ramp.mp4", s_dir / "gone.mp4", fs::copy_options::overwrite_existing);
    const std::string gone = addShot(s_dir / "gone.mp4");
    fs::remove(s_dir / "gone.mp4");
    activate(gone);
    _h->system(Target_App).clear();
    SendToAppAsync(Message{Target_Player, request}, 0);
    RunLoopUntil([&] { return popupClosed(); });
    EXPECT_TRUE(popupClosed());
    EXPECT_TRUE(completed().empty());
}

TEST_F(PlayerPlaybackTest, ASeekWhilePlayingPlaysNoAudioOfTheOldPosition) {
    _h->context().getPreferences().settings.displayColorPage.tlFrameRateIdx = 0;  // 24000/1001
    int shown = 0;
    _player->setPresentObserver([&](const App_Player::PresentedFrame&) { ++shown; });
    activate(addShot(s_dir / "twotone.mov"));
    show(UpdateRequest::Reopen);
    _buttons.playing = 1;
    SendToAppAsync(Message{Target_Player, uievent::MediaPlayerPlayButtonChanged{}}, 0);
    RunLoopUntil([&] { return shown >= 10; });
    // Sound written before the seek may be of any earlier position (a picture
    // that cannot keep up has the sound follow it back); the seek is judged
    // on what is written after it.
    std::error_code ec;
    const auto beforeSeek = fs::file_size(s_dir / "audio.raw", ec);
    _slider = Rational(3, 4);  // 2.25 s
    SendToAppAsync(Message{Target_Player, uievent::MediaPlayerSliderValueChanged{}}, 0);
    RunLoopUntil([&] { return !skips().empty(); });
    RunLoopUntil([] { return false; }, std::chrono::milliseconds(300));
    _player->setPresentObserver(nullptr);
    _h.reset();

    // Blocks of 1024 sample frames of this run's sound, by their strongest
    // frequency: 500 Hz blocks first; after the seek, once the 2 kHz blocks
    // of the new position have begun, never 500 Hz again.
    ExpectTones(s_dir / "audio.raw", fmt::format("seek = {} // 4\n"
                                                 "after = [t for t, s in zip(tones, starts) if s >= seek]\n"
                                                 "first = tones.index(2000)\n"
                                                 "assert tones[:first].count(500) >= 5, tones\n"
                                                 "landed = after.index(2000)\n"
                                                 "assert 500 not in after[landed + 1:], (seek, tones)\n",
                                                 ec ? 0 : beforeSeek));
}

// Seeks and reopens (an undone timeline edit) while playing flush the queues
// under a frame the scheduler has just taken (run under AddressSanitizer):
// playback goes on from the slider and ends with one SkipTo.
TEST_F(PlayerPlaybackTest, SeeksAndReopensWhilePlayingKeepPlaybackGoing) {
    _h->context().getPreferences().settings.displayColorPage.tlFrameRateIdx = 0;  // 24000/1001
    std::vector<Rational> shown, dropped;
    _player->setPresentObserver([&](const App_Player::PresentedFrame& f) { shown.push_back(f.time); });
    _player->setDropObserver([&](const Rational& time) { dropped.push_back(time); });
    activate(addShot(s_dir / "tone.mp4"));
    show(UpdateRequest::Reopen);
    _buttons.playing = 1;
    SendToAppAsync(Message{Target_Player, uievent::MediaPlayerPlayButtonChanged{}}, 0);
    std::size_t handled = 0;
    int jumps = 0;
    RunLoopUntil([&] {
        // One jump per shown frame for 24 frames, alternating seek and reopen.
        for (; handled < shown.size() && jumps < 24; ++handled, ++jumps) {
            _slider = Rational(jumps % 4, 8);
            if (jumps % 2) _player->requestUpdate(UpdateRequest::ReopenAtSlider);
            else SendToAppAsync(Message{Target_Player, uievent::MediaPlayerSliderValueChanged{}}, 0);
        }
        return jumps == 24 && !skips().empty();
    });
    RunLoopUntil([] { return false; }, std::chrono::milliseconds(200));
    _player->setPresentObserver(nullptr);
    _player->setDropObserver(nullptr);
    EXPECT_EQ(jumps, 24);
    ASSERT_EQ(skips().size(), 1u);
    // The last frames play through to the end of the 3 s clip (the last one
    // shown, or dropped where the machine cannot keep up).
    ASSERT_FALSE(shown.empty());
    const Rational last(71 * 1001, 24000);
    if (shown.back() != last) {
        ASSERT_FALSE(dropped.empty());
        EXPECT_EQ(std::max(shown.back(), dropped.back()), last);
    }
}

// Play stops just after a frame was shown, while the next one waits for its
// moment, and the grade changes at once: the newly graded frame follows on
// screen without a further request. Frames stepped to while stopped are
// shown at once, not on the clock of the sound that played before.
TEST_F(PlayerPlaybackTest, StoppedTheNewestFrameIsShownAtOnce) {
    _h->context().getPreferences().settings.displayColorPage.tlFrameRateIdx = 0;  // 24000/1001: sound plays
    _h->context().getUIState().player.previewFlags = 2;  // the CDL alone
    const std::string uuid = addShot(s_dir / "tone.mp4");
    activate(uuid);
    grade(uuid, -0.2);
    show(UpdateRequest::Reopen);
    std::vector<App_Player::PresentedFrame> shown;
    std::optional<Clock::time_point> changedAt;
    _player->setPresentObserver([&](const App_Player::PresentedFrame& f) {
        shown.push_back(f);
        if (shown.size() != 12) return;
        // Right after this frame is shown and the next one is given its moment.
        QTimer::singleShot(0, [&] {
            _buttons.playing = 0;
            SendToAppAsync(Message{Target_Player, uievent::MediaPlayerPlayButtonChanged{}}, 0);
            changedAt = Clock::now();
            grade(uuid, 0.2);
            _player->requestUpdate(UpdateRequest::Refresh);
        });
    });
    _buttons.playing = 1;
    SendToAppAsync(Message{Target_Player, uievent::MediaPlayerPlayButtonChanged{}}, 0);
    RunLoopUntil([&] { return changedAt.has_value(); }, std::chrono::seconds(30));
    ASSERT_TRUE(changedAt.has_value());
    // Until the player is idle: no frame for a while.
    const auto quiet = kSanitized ? std::chrono::seconds(3) : std::chrono::milliseconds(500);
    std::size_t seen = 0;
    auto lastArrival = Clock::now();
    RunLoopUntil(
        [&] {
            if (shown.size() != seen) seen = shown.size(), lastArrival = Clock::now();
            return Clock::now() - lastArrival > quiet;
        },
        std::chrono::seconds(60));
    ASSERT_FALSE(shown.empty());
    // The frame on screen was made after the grade changed.
    EXPECT_GE(shown.back().taskStarted, *changedAt) << "the viewer kept a frame of the grade before the change";
    const std::size_t shownAfterStop = shown.size();

    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        show(UpdateRequest::NextFrame);
        ASSERT_GT(shown.size(), shownAfterStop);
        EXPECT_FALSE(shown.back().audioDue.has_value());
    }
    _player->setPresentObserver(nullptr);
}

TEST(PlayerTimecodeTest, EqualsLibavutilsLabels) {
    struct Case {
        Rational rate;
        int dropFrame;
    } cases[] = {{Rational(30000, 1001), 1}, {Rational(25, 1), 0}, {Rational(24000, 1001), 0}};
    const int indexes[] = {0, 1, 23, 24, 29, 30, 1799, 1800, 1801, 17981, 17982, 17983, 53999, 107891, 107892};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate.num);
        const auto r = RunCommand(fmt::format("'{}' {} {} {} 107893", (BinDir() / "vxai-avtimecode").string(),
                                              c.rate.num, c.rate.den, c.dropFrame));
        ASSERT_EQ(r.status, 0) << r.out;
        std::vector<std::string> labels;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) labels.push_back(line);
        ASSERT_EQ(labels.size(), 107893u);
        for (int index : indexes) {
            // Frame `index` of media starting at 10 s, and the same frame of a
            // shot placed 100 frames into the timeline.
            const Rational start(10, 1);
            const Rational time = start + Rational(index, 1) / c.rate;
            EXPECT_EQ(PlayerTimecode(time, start, c.rate, Rational(0, 1)), labels[static_cast<std::size_t>(index)]);
            if (index + 100 < 107893) {
                EXPECT_EQ(PlayerTimecode(time, start, c.rate, Rational(100, 1) / c.rate),
                          labels[static_cast<std::size_t>(index + 100)]);
            }
        }
    }
}

TEST(PlayerRequestTest, PrecedenceAndDelays) {
    using U = UpdateRequest;
    struct Case {
        std::optional<U> pending;
        U incoming, kept;
    } cases[] = {
        {std::nullopt, U::Refresh, U::Refresh}, {U::SeekToSlider, U::Refresh, U::SeekToSlider},
        {U::FirstFrame, U::PreviousFrame, U::FirstFrame}, {U::NextFrame, U::PreviousFrame, U::PreviousFrame},
        {U::FirstFrame, U::LastFrame, U::LastFrame}, {U::NextFrame, U::Refresh, U::NextFrame},
        {U::Refresh, U::NextFrame, U::NextFrame}, {U::Reopen, U::ReopenAtSlider, U::ReopenAtSlider},
    };
    for (const Case& c : cases) EXPECT_EQ(MergeUpdateRequest(c.pending, c.incoming), c.kept);

    const Clock::time_point now{};
    using std::chrono::nanoseconds;
    EXPECT_EQ(DelayMsUntil(now + nanoseconds(41'708'333), now), 41);
    EXPECT_EQ(DelayMsUntil(now - nanoseconds(999'999), now), 0);
    EXPECT_EQ(DelayMsUntil(now - nanoseconds(1'000'000), now), 0);
    EXPECT_EQ(DelayMsUntil(now + std::chrono::hours(24 * 30), now), 2147483647);
    EXPECT_EQ(FitPlayerFrameSize({1920, 1080}, {960, 1000}), glm::ivec2(960, 540));
    EXPECT_EQ(FitPlayerFrameSize({64, 48}, {640, 480}), glm::ivec2(64, 48));
    EXPECT_EQ(PlayerPosition(Rational(3, 1), Rational(1, 1), Rational(0, 1)), 0.0f);
}


// The compute layer and the shipped looks' LUT cache, as the player grades with.
class PlayerFrameRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        gpu = gpu::Context::create();
        ASSERT_TRUE(gpu);
        cache = LUTCache::CreateForLookFolder(*gpu, BinDir().parent_path() / "share" / "vexmere" / "Vexmere_X01s");
        ASSERT_TRUE(cache);
    }
    // An RGBA32F frame holding `pixels`.
    std::optional<gpu::Texture> frame(const std::vector<float>& pixels, glm::ivec2 size) {
        auto texture = gpu::Texture::create2D(*gpu, TexelFormat::RGBA32F, 1, size);
        if (texture) texture->write(std::as_bytes(std::span(pixels)));
        return texture;
    }
    std::optional<gpu::Context> gpu;
    std::unique_ptr<LUTCache> cache;
};

// The viewer grades the frame after fitting it to its size. Over colour bars
// and a ramp with the whole grade on, its picture (8 bits) is a rounding of
// values within 2/1023 of the full-size grade fitted afterwards, away from
// the bars' edges: there the filter mixes two colours, and a curve applied
// before or after the mix differs by nature. A second grade of the same frame
// reuses the fitted frame the first one made.
TEST_F(PlayerFrameRenderTest, TheFittedGradeStaysWithinTwoTenBitCodesOfTheFullSizeGrade) {
    const glm::ivec2 full(1920, 1080);
    const int bars = 8, barWidth = full.x / bars;
    // Upper half: bars of 75 % white, yellow, cyan, green, magenta, red, blue, black;
    // lower half: a ramp from 0 to 1 in every channel.
    const glm::vec3 colours[bars] = {{0.75f, 0.75f, 0.75f}, {0.75f, 0.75f, 0}, {0, 0.75f, 0.75f}, {0, 0.75f, 0},
                                     {0.75f, 0, 0.75f},     {0.75f, 0, 0},     {0, 0, 0.75f},     {0, 0, 0}};
    std::vector<float> pixels(static_cast<std::size_t>(full.x) * full.y * 4);
    for (int y = 0; y < full.y; ++y)
        for (int x = 0; x < full.x; ++x) {
            float* p = &pixels[(static_cast<std::size_t>(y) * full.x + x) * 4];
            const glm::vec3 c = y < full.y / 2 ? colours[x / barWidth] : glm::vec3(float(x) / float(full.x - 1));
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 1.0f;
        }
    const auto source = frame(pixels, full);
    ASSERT_TRUE(source);

    ColorPipelineStateObject state;
    state.cdl = CDLValue{};
    state.cdl->saturation = 1.2;
    state.cdl->contrast = 1.1;
    state.cdl->temperature = 300;
    CMParams& cm = state.cmParams;
    cm.crunchFlag = cm.tempFlag = cm.pushPullFlag = cm.subtractiveFlag = cm.satFlag = cm.globalFlag = true;
    cm.crunchAmount = 0.3, cm.temp = 300, cm.pushPull = 1.2, cm.subtractiveC = 1.1, cm.sat = 0.2, cm.global = 0.8;
    state.blend = 0.8;
    state.odtUID = std::string(kDefaultODTUID);

    const glm::ivec2 viewer(734, 254);
    std::optional<PlayerFittedFrame> fitted;
    const PlayerPreviewSet wanted{false, false, ActiveScope::None, 0};
    const PlayerPreviews shown = RenderPlayerPreviews(*gpu, *cache, state, *source, viewer, wanted, &fitted);
    ASSERT_TRUE(shown.graded);
    const glm::ivec2 size = FitPlayerFrameSize(full, viewer);
    ASSERT_EQ(glm::ivec2(shown.graded->size()), size);
    ASSERT_TRUE(fitted && fitted->texture && fitted->size == size);

    auto graded = applyColorPipeline(*gpu, *cache, state, *source);
    ASSERT_TRUE(graded);
    auto reference = gpu::ComputeRescaledImage(*gpu, *graded, size);
    ASSERT_TRUE(reference);
    std::vector<float> expected(static_cast<std::size_t>(size.x) * size.y * 4);
    reference->read(std::as_writable_bytes(std::span(expected)));
    std::vector<std::uint8_t> picture(expected.size());
    shown.graded->read(std::as_writable_bytes(std::span(picture)));

    // Output columns within the filter's reach (3 source texels stretched by
    // the shrink) of a bar edge, and rows of the seam between the halves.
    const double shrink = double(full.x) / size.x;
    const double reach = 3.0 * shrink + 1.0;
    auto nearEdge = [&](int x, int y) {
        const double sy = (y + 0.5) * full.y / size.y;
        if (std::abs(sy - full.y / 2.0) < 3.0 * full.y / size.y + 1.0) return true;
        if (sy > full.y / 2.0) return false;
        const double sx = (x + 0.5) * shrink;
        for (int e = 1; e < bars; ++e)
            if (std::abs(sx - e * barWidth) < reach) return true;
        return false;
    };
    double largest = 0.0, largestAway = 0.0;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
            for (int c = 0; c < 3; ++c) {
                const std::size_t i = (static_cast<std::size_t>(y) * size.x + x) * 4 + c;
                const double d = std::abs(picture[i] / 255.0 - std::clamp(double(expected[i]), 0.0, 1.0));
                largest = std::max(largest, d);
                if (!nearEdge(x, y)) largestAway = std::max(largestAway, d);
            }
    // The 8-bit picture's own rounding (half a code) comes on top.
    EXPECT_LE(largestAway, 2.0 / 1023.0 + 0.5 / 255.0 + 1e-6);
    std::printf("fitted grade beside the full-size grade fitted: largest difference %.5f (%.2f of 1023) away from "
                "the bar edges, %.5f at them\n",
                largestAway, largestAway * 1023.0, largest);

    // A new grade of the same frame: the fitted frame is reused, not made again.
    auto native = [&] { return std::any_cast<std::shared_ptr<void>>(fitted->texture->getNativeTexture()); };
    const std::shared_ptr<void> before = native();
    state.cdl->saturation = 0.9;
    ASSERT_TRUE(RenderPlayerPreviews(*gpu, *cache, state, *source, viewer, wanted, &fitted).graded);
    ASSERT_TRUE(fitted && fitted->texture);
    EXPECT_EQ(native(), before);
}

// The viewer's picture does not depend on the scope beside it, but for the
// zones, which measure the picture before the output transform and so make it
// in two passes (within one 8-bit code of the one pass); a scope made after
// the pictures, as a stopped player makes it, is the scope made with them.
TEST_F(PlayerFrameRenderTest, TheViewersPictureIsTheSameWhicheverScopeIsShownAndTheScopeWheneverItIsMade) {
    // A ramp over every channel, a little beyond 0 and 1 at its ends.
    const glm::ivec2 size(256, 16);
    std::vector<float> pixels(static_cast<std::size_t>(size.x) * size.y * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const float v = -0.05f + 1.1f * float(i / 4 % size.x) / float(size.x - 1);
        pixels[i] = v, pixels[i + 1] = 1.0f - v, pixels[i + 2] = v * v, pixels[i + 3] = 1.0f;
    }
    const auto source = frame(pixels, size);
    ASSERT_TRUE(source);
    ColorPipelineStateObject state;
    state.cdl = CDLValue{};
    state.cdl->saturation = 1.3;
    state.cdl->contrast = 1.2;
    state.cmParams.crunchFlag = state.cmParams.satFlag = true;
    state.cmParams.crunchAmount = 0.4, state.cmParams.sat = 0.3;
    state.odtUID = std::string(kDefaultODTUID);

    auto read = [](const gpu::Texture& t) {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(t.size().x) * t.size().y * 4);
        t.read(std::as_writable_bytes(std::span(out)));
        return out;
    };
    const PlayerPreviews plain = RenderPlayerPreviews(*gpu, *cache, state, *source, size, {false, false});
    ASSERT_TRUE(plain.graded);
    const std::vector<std::uint8_t> picture = read(*plain.graded);
    struct Case {
        ActiveScope scope;
        unsigned flags;
        int codes;  // how far the viewer's picture may be from the one without a scope
    } cases[] = {{ActiveScope::Waveform, 0, 0}, {ActiveScope::Parade, 0, 0},
                 {ActiveScope::Vectorscope, ScopeOfInputTransformPreview, 0}, {ActiveScope::Waveform, ScopeOfSource, 0},
                 {ActiveScope::Zones, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("scope {} flags {}", static_cast<int>(c.scope), c.flags));
        const PlayerPreviewSet wanted{false, true, c.scope, c.flags};
        const PlayerPreviews together = RenderPlayerPreviews(*gpu, *cache, state, *source, size, wanted);
        // As the player does: the scope made later reads the kept fitted frame.
        std::optional<PlayerFittedFrame> kept;
        PlayerScopeSource later;
        const PlayerPreviews first = RenderPlayerPreviews(*gpu, *cache, state, *source, size, wanted, &kept, &later);
        ASSERT_TRUE(together.graded && together.scope && first.graded);
        EXPECT_FALSE(first.scope);
        const auto after = RenderPlayerScope(*gpu, later);
        ASSERT_TRUE(after);
        EXPECT_EQ(read(*after), read(*together.scope));
        EXPECT_EQ(read(*first.graded), read(*together.graded));
        int worst = 0;
        const std::vector<std::uint8_t> shown = read(*together.graded);
        for (std::size_t i = 0; i < shown.size(); ++i) worst = std::max(worst, std::abs(int(shown[i]) - int(picture[i])));
        EXPECT_LE(worst, c.codes);
    }
}

// The zones view centres on the grey of the shot's input transform. Stills
// written by ffmpeg: an 18 % grey card in Rec.709 (code 104 of 255, the
// Rec.709 camera curve at 18 %) through the default Rec.709 input, and in
// LogC3 (code 100, 0.392, about 18 % linear) through the log input; each one
// stop up (0.36 through the same curves: codes 152 and 118). Both greys show
// zone 0's colour and both brighter cards zone +1's, in the player's render
// and in the shot render's.
TEST_F(PlayerFrameRenderTest, TheZonesViewPutsAGreyCardInZoneZeroThroughEitherKindOfInput) {
    const std::filesystem::path dir = MakeTempDir("zones-grey");
    auto still = [&](int code) {
        const std::filesystem::path file = dir / fmt::format("grey{}.png", code);
        Shell(fmt::format("ffmpeg -nostdin -v error -y -f lavfi -i color=c=0x{:02x}{:02x}{:02x}:size=32x18 "
                          "-frames:v 1 -pix_fmt rgb24 '{}'", code, code, code, file.string()));
        return file;
    };
    // The colour of the zones picture (A2BGR10) at its centre, in 8-bit codes.
    auto centre = [](const gpu::Texture& t) {
        std::vector<std::uint32_t> words(static_cast<std::size_t>(t.size().x) * t.size().y);
        t.read(std::as_writable_bytes(std::span(words)));
        const std::uint32_t w = words[static_cast<std::size_t>(t.size().y / 2) * t.size().x + t.size().x / 2];
        glm::ivec3 c;
        for (int k = 0; k < 3; ++k) c[k] = static_cast<int>(std::lround(((w >> (10 * k)) & 0x3ff) * 255.0 / 1023.0));
        return c;
    };
    const glm::ivec3 zone0(143, 140, 133), zonePlus1(255, 248, 116);
    struct Case {
        const char* input;
        std::string idt;
        int code;
        glm::ivec3 colour;
    } cases[] = {{"Rec.709 grey", kDefaultIDTUID, 104, zone0},
                 {"Rec.709 one stop up", kDefaultIDTUID, 152, zonePlus1},
                 {"LogC3 grey", kAutomaticIDTRecLOG, 100, zone0},
                 {"LogC3 one stop up", kAutomaticIDTRecLOG, 118, zonePlus1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ShotImageRenderParams params;
        params.cpso.idtUID = c.idt;
        params.cpso.odtUID = std::string(kDefaultODTUID);
        params.mediaPath = still(c.code);
        params.readSize = {32, 18};
        std::optional<gpu::Texture> source = ReadSourceFrame(*gpu, params.mediaPath, std::nullopt, params.readSize);
        ASSERT_TRUE(source);
        const PlayerPreviews shown =
            RenderPlayerPreviews(*gpu, *cache, params.cpso, *source, params.readSize, {false, false, ActiveScope::Zones, 0});
        ASSERT_TRUE(shown.scope);
        EXPECT_EQ(centre(*shown.scope), c.colour);
        ShotImageRenderResult rendered =
            RenderShotImage(*gpu, *cache, params, std::move(source), false, 0, ActiveScope::Zones);
        ASSERT_NE(rendered.scopeImage, nullptr);
        EXPECT_EQ(centre(*rendered.scopeImage), c.colour);
    }
}

}  // namespace
}  // namespace vxai
