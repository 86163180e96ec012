#pragma once
// The messages of the media player: the viewer's transport and layout
// requests (posted to Target_Player by the media player panel, menus,
// shortcuts and the pop-out viewer) and the player's requests to the general
// controller (Target_App).

#include "app-context/GradingParams.h"
#include "Shared/CDLValue.h"

#include <cstdint>
#include <string>

namespace vxai {

namespace uievent {

// The position slider moved; the player seeks to it.
struct MediaPlayerSliderValueChanged {};
// The viewer's size in pixels.
struct MediaPlayerSizeChanged {
    std::int32_t width = 0;
    std::int32_t height = 0;
};
// The play button changed its checked state (read back through the facade).
struct MediaPlayerPlayButtonChanged {};
// Positive plays forward, negative backward, 0 stops.
struct MediaPlayerPlaySpeedChanged {
    std::int32_t speed = 0;
};
struct MediaPlayerFullScreenEnabled {
    bool on = false;
};
struct MediaPlayerToggleFullScreen {};
// The exposure tool's request: measure the frame at the player position and
// find the printer-light (or gamma) value that reaches params.exposureValue.
struct MediaPlayerExposureChanged {
    ExposureParams params;
    bool apply = true;
};
// 0 previous shot, 1 next shot (general controller), 2 previous frame, 3 next frame (player).
struct MediaPlayerButtonClicked {
    std::int32_t button = 0;
};
struct MediaPlayerTogglePlayPause {};
struct MediaPlayerToggleLoop {};
struct MediaPlayerSplitValueChanged {
    float value = 0.5f;
};

}  // namespace uievent

namespace msg {

// Asks the general controller to make a neighbouring shot active.
struct SkipTo {
    std::int32_t shotDirection = 1;  // 0 previous shot, 1 next shot
    std::int32_t frame = 0;          // 0 first frame, 1 last frame
    bool play = false;               // turn the play button on after the move
    bool operator==(const SkipTo&) const = default;
};

// The result of the exposure search, for the general controller to record.
struct MediaPlayerExposureChangeCompleted {
    ExposureParams params;
    std::string shotUUID;
    CDLValue cdl;
    bool apply = true;
};

}  // namespace msg

}  // namespace vxai
