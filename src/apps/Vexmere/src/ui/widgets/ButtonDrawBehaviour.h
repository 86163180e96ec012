#pragma once
// The painters of ToolButton. A painter watches its button (its signals and,
// as an event filter, enter and leave), keeps its own copy of the pressed,
// checked, enabled and hovered state, repaints the button when that changes
// and runs at most one property animation per kind of transition.
//
//   FlatImageButtonBehaviour  a monochrome icon recoloured per state, with an optional ring
//   RoundButtonBehaviour      the icon over a filled disc and a faint offset disc while up
//   PngButtonCheckBehaviour   two full-colour pictures, unchecked and checked
//   RoundedButtonBehaviour    a pill-shaped frame with fill, outline, optional icon and text
//
// A button must be made checkable before its painter is built, or its checked
// state is never tracked. Main thread only.

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>

namespace vxai {

enum class AnimationType : int {
    HoverEnter = 0,
    HoverLeave = 1,
    Pressed = 2,
    Released = 3,
    Clicked = 4,
    Checked = 5,
    Unchecked = 6,
};

class ButtonDrawBehaviour : public QObject {
    Q_OBJECT
public:
    explicit ButtonDrawBehaviour(QAbstractButton* button);
    ~ButtonDrawBehaviour() override;

    virtual void draw() const = 0;
    virtual void pressed(bool value);
    virtual void enabled(bool value);
    virtual void checked(bool value);
    virtual void hovered(bool value);
    virtual void clicked();
    virtual const QImage* getActiveImage() const = 0;

    // Stores the animation for the transition; one stored before is destroyed.
    void setAnimation(AnimationType type, std::unique_ptr<QAbstractAnimation>&& animation);
    void startAnim(AnimationType type);

    bool isPressed() const { return _pressed; }
    bool isChecked() const { return _checked; }
    bool isEnabled() const { return _enabled; }
    bool isHovered() const { return _hovered; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Schedules a repaint of the button.
    void repaint() const;

    QAbstractButton* _button;
    bool _checked = false;
    bool _pressed = false;
    bool _enabled = true;
    bool _hovered = false;
    std::unordered_map<AnimationType, std::unique_ptr<QAbstractAnimation>> _animations;
    QAbstractAnimation* _activeAnimation = nullptr;
};

class FlatImageButtonBehaviour : public ButtonDrawBehaviour {
    Q_OBJECT
    Q_PROPERTY(QColor normalColor READ getNormalImageColor WRITE setNormalImageColor)
    Q_PROPERTY(QColor pressedColor READ getPressedImageColor WRITE setPressedImageColor)
    Q_PROPERTY(QColor disabledColor READ getDisabledImageColor WRITE setDisabledImageColor)
    Q_PROPERTY(QColor checkedColor READ getCheckedImageColor WRITE setCheckedImageColor)
public:
    struct StyleOptions {
        QSize imageSize{16, 16};
        int outlineMargin = 1;
        float outlineWidth = 1.0f;
        bool drawOutline = true;
        bool useSourceImage = false;
        bool fill = false;
        std::optional<QString> image;
        std::optional<QString> checkedImage;
        QColor normalImageColor{0xA0, 0xA0, 0xA4};
        QColor pressedImageColor{16, 224, 224};
        QColor checkedImageColor{16, 224, 224};
        QColor disabledImageColor{0x80, 0x80, 0x80};
        QColor normalOutlineColor{0xA0, 0xA0, 0xA4};
        QColor pressedOutlineColor{16, 224, 224};
        QColor checkedOutlineColor{16, 224, 224};
        QColor disabledOutlineColor{0x80, 0x80, 0x80};
        QColor normalFillColor{0xA0, 0xA0, 0xA4};
        QColor pressedFillColor{16, 224, 224};
        QColor checkedFillColor{16, 224, 224};
        QColor disabledFillColor{16, 224, 224};
    };

    FlatImageButtonBehaviour(QAbstractButton* button, const StyleOptions& options);

    void draw() const override;
    const QImage* getActiveImage() const override;

    void setNormalImageColor(const QColor& c);
    void setPressedImageColor(const QColor& c);
    void setCheckedImageColor(const QColor& c);
    void setDisabledImageColor(const QColor& c);
    void setNormalOutlineColor(const QColor& c) { _options.normalOutlineColor = c; }
    void setPressedOutlineColor(const QColor& c) { _options.pressedOutlineColor = c; }
    void setCheckedOutlineColor(const QColor& c) { _options.checkedOutlineColor = c; }
    void setDisabledOutlineColor(const QColor& c) { _options.disabledOutlineColor = c; }
    void setNormalFillColor(const QColor& c) { _options.normalFillColor = c; }
    void setPressedFillColor(const QColor& c) { _options.pressedFillColor = c; }
    void setCheckedFillColor(const QColor& c) { _options.checkedFillColor = c; }
    void setDisabledFillColor(const QColor& c) { _options.disabledFillColor = c; }

    const QColor& getNormalImageColor() const { return _options.normalImageColor; }
    const QColor& getPressedImageColor() const { return _options.pressedImageColor; }
    const QColor& getCheckedImageColor() const { return _options.checkedImageColor; }
    const QColor& getDisabledImageColor() const { return _disabledImageColor; }
    const QColor& getNormalOutlineColor() const { return _options.normalOutlineColor; }
    const QColor& getPressedOutlineColor() const { return _options.pressedOutlineColor; }
    const QColor& getCheckedOutlineColor() const { return _options.checkedOutlineColor; }
    const QColor& getDisabledOutlineColor() const { return _options.disabledOutlineColor; }
    const QColor& getNormalFillColor() const { return _options.normalFillColor; }
    const QColor& getPressedFillColor() const { return _options.pressedFillColor; }
    const QColor& getCheckedFillColor() const { return _options.checkedFillColor; }
    const QColor& getDisableFillColor() const { return _options.disabledFillColor; }

    // The colours of the current state.
    QColor getOutlineColor() const;
    QColor getFillColor() const;

protected:
    // The icon of the current state drawn centred (squeezed into a too small button).
    void drawIcon(class QPainter& painter) const;
    const StyleOptions& flatOptions() const { return _options; }

private:
    QColor _disabledImageColor{0x80, 0x80, 0x80};
    QImage _srcNormal;
    QImage _srcChecked;
    QImage _disabledImage;
    QImage _normalImage;
    QImage _pressedImage;
    QImage _checkedImage;
    StyleOptions _options;
};

class RoundButtonBehaviour : public FlatImageButtonBehaviour {
public:
    struct StyleOptions {
        QSize imageSize{24, 24};
        QSize circleSize{48, 48};
        QPoint shadowOffset{2, 2};
        QColor circleColor{Qt::black};
        float circleOpacity = 0.5f;
        bool drawShadow = true;
        float shadowOpacity = 0.1f;
        QString image;
        QString checkedImage;
        QColor imageColor{0xA0, 0xA0, 0xA4};
        QColor disabledImageColor{0x80, 0x80, 0x80};
    };

    RoundButtonBehaviour(QAbstractButton* button, const StyleOptions& options);
    void draw() const override;

private:
    StyleOptions _roundOptions;
};

class PngButtonCheckBehaviour : public ButtonDrawBehaviour {
public:
    struct StyleOptions {
        QSize imageSize;
        QString normalImage;
        QString checkedImage;
    };

    PngButtonCheckBehaviour(QAbstractButton* button, const StyleOptions& options);
    void draw() const override;
    const QImage* getActiveImage() const override;

private:
    StyleOptions _options;
    QImage _srcNormal;
    QImage _srcChecked;
};

class RoundedButtonBehaviour : public FlatImageButtonBehaviour {
public:
    struct StyleOptions : FlatImageButtonBehaviour::StyleOptions {
        std::optional<QString> text;
        // Normal, checked, pressed, disabled.
        QColor textColor{192, 192, 192};
        QColor checkedTextColor{192, 192, 192};
        QColor pressedTextColor{192, 192, 192};
        QColor disabledTextColor{0x80, 0x80, 0x80};
        QString fontFamily{"Arial"};
        int fontSize = 12;
        bool bold = false;
    };

    RoundedButtonBehaviour(QAbstractButton* button, const StyleOptions& options);
    void draw() const override;
    QColor getFontColor() const;

private:
    StyleOptions _roundedOptions;
};

}  // namespace vxai
