#pragma once
// The player's internal records and messages: the media reader lent to one
// frame task at a time, the open media, a graded frame waiting to be shown,
// and the messages between the frame task, the scheduler and the player.
// Included by the player and its tests only.

#include "app-context/player/App_Player.h"
#include "app-context/player/PlayerRender.h"

#include "GPU/Texture.h"
#include "MediaEngine/media-engine.h"
#include "Shared/Rational.h"

#include <glm/vec2.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vxai {

// The open shot's video reader and the frame it decoded last (kept so that a
// new grade, layout or size renders again without decoding).
struct PlayerCore {
    struct LastFrame {
        // The source picture, RGBA32F; shared with whoever asked for the shown
        // frame (App_Player::shownFrame), so never written once decoded.
        std::shared_ptr<const gpu::Texture> texture;
        Rational time;
        glm::ivec2 size{0, 0};  // the render size of the request that decoded it
        std::optional<PlayerFittedFrame> fitted;  // the picture fitted to the last render size
    };

    explicit PlayerCore(MediaEngine::MediaIO&& reader) : reader(std::move(reader)) {}

    MediaEngine::MediaIO reader;
    std::optional<LastFrame> lastFrame;
    // What the last frame task spent from its decoded frame to its result:
    // playback expects the next one to cost as much.
    std::chrono::steady_clock::duration renderCost{0};
    // What reading a frame costs (smoothed), and what the last jump ahead
    // (a seek and the read of the frame it lands on) cost.
    std::chrono::steady_clock::duration readCost{0};
    std::chrono::steady_clock::duration seekCost{0};
};

struct PlayerMedia {
    std::string shotUUID;
    std::shared_ptr<PlayerCore> playerCore;           // empty while a frame task holds it
    std::shared_ptr<MediaEngine::MediaIO> audioReader;  // the shot's sound, or empty
    std::int32_t audioAvailable = 0;                  // sound plays only while positive
    Rational start;
    Rational duration;
    Rational frameRate;
    std::optional<Rational> timelineRate;  // set when the timeline rate differs from the media's
    bool still = false;
    std::int32_t counter = 0;
    // Set when playback met the end (1) or the start (-1) of the media: the
    // player then asks for no further frames in that direction until a
    // reposition or a step the other way, so that one end posts one SkipTo.
    std::int32_t edgeReached = 0;
    Rational timelineStart{0, 1};
    Rational timelineStartRate{1, 1};
};

struct VideoFrame {
    Rational time;
    std::uint64_t task = 0;  // the frame task that made it
    std::unique_ptr<gpu::Texture> sourcePreview;
    std::unique_ptr<gpu::Texture> gradedPreview;
    std::unique_ptr<gpu::Texture> inputTransformPreview;
    std::unique_ptr<gpu::Texture> scopeImage;
    bool scopeFollows = false;  // its scope comes later, in a MediaPlayerScopeCompleted
    std::string timecode;
    float position = 0.0f;
    std::chrono::steady_clock::time_point taskStarted;
};

// The pictures of a frame. Stopped, with a scope shown, the task sends them
// as soon as they are graded, without the reader (`playerCore` empty,
// `scopeFollows` set), and the reader comes back with the scope after them.
struct MediaPlayerFrameRequestCompleted {
    std::shared_ptr<PlayerCore> playerCore;
    std::uint64_t task = 0;  // the number of the request that launched the task
    bool scopeFollows = false;
    std::unique_ptr<gpu::Texture> sourcePreview;
    std::unique_ptr<gpu::Texture> gradedPreview;  // RGBA8UB, never null here
    std::unique_ptr<gpu::Texture> inputTransformPreview;
    std::unique_ptr<gpu::Texture> scopeImage;
    Rational time;
    std::chrono::steady_clock::time_point taskStarted;
    // Frames the task decoded and passed over, oldest first: they would have
    // been shown more than a frame period late.
    std::vector<Rational> dropped;
};

// The scope of the frame a task sent before, and the lent reader.
struct MediaPlayerScopeCompleted {
    std::shared_ptr<PlayerCore> playerCore;
    std::uint64_t task = 0;
    std::unique_ptr<gpu::Texture> scopeImage;  // A2BGR10; null when it could not be made
};

struct MediaPlayerFrameRequestFailed {
    // 0: a step back would go before the start; 1: the reader is at the end
    // of the stream; 2: any other failure.
    std::int32_t reason = 2;
    std::shared_ptr<PlayerCore> playerCore;  // empty when the task threw
    bool edgeReached = false;
};

struct DisplayScheduledVideoFrame {
    std::optional<std::chrono::steady_clock::time_point> shownAt;
    std::int32_t generation = 0;
    // When the audio clock set the moment: the moment it gave before smoothing.
    std::optional<std::chrono::steady_clock::time_point> audioDue;
};

}  // namespace vxai
