#pragma once
// The two library tiles. ThumbnailWidget, the AI-reference tile: a title row
// with favourite and edit buttons, the 16:9 image, two badges and a strip of
// the reference's dominant colours. NeuralPanelThumbnailSL, the show-look
// tile: a square image, a title wrapped and elided to two lines, and a
// favourite and a menu button shown while the pointer is over the tile.
// Main thread only.

#include "ui/library/ThumbnailWidgetBase.h"

#include <optional>

namespace vxai {

class IconOverlayLabel;
class ThumbnailLabel;

class ThumbnailWidget : public ThumbnailWidgetBase {
    Q_OBJECT
public:
    ThumbnailWidget(const QPixmap& pixmap, const AppToUI* appToUi, const std::string& uid, const std::string& title,
                    QWidget* parent, const std::optional<QPixmap>& swatch);

    void setSize(int width) override;
    void updateWidget(const std::optional<vxai::X01MetaData>& metaData) override;
    void updateLabelWithPixmap() override;
    void setAiRefSwatch(const QPixmap& swatch);

    QWidget* _header = nullptr;
    ThumbnailLabel* _imageLabel = nullptr;
    IconOverlayLabel* _iconOverlay = nullptr;
    QLabel* _swatchLabel = nullptr;
    ToolButton* _editButton = nullptr;
    QPixmap _swatchPixmap;
    QPixmap _scaledSwatch;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class NeuralPanelThumbnailSL : public ThumbnailWidgetBase {
    Q_OBJECT
public:
    NeuralPanelThumbnailSL(const QPixmap& pixmap, const AppToUI* appToUi, const std::string& uid,
                           const std::string& title, QWidget* parent);

    void setSize(int width) override;
    void updateWidget(const std::optional<vxai::X01MetaData>& metaData) override;
    void setTitle(const QString& title) override;
    void updateLabelWithPixmap() override;
    void updateTitleWithElide();

    QWidget* _buttonRow = nullptr;
    ThumbnailLabel* _imageLabel = nullptr;
    ToolButton* _menuButton = nullptr;
    const int _verticalMargin = 8;
    const int _horizontalMargin = 10;
    const int _buttonSize = 25;
    const int _spacing = 5;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace vxai
