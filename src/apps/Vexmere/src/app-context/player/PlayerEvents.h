#pragma once
// The messages of the media player: the viewer's transport and layout
// requests (posted to Target_Player by the media player panel, menus,
// shortcuts and the pop-out viewer). The player's requests to the general
// controller (msg::SkipTo, msg::MediaPlayerExposureChangeCompleted) and the
// frame-step buttons (uievent::MediaPlayerButtonClicked) are grading events.

#include "app-context/grading/GradingParams.h"
#include "app-context/events/GradingEvents.h"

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
struct MediaPlayerTogglePlayPause {};
struct MediaPlayerToggleLoop {};
struct MediaPlayerSplitValueChanged {
    float value = 0.5f;
};

}  // namespace uievent

}  // namespace vxai
