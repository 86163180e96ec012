#pragma once
// The player system (Target_Player): keeps the active shot's media open,
// decodes and grades its frames on the thread pool one request at a time,
// queues up to five graded frames, shows each at its moment (on the audio
// clock while sound plays, else one frame after the last) and plays the
// shot's sound through the audio device. Playing, a frame and its scope
// travel together; stopped, the frame reaches the viewer first and its scope
// follows once made (a scope whose frame is no longer shown or queued is
// dropped).
//
// Callers:
// - the general controller calls requestUpdate (a repaint, a step or a
//   reposition, values of UpdateRequest) and projectSettingsChanged, on the
//   main thread;
// - the UI posts the uievent::MediaPlayer* messages of PlayerEvents.h;
// - the player posts msg::SkipTo to Target_App at the end (or start) of a shot.
// Everything runs on the main thread except the frame task, the audio reader
// (thread pool) and the audio callback (SDL2's audio thread), which share only
// the audio queue under one mutex, and hand results back by messages.

#include "app-context/context/AppSystem.h"
#include "app-context/player/PlayerEvents.h"

#include "Shared/Rational.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vxai {

namespace gpu {
class Texture;
}

// The numeric values are part of the interface (the general controller passes them).
enum class UpdateRequest : std::int32_t {
    Refresh = 0,         // render the current frame again (continues playback while playing)
    NextFrame = 1,
    PreviousFrame = 2,
    FirstFrame = 3,      // the queued frames are flushed first
    LastFrame = 4,
    SeekToSlider = 5,
    Reopen = 6,          // open the media again, then FirstFrame
    ReopenAtSlider = 7,  // open the media again, then show the slider position
};

// The request that stays pending when `incoming` meets `pending`: the incoming
// one when nothing is pending, when it is 3..7, or when it is 1 or 2 and the
// pending one is 0..2; otherwise the pending one.
UpdateRequest MergeUpdateRequest(std::optional<UpdateRequest> pending, UpdateRequest incoming);

// The SMPTE text of a frame of media whose range starts at `start`, at `rate`,
// on a timeline where the shot starts at `timelineStart`: frame index
// round(timelineStart x rate) + round((time - start) x rate) (halves away from
// zero, clamped to 32 bits), drop-frame only at 30000/1001 and 60000/1001;
// "?" when the index has no SMPTE form.
std::string PlayerTimecode(const Rational& time, const Rational& start, const Rational& rate,
                           const Rational& timelineStart);
// (time - start) / duration as a float; 0 for a zero duration.
float PlayerPosition(const Rational& time, const Rational& start, const Rational& duration);
// Milliseconds from now until `due` for a single-shot timer: 0 once more than
// 999 999 ns late, else truncated toward zero, at most INT32_MAX.
int DelayMsUntil(std::chrono::steady_clock::time_point due, std::chrono::steady_clock::time_point now);

class App_Player : public AppSystem {
public:
    class pimpl;

    App_Player();
    ~App_Player() override;

    // Registers a new player under Target_Player; false (with the warning
    // "System Target_Player already registered!") when the target is taken.
    static bool Register(AppContext* context);
    static Target GetTarget() { return Target_Player; }

    bool doProcessMessage(Message&& message) override;
    void shutdown() override {}
    // Builds the player state from the context (its GPU context, LUT cache,
    // project, preferences, UI state and facade); replaces an earlier one.
    bool initialize() override;

    // Records `request` by the precedence rule and runs the update step.
    // Virtual for the stand-in of the application's tests.
    virtual void requestUpdate(UpdateRequest request);
    // Re-reads the timeline resolution, rate and aspect; reopens the media when
    // any of them changed.
    void projectSettingsChanged();

    // Diagnostics: called on the main thread for every presented frame; tests
    // and the benchmark measure pacing, lip sync and latency with it.
    struct PresentedFrame {
        Rational time;                                 // media time of the frame
        std::chrono::steady_clock::time_point due;     // the moment it was due
        // While sound plays: the moment the audio clock alone gave for it.
        std::optional<std::chrono::steady_clock::time_point> audioDue;
        std::chrono::steady_clock::time_point taskStarted;  // when its frame task began to decode
    };
    using PresentObserver = std::function<void(const PresentedFrame&)>;
    void setPresentObserver(PresentObserver observer);
    // Diagnostics: called on the main thread with the media time of every
    // frame that playback dropped because it would have been shown more than
    // one frame period after its due moment (playback drops rather than falls
    // behind a render that cannot keep up).
    using DropObserver = std::function<void(const Rational& time)>;
    void setDropObserver(DropObserver observer);
    // A stage that every frame task runs on its thread after each frame it
    // decodes (its time counts as decoding time), after the grade (as render
    // time) and after the frame's scope (Scope: stopped, where the pictures go
    // to the viewer before the scope is made, the scope arrives that much
    // later; playing, it counts as render time), and that the main thread runs
    // when it puts a frame on screen (as composing time), with the frame's
    // media time. Tests make decoding, rendering, the scope or composing slow
    // with it. Taken by the tasks launched after the call.
    enum class RenderStep { Decode, Grade, Scope, Compose };
    using RenderStage = std::function<void(RenderStep step, const Rational& time)>;
    void setRenderStage(RenderStage stage);

    // The frame the viewer shows, for the main thread: its shot, media time
    // and position in the shot (as the slider gives it), and the source
    // picture the player decoded for it (RGBA32F, at most 1920 x 1080, ratio
    // kept), shared, never written again. The picture is empty while a frame
    // task holds the reader or has decoded past the shown frame; nothing
    // while no frame is shown.
    struct ShownFrame {
        std::string shotUuid;
        Rational time;
        float position = 0.0f;
        std::shared_ptr<const gpu::Texture> picture;
    };
    std::optional<ShownFrame> shownFrame() const;

private:
    std::unique_ptr<pimpl> _impl;
    PresentObserver _observer;
    DropObserver _dropObserver;
    RenderStage _renderStage;
};

}  // namespace vxai
