/*
 * Draws buttons from state mirrored out of Qt signals and events. The base painter listens to its
 * button, updates its flags, asks for a repaint and starts the animation stored for that
 * transition; subclasses read the flags in draw() to pick an image and colours. The map owns the
 * animations and _activeAnimation only points into it, so the two must change together. Icons are
 * recoloured ahead of time in the colour setters. draw() opens a QPainter on the button, so it
 * belongs in the button's paint event.
 */
#include "ui/widgets/ButtonDrawBehaviour.h"

#include "ui/widgets/UITools.h"

#include "Util/Assert.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace vxai {

// ---- ButtonDrawBehaviour ----

ButtonDrawBehaviour::ButtonDrawBehaviour(QAbstractButton* button) : _button(button) {
    _animations.max_load_factor(1.0f);
    if (button->isCheckable()) {
        connect(button, &QAbstractButton::toggled, this, [this](bool on) {
            checked(on);
            startAnim(on ? AnimationType::Checked : AnimationType::Unchecked);
        });
    }
    connect(button, &QAbstractButton::clicked, this, [this] {
        clicked();
        startAnim(AnimationType::Clicked);
    });
    connect(button, &QAbstractButton::pressed, this, [this] {
        pressed(true);
        startAnim(AnimationType::Pressed);
    });
    connect(button, &QAbstractButton::released, this, [this] {
        pressed(false);
        startAnim(AnimationType::Released);
    });
    button->installEventFilter(this);
}

// The filter is removed first so that no further event arrives, and the pointer is cleared before
// the animations it may refer to are deleted.
ButtonDrawBehaviour::~ButtonDrawBehaviour() {
    if (_button) _button->removeEventFilter(this);
    _activeAnimation = nullptr;
    _animations.clear();
}

void ButtonDrawBehaviour::repaint() const {
    if (_button) _button->update();
}

void ButtonDrawBehaviour::pressed(bool value) {
    if (value == _pressed) return;
    _pressed = value;
    repaint();
}

// Nothing in this class calls this, unlike the other state setters: whoever enables or disables
// the button must pass the change on, or _enabled keeps its old value.
void ButtonDrawBehaviour::enabled(bool value) {
    if (value == _enabled) return;
    _enabled = value;
    repaint();
}

void ButtonDrawBehaviour::checked(bool value) {
    if (value == _checked) return;
    _checked = value;
    repaint();
}

void ButtonDrawBehaviour::hovered(bool value) {
    if (value == _hovered) return;
    _hovered = value;
    repaint();
}

void ButtonDrawBehaviour::clicked() {
    pressed(false);
    repaint();
}

void ButtonDrawBehaviour::setAnimation(AnimationType type, std::unique_ptr<QAbstractAnimation>&& animation) {
    auto it = _animations.find(type);
    // The assignment below destroys the animation stored before; if that is the active one,
    // startAnim would later call stop() on a deleted object.
    if (it != _animations.end() && it->second.get() == _activeAnimation) _activeAnimation = nullptr;
    _animations[type] = std::move(animation);
}

void ButtonDrawBehaviour::startAnim(AnimationType type) {
    auto it = _animations.find(type);
    if (it == _animations.end()) {
        // Only the pointer is cleared; the earlier animation runs on to its end. A Checked fade
        // depends on this: on a click Qt emits toggled, then released, then clicked, and with no
        // animation for the last two a stop here would cut the fade off at its start.
        _activeAnimation = nullptr;
        return;
    }
    QAbstractAnimation* found = it->second.get();
    if (found == _activeAnimation) return;
    if (_activeAnimation) _activeAnimation->stop();
    // KeepWhenStopped because the map owns the animation; deletion by Qt at its end would leave a
    // dangling pointer there.
    found->start(QAbstractAnimation::KeepWhenStopped);
    _activeAnimation = found;
}

bool ButtonDrawBehaviour::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _button) {
        if (event->type() == QEvent::Enter) {
            hovered(true);
            startAnim(AnimationType::HoverEnter);
        } else if (event->type() == QEvent::Leave) {
            hovered(false);
            startAnim(AnimationType::HoverLeave);
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- FlatImageButtonBehaviour ----

namespace {

// An empty path counts as none: RoundButtonBehaviour passes plain strings, so an icon it was not
// given arrives as an optional that holds an empty string.
bool HasPath(const std::optional<QString>& path) { return path && !path->isEmpty(); }

void SetPen(QPainter& painter, const QColor& colour, double width) {
    painter.setPen(QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
}

// The icon scaled to `size` with its aspect ratio and centred in the button
// (the whole button when it does not fit).
void DrawCentred(QPainter& painter, const QRect& button, const QImage& icon, const QSize& size) {
    if (icon.isNull()) return;
    const QImage scaled = icon.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(GetCenteredImageRectangle(button, scaled.rect()), scaled);
}

}  // namespace

FlatImageButtonBehaviour::FlatImageButtonBehaviour(QAbstractButton* button, const StyleOptions& options)
    : ButtonDrawBehaviour(button), _options(options) {
    if (HasPath(_options.image)) {
        // Loaded before the setters run, since they recolour only a source that is not null. With
        // no path the images stay null and no icon is drawn.
        _srcNormal = CreateImageFromResource(*_options.image, _options.imageSize);
        setDisabledImageColor(_options.disabledImageColor);
        setNormalImageColor(_options.normalImageColor);
        setPressedImageColor(_options.pressedImageColor);
        if (button->isCheckable()) {
            _srcChecked = HasPath(_options.checkedImage)
                              ? CreateImageFromResource(*_options.checkedImage, _options.imageSize)
                              : _srcNormal;
            setCheckedImageColor(_options.checkedImageColor);
        }
    }
}

void FlatImageButtonBehaviour::setNormalImageColor(const QColor& c) {
    _options.normalImageColor = c;
    if (!_srcNormal.isNull()) _normalImage = ChangeFlatImageColor(_srcNormal, c);
    repaint();
}

void FlatImageButtonBehaviour::setPressedImageColor(const QColor& c) {
    _options.pressedImageColor = c;
    if (!_srcNormal.isNull()) _pressedImage = ChangeFlatImageColor(_srcNormal, c);
    repaint();
}

void FlatImageButtonBehaviour::setCheckedImageColor(const QColor& c) {
    _options.checkedImageColor = c;
    if (!_srcChecked.isNull()) _checkedImage = ChangeFlatImageColor(_srcChecked, c);
    repaint();
}

void FlatImageButtonBehaviour::setDisabledImageColor(const QColor& c) {
    // The current colour lives in its own field, which the getter reads; the value in _options
    // stays as given to the constructor.
    _disabledImageColor = c;
    if (!_srcNormal.isNull()) _disabledImage = ChangeFlatImageColor(_srcNormal, c);
    repaint();
}

// The first match wins: useSourceImage hides all state, disabled beats pressed, and pressed beats
// checked.
const QImage* FlatImageButtonBehaviour::getActiveImage() const {
    if (_options.useSourceImage) return &_srcNormal;
    if (!_enabled) return &_disabledImage;
    if (_pressed) return &_pressedImage;
    if (_button->isCheckable() && _checked) return &_checkedImage;
    return &_normalImage;
}

// A checkable button ignores the press here, unlike in getActiveImage(): held down while checked,
// it shows the pressed icon inside the checked ring.
QColor FlatImageButtonBehaviour::getOutlineColor() const {
    if (!_enabled) return _options.disabledOutlineColor;
    if (_button->isCheckable()) return _checked ? _options.checkedOutlineColor : _options.normalOutlineColor;
    return _pressed ? _options.pressedOutlineColor : _options.normalOutlineColor;
}

QColor FlatImageButtonBehaviour::getFillColor() const {
    if (!_options.fill) return QColor(0, 0, 0, 0);
    if (!_enabled) return _options.disabledFillColor;
    if (_button->isCheckable()) return _checked ? _options.checkedFillColor : _options.normalFillColor;
    return _pressed ? _options.pressedFillColor : _options.normalFillColor;
}

void FlatImageButtonBehaviour::drawIcon(QPainter& painter) const {
    DrawCentred(painter, _button->rect(), *getActiveImage(), _options.imageSize);
}

void FlatImageButtonBehaviour::draw() const {
    VXAI_ASSERT(_button);
    QPainter painter(_button);
    painter.setRenderHint(QPainter::Antialiasing);
    drawIcon(painter);
    if (_options.drawOutline) {
        SetPen(painter, getOutlineColor(), _options.outlineWidth);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(AdjustedRect(_button->rect(), _options.outlineMargin));
    }
}

// ---- RoundButtonBehaviour ----

namespace {
// The round options have no pressed or checked icon colour, so those keep the flat defaults of
// (16, 224, 224). The normal and disabled colours are set afterwards in the constructor, which
// tints the icons a second time.
FlatImageButtonBehaviour::StyleOptions FlatFromRound(const RoundButtonBehaviour::StyleOptions& o) {
    FlatImageButtonBehaviour::StyleOptions flat;
    flat.imageSize = o.imageSize;
    flat.image = o.image;
    flat.checkedImage = o.checkedImage;
    flat.drawOutline = false;
    flat.useSourceImage = false;
    flat.fill = false;
    return flat;
}
}  // namespace

RoundButtonBehaviour::RoundButtonBehaviour(QAbstractButton* button, const StyleOptions& options)
    : FlatImageButtonBehaviour(button, FlatFromRound(options)), _roundOptions(options) {
    setDisabledImageColor(options.disabledImageColor);
    setNormalImageColor(options.imageColor);
}

void RoundButtonBehaviour::draw() const {
    VXAI_ASSERT(_button);
    QPainter painter(_button);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect disc = GetCenteredImageRectangle(_button->rect(), QRect(QPoint(0, 0), _roundOptions.circleSize));
    painter.setOpacity(_roundOptions.circleOpacity);
    painter.setBrush(_roundOptions.circleColor);
    SetPen(painter, _roundOptions.circleColor, 1.0);
    painter.drawEllipse(disc);
    // The offset copy goes on top of the disc with the same pen and brush. With the defaults a
    // 48x48 disc is repeated 2 pixels right and down at opacity 0.1.
    if (!_pressed && _roundOptions.drawShadow) {
        painter.setOpacity(_roundOptions.shadowOpacity);
        painter.drawEllipse(disc.translated(_roundOptions.shadowOffset));
    }
    // Opacity applies to everything drawn after it; without the reset the icon would come out as
    // faint as the disc or its shadow.
    painter.setOpacity(1.0);
    drawIcon(painter);
}

// ---- PngButtonCheckBehaviour ----

PngButtonCheckBehaviour::PngButtonCheckBehaviour(QAbstractButton* button, const StyleOptions& options)
    : ButtonDrawBehaviour(button), _options(options), _srcNormal(options.normalImage), _srcChecked(options.checkedImage) {
    VXAI_ASSERT(!(_srcChecked.isNull() || _srcNormal.isNull()));
    // The base class hears only later toggles, so a check set before this point is read here.
    checked(button->isChecked());
}

const QImage* PngButtonCheckBehaviour::getActiveImage() const { return _checked ? &_srcChecked : &_srcNormal; }

void PngButtonCheckBehaviour::draw() const {
    VXAI_ASSERT(_button);
    QPainter painter(_button);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawCentred(painter, _button->rect(), *getActiveImage(), _options.imageSize);
}

// ---- RoundedButtonBehaviour ----

RoundedButtonBehaviour::RoundedButtonBehaviour(QAbstractButton* button, const StyleOptions& options)
    : FlatImageButtonBehaviour(button, options), _roundedOptions(options) {}

// Asks the button itself whether it is enabled, while outline, fill and icon go by the flag set
// through enabled().
QColor RoundedButtonBehaviour::getFontColor() const {
    if (!_button->isEnabled()) return _roundedOptions.disabledTextColor;
    if (_button->isCheckable()) return _checked ? _roundedOptions.checkedTextColor : _roundedOptions.textColor;
    return _pressed ? _roundedOptions.pressedTextColor : _roundedOptions.textColor;
}

void RoundedButtonBehaviour::draw() const {
    VXAI_ASSERT(_button);
    const QRect r = _button->rect();
    const int w = r.width(), h = r.height();
    // Half the shorter side turns the ends into semicircles: a 120x40 button gets a radius of 20.
    const int radius = std::min(w, h) / 2;
    QPainter painter(_button);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The colours come from the base getters, which see later setter calls; width, fill switch and
    // text come from the copy taken at construction.
    SetPen(painter, getOutlineColor(), _roundedOptions.outlineWidth);
    painter.setBrush(_roundedOptions.fill ? QBrush(getFillColor()) : QBrush(Qt::transparent));
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, w, h), radius, radius, Qt::AbsoluteSize);
    // The outline is centred on the path, so the clip cuts off its outer half: a width of 2 shows
    // about 1 pixel. The clip also holds for the icon and text below.
    painter.setClipPath(path);
    painter.fillPath(path, painter.brush());
    painter.drawPath(path);

    const QImage* icon = getActiveImage();
    const int iw = _roundedOptions.imageSize.width(), ih = _roundedOptions.imageSize.height();
    const bool withIcon = icon && !icon->isNull();
    // Drawn at the image's own size; imageSize serves only the layout. For 24x24 in a height of 40
    // the icon stands at x 6, y 8, and the text starts at 24 + 2 * 6 = 36.
    if (withIcon) painter.drawImage(QPoint(iw / 4, (h - ih) / 2), *icon);
    if (_roundedOptions.text) {
        painter.setFont(CreateFont(_roundedOptions.fontSize, _roundedOptions.bold, _roundedOptions.fontFamily));
        painter.setPen(getFontColor());
        if (withIcon) {
            const QRect textRect(QPoint(iw + 2 * (iw / 4), 0), QPoint(r.right(), r.bottom()));
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, *_roundedOptions.text);
        } else {
            painter.drawText(r, Qt::AlignCenter, *_roundedOptions.text);
        }
    }
}

}  // namespace vxai
