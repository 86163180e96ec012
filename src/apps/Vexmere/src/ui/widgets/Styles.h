#pragma once
// The style sheets shared by the widgets of the UI, and the colours of the
// look: dark warm greys, light grey text, white for emphasis, cyan for active
// handles and checked buttons.

#include "Core/Reference.h"
#include "Core/SolverGrades.h"

#include <QColor>

#include <array>
#include <utility>

namespace vxai::styles {

inline const QColor kWindowColor(55, 50, 47);
inline const QColor kMenuColor(47, 43, 40);
inline const QColor kToolTipColor(32, 30, 28);
inline const QColor kTextColor(192, 192, 192);
inline const QColor kActiveColor(64, 224, 224, 255);

inline const QColor kGrayColor(Qt::gray);
inline const QColor kWhiteColor(Qt::white);

// The normal icon colour of the default button preset (Qt's gray).
inline const QColor kDefaultIconColor(0xA0, 0xA0, 0xA4);
// The family of fonts made without one is kDefaultFontFamily (ui/widgets/UITools.h).

// The fourteen shared style sheets, one per kind of widget.

// Horizontal scroll bars of the preview lists, the match-choice list and the timeline.
inline constexpr const char* kScrollBarHorizontalStyle =
    "QScrollBar::handle:horizontal { border-width: 1px; border-radius: 4px; border-color: rgb(64,64,64);"
    " background: rgb(128,128,128); height: 8px; margin: 0px 0px 0px 0px; }"
    "QScrollBar::handle:horizontal:hover { background: rgb(80,80,80); }"
    "QScrollBar::sub-page:horizontal, QScrollBar::add-page:horizontal { background: none; }"
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; }"
    "QScrollBar:horizontal { background: rgba(0,0,0,0); border-width: 0px; height: 8px; margin: 0px 0px 0px 0px; }";

// Vertical scroll bars of the library browser and the versions panel.
inline constexpr const char* kScrollBarVerticalStyle =
    "QScrollBar::handle:vertical { border-width: 1px; border-radius: 4px; border-color: rgb(64,64,64);"
    " background: rgb(128,128,128); height: 8px; margin: 0px 0px 0px 0px; }"
    "QScrollBar::handle:vertical:hover { background: rgb(80,80,80); }"
    "QScrollBar::sub-page:vertical, QScrollBar::add-page:vertical { background: none; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
    "QScrollBar:vertical { background: rgba(0,0,0,0); border-width: 0px; width: 8px; margin: 0px 0px 0px 0px; }";

inline constexpr const char* kTreeWidgetStyle =
    "QTreeWidget { color: rgb(255, 255,255); background: rgba(0,0,0,0); outline: none; }"
    "QTreeWidget::item:selected { background-color: rgb(40,83,177); border-radius: 6px; }";

// Every combo box.
inline constexpr const char* kComboBoxStyle =
    "QComboBox { border: 1px solid gray; border-radius: 5px; padding: 1px 18px 1px 3px;"
    " background: rgba(0,0,0,0); color: rgb(192, 192, 192); font: 12px \"Arial\"; font-weight: bold;"
    " combobox-popup: 0; }"
    "QComboBox QListView { font: 12px \"Arial\"; font-weight: bold; background: rgb(46, 42, 49);"
    " selection-background-color: #808A8A; color: rgb(192, 192, 192); border: 1px solid gray;"
    " border-top-left-radius: 0px; border-top-right-radius: 0px;"
    " border-bottom-left-radius: 5px; border-bottom-right-radius: 5px; }";

// The main tool bar.
inline constexpr const char* kPanelStyle =
    "QWidget { background-color: rgb(55, 50, 47); border-width: 0px; }"
    "QToolButton, QToolButton:hover { font: 9px \"Arial\"; background-color: rgba(0,0,0,0);"
    " color: rgb(192, 192, 192); padding: 0; border: none; }"
    "QToolButton:pressed { color: rgb(224, 224, 224); }"
    "QToolTip { background-color: rgb(32, 30, 28); color: rgb(192, 192, 192); font: 12px \"Arial\";"
    " border: 1px solid gray; }";

// The menu bar of the main window.
inline constexpr const char* kMenuBarStyle =
    "QMenuBar { background-color: rgb(47, 43, 40); color: rgb(192, 192, 192); spacing: 3px; }"
    "QMenuBar::item { font: 13px \"Arial\"; padding: 1px 4px; background: transparent; border-radius: 3px; }"
    "QMenuBar::item:selected, QMenuBar::item:pressed { background: rgba(100, 100, 100, 150); }";

// The library browser's search field.
inline constexpr const char* kLineEditStyle =
    "QLineEdit { background-color: rgb(43,43,43); border: 1px solid gray; border-radius: 5px;"
    " color: rgba(192,192,192, 128); font: 11px \"Arial\"; padding-left: 16px; }"
    "QLineEdit:focus { border-color: rgb(55, 99, 142); border-width: 4px; outline: none; }";

// The drop-down menus of the menu bar (set after kMenuBarStyle as one sheet): square top corners.
inline constexpr const char* kMenuStyle =
    "QMenu { background-color: rgb(47, 43, 40); color: rgb(192, 192, 192); margin: 2px; border: 2px;"
    " border-color: rgb(32,32,32); border-top-left-radius: 0px; border-top-right-radius: 0px;"
    " border-bottom-left-radius: 5px; border-bottom-right-radius: 5px; }"
    "QMenu::item { font: 13px \"Arial\"; padding: 2px 25px 2px 20px; border: 1px solid transparent; }"
    "QMenu::item:disabled { color: rgb(96, 96, 96); }"
    "QMenu::item:selected { border-radius: 5px; margin-left: 2px; margin-right: 2px;"
    " background: rgba(100, 100, 100, 150); }"
    "QMenu::separator { height: 1px; background: rgb(32,32,32); margin-left: 5px; margin-right: 5px; }";

// Every context menu: rounded corners of 6 px.
inline constexpr const char* kPopupMenuStyle =
    "QMenu { background-color: rgb(47, 43, 40); color: rgb(192, 192, 192); border: 2px;"
    " border-color: rgb(32,32,32); border-radius: 6px; padding: 2px 0px 2px 0px; }"
    "QMenu::item { font: 13px \"Arial\"; padding: 2px 10px 2px 10px; border: 1px solid transparent; }"
    "QMenu::item:selected { border-radius: 4px; margin-left: 2px; margin-right: 2px;"
    " background: rgba(100, 100, 100, 150); }"
    "QMenu::item:disabled { color: rgb(64, 64, 64); }"
    "QMenu::separator { height: 1px; background: rgb(32,32,32); margin-left: 5px; margin-right: 5px; }";

// Labels of the popups and dialogs, the player panel and the shot settings.
inline constexpr const char* kLabelStyle =
    "QLabel { font: 12px \"Arial\"; background-color: rgba(0,0,0,0); color: rgb(192, 192, 192); }";

inline constexpr const char* kToolTipStyle =
    "QToolTip { background-color: rgb(32, 30, 28); color: rgb(192, 192, 192); font: 12px \"Arial\";"
    " border: 1px solid gray; }";

// The look-building variation popup and the metadata dialog (they differ only in layout).
inline constexpr const char* kDialogStyle =
    "QDialog { background: rgba(21,22, 21, 255); color: rgb(192, 192, 192); }";
inline constexpr const char* kDialogStyle2 =
    "QDialog {\n    background: rgba(21,22, 21, 255);\n    color: rgb(192, 192, 192);\n}\n";

// The player overlay's split-view slider and the pop-out viewer's slider.
inline constexpr const char* kSliderStyle =
    "QSlider { background-color: rgba(0,0,0,0); }"
    "QSlider::groove:horizontal { border: 1px solid; border-color: rgb(128,128,128); border-radius: 3px;"
    " background: rgb(92,92,92); margin-left: 4px; margin-right: 4px; height: 6px; }"
    "QSlider::handle:horizontal { background: rgba(64, 224, 224, 255); width: 18px; height: 18px;"
    " margin-top: -6px; margin-bottom: -6px; border-radius: 9px; }";

// All fourteen, for checks that every one parses.
inline constexpr const char* kAllSharedStyles[] = {
    kScrollBarHorizontalStyle, kScrollBarVerticalStyle, kTreeWidgetStyle, kComboBoxStyle, kPanelStyle,
    kMenuBarStyle,             kLineEditStyle,          kMenuStyle,       kPopupMenuStyle, kLabelStyle,
    kToolTipStyle,             kDialogStyle,            kDialogStyle2,    kSliderStyle,
};

// The tab buttons of the panels' tab strips: white bold text, and when
// checked a cyan underline with a glow rising from it.
inline constexpr const char* kTabButtonStyle =
    "QToolButton:checked{\n    border-top : 0px;\n    border-left: 0px;\n    border-right: 0px;\n"
    "\tborder-bottom: 1px solid rgba(0, 255, 255, 255);\n\tcolor: rgb(255, 255, 255);\n"
    "\tbackground-color:rgba(0,0,0,0)  ;\n\tbackground: \n\tqradialgradient(\n\t\tspread:pad, \n"
    "\t\tcx:0.5 , cy:1.0,\n\t\tradius:0.7\n\t\tfx:0.5,  fy:1.5, \n\t\tstop:0.0 rgba(0, 255, 192, 192), \n"
    "\t\tstop:0.8 rgba(0,  255, 192, 64)\n\t\tstop:1.0 rgba(0,  0, 0, 0)\n \t) \n}\n"
    "QToolButton{\ncolor: rgb(255, 255,255);\nbackground-color:rgba(0,0,0,0) ;\npadding:0;\nborder:none;\n"
    "font: 12px \"Arial\";\nfont-weight: bold; \n}\n";

// Splitter handles of the main window: 1 px, mid grey, in both orientations.
inline constexpr const char* kSplitterStyle =
    "QSplitter::handle:horizontal { width: 1px; background: rgb(128,128,128); }"
    "QSplitter::handle:vertical { height: 1px; background: rgb(128,128,128); }";

// The radial backdrop of the four big panels (as `background`, or `background-color` for the match panel).
inline constexpr const char* kPanelGradient =
    "qradialgradient(spread:pad, cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5,"
    " stop:0 rgba(128, 128, 128, 48), stop:1 rgba(8, 8, 8, 48))";

// ---- Other shared constants ---------------------------------------------------------------
// Each is kept once where its own subject lives; the UI uses those:
// - the font family: kDefaultFontFamily (ui/widgets/UITools.h);
// - the timeline frame-rate presets: kTimeLineFrameRates, and the match-mode
//   display names: kSmartMatchSettingsNames (project-state/ProjectSettings.h);
// - the version-kind display names: MatchKindName (Core/project/Shot.h).

// The preview sizes (width, height): full HD, half and quarter.
inline constexpr std::array<std::pair<int, int>, 3> kPreviewSizes = {{
    {kRefFullHDSize.x, kRefFullHDSize.y},
    {kRefThumbMedSize.x, kRefThumbMedSize.y},
    {kRefThumbSmallSize.x, kRefThumbSmallSize.y},
}};
// The luma weights of red, green and blue (ITU-R BT.709).
inline constexpr const glm::dvec3& kLumaWeights = kRec709LumaCoeffs;

}  // namespace vxai::styles
