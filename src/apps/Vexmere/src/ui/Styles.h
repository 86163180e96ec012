#pragma once
// The style sheets shared by the widgets of the UI, and the colours of the
// look: dark warm greys, light grey text, white for emphasis, cyan for active
// handles and checked buttons.

#include <QColor>

namespace vxai::styles {

inline const QColor kWindowColor(55, 50, 47);
inline const QColor kMenuColor(47, 43, 40);
inline const QColor kToolTipColor(32, 30, 28);
inline const QColor kTextColor(192, 192, 192);
inline const QColor kActiveColor(64, 224, 224, 255);

// The menu bar of the main window.
inline constexpr const char* kMenuBarStyle =
    "QMenuBar { background-color: rgb(47, 43, 40); color: rgb(192, 192, 192); spacing: 3px; }"
    "QMenuBar::item { font: 13px \"Arial\"; padding: 1px 4px; border-radius: 3px; background: transparent; }"
    "QMenuBar::item:selected { background-color: rgba(100, 100, 100, 150); }"
    "QMenuBar::item:pressed { background-color: rgba(100, 100, 100, 150); }";

// Every menu and submenu.
inline constexpr const char* kMenuStyle =
    "QMenu { background-color: rgb(47, 43, 40); color: rgb(192, 192, 192); margin: 2px;"
    " border-bottom-left-radius: 5px; border-bottom-right-radius: 5px; }"
    "QMenu::item { font: 13px \"Arial\"; padding: 2px 25px 2px 20px; }"
    "QMenu::item:disabled { color: rgb(96, 96, 96); }"
    "QMenu::item:selected { background-color: rgba(100, 100, 100, 150); border-radius: 5px;"
    " margin-left: 2px; margin-right: 2px; }"
    "QMenu::separator { height: 1px; background: rgb(32,32,32); margin-left: 5px; margin-right: 5px; }";

// Splitter handles of the main window: 1 px, mid grey, in both orientations.
inline constexpr const char* kSplitterStyle =
    "QSplitter::handle:horizontal { width: 1px; background: rgb(128,128,128); }"
    "QSplitter::handle:vertical { height: 1px; background: rgb(128,128,128); }";

// The radial backdrop of the four big panels (as `background`, or `background-color` for the match panel).
inline constexpr const char* kPanelGradient =
    "qradialgradient(spread:pad, cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5,"
    " stop:0 rgba(128, 128, 128, 48), stop:1 rgba(8, 8, 8, 48))";

}  // namespace vxai::styles
