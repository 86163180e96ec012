/*
 * Dresses a ToolButton by filling in a style, building the matching painter on the button and
 * handing that painter over with setDrawBehaviour. Fades are attached before the hand-over, while
 * the painter is still held here. Each fade animates a colour property of the painter, so it
 * changes the icon's tint and not the widget itself. The checkbox style makes the button checkable
 * first, because the painter's constructor connects the toggle signal and loads the checked icon
 * only then.
 */
#include "ui/widgets/ButtonStyles.h"

#include "ui/widgets/ButtonDrawBehaviour.h"
#include "ui/widgets/Styles.h"
#include "ui/widgets/ToolButton.h"

#include <QPropertyAnimation>

namespace vxai {

namespace {

// `property` must be a Q_PROPERTY name of the painter, such as "pressedColor". Each step calls
// that property's setter, which recolours the icon and schedules a repaint; a misspelt name still
// compiles but fades nothing.
std::unique_ptr<QAbstractAnimation> ColourFade(QObject* painter, const char* property, const QColor& from,
                                               const QColor& to, int ms) {
    auto fade = std::make_unique<QPropertyAnimation>(painter, property);
    fade->setStartValue(from);
    fade->setEndValue(to);
    fade->setDuration(ms);
    return fade;
}

}  // namespace

void InitWithDefaultStyle(ToolButton* button, const QString& icon, const QSize& iconSize) {
    FlatImageButtonBehaviour::StyleOptions o;
    o.image = icon;
    o.imageSize = iconSize;
    o.drawOutline = false;
    o.normalImageColor = styles::kDefaultIconColor;
    o.pressedImageColor = QColor(255, 255, 255);
    auto painter = std::make_unique<FlatImageButtonBehaviour>(button, o);
    // The fade targets the painter's heap address, which stays the same when the unique_ptr is
    // moved below. It begins at the normal colour, so the icon does not jump when pressed.
    painter->setAnimation(AnimationType::Pressed,
                          ColourFade(painter.get(), "pressedColor", o.normalImageColor, QColor(255, 255, 255), 125));
    button->setDrawBehaviour(std::move(painter));
}

void InitCheckboxFlatStyleButton(ToolButton* button, const QString& icon, const QString& checkedIcon, bool animate,
                                 bool drawRing, const QColor& checkedColor) {
    button->setCheckable(true);
    FlatImageButtonBehaviour::StyleOptions o;
    o.imageSize = QSize(20, 20);
    o.image = icon;
    o.checkedImage = checkedIcon;
    o.drawOutline = drawRing;
    o.checkedImageColor = checkedColor;
    auto painter = std::make_unique<FlatImageButtonBehaviour>(button, o);
    if (animate) {
        const QColor normal = painter->getNormalImageColor(), checked = painter->getCheckedImageColor();
        // Each fade acts on the icon that its transition makes visible. Once checked, the checked
        // icon shows and goes from the normal to the checked colour in 250 ms; once unchecked, the
        // normal icon shows and goes back the other way in 100 ms.
        painter->setAnimation(AnimationType::Checked, ColourFade(painter.get(), "checkedColor", normal, checked, 250));
        painter->setAnimation(AnimationType::Unchecked, ColourFade(painter.get(), "normalColor", checked, normal, 100));
    }
    button->setDrawBehaviour(std::move(painter));
}

void InitFlatStyleButtonWithFadeFx(ToolButton* button, const QString& icon, const QColor& normalColor,
                                   const QColor& pressedColor) {
    FlatImageButtonBehaviour::StyleOptions o;
    o.imageSize = QSize(20, 20);
    o.image = icon;
    o.normalImageColor = normalColor;
    o.pressedImageColor = pressedColor;
    auto painter = std::make_unique<FlatImageButtonBehaviour>(button, o);
    painter->setAnimation(AnimationType::Pressed,
                          ColourFade(painter.get(), "pressedColor", normalColor, pressedColor, 500));
    button->setDrawBehaviour(std::move(painter));
}

namespace uistyles {

// Meant for push buttons: no checked colour is set, so a checkable button would show the style's
// defaults while checked. The normal icon colour also keeps its default, (0xA0, 0xA0, 0xA4), while
// the pressed icon takes the pressed outline colour.
ToolButton* CreateRoundedButton(ToolButton* button, const QString& text, const std::optional<QString>& icon,
                                const QColor& fill, const QColor& pressedFill, const QColor& outline,
                                const QColor& pressedOutline, const QColor& textColor,
                                const QColor& pressedTextColor, const QColor& disabledColor, int outlineWidth,
                                int fontSize, bool bold, const QString& fontFamily) {
    RoundedButtonBehaviour::StyleOptions o;
    o.text = text;
    o.image = icon;
    o.imageSize = QSize(24, 24);
    o.fill = true;
    o.useSourceImage = false;
    o.outlineWidth = static_cast<float>(outlineWidth);
    o.fontSize = fontSize;
    o.bold = bold;
    o.fontFamily = fontFamily;
    o.normalFillColor = fill;
    o.pressedFillColor = pressedFill;
    o.disabledFillColor = fill;
    o.normalOutlineColor = outline;
    o.pressedOutlineColor = pressedOutline;
    o.disabledOutlineColor = disabledColor;
    o.pressedImageColor = pressedOutline;
    o.disabledImageColor = disabledColor;
    o.textColor = textColor;
    o.pressedTextColor = pressedTextColor;
    o.disabledTextColor = disabledColor;
    button->setDrawBehaviour(std::make_unique<RoundedButtonBehaviour>(button, o));
    return button;
}

}  // namespace uistyles

}  // namespace vxai
