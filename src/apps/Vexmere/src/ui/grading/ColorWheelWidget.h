#pragma once
// The painted colour wheel of one grading wheel (lift, gamma or gain): the
// artwork, the master track with its value arc, scale dots and handle on the
// upper left, and the puck of the wheel's colour. A drag of the puck or the
// handle posts ColorWheelChanged on every move; the widget changes nothing
// itself and paints the record of the UI state. Angles are in degrees,
// counter-clockwise from the right, y up. Main thread only.

#include "ui/widgets/MouseInteractionWidget.h"

#include "app-context/context/UIState.h"
#include "app-context/context/UIValues.h"

#include <QImage>
#include <QPointF>
#include <QRect>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <optional>

namespace vxai {

class ColorWheelWidget : public MouseInteractionWidget {
    Q_OBJECT
public:
    using Record = UIState::ColorWheelTab::ColorWheelAndSlider;

    explicit ColorWheelWidget(QWidget* parent = nullptr);

    // Assigned by the grade view panel before the widget is shown.
    std::optional<UIValueID> _wheelId;
    const Record* _wheel = nullptr;

    // Repaints when the record differs from what the widget shows or is
    // about to show: the whole grade view is refreshed on every grade
    // change, and an unchanged wheel (with the spin boxes over it) need not
    // be painted again.
    void refresh();

    QRect rectForDrawingArc() const;
    QPointF normalizedMasterToQt(float master) const;
    QPointF normalizedXYToQt(const glm::vec2& xy) const;
    const QRect& puckArea() const { return _puckArea; }
    int dragMode() const { return _dragMode; }

    static constexpr int kMargin = 16;
    static constexpr float kPuckInsetRatio = 0.1f;
    static constexpr float kPositionSensitivity = 0.0005f;
    static constexpr float kMasterSensitivity = 0.0005f;

signals:
    void mousePressed();
    void mouseReleased();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage _colorWheelImg;
    QImage _scaledImg;
    QRect _widgetRect;
    QRect _imageArea;
    QRect _imageRect;
    QRect _drawRect;
    QRect _puckArea;
    // The record as last painted or asked to be painted.
    struct Shown {
        glm::vec3 color;
        float master;
    };
    std::optional<Shown> _shown;
    int _dragMode = 0;  // 0 none, 1 position, 2 master
    glm::vec2 _positionAtPress{0.0f, 0.0f};
    float _masterAtPress = 0.5f;
};

// The resource of the wheel artwork.
inline constexpr const char* kColorWheelArt = ":/assets/Png/Main_3x.png";

}  // namespace vxai
