#pragma once
// Enumerations shared by the UI state, the UI facade's channels and the widgets.
// Every value is a signed 32-bit number; callers convert identifiers they
// receive from the widgets with static_cast.

#include <cstdint>

namespace vxai {

// One grading control: 0..3 the four sliders of the grade view, 4..10 the
// seven printer lights, 11..13 the colour wheels (lift, gamma, gain), 20 the
// show-look intensity.
enum class UIValueID : std::int32_t {
    kSlider0 = 0,
    kSlider1 = 1,
    kSlider2 = 2,
    kSlider3 = 3,
    kPrinterLightFirst = 4,
    kPrinterLightLast = 10,
    kLiftWheel = 11,
    kGammaWheel = 12,
    kGainWheel = 13,
    kShowLookIntensity = 20,
};

// The viewer layout.
enum class PlayerDisplayMode : std::int32_t { kSingle = 0, kSplit = 1, kSideBySide = 2, kQuad = 3 };

// The viewer's preview view: 0 "Flat", 1 "709", 2 the third view.
enum class PlayerDisplayView : std::int32_t { kFlat = 0, k709 = 1, kView2 = 2 };

// A tab of the main window's three tab areas (0..9; 9 is the show-look tab).
enum class ShowWidgetTab : std::int32_t { kShowLook = 9 };

// A text field of the status bar (1 shows the default input transform).
enum class StatusbarField : std::int32_t { kDefaultIdt = 1 };

// A look library browser: 1 the AI-reference browser, 2 the show-look browser.
enum class NeuralLookPanelType : std::int32_t { kReference = 1, kShowLook = 2 };

// The filter of a library browser (17 the reference browser's, 41 "Recent").
enum class X01FilterType : std::int32_t { kReference = 17, kRecent = 41 };

}  // namespace vxai
