#pragma once
// The common button looks, each in one call: a preset fills a painter's
// options, builds the painter with its fades and installs it on the button
// (replacing any painter it had).

#include <QColor>
#include <QSize>
#include <QString>

#include <optional>

namespace vxai {

class ToolButton;

// A flat icon in the default icon colour that fades to white while pressed (125 ms).
void InitWithDefaultStyle(ToolButton* button, const QString& icon, const QSize& iconSize);
// A flat two-state icon (the button is made checkable); with `animate` the
// checked colour fades in (250 ms) and out (100 ms).
void InitCheckboxFlatStyleButton(ToolButton* button, const QString& icon, const QString& checkedIcon, bool animate,
                                 bool drawRing, const QColor& checkedColor);
// A flat icon with its ring whose pressed colour fades in from the normal one (500 ms).
void InitFlatStyleButtonWithFadeFx(ToolButton* button, const QString& icon, const QColor& normalColor,
                                   const QColor& pressedColor);

namespace uistyles {
// A pill-shaped text button with an optional icon at its left.
ToolButton* CreateRoundedButton(ToolButton* button, const QString& text, const std::optional<QString>& icon,
                                const QColor& fill, const QColor& pressedFill, const QColor& outline,
                                const QColor& pressedOutline, const QColor& textColor,
                                const QColor& pressedTextColor, const QColor& disabledColor, int outlineWidth,
                                int fontSize, bool bold, const QString& fontFamily);
}  // namespace uistyles

}  // namespace vxai
