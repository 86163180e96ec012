#include "app-context/player/App_Player.h"

#include "app-context/context/AppContext.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/prefs/Preferences.h"
#include "app-context/render/RenderController.h"
#include "app-context/context/UIState.h"
#include "app-context/analysis/ResultTicket.h"
#include "app-context/context/LongRunningProcess.h"
#include "app-context/player/AudioDevice.h"
#include "app-context/player/ExposureSearch.h"
#include "app-context/player/PlayerCore.h"
#include "app-context/player/PlayerRender.h"
#include "project-state/ProjectSettings.h"
#include "project-state/ProjectState.h"

#include "CPUImage/CPUImage.h"
#include "CPUImage/OutputImageFormat.h"
#include "Core/FrameAnalysis.h"
#include "Core/ReferenceFrames.h"
#include "Core/ConcurrencyServices.h"
#include "Core/LUTCache.h"
#include "Core/project/Shot.h"
#include "GPU/Context.h"
#include "Util/Assert.h"
#include "Util/Log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <typeinfo>
#include <vector>

namespace vxai {

using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr const char* kSource = "src/apps/Vexmere/src/app-context/player/App_Player";
// How far a frame follows the audio clock per frame, and beyond which offset
// it jumps to it.
constexpr std::chrono::steady_clock::duration kAudioSlew = std::chrono::milliseconds(2);
constexpr std::chrono::steady_clock::duration kAudioSnap = std::chrono::milliseconds(40);

void LogRecoverable(const char* condition, int line) {
    Log()->error("Recoverable assertion failed: {} in {}:{}", condition, kSource, line);
}

std::int64_t Nanoseconds(const Rational& seconds) {
    return static_cast<std::int64_t>(seconds.toDouble() * 1'000'000'000.0);
}

// round(q) with halves away from zero, clamped to 32 bits.
std::int64_t RoundHalfAway(const Rational& q) {
    if (q.den == 0) return q.num >= 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
    const std::int64_t whole = q.num / q.den;
    const std::int64_t rest = q.num % q.den;
    if (2 * (rest < 0 ? -rest : rest) >= q.den) return whole + (q.num < 0 ? -1 : 1);
    return whole;
}

struct AudioChunk {
    Rational time;
    std::int32_t consumed = 0;
    std::vector<std::uint8_t> samples;
};

struct AudioClock {
    std::int64_t steadyTime = 0;  // steady-clock nanoseconds
    Rational mediaTime;
    bool valid = false;
};

struct PlaybackClock {
    SteadyClock::time_point shownAt;
    Rational frameTime;
    bool valid = false;
};

// When each frame is due while playing forward: the moment media time
// `anchorTime` is due, and the steady-clock seconds per media second after it
// (1, or the media rate over the timeline rate when the timeline sets the
// pace). A frame more than `period` past its moment is not shown.
struct PlaybackDeadline {
    SteadyClock::time_point anchor;
    Rational anchorTime;
    Rational stretch{1, 1};
    SteadyClock::duration period{0};
    SteadyClock::duration handOver{0};  // what the main thread spends to put a frame on screen

    SteadyClock::time_point dueOf(const Rational& time) const {
        return anchor + std::chrono::nanoseconds(Nanoseconds((time - anchorTime) * stretch));
    }
};

// Everything a frame task needs, taken on the main thread so that the task
// reads no main-thread state.
struct RenderRequest {
    std::shared_ptr<PlayerCore> playerCore;
    std::uint64_t task = 0;  // numbers the requests, so that their results are told apart
    UpdateRequest request = UpdateRequest::Refresh;
    bool playing = false;
    std::int32_t playSpeed = 1;
    ColorPipelineStateObject state;
    glm::ivec2 size{0, 0};
    Rational time;
    // The time of the frame the viewer shows, when it came from this media.
    std::optional<Rational> shown;
    Rational start;
    Rational duration;
    Rational frameRate;
    PlayerPreviewSet previews;
    // Set while playing forward on a running clock: the task passes over
    // frames that it could not finish in time to show.
    std::optional<PlaybackDeadline> deadline;
    App_Player::RenderStage stage;
};

bool IsReposition(UpdateRequest r) {
    return r == UpdateRequest::FirstFrame || r == UpdateRequest::LastFrame || r == UpdateRequest::SeekToSlider ||
           r == UpdateRequest::Reopen;
}

void PostFailed(std::int32_t reason, std::shared_ptr<PlayerCore> core, bool edge) {
    SendToAppAsync(Message{Target_Player, MediaPlayerFrameRequestFailed{reason, std::move(core), edge}}, 0);
}

// The next frame of the reader; what reading costs is kept with the reader.
std::optional<MediaEngine::Frame> ReadTimed(PlayerCore& core, const App_Player::RenderStage& stage) {
    const auto started = SteadyClock::now();
    auto frame = core.reader.read_next_frame();
    if (frame && stage) stage(App_Player::RenderStep::Decode, frame->time);
    core.readCost = (3 * core.readCost + (SteadyClock::now() - started)) / 4;
    return frame;
}

// Behind the clock: a frame that the grade would finish more than half a
// period after its moment goes unshown (its time joins `dropped`) and the
// next one is read instead, as decoding costs less than grading. When a read
// costs about a frame period, reading on cannot catch up: the reader then
// jumps ahead, once, to the frame due when the jump, the decode and the grade
// are done. At the end of the stream the last frame is graded and the player
// judges it.
void CatchUp(PlayerCore& core, const PlaybackDeadline& d, const Rational& end, const Rational& oneFrame,
             const App_Player::RenderStage& stage, MediaEngine::Frame& frame, std::vector<Rational>& dropped) {
    const auto late = [&](const Rational& time, SteadyClock::duration before) {
        return d.dueOf(time) + d.period / 2 < SteadyClock::now() + before + core.renderCost + d.handOver;
    };
    while (late(frame.time, SteadyClock::duration(0))) {
        if (core.readCost * 10 < d.period * 9) {
            auto next = ReadTimed(core, stage);
            if (!next) return;
            dropped.push_back(frame.time);
            frame = std::move(*next);
            continue;
        }
        const auto jump = std::max(core.seekCost, 2 * core.readCost);
        Rational target = frame.time;
        while (target + oneFrame < end && late(target, jump)) target = target + oneFrame;
        if (target == frame.time) return;
        const auto started = SteadyClock::now();
        // A refused seek (or an empty read after it) leaves the reader off
        // the kept frame: the next request finds it so and seeks back.
        if (!core.reader.seek_to(target)) return;
        auto next = core.reader.read_next_frame();
        if (next && stage) stage(App_Player::RenderStep::Decode, next->time);
        core.seekCost = SteadyClock::now() - started;
        if (!next) return;
        for (Rational time = frame.time; time < next->time; time = time + oneFrame) dropped.push_back(time);
        frame = std::move(*next);
        return;
    }
}

// The frame task: positions the reader, decodes when needed, grades and posts
// exactly one result message carrying the lent reader back. Stopped, with a
// scope shown, the pictures go first in a message of their own, and the
// reader comes back with the scope, made after them: the viewer need not wait
// for the scope.
void RenderFrame(gpu::Context& ctx, LUTCache& cache, RenderRequest req) {
    const auto started = SteadyClock::now();
    auto& core = req.playerCore;
    try {
        UpdateRequest r = req.request;
        if (static_cast<int>(r) < 3 && req.playing)
            r = req.playSpeed <= 0 ? UpdateRequest::PreviousFrame : UpdateRequest::NextFrame;
        const bool sizeChanged = core->lastFrame && core->lastFrame->size != req.size;
        const bool still = core->reader.is_still();
        // Stopped, a refresh or a step starts from the frame the viewer shows:
        // playback may have decoded frames beyond it that were never shown.
        const bool aheadOfShown =
            !req.playing && !still && core->lastFrame && req.shown && core->lastFrame->time != *req.shown;
        const Rational oneFrame = req.frameRate.reciprocal();
        std::vector<Rational> dropped;

        std::optional<Rational> target;
        int drop = 0;
        bool read = true;
        switch (r) {
        case UpdateRequest::Refresh:
        case UpdateRequest::ReopenAtSlider:
            if (aheadOfShown) target = *req.shown;
            else if (sizeChanged) target = core->lastFrame->time;
            else if (core->lastFrame) read = false;
            else target = req.time;
            break;
        case UpdateRequest::NextFrame:
            if (!core->lastFrame) {
                target = still ? Rational(0, 1) : req.time;
            } else if (still) {
                target = Rational(0, 1);
            } else if (aheadOfShown) {
                target = *req.shown;
                drop = 1;
            } else {
                const auto next = core->reader.expected_next_frame();
                const auto* after = std::get_if<MediaEngine::After>(&next);
                if (!(after && after->time == core->lastFrame->time)) {
                    target = core->lastFrame->time;
                    drop = 1;
                }
            }
            break;
        case UpdateRequest::PreviousFrame:
            if (!core->lastFrame) {
                target = req.time;
            } else {
                target = (aheadOfShown ? *req.shown : core->lastFrame->time) - oneFrame;
                if (*target < req.start) {
                    PostFailed(0, std::move(core), true);
                    return;
                }
            }
            break;
        case UpdateRequest::FirstFrame:
        case UpdateRequest::Reopen: target = req.start; break;
        case UpdateRequest::LastFrame: target = req.start + req.duration - oneFrame; break;
        case UpdateRequest::SeekToSlider: target = req.time; break;
        default: read = false; break;
        }

        if (target && !still && !core->reader.seek_to(*target)) {
            PostFailed(2, std::move(core), false);
            return;
        }
        if (still) read = read && (r != UpdateRequest::Refresh || !core->lastFrame);
        if (read) {
            core->reader.set_read_frame_size(glm::ivec2(1920, 1080));
            std::optional<MediaEngine::Frame> frame;
            for (int i = 0; i <= drop; ++i) {
                frame = ReadTimed(*core, req.stage);
                if (!frame) {
                    const bool end =
                        std::holds_alternative<MediaEngine::EndOfStream>(core->reader.expected_next_frame());
                    if (end) PostFailed(1, std::move(core), r == UpdateRequest::NextFrame);
                    else PostFailed(2, std::move(core), false);
                    return;
                }
            }
            if (req.deadline && r == UpdateRequest::NextFrame && !still)
                CatchUp(*core, *req.deadline, req.start + req.duration, oneFrame, req.stage, *frame, dropped);
            if (!frame->texture) {
                PostFailed(2, std::move(core), false);
                return;
            }
            core->lastFrame = PlayerCore::LastFrame{std::make_shared<const gpu::Texture>(std::move(*frame->texture)),
                                                    frame->time, req.size, std::nullopt};
        }
        if (!core->lastFrame) {
            PostFailed(2, std::move(core), false);
            return;
        }

        const auto renderStarted = SteadyClock::now();
        const Rational time = core->lastFrame->time;
        const bool scopeFollows = !req.playing && req.previews.scope != ActiveScope::None;
        PlayerScopeSource scopeSource;
        PlayerPreviews previews = RenderPlayerPreviews(ctx, cache, req.state, *core->lastFrame->texture, req.size,
                                                       req.previews, &core->lastFrame->fitted,
                                                       scopeFollows ? &scopeSource : nullptr);
        if (req.stage) req.stage(App_Player::RenderStep::Grade, time);
        if (!previews.graded) {
            PostFailed(2, std::move(core), false);
            return;
        }
        auto done = std::make_shared<MediaPlayerFrameRequestCompleted>();
        done->task = req.task;
        done->scopeFollows = scopeFollows;
        done->time = time;
        done->taskStarted = started;
        done->sourcePreview = std::move(previews.source);
        done->gradedPreview = std::move(previews.graded);
        done->inputTransformPreview = std::move(previews.inputTransform);
        done->scopeImage = std::move(previews.scope);
        done->dropped = std::move(dropped);
        // The last message of the task brings the reader back. Playback's
        // next frame carries its scope: its cost is the grade's and the scope's.
        const auto handBack = [&](auto last) {
            if (req.stage && req.previews.scope != ActiveScope::None) req.stage(App_Player::RenderStep::Scope, time);
            core->renderCost = SteadyClock::now() - renderStarted;
            last->playerCore = std::move(core);
            SendToAppAsync(Message{Target_Player, std::move(last)}, 0);
        };
        if (!scopeFollows) {
            handBack(std::move(done));
            return;
        }
        SendToAppAsync(Message{Target_Player, std::move(done)}, 0);
        auto scope = std::make_shared<MediaPlayerScopeCompleted>();
        scope->task = req.task;
        // The pictures are on their way: a failed scope must not take the
        // reader, and with it the shown frame, down.
        try {
            scope->scopeImage = RenderPlayerScope(ctx, scopeSource);
        } catch (const std::exception& e) {
            Log()->error("The scope of the frame at {} s failed: {}", time.toDouble(), e.what());
        } catch (...) {
            Log()->error("The scope of the frame at {} s failed with an unknown exception", time.toDouble());
        }
        handBack(std::move(scope));
    } catch (const std::exception& e) {
        Log()->error("PlayerCore::renderFrame failed, reason: {}", e.what());
        PostFailed(2, nullptr, false);
    } catch (...) {
        Log()->error("PlayerCore::renderFrame with unknown exception");
        PostFailed(2, nullptr, false);
    }
}

}  // namespace

// ---- Free helpers ------------------------------------------------------------

UpdateRequest MergeUpdateRequest(std::optional<UpdateRequest> pending, UpdateRequest incoming) {
    if (!pending) return incoming;
    const int in = static_cast<int>(incoming);
    const int old = static_cast<int>(*pending);
    if (in >= 3) return incoming;
    if ((in == 1 || in == 2) && old <= 2) return incoming;
    return *pending;
}

std::string PlayerTimecode(const Rational& time, const Rational& start, const Rational& rate,
                           const Rational& timelineStart) {
    const std::int64_t index = RoundHalfAway(timelineStart * rate) + RoundHalfAway((time - start) * rate);
    const auto clamped = static_cast<int>(std::clamp<std::int64_t>(index, std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()));
    auto text = MediaEngine::smpte_string_from_frame_index(clamped, rate, MediaEngine::DropFrameMode::eAuto);
    return text ? *text : std::string("?");
}

float PlayerPosition(const Rational& time, const Rational& start, const Rational& duration) {
    if (duration == Rational(0, 1)) return 0.0f;
    return static_cast<float>(((time - start) / duration).toDouble());
}

int DelayMsUntil(SteadyClock::time_point due, SteadyClock::time_point now) {
    const std::int64_t d = std::chrono::duration_cast<std::chrono::nanoseconds>(due - now).count();
    if (d < -999'999) return 0;
    return static_cast<int>(std::min<std::int64_t>(d / 1'000'000, std::numeric_limits<std::int32_t>::max()));
}

// ---- The player state ----------------------------------------------------------

class App_Player::pimpl {
public:
    pimpl(AppContext& context, App_Player& owner)
        : _ui(context.getAppToUI()),
          _project(&context.getProjectState()),
          _preferences(&context.getPreferences()),
          _uiState(&context.getUIState()),
          _gpu(context.getGpuContext()),
          _cache(context.getLUTCache()),
          _owner(owner) {
        if (_gpu) {
            _placeholderTexture = gpu::Texture::create2D(*_gpu, TexelFormat::RGBA8UB, 1, glm::ivec2(8, 8));
            if (_placeholderTexture) {
                std::vector<std::byte> zeros(256, std::byte{0});
                _placeholderTexture->write(zeros);
            }
        }
    }

    // Tasks and the audio callback use this object: stop the sound first, then
    // let the reader notice the new generation and wait for every task.
    ~pimpl() {
        ++_frameGeneration;
        _audioDevice.reset();
        std::unique_lock lock(_tasksMutex);
        _tasksDone.wait(lock, [this] { return _tasks == 0; });
    }

    // ---- requests and the update step ----

    void record(UpdateRequest request) {
        if (_media) {
            if (static_cast<int>(request) >= 3 || (request == UpdateRequest::NextFrame && _media->edgeReached < 0) ||
                (request == UpdateRequest::PreviousFrame && _media->edgeReached > 0))
                _media->edgeReached = 0;
        }
        _pendingRequest = MergeUpdateRequest(_pendingRequest, request);
    }

    // The next frame in the playing direction, unless playback already met
    // the media's edge that way.
    void requestPlaybackFrame() {
        const int direction = playSpeed() > 0 ? 1 : -1;
        if (_media && _media->edgeReached == direction) return;
        record(direction > 0 ? UpdateRequest::NextFrame : UpdateRequest::PreviousFrame);
        update();
    }

    bool playing() const { return _uiState->player.playing(); }
    std::int32_t playSpeed() const { return _uiState->player.playbackSpeed; }

    void update() {
        if (!_pendingRequest) return;
        if (_media && !_media->playerCore) return;
        const auto& active = _uiState->timeline.activeShotUuid;
        if (!active) {
            closeMedia(true);
            return;
        }
        bool open = !_media || _media->shotUUID != *active;
        if (!open) {
            switch (*_pendingRequest) {
            case UpdateRequest::FirstFrame:
            case UpdateRequest::LastFrame:
            case UpdateRequest::SeekToSlider: flushQueues(); break;
            case UpdateRequest::Reopen:
            case UpdateRequest::ReopenAtSlider: open = true; break;
            case UpdateRequest::PreviousFrame:
                if (playSpeed() >= 0) flushQueues();
                break;
            default: break;
            }
        }
        if (open && !openMedia(*active)) return;
        launchFrameRequest();
        _pendingRequest.reset();
    }

    void closeMedia(bool dropMedia) {
        if (_media && !_media->playerCore) {
            LogRecoverable("!_media || _media->playerCore", __LINE__);
            return;
        }
        if (_media && dropMedia) _media.reset();
        _pendingRequest.reset();
        _atEnd.reset();
        clearViewer();
        if (_ui && _ui->setPlayButtonFn.isBound()) _ui->setPlayButtonFn(false);
    }

    void clearViewer() {
        if (!_ui) return;
        _ui->playheadMoved.notify(0.0f, std::string());
        _ui->playerFrameChanged.notify(nullptr, glm::ivec2(0, 0));
        // The scopes show what the viewer shows: nothing.
        _shownTask.reset();
        if (_ui->updateScopesFn.isBound()) _ui->updateScopesFn(nullptr);
    }

    void flushQueues() {
        ++_frameGeneration;
        _shownTime.reset();
        _shownTask.reset();
        _atEnd.reset();
        if (_audioDevice) _audioDevice->pause(true);
        _scheduledVideoFrame.reset();
        _videoFrames.clear();
        _playbackClock = {};
        std::lock_guard lock(_audioMutex);
        _audioQueue.clear();
        _audioClock.valid = false;
    }

    // Playback met the media's end: once the last queued frame has been shown,
    // start again at the first frame (looping) or hand over to the next shot.
    bool finishAtEndWhenDrained() {
        if (!_atEnd || _scheduledVideoFrame || !_videoFrames.empty()) return false;
        const EndOfMedia end = *_atEnd;
        _atEnd.reset();
        if (end.loop) {
            record(UpdateRequest::FirstFrame);
            update();
            return true;
        }
        if (end.stop && _ui && _ui->setPlayButtonFn.isBound()) _ui->setPlayButtonFn(false);
        SendToAppAsync(Message{Target_App, msg::SkipTo{1, 0, end.stop}}, 0);
        return true;
    }

    bool updateRenderSettings() {
        const auto& page = _preferences->settings.displayColorPage;
        std::optional<std::int32_t> maxW, maxH;
        if (page.tlResolution == TimelineResolution::HD) maxW = 1920, maxH = 1080;
        else if (page.tlResolution == TimelineResolution::UHD) maxW = 3840, maxH = 2160;
        const Rational rate = GetFrameRate(page.tlFrameRateIdx);
        if (_settingsRead && maxW == _maxW && maxH == _maxH && _timelineFrameRate == rate && _displayAspect == page.arVal)
            return false;
        _settingsRead = true;
        _maxW = maxW;
        _maxH = maxH;
        _timelineFrameRate = rate;
        _displayAspect = page.arVal;
        return true;
    }

    // ---- open path ----

    bool openMedia(const std::string& shotUUID) {
        flushQueues();
        _media.reset();
        updateRenderSettings();
        Shot* shot = _project->findShotByUUID(shotUUID);
        if (!shot) {
            LogRecoverable("shot", __LINE__);
            return false;
        }
        if (!shot->assetUUID) {
            Log()->error("Shot {} has no asset", shot->uuid);
            return false;
        }
        const Asset* asset = _project->findAssetByUUID(*shot->assetUUID);
        if (!asset) {
            Log()->error("Asset {} not found for shot {}", *shot->assetUUID, shot->uuid);
            return false;
        }
        const std::filesystem::path path = asset->getPath();
        // A still plays at 25 fps over its whole range. These values are used
        // for this opening only: the shot's own rate and in/out stay as the
        // user saved them.
        const bool stillImage = IsImageHint(path);
        const std::optional<Rational> shotRate = stillImage ? std::optional<Rational>(Rational(25, 1)) : shot->fpsAsRational;
        const MediaEngine::RangeUs inOut =
            stillImage ? MediaEngine::RangeUs(std::make_pair<std::int64_t, std::int64_t>(0, 1000000)) : shot->getInOut();

        const auto streamData = MediaEngine::ReadStreamData(path, inOut, false, _gpu);
        if (!streamData) return false;
        Rational frameRate = shotRate ? *shotRate : streamData->frame_rate;
        if (frameRate.den <= 0 || frameRate.num <= 0) frameRate = Rational(25, 1);

        auto reader = MediaEngine::MediaIO::create(path, inOut, false);
        if (!reader) {
            Log()->error("Can't open media path {}, reason: {}", path.string(), reader.error());
            return false;
        }
        const auto stream = reader->find_best_video_stream();
        if (!stream) {
            Log()->error("No video stream in {}", path.string());
            return false;
        }
        const auto range = reader->start_reading(*stream, _gpu, TexelFormat::RGBA32F);
        if (!range) {
            Log()->error("Failed to start reading video stream {} in {}", *stream, path.string());
            return false;
        }
        shot->timeRange = *range;
        const Rational duration = range->end - range->begin;
        Log()->info("Opened {}, stream {}, frame rate: {}, start time: {}, duration: {}", path.string(), *stream,
                    frameRate.toDouble(), range->begin.toDouble(), duration.toDouble());

        PlayerMedia media;
        media.shotUUID = shot->uuid;
        media.start = range->begin;
        media.duration = duration;
        media.frameRate = frameRate;
        media.still = stillImage;
        if (auto at = _project->cumulativeStartTimeOfShot(shot->uuid, {Rational(3600, 1), Rational(1, 1)})) {
            media.timelineStart = at->duration;
            media.timelineStartRate = at->frameRate;
        }
        const bool rateDiffers = _timelineFrameRate && *_timelineFrameRate != frameRate;
        if (rateDiffers) media.timelineRate = _timelineFrameRate;
        flushQueues();
        if (!rateDiffers && !stillImage) openAudio(path, *stream, media);
        media.playerCore = std::make_shared<PlayerCore>(std::move(*reader));
        _media = std::move(media);

        _pendingRequest = _pendingRequest == UpdateRequest::ReopenAtSlider ? UpdateRequest::Refresh
                                                                           : UpdateRequest::FirstFrame;
        if (playing() && _audioDevice) _audioDevice->pause(false);
        return true;
    }

    // The shot's sound: a reader of its best audio stream (interleaved signed
    // 16-bit at the stream's rate and channel count) and a device that matches.
    // Missing sound never fails the open.
    void openAudio(const std::filesystem::path& path, int videoStream, PlayerMedia& media) {
        auto reader = MediaEngine::MediaIO::create(path, std::nullopt, false);
        if (!reader) {
            Log()->error("Can't open media path {}, reason: {}", path.string(), reader.error());
            return;
        }
        const auto stream = reader->find_best_audio_stream(videoStream);
        if (!stream) {
            // Most clips have no sound: nothing to report above info.
            Log()->info("No audio stream from video stream {} in {}", videoStream, path.string());
            return;
        }
        const auto data = reader->stream_data(*stream);
        if (data.channels == 0) return;
        if (!reader->start_reading(*stream, nullptr, TexelFormat(0))) {
            Log()->error("Failed to start reading video stream {} in {}", videoStream, path.string());
            return;
        }
        primeAudioDevice(data.sample_rate, data.channels);
        if (!_audioDevice) return;
        media.audioReader = std::make_shared<MediaEngine::MediaIO>(std::move(*reader));
        media.audioAvailable = 1;
    }

    void primeAudioDevice(int frequency, int channels) {
        flushQueues();
        if (_audioDevice && (_audioDevice->getFrequency() != frequency || _audioDevice->getChannels() != channels))
            _audioDevice.reset();
        if (!_audioDevice) _audioDevice = AudioDevice::open(frequency, channels);
        if (_audioDevice)
            _audioDevice->setCallback(
                [this](std::span<std::uint8_t> out, const AudioDevice::Config& config) { fillAudio(out, config); });
    }

    // ---- frame requests ----

    void launchFrameRequest() {
        const auto& viewer = _uiState->player.viewerSize;
        glm::ivec2 size(_maxW ? std::min(viewer.x, *_maxW) : viewer.x, _maxH ? std::min(viewer.y, *_maxH) : viewer.y);
        const auto mode = _uiState->player.mode;
        if (mode == PlayerDisplayMode::kSideBySide) size.x /= 2;
        if (mode == PlayerDisplayMode::kQuad) size /= 2;
        const Rational slider =
            _ui && _ui->getPlayheadPositionFn.isBound() ? _ui->getPlayheadPositionFn() : Rational(0, 1);

        RenderRequest req;
        req.playerCore = std::move(_media->playerCore);
        req.task = ++_lastTask;
        req.request = *_pendingRequest;
        req.playing = playing();
        req.playSpeed = playSpeed();
        req.size = size;
        req.time = _media->start + slider * _media->duration;
        req.shown = _shownTime;
        req.start = _media->start;
        req.duration = _media->duration;
        req.frameRate = _media->frameRate;
        req.state = gradeState();
        // The log and input-transform pictures only when the view or the quad layout shows them.
        const auto view = _uiState->player.view;
        req.previews.source = view == PlayerDisplayView::kFlat || mode == PlayerDisplayMode::kQuad;
        req.previews.inputTransform = view == PlayerDisplayView::k709 || mode == PlayerDisplayMode::kQuad;
        // The scope only when a scopes widget takes it.
        if (_ui && _ui->updateScopesFn.isBound()) req.previews.scope = static_cast<ActiveScope>(_uiState->scope[1]);
        req.previews.scopeFlags = static_cast<unsigned>(_uiState->player.displayFlags);
        if (req.playing && req.playSpeed > 0) req.deadline = playbackDeadline();
        req.stage = _owner._renderStage;
        _lentCore = req.playerCore.get();
        runTask([this, req = std::move(req)]() mutable {
            if (!_gpu || !_cache) {
                PostFailed(2, std::move(req.playerCore), false);
                return;
            }
            RenderFrame(*_gpu, *_cache, std::move(req));
        });
    }

    // One frame period of playback: of the timeline when it sets the pace,
    // else of the media.
    SteadyClock::duration framePeriod() const {
        if (!_media) return std::chrono::milliseconds(40);
        const Rational period = _media->timelineRate ? _media->timelineRate->reciprocal() : _media->frameRate.reciprocal();
        return std::chrono::nanoseconds(Nanoseconds(period));
    }

    // The clock that playback follows now: the sound while it plays, else the
    // last frame shown (or passed over) while playing; none before the first.
    std::optional<PlaybackDeadline> playbackDeadline() {
        if (!_media) return std::nullopt;
        AudioClock audio;
        {
            std::lock_guard lock(_audioMutex);
            audio = _audioClock;
        }
        PlaybackDeadline d;
        d.period = framePeriod();
        d.handOver = _composeCost;
        if (audio.valid) {
            d.anchor = SteadyClock::time_point(std::chrono::nanoseconds(audio.steadyTime));
            d.anchorTime = audio.mediaTime;
            return d;
        }
        if (!_playbackClock.valid) return std::nullopt;
        d.anchor = _playbackClock.shownAt;
        d.anchorTime = _playbackClock.frameTime;
        if (_media->timelineRate) d.stretch = _media->frameRate / *_media->timelineRate;
        return d;
    }

    // While playing, whether a frame that reaches the viewer at `onScreen`
    // (`now` plus what composing costs, or later when it is early), due at
    // `clockDue` on the playback clock, is dropped: more than a period late.
    // A late frame is dropped only while the picture on screen is recent:
    // however far playback has fallen behind, it shows a frame at least every
    // kShowAtLeastEvery periods, so that a machine that cannot keep up shows a
    // slow but moving picture rather than dropping every frame.
    bool dropsLate(SteadyClock::time_point onScreen, SteadyClock::time_point clockDue,
                   SteadyClock::time_point now) const {
        return playing() && onScreen - clockDue > framePeriod() &&
               now + _composeCost - _lastShownAt < kShowAtLeastEvery * framePeriod();
    }

    // A frame that playback passes over: counted, and the clock moves on to
    // its moment as if it had been shown.
    void dropFrame(const Rational& time, SteadyClock::time_point due) {
        _playbackClock = PlaybackClock{due, time, true};
        if (_owner._dropObserver) _owner._dropObserver(time);
    }

    ColorPipelineStateObject gradeState() {
        CDLValue cdl;
        std::optional<std::string> idt;
        CMParams cm;
        std::optional<std::string> odt;
        double blend = 1.0;
        if (const Shot* shot = _project->findShotByUUID(_media->shotUUID)) {
            cdl = ViewerGradeOfShot(*_uiState, shot->uuid, shot->CDL);
            idt = shot->idtUUID;
            cm = shot->cmParam;
            odt = _project->odtUUID;
            blend = shot->showLookIntensity;
            // Bypass on the look-building page: the active shot with the neutral
            // look-building parameters while the button is held.
            if (_uiState->showLookBypassed && shot->uuid == _uiState->timeline.activeShotUuid) cm = CMParams{};
            if (_uiState->debugMenuEnabled) {
                const std::int32_t mask = _uiState->player.previewFlags;
                if (!(mask & 2)) cdl = CDLValue{};
                if (!(mask & 1)) idt = std::string(IDENTITY_3D_UID);
                if (!(mask & 4)) cm = CMParams{}, blend = 0.0;
                if (!(mask & 8)) odt = std::string(IDENTITY_3D_UID);
            }
        } else {
            LogRecoverable("shot", __LINE__);
        }
        ColorPipelineStateObject state;
        state.cdl = cdl;
        state.idtUID = idt;
        state.cmParams = cm;
        state.odtUID = odt ? odt : std::optional<std::string>(kDefaultODTUID);
        state.blend = blend;
        if (_cache) state = MakeColorPipelineStateObject(*_cache, cdl, idt, cm, odt, blend);
        return state;
    }

    // Runs `body` on the thread pool and counts it until it has returned.
    void runTask(std::function<void()> body) {
        {
            std::lock_guard lock(_tasksMutex);
            ++_tasks;
        }
        GetThreadPool()->enqueue([this, body = std::move(body)](TaskController) {
            try {
                body();
            } catch (...) {
            }
            std::lock_guard lock(_tasksMutex);
            if (--_tasks == 0) _tasksDone.notify_all();
        });
    }

    // ---- audio ----

    void launchAudioReader(const std::optional<Rational>& seekTo, double untilSeconds) {
        auto reader = _media->audioReader;
        const std::int32_t generation = _frameGeneration.load();
        _audioReaderRunning.exchange(true);
        runTask([this, seekTo, untilSeconds, reader, generation] {
            readAudio(*reader, seekTo, untilSeconds, generation);
            _audioReaderRunning.exchange(false);
        });
    }

    void readAudio(MediaEngine::MediaIO& reader, const std::optional<Rational>& seekTo, double untilSeconds,
                   std::int32_t generation) {
        try {
            if (seekTo && !reader.seek_to(*seekTo)) {
                Log()->debug("Audio seek failed to {}/{}", seekTo->num, seekTo->den);
                return;
            }
            for (;;) {
                auto frame = reader.read_next_frame();
                if (_frameGeneration.load() != generation) return;
                if (!frame) {
                    Log()->debug("Audio read_next_frame failed");
                    return;
                }
                const double seconds = frame->time.toDouble();
                {
                    // Checked again under the lock: a flush between the read and
                    // here must not let audio of the old position through.
                    std::lock_guard lock(_audioMutex);
                    if (_frameGeneration.load() != generation) return;
                    _audioQueue.push_back(AudioChunk{frame->time, 0, std::move(frame->audio)});
                }
                if (seconds > untilSeconds) return;
            }
        } catch (const std::exception& e) {
            Log()->error("Exception in audio reader task: {}", e.what());
        } catch (...) {
            Log()->error("Unknown exception in audio reader task.");
        }
    }

    void fillAudio(std::span<std::uint8_t> out, const AudioDevice::Config& config) {
        const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
        const int bytesPerSecond = config.bytesPerSecond();
        std::lock_guard lock(_audioMutex);
        _audioClock.valid = false;
        std::size_t written = 0;
        while (!_audioQueue.empty() && written < out.size()) {
            AudioChunk& chunk = _audioQueue.front();
            const std::size_t left = chunk.samples.size() - static_cast<std::size_t>(chunk.consumed);
            const std::size_t k = std::min(left, out.size() - written);
            if (k > 0) {
                if (!_audioClock.valid && bytesPerSecond > 0) {
                    _audioClock.steadyTime =
                        now + static_cast<std::int64_t>(static_cast<double>(written) / bytesPerSecond * 1e9);
                    _audioClock.mediaTime = chunk.time + Rational(chunk.consumed, bytesPerSecond);
                    _audioClock.valid = true;
                }
                std::memcpy(out.data() + written, chunk.samples.data() + chunk.consumed, k);
                chunk.consumed += static_cast<std::int32_t>(k);
                written += k;
            }
            if (static_cast<std::size_t>(chunk.consumed) == chunk.samples.size()) _audioQueue.pop_front();
        }
        std::memset(out.data() + written, config.silence, out.size() - written);
    }

    // ---- scheduling and presentation ----

    // Takes the next queued frame and posts its display message for the
    // moment it is due. While playing, a frame that would be shown more than
    // a frame period after that moment is dropped, and the next one taken.
    void scheduleNextVideoFrame(PlaybackClock clock) {
        if (_scheduledVideoFrame) {
            LogRecoverable("!_scheduledVideoFrame", __LINE__);
            return;
        }
        bool droppedAny = false;
        while (!_videoFrames.empty()) {
            if (scheduleFront(clock)) return;
            droppedAny = true;
        }
        // Every queued frame was late: once the media's end was met, playback
        // goes on as after the last frame shown.
        if (droppedAny) finishAtEndWhenDrained();
    }

    // Schedules the front frame; false when it was late and dropped (`clock`
    // then moves on to it).
    bool scheduleFront(PlaybackClock& clock) {
        _scheduledVideoFrame = std::move(_videoFrames.front());
        _videoFrames.pop_front();
        // Copied: the update below may open other media or flush the queues,
        // which releases the scheduled frame.
        const Rational frameTime = _scheduledVideoFrame->time;
        const std::int32_t generation = _frameGeneration.load();
        const double frameSeconds = frameTime.toDouble();

        if (playing()) {
            if (_videoFrames.size() <= 4) requestPlaybackFrame();
            if (!_scheduledVideoFrame || _frameGeneration.load() != generation) return true;
            if (_media && _media->audioAvailable > 0 && _audioDevice && !_audioReaderRunning.load()) {
                std::optional<Rational> seekTo;
                bool launch = false;
                {
                    std::lock_guard lock(_audioMutex);
                    const double lead =
                        _audioQueue.empty() ? 0.0 : _audioQueue.back().time.toDouble() - frameSeconds;
                    if (lead > 0) {
                        launch = lead < 1.0;
                    } else {
                        _audioQueue.clear();
                        _audioClock.valid = false;
                        seekTo = frameTime;
                        launch = true;
                    }
                }
                if (launch) launchAudioReader(seekTo, frameSeconds + 2.0);
                _audioDevice->pause(false);
            }
        }

        AudioClock audio;
        {
            std::lock_guard lock(_audioMutex);
            audio = _audioClock;
        }
        std::optional<SteadyClock::time_point> due;
        std::optional<SteadyClock::time_point> audioDue;
        // The display message comes early by what composing the viewer's
        // picture costs, so that the picture reaches the viewer at its moment.
        int delay = 0;
        const auto now = SteadyClock::now();
        // One frame after the previous frame's due moment; with the timeline
        // setting the pace, one timeline period per media frame between them.
        auto chainDue = [&] {
            Rational wait;
            if (_media && _media->timelineRate) {
                const std::int64_t frames =
                    frameTime > clock.frameTime ? RoundHalfAway((frameTime - clock.frameTime) * _media->frameRate) : 1;
                wait = _media->timelineRate->reciprocal() * Rational(std::max<std::int64_t>(frames, 1), 1);
            } else if (frameTime > clock.frameTime) {
                wait = frameTime - clock.frameTime;
            } else {
                wait = _media ? _media->frameRate.reciprocal() : Rational(1, 25);
            }
            return clock.shownAt + std::chrono::nanoseconds(Nanoseconds(wait));
        };
        // Stopped, a frame is shown at once: the sound's clock of the last
        // playback would give it a due moment of its own.
        if (audio.valid && playing()) {
            due = SteadyClock::time_point(std::chrono::nanoseconds(audio.steadyTime + Nanoseconds(frameTime - audio.mediaTime)));
            audioDue = due;
            // The callback's own timing jitters by a few milliseconds with the
            // audio thread's wake-ups. Close to the frame chain, move a quarter
            // of the way towards the audio clock, at most kAudioSlew per frame
            // (which still tracks any device rate within a few percent);
            // further off (start, stalls), jump to it.
            if (clock.valid) {
                const auto chained = chainDue();
                const auto offset = *due - chained;
                if (offset > -kAudioSnap && offset < kAudioSnap)
                    due = chained + std::clamp<SteadyClock::duration>(offset / 4, -kAudioSlew, kAudioSlew);
            }
            delay = DelayMsUntil(*due - _composeCost, now);
        } else if (clock.valid) {
            due = chainDue();
            delay = DelayMsUntil(*due - _composeCost, now);
            if (delay > 1000) {
                Log()->error("waitMsec exceed 1000");
                _scheduledVideoFrame.reset();
                return true;
            }
        }
        // Late is judged on the playback clock (the sound's while it plays),
        // at the moment the picture reaches the viewer.
        if (due && dropsLate(std::max(now + _composeCost, *due), audioDue.value_or(*due), now)) {
            _scheduledVideoFrame.reset();
            dropFrame(frameTime, *due);
            clock = _playbackClock;
            return false;
        }
        SendToAppAsync(Message{Target_Player, DisplayScheduledVideoFrame{due, _frameGeneration.load(), audioDue}}, delay);
        return true;
    }

    void present(DisplayScheduledVideoFrame message) {
        const auto now = SteadyClock::now();
        const bool hadDue = message.shownAt.has_value();
        if (!message.shownAt) message.shownAt = now;
        if (!_scheduledVideoFrame || message.generation != _frameGeneration.load()) return;
        // The message itself came too late (a busy main thread): the frame
        // is dropped, not shown late, unless the picture is already stale.
        if (hadDue && dropsLate(now + _composeCost, message.audioDue.value_or(*message.shownAt), now)) {
            const Rational time = _scheduledVideoFrame->time;
            _scheduledVideoFrame.reset();
            dropFrame(time, *message.shownAt);
            scheduleNextVideoFrame(_playbackClock);
            finishAtEndWhenDrained();
            return;
        }
        VideoFrame& frame = *_scheduledVideoFrame;
        std::unique_ptr<gpu::Texture>* picture = nullptr;
        switch (_uiState->player.view) {
        case PlayerDisplayView::kFlat: picture = &frame.sourcePreview; break;
        case PlayerDisplayView::k709: picture = &frame.inputTransformPreview; break;
        case PlayerDisplayView::kView2: picture = &frame.gradedPreview; break;
        }
        const glm::ivec2 viewer = _uiState->player.viewerSize;
        const bool composing = static_cast<std::int64_t>(viewer.x) * viewer.y >= 257 && _gpu && _ui;
        if (composing) compose(frame, picture, viewer);
        if (_owner._renderStage) _owner._renderStage(App_Player::RenderStep::Compose, frame.time);
        // Smoothed: one slow composition moves the estimate by a quarter.
        if (composing || _owner._renderStage) _composeCost = (3 * _composeCost + (SteadyClock::now() - now)) / 4;
        _lastShownAt = SteadyClock::now();

        _uiState->player.normalizedTime = frame.position;
        _shownTime = frame.time;
        _shownTask = frame.task;
        // A scope still being made keeps the last one up until it arrives.
        if (!frame.scopeFollows && _ui && _ui->updateScopesFn.isBound()) _ui->updateScopesFn(frame.scopeImage.get());
        if (_ui) _ui->playheadMoved.notify(frame.position, frame.timecode);
        const Rational time = frame.time;
        const auto taskStarted = frame.taskStarted;
        _scheduledVideoFrame.reset();
        if (_owner._observer) _owner._observer({time, *message.shownAt, message.audioDue, taskStarted});
        if (playing()) {
            _playbackClock = PlaybackClock{*message.shownAt, time, true};
            scheduleNextVideoFrame(_playbackClock);
        } else if (!_videoFrames.empty()) {
            // A frame finished while this one waited for its moment (play
            // stopped meanwhile): the newer one follows at once.
            scheduleNextVideoFrame(PlaybackClock{});
        }
        finishAtEndWhenDrained();
    }

    // `picture`: the frame's picture for the preview mode, or null. The frame
    // goes once shown: a picture that fills a single view as it is becomes
    // the shown texture without a copy.
    void compose(const VideoFrame& frame, std::unique_ptr<gpu::Texture>* picture, glm::ivec2 viewer) {
        const gpu::Texture* placeholder = _placeholderTexture ? &*_placeholderTexture : nullptr;
        const gpu::Texture* shownPicture = picture && *picture ? picture->get() : placeholder;
        const gpu::Texture* reference = _uiState->referenceImage ? &*_uiState->referenceImage : placeholder;
        if (!shownPicture) return;
        const auto& page = _preferences->settings.displayColorPage;
        const float aspect = static_cast<float>(page.arVal);
        const bool rotate = page.arType == ImageAspectRatio::Portrait && page.rotate90;
        const glm::vec4 background(0, 0, 0, 1);
        const auto mode = _uiState->player.mode;
        glm::ivec2 margin(0, 0);
        if (mode == PlayerDisplayMode::kSideBySide || mode == PlayerDisplayMode::kQuad)
            margin = glm::ivec2(10, static_cast<int>(static_cast<float>(viewer.y) / static_cast<float>(viewer.x) * 10.0f));
        gpu::Context& ctx = *_gpu;
        auto embed = [&](const gpu::Texture* t, glm::ivec2 size, bool rot) {
            return CreateEmbeddedTexture(ctx, t ? t : placeholder, size, aspect, rot, 1.0f, margin, background);
        };
        const glm::ivec2 size(shownPicture->size().x, shownPicture->size().y);
        std::optional<gpu::Texture> result;
        switch (mode) {
        case PlayerDisplayMode::kSingle:
            if (shownPicture != placeholder && EmbedIsCopy(*shownPicture, viewer, rotate, 1.0f, margin)) {
                result.emplace(std::move(**picture));
                picture->reset();
            } else {
                result = embed(shownPicture, viewer, rotate);
            }
            break;
        case PlayerDisplayMode::kSplit: {
            auto a = embed(shownPicture, viewer, rotate);
            auto b = embed(reference, viewer, false);
            if (a && b) result = CreateSplitViewTexture(ctx, viewer, &*a, &*b, _uiState->player.splitPosition);
            break;
        }
        case PlayerDisplayMode::kSideBySide: {
            const glm::ivec2 half(viewer.x / 2, viewer.y);
            auto a = embed(shownPicture, half, rotate);
            auto b = embed(reference, half, false);
            if (a && b) result = CreateSideBySideTexture(ctx, viewer, &*a, &*b);
            break;
        }
        case PlayerDisplayMode::kQuad: {
            const glm::ivec2 quarter = viewer / 2;
            auto a = embed(frame.sourcePreview.get(), quarter, rotate);
            auto b = embed(frame.inputTransformPreview.get(), quarter, rotate);
            auto c = embed(shownPicture, quarter, rotate);
            auto d = embed(reference, quarter, false);
            if (a && b && c && d) result = CreateQuadViewTexture(ctx, viewer, &*a, &*b, &*c, &*d);
            break;
        }
        }
        if (!result) return;  // nothing composed: the viewer keeps its picture
        _shown = std::move(result);
        _ui->playerFrameChanged.notify(&*_shown, size);
    }

    // ---- messages ----

    void onFailed(const MediaPlayerFrameRequestFailed& failed) {
        if (!_media) {
            LogRecoverable("_media", __LINE__);
            return;
        }
        if (!failed.playerCore && !_media->playerCore) {
            // The task threw and took the lent reader with it: drop the media so
            // that the next update opens it again.
            _media.reset();
            _lentCore = nullptr;
            flushQueues();
            closeMedia(false);
            return;
        }
        if (!failed.playerCore || _media->playerCore || failed.playerCore.get() != _lentCore) {
            closeMedia(false);
            return;
        }
        _media->playerCore = failed.playerCore;
        _lentCore = nullptr;
        if (failed.reason == 2) {
            closeMedia(false);
            return;
        }
        if (failed.reason == 1) {
            if (playing()) {
                // The decoder is at the end, but up to five frames are still
                // queued or scheduled: loop or move on once they are shown.
                _media->edgeReached = 1;
                _pendingRequest.reset();
                _atEnd = EndOfMedia{_uiState->player.looping(), !failed.edgeReached};
                if (!finishAtEndWhenDrained() && !_scheduledVideoFrame) scheduleNextVideoFrame(_playbackClock);
            }
            update();
            return;
        }
        if (failed.reason == 0 && failed.edgeReached) {
            _media->edgeReached = -1;
            _pendingRequest.reset();
            SendToAppAsync(Message{Target_App, msg::SkipTo{0, 1, false}}, 0);
        }
    }

    void onCompleted(MediaPlayerFrameRequestCompleted& done) {
        if (!_media) {
            LogRecoverable("_media", __LINE__);
            return;
        }
        if (!isLentTask(done.task, done.playerCore.get(), done.scopeFollows)) {
            Log()->warn("A frame result of media no longer open was dropped");
            return;
        }
        VXAI_ASSERT_MSG((done.scopeFollows || (done.playerCore && done.playerCore->lastFrame)) && !_media->playerCore,
                        "player core or media-frame");
        // The reader stays out while the frame's scope is being made.
        if (!done.scopeFollows) {
            _media->playerCore = std::move(done.playerCore);
            _lentCore = nullptr;
        }
        if (_pendingRequest && IsReposition(*_pendingRequest)) {
            _videoFrames.clear();
        } else {
            VideoFrame frame;
            frame.time = done.time;
            frame.task = done.task;
            frame.scopeFollows = done.scopeFollows;
            frame.sourcePreview = std::move(done.sourcePreview);
            frame.gradedPreview = std::move(done.gradedPreview);
            frame.inputTransformPreview = std::move(done.inputTransformPreview);
            frame.scopeImage = std::move(done.scopeImage);
            frame.taskStarted = done.taskStarted;
            frame.timecode = PlayerTimecode(done.time, _media->start, _media->frameRate, _media->timelineStart);
            frame.position = PlayerPosition(done.time, _media->start, _media->duration);
            // The frames the task passed over were late: each moves the clock
            // on as a dropped frame.
            for (const Rational& time : done.dropped) {
                if (const auto deadline = playbackDeadline()) dropFrame(time, deadline->dueOf(time));
                else if (_owner._dropObserver) _owner._dropObserver(time);
            }
            // Stopped, the result replaces the frames playback queued and
            // never showed: shown first, they would move the picture on by
            // one frame at each refresh.
            if (!playing()) _videoFrames.clear();
            _videoFrames.push_back(std::move(frame));
            // Playback starts once three frames are queued; once it runs, on
            // its clock, each frame is scheduled as it comes.
            if (!_scheduledVideoFrame && (!playing() || _videoFrames.size() >= 3 || _playbackClock.valid))
                scheduleNextVideoFrame(playing() ? _playbackClock : PlaybackClock{});
        }
        if (playing() && _videoFrames.size() <= 4) requestPlaybackFrame();
        update();
    }

    // Whether a result is of the frame task out now: its number and, when it
    // brings the reader back, that reader (`keepsReader`: it does not).
    bool isLentTask(std::uint64_t task, const PlayerCore* core, bool keepsReader) const {
        return _lentCore && task == _lastTask && (keepsReader || core == _lentCore);
    }

    // The scope of a frame sent before it, and the reader. It goes with its
    // frame while that waits to be shown, to the scopes when its frame is the
    // one shown; a frame replaced or passed over (by a newer frame, a
    // reposition, other media) takes its scope with it.
    void onScopeCompleted(MediaPlayerScopeCompleted& done) {
        if (!_media || !isLentTask(done.task, done.playerCore.get(), false)) {
            Log()->warn("A scope of media no longer open was dropped");
            return;
        }
        VXAI_ASSERT_MSG(done.playerCore->lastFrame && !_media->playerCore, "player core or media-frame");
        _media->playerCore = std::move(done.playerCore);
        _lentCore = nullptr;
        const auto waiting = [&](VideoFrame& frame) {
            if (frame.task != done.task) return false;
            frame.scopeImage = std::move(done.scopeImage);
            frame.scopeFollows = false;
            return true;
        };
        const bool queued = (_scheduledVideoFrame && waiting(*_scheduledVideoFrame)) ||
                            std::any_of(_videoFrames.begin(), _videoFrames.end(), waiting);
        if (!queued) {
            if (_shownTask == done.task) {
                if (_ui && _ui->updateScopesFn.isBound()) _ui->updateScopesFn(done.scopeImage.get());
            } else {
                Log()->info("The scope of a frame no longer shown was dropped");
            }
        }
        update();
    }

    // Playback starts afresh: its first frame, in the play's direction, is shown at once.
    void startPlayback() {
        _playbackClock = {};
        if (_audioDevice) _audioDevice->pause(false);
        requestAndUpdate(playSpeed() > 0 ? UpdateRequest::NextFrame : UpdateRequest::PreviousFrame);
    }

    void requestAndUpdate(UpdateRequest request) {
        record(request);
        update();
    }

    void processMessage(Message& message) {
        auto& any = message.payload;
        auto& player = _uiState->player;
        if (auto* failed = std::any_cast<MediaPlayerFrameRequestFailed>(&any)) {
            onFailed(*failed);
        } else if (auto* done = std::any_cast<std::shared_ptr<MediaPlayerFrameRequestCompleted>>(&any)) {
            if (*done) onCompleted(**done);
        } else if (auto* scope = std::any_cast<std::shared_ptr<MediaPlayerScopeCompleted>>(&any)) {
            if (*scope) onScopeCompleted(**scope);
        } else if (std::any_cast<uievent::MediaPlayerSliderValueChanged>(&any)) {
            if (_media) requestAndUpdate(UpdateRequest::SeekToSlider);
        } else if (auto* size = std::any_cast<uievent::MediaPlayerSizeChanged>(&any)) {
            player.viewerSize = glm::ivec2(size->width, size->height);
            if (_media) requestAndUpdate(UpdateRequest::Refresh);
            else if (_ui) _ui->playerFrameChanged.notify(nullptr, glm::ivec2(0, 0));
        } else if (std::any_cast<uievent::MediaPlayerPlayButtonChanged>(&any)) {
            if (_media && playing()) {
                // The play button plays forwards from a pause, whatever a J
                // or K before the pause left: the button is no J.
                if (player.playbackSpeed < 0) _videoFrames.clear();
                player.playbackSpeed = 1;
                startPlayback();
            } else if (_audioDevice) {
                _audioDevice->pause(true);
                // The sound's clock stands still with the device (which no
                // longer calls back once paused): playing again starts it anew.
                std::lock_guard lock(_audioMutex);
                _audioClock.valid = false;
            }
        } else if (auto* speed = std::any_cast<uievent::MediaPlayerPlaySpeedChanged>(&any)) {
            if (!_media) return;
            Log()->info("Play speed: {} -- in {}", speed->speed, "doProcessMessage");
            const bool turned =
                speed->speed != 0 && static_cast<std::int64_t>(speed->speed) * player.playbackSpeed <= 0;
            if (turned) {
                _videoFrames.clear();
                _playbackClock = {};
            }
            player.playbackSpeed = speed->speed;
            if (speed->speed == 0 && playing() && _ui && _ui->togglePlayFn.isBound()) {
                _ui->togglePlayFn();
            } else if (speed->speed != 0 && !playing() && _ui && _ui->setPlayButtonFn.isBound()) {
                // J and L at a pause play, in their direction: the button
                // shows it without asking for the forward play it stands for.
                _ui->setPlayButtonFn(true);
                startPlayback();
            } else if (turned && playing()) {
                // The frames queued the other way are gone: playback goes on
                // from the shown frame in the new direction (with a full
                // queue no frame was on its way to carry it on).
                startPlayback();
            }
        } else if (auto* on = std::any_cast<uievent::MediaPlayerFullScreenEnabled>(&any)) {
            logMessage(any);
            setFullScreen(on->on, on->on);
        } else if (std::any_cast<uievent::MediaPlayerToggleFullScreen>(&any)) {
            logMessage(any);
            setFullScreen(!player.popOutViewport, !player.popOutViewport);
        } else if (auto* exposure = std::any_cast<uievent::MediaPlayerExposureChanged>(&any)) {
            logMessage(any);
            startExposureSearch(*exposure);
        } else if (auto* button = std::any_cast<uievent::MediaPlayerButtonClicked>(&any)) {
            if (!_media || playing()) return;
            VXAI_ASSERT(button->button != 0 && button->button != 1);
            if (button->button == 2) requestAndUpdate(UpdateRequest::PreviousFrame);
            else if (button->button == 3) requestAndUpdate(UpdateRequest::NextFrame);
        } else if (std::any_cast<uievent::MediaPlayerTogglePlayPause>(&any)) {
            const bool wasPlaying = playing();
            if (player.playbackSpeed < 0) _videoFrames.clear();
            player.playbackSpeed = wasPlaying ? 0 : 1;
            Log()->info("play speed: {}", player.playbackSpeed);
            if (_ui && _ui->togglePlayFn.isBound()) _ui->togglePlayFn();
        } else if (std::any_cast<uievent::MediaPlayerToggleLoop>(&any)) {
            if (_ui && _ui->toggleLoopFn.isBound()) _ui->toggleLoopFn();
        } else if (auto* split = std::any_cast<uievent::MediaPlayerSplitValueChanged>(&any)) {
            player.splitPosition = split->value;
            requestAndUpdate(UpdateRequest::Refresh);
        } else if (auto* display = std::any_cast<DisplayScheduledVideoFrame>(&any)) {
            present(*display);
        } else {
            Log()->error("Unknown message in App_Player::processMessage(): {}", any.type().name());
        }
    }

    // ---- exposure search ----

    // Takes what the search needs from the project on the main thread; a
    // missing shot, asset or media file ends it with an error line.
    void startExposureSearch(const uievent::MediaPlayerExposureChanged& request) {
        if (!request.apply) return;
        const auto& active = _uiState->timeline.activeShotUuid;
        if (!active) return;
        const Shot* shot = _project->findShotByUUID(*active);
        const Asset* asset = shot && shot->assetUUID ? _project->findAssetByUUID(*shot->assetUUID) : nullptr;
        if (!shot || !asset || !_gpu || !_cache) {
            Log()->error("Exposure: no shot {} or no media for it", *active);
            return;
        }
        const bool useGamma = _preferences->settings.smartMatch.autoExposureUsingGamma;
        const Rational time = shot->timeRange.getTime(_uiState->player.normalizedTime);
        const ResultTicket ticket = IssueResultTicket(BackgroundWork::ExposureSearch, *_project);
        runTask([this, request, useGamma, time, ticket, path = asset->getPath(), uuid = shot->uuid,
                 state = MakeColorPipelineStateObject(*_cache, *_project, *shot, std::nullopt)] {
            CreateLongRunningProcess("Updating Exposure", true, false);
            try {
                if (auto cdl = runExposureSearch(request.params, path, time, state, useGamma))
                    SendToAppAsync(Message{Target_App, msg::MediaPlayerExposureChangeCompleted{
                                                           request.params, uuid, *cdl, request.apply, ticket}},
                                   0);
            } catch (const std::exception& e) {
                Log()->error("Exposure: {}", e.what());
            }
            CompleteLongRunningProcess();
        });
    }

    std::optional<CDLValue> runExposureSearch(const ExposureParams& params, const std::filesystem::path& path,
                                              const Rational& time, const ColorPipelineStateObject& state,
                                              bool useGamma) {
        auto frame = CreateReferenceImg(path, *_gpu, time, std::nullopt, false);
        std::unique_ptr<CPUImage> image = frame ? CPUImage::createFromTexture(*_gpu, *frame, false) : nullptr;
        if (!image) {
            Log()->error("Exposure: cannot read the frame at {} s of {}", time.toDouble(), path.string());
            return std::nullopt;
        }
        glm::vec2 regionMin(0.0f), regionMax(1.0f);
        if (params.selectionMin && params.selectionMax) regionMin = *params.selectionMin, regionMax = *params.selectionMax;
        const auto [cropMin, cropMax] = CalculateCropValueForImg(*image);
        const glm::vec2 lo = glm::max(regionMin, cropMin), hi = glm::min(regionMax, cropMax);
        const glm::ivec3 full = image->size();
        glm::ivec2 size(static_cast<int>((hi.x - lo.x) * static_cast<float>(full.x)),
                        static_cast<int>((hi.y - lo.y) * static_cast<float>(full.y)));
        while (size.x > 512 || size.y > 512) size = glm::max(size / 2, glm::ivec2(1));
        const CDLValue base = state.cdl.value_or(CDLValue::identity());
        if (size.x < 1 || size.y < 1) return base;
        auto region = image->fromNormalizedRect(glm::vec4(lo, hi));
        if (!region) return std::nullopt;
        auto reduced = region->resized(size, nullptr);
        if (!reduced) return std::nullopt;
        return SearchExposure(*_gpu, *_cache, state, *reduced, params.exposureValue, useGamma,
                              [](float fraction) { UpdateLongRunningProcess(fraction); });
    }

    void logMessage(const std::any& any) {
        Log()->info("Processing Message function {} - {}", "doProcessMessage", any.type().name());
    }

    // Turning full screen on needs an active shot; turning it off always works.
    void setFullScreen(bool on, bool needsShot) {
        if (needsShot && on && !_uiState->timeline.activeShotUuid) {
            SpawnMessageBox("No Shot Found", "Please ensure that a shot is active");
            if (_ui && _ui->setFullscreenButtonFn.isBound()) _ui->setFullscreenButtonFn(false);
            return;
        }
        _uiState->player.popOutViewport = on;
        if (!_ui) return;
        _ui->fullscreenViewportChanged.notify(on);
        if (_ui->setFullscreenButtonFn.isBound()) _ui->setFullscreenButtonFn(on);
    }

    AppToUI* _ui;
    ProjectState* _project;
    Preferences* _preferences;
    UIState* _uiState;
    gpu::Context* _gpu;
    LUTCache* _cache;
    App_Player& _owner;

    std::optional<gpu::Texture> _placeholderTexture;
    std::deque<VideoFrame> _videoFrames;
    std::atomic<std::int32_t> _frameGeneration{0};
    std::optional<VideoFrame> _scheduledVideoFrame;
    std::optional<Rational> _shownTime;  // of the frame in the viewer, from the open media
    // The last frame shown or dropped while playing: without sound, the clock
    // that the next frames are due on, also across a queue that ran empty.
    PlaybackClock _playbackClock;
    SteadyClock::duration _composeCost{0};  // of putting a frame on screen, smoothed over the last ones
    SteadyClock::time_point _lastShownAt{};  // when the last frame reached the viewer
    static constexpr int kShowAtLeastEvery = 4;
    struct EndOfMedia {
        bool loop = false;
        bool stop = false;  // the play button goes off (the last request was no playback step)
    };
    std::optional<EndOfMedia> _atEnd;  // playback met the end; acted on when the queue is empty
    std::mutex _audioMutex;
    std::deque<AudioChunk> _audioQueue;
    AudioClock _audioClock;
    std::atomic<bool> _audioReaderRunning{false};
    std::unique_ptr<AudioDevice> _audioDevice;
    std::optional<PlayerMedia> _media;
    std::optional<UpdateRequest> _pendingRequest;
    std::optional<std::int32_t> _maxW;
    std::optional<std::int32_t> _maxH;
    std::optional<Rational> _timelineFrameRate;
    std::optional<double> _displayAspect;
    bool _settingsRead = false;
    const PlayerCore* _lentCore = nullptr;  // the reader out with the running frame task
    std::uint64_t _lastTask = 0;            // the number of the last frame task launched
    std::optional<std::uint64_t> _shownTask;  // of the frame in the viewer
    std::optional<gpu::Texture> _shown;     // the composed picture the viewer shows

    std::mutex _tasksMutex;
    std::condition_variable _tasksDone;
    int _tasks = 0;
};

// ---- The system ------------------------------------------------------------------

App_Player::App_Player() : AppSystem(Target_Player) {}

App_Player::~App_Player() = default;

bool App_Player::Register(AppContext* context) {
    return RegisterSystemOnce(context, Target_Player, [] { return std::make_unique<App_Player>(); });
}

bool App_Player::initialize() {
    _impl.reset();
    _impl = std::make_unique<pimpl>(*getContext(), *this);
    return true;
}

bool App_Player::doProcessMessage(Message&& message) {
    if (!_impl) return false;
    _impl->processMessage(message);
    return true;
}

void App_Player::requestUpdate(UpdateRequest request) {
    if (!_impl) return;
    _impl->requestAndUpdate(request);
}

void App_Player::projectSettingsChanged() {
    if (!_impl || !_impl->updateRenderSettings()) return;
    _impl->_pendingRequest = UpdateRequest::Reopen;
    _impl->update();
}

void App_Player::setPresentObserver(PresentObserver observer) { _observer = std::move(observer); }

void App_Player::setDropObserver(DropObserver observer) { _dropObserver = std::move(observer); }

void App_Player::setRenderStage(RenderStage stage) { _renderStage = std::move(stage); }

std::optional<App_Player::ShownFrame> App_Player::shownFrame() const {
    if (!_impl || !_impl->_media || !_impl->_shownTime) return std::nullopt;
    const PlayerMedia& media = *_impl->_media;
    ShownFrame shown{media.shotUUID, *_impl->_shownTime,
                     PlayerPosition(*_impl->_shownTime, media.start, media.duration), nullptr};
    // The reader is home (no frame task holds it) and its last frame is the one shown.
    const PlayerCore* core = media.playerCore.get();
    if (core && core->lastFrame && core->lastFrame->time == shown.time) shown.picture = core->lastFrame->texture;
    return shown;
}

}  // namespace vxai
