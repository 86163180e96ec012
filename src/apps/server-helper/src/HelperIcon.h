#pragma once
// The status icon "icon_black" is one-colour art, used as a template: it is
// tinted with the palette's text colour, so that it reads on light and on
// dark panels alike.

#include <QColor>
#include <QIcon>
#include <QPalette>

namespace vxai::serverhelper {

// The template image drawn in `tint` at the usual status-icon sizes.
QIcon TintedIcon(const QColor& tint);
// The tint for a palette: its window text colour (dark on a light panel,
// light on a dark one).
QColor TemplateTint(const QPalette& palette);
QIcon StatusIcon(const QPalette& palette);

}  // namespace vxai::serverhelper
