#include "ui/library/ThumbnailWidget.h"

#include "ui/library/NeuralContextMenu.h"
#include "ui/library/ThumbnailLabel.h"
#include "ui/widgets/ToolButton.h"
#include "ui/shell/UIActions.h"
#include "ui/widgets/UITools.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>

#include <cmath>

namespace vxai {

namespace {

constexpr const char* kTransparent = "background-color: transparent;";

ToolButton* ImageButton(QWidget* parent, int side, bool checkable, const QString& image,
                        const std::optional<QString>& checkedImage, std::optional<QSize> imageSize) {
    auto* button = new ToolButton(parent);
    button->setFixedSize(side, side);
    button->setCheckable(checkable);
    button->setStyleSheet(kTransparent);
    FlatImageButtonBehaviour::StyleOptions o;
    o.image = image;
    o.checkedImage = checkedImage;
    o.drawOutline = false;
    if (imageSize) o.imageSize = *imageSize;
    button->setDrawBehaviour(std::make_unique<FlatImageButtonBehaviour>(button, o));
    return button;
}

}  // namespace

// ---- The AI-reference tile ----

ThumbnailWidget::ThumbnailWidget(const QPixmap& pixmap, const AppToUI* appToUi, const std::string& uid,
                                 const std::string& title, QWidget* parent, const std::optional<QPixmap>& swatch)
    : ThumbnailWidgetBase(parent) {
    setLook(appToUi, uid, title, pixmap);
    setStyleSheet("color:rgb(192, 192, 192);background-color: rgba(0,0,0,0);");

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(2, 2, 2, 2);
    main->setSpacing(0);
    _header = new QWidget(this);
    _header->setFixedHeight(24);
    main->addWidget(_header);
    auto* header = new QHBoxLayout(_header);
    header->setContentsMargins(5, 0, 0, 0);
    header->setSpacing(0);
    _titleLabel = new QLabel(_title, _header);
    _titleLabel->setFixedHeight(24);
    _titleLabel->setFont(CreateFont(12, false, std::nullopt));
    header->addWidget(_titleLabel, 0, Qt::AlignLeft);
    auto* spacer = new QWidget(_header);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    header->addWidget(spacer);
    _favouriteButton =
        ImageButton(_header, 24, true, ":/assets/Svg/Heart.svg", QString(":/assets/Svg/Heart_filled.svg"), std::nullopt);
    header->addWidget(_favouriteButton, 0, Qt::AlignRight);
    _editButton = ImageButton(_header, 24, false, ":/assets/Svg/Edit.svg", std::nullopt, std::nullopt);
    header->addWidget(_editButton, 0, Qt::AlignRight);

    _imageLabel = new ThumbnailLabel(true, this);
    _imageLabel->setScaledContents(false);
    _imageLabel->setAlignment(Qt::AlignCenter);
    main->addWidget(_imageLabel);
    _iconOverlay = new IconOverlayLabel(this);
    _iconOverlay->setStyleSheet(kTransparent);
    if (swatch) {
        _swatchLabel = new QLabel(this);
        _swatchLabel->setFixedHeight(16);
        _swatchPixmap = *swatch;
        _scaledSwatch = *swatch;
        main->addWidget(_swatchLabel);
    }

    connect(_favouriteButton, &QToolButton::clicked, this,
            [this](bool checked) { uiactions::NeuralLooksContextMenuSetFavourite(_uid, checked, true); });
    connect(_editButton, &QToolButton::clicked, this, [this] { uiactions::NeuralLooksContextMenuEditMetaData(_uid); });
    connect(_imageLabel, &ThumbnailLabel::labelClicked, this, [this](bool ctrl, bool shift) {
        if (isLoaded()) emit thumbnailClicked(this, ctrl, shift);
    });
    connect(_imageLabel, &ThumbnailLabel::labelDblClicked, this, [this] {
        if (!isLoaded()) return;
        uiactions::ReferencesContextMenuSetAsMatchReference(_uid);
        emit thumbnailClicked(this, false, false);
    });
    connect(_imageLabel, &ThumbnailLabel::contextMenuRequested, this, [this](QPointF position) {
        const std::optional<X01MetaData> meta = getMetaData();
        if (!meta || meta->loadState != 0) return;
        NeuralContextMenu menu(this, QString::fromStdString(_uid), meta->isUserLook);
        menu.exec(position.toPoint());
    });
}

void ThumbnailWidget::setSize(int width) {
    if (width < 52) return;
    _titleLabel->setMaximumWidth(width - 52);
    _size = width;
    updateLabelWithPixmap();
    int height = _displayPixmap.height();
    if (_swatchLabel) {
        _scaledSwatch = _swatchPixmap.scaled(width, 12, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        _swatchLabel->setPixmap(_scaledSwatch);
        height += 44;
    } else {
        height += 28;
    }
    resize(width + 4, height);
}

void ThumbnailWidget::updateLabelWithPixmap() {
    const int areaHeight = static_cast<int>(std::lround(_size / _aspectRatio));
    const QSize fit = GetPreferredSizeKeepAspectRatio(_image.size(), QSize(_size, areaHeight));
    QPixmap reserve(std::max(_size, 1), std::max(areaHeight, 1));
    reserve.fill(Qt::transparent);
    _imageLabel->setPixmap(reserve);
    _imageLabel->resize(_size, areaHeight);
    _displayPixmap = _image.scaled(fit, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    _imageLabel->_pixmap = _displayPixmap;
}

void ThumbnailWidget::resizeEvent(QResizeEvent* event) {
    const QRect image = _imageLabel->geometry();
    _iconOverlay->setGeometry(image.left(), height() - 32, image.width(), 16);
    QWidget::resizeEvent(event);
}

void ThumbnailWidget::setAiRefSwatch(const QPixmap& swatch) {
    _swatchPixmap = swatch;
    _scaledSwatch = swatch.scaled(std::max(_size, 1), 12, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (_swatchLabel) _swatchLabel->setPixmap(_scaledSwatch);
}

void ThumbnailWidget::updateWidget(const std::optional<X01MetaData>& metaData) {
    if (metaData) {
        _favouriteButton->setChecked(metaData->isFavourite);
        setTitle(QString::fromStdString(metaData->name));
        _iconOverlay->_showGraded = metaData->hasGrade;
        _iconOverlay->_showLookParams = metaData->hasLookParams;
    } else {
        _favouriteButton->setChecked(false);
        _iconOverlay->_showGraded = false;
        _iconOverlay->_showLookParams = false;
    }
}

// ---- The show-look tile ----

NeuralPanelThumbnailSL::NeuralPanelThumbnailSL(const QPixmap& pixmap, const AppToUI* appToUi, const std::string& uid,
                                               const std::string& title, QWidget* parent)
    : ThumbnailWidgetBase(parent) {
    setLook(appToUi, uid, title, pixmap);
    _aspectRatio = 1.0f;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _container = new QWidget(this);
    outer->addWidget(_container);
    auto* inner = new QVBoxLayout(_container);
    inner->setContentsMargins(_horizontalMargin, _verticalMargin, _horizontalMargin, _verticalMargin);
    inner->setSpacing(_spacing);
    _imageLabel = new ThumbnailLabel(false, _container);
    _imageLabel->setScaledContents(false);
    _imageLabel->setAlignment(Qt::AlignCenter);
    inner->addWidget(_imageLabel);
    _titleLabel = new QLabel(_container);
    _titleLabel->setStyleSheet("color:rgb(192, 192, 192);");
    _titleLabel->setText(_title);
    _titleLabel->setFont(CreateFont(12, false, std::nullopt));
    _titleLabel->setWordWrap(true);
    const QFontMetrics metrics(_titleLabel->font());
    _titleLabel->setFixedHeight(_titleLineCount * (metrics.lineSpacing() + metrics.leading()));
    _titleLabel->setAlignment(Qt::AlignCenter);
    inner->addWidget(_titleLabel);
    _buttonRow = new QWidget(_container);
    _buttonRow->setFixedHeight(_buttonSize);
    auto* row = new QHBoxLayout(_buttonRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QSize imageSize(_buttonSize, _buttonSize);
    _favouriteButton = ImageButton(_buttonRow, _buttonSize, true, ":/assets/Svg/Heart.svg",
                                   QString(":/assets/Svg/Heart_filled.svg"), imageSize);
    row->addWidget(_favouriteButton);
    _menuButton = ImageButton(_buttonRow, _buttonSize, false, ":/assets/Svg/3-dots.svg", std::nullopt, imageSize);
    row->addWidget(_menuButton);
    inner->addWidget(_buttonRow);
    _favouriteButton->hide();
    _menuButton->hide();

    connect(_favouriteButton, &QToolButton::clicked, this,
            [this](bool checked) { uiactions::NeuralLooksContextMenuSetFavourite(_uid, checked, false); });
    connect(_menuButton, &QToolButton::clicked, this, [this] { uiactions::NeuralLooksContextMenuEditMetaData(_uid); });
}

void NeuralPanelThumbnailSL::setSize(int width) {
    _size = width;
    const int button = width >= 80 ? _buttonSize : static_cast<int>(width * 0.25);
    _buttonRow->setFixedHeight(button);
    _favouriteButton->setFixedSize(button, button);
    _menuButton->setFixedSize(button, button);
    updateLabelWithPixmap();
    setFixedSize(width, _displayPixmap.height() + _titleLabel->height() + _buttonRow->height() + 2 * _spacing +
                            2 * _verticalMargin);
}

void NeuralPanelThumbnailSL::updateLabelWithPixmap() {
    const int side = static_cast<int>(std::lround((_size - 2 * _horizontalMargin) / _aspectRatio));
    QPixmap reserve(std::max(side, 1), std::max(side, 1));
    reserve.fill(Qt::transparent);
    _imageLabel->setPixmap(reserve);
    _imageLabel->resize(side, side);
    _displayPixmap = _image.scaled(std::max(side, 0), std::max(side, 0), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    _imageLabel->_pixmap = _displayPixmap;
}

void NeuralPanelThumbnailSL::setTitle(const QString& title) {
    _title = title;
    updateTitleWithElide();
}

void NeuralPanelThumbnailSL::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateTitleWithElide();
}

void NeuralPanelThumbnailSL::updateWidget(const std::optional<X01MetaData>& metaData) {
    if (!metaData) {
        _favouriteButton->setChecked(false);
        return;
    }
    _favouriteButton->setChecked(metaData->isFavourite);
    setTitle(QString::fromStdString(metaData->name));
}

void NeuralPanelThumbnailSL::updateTitleWithElide() {
    const QFontMetrics metrics(_titleLabel->font());
    const int available = _size - 2 * _horizontalMargin;
    if (metrics.horizontalAdvance(_title) <= available) {
        _titleLabel->setText(_title);
        return;
    }
    QStringList lines;
    QString current;
    for (const QString& word : _title.split(QLatin1Char(' '))) {
        const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
        if (metrics.horizontalAdvance(candidate) > available) {
            if (lines.size() == _titleLineCount - 1) {
                lines.append(metrics.elidedText(candidate, Qt::ElideRight, available));
                current.clear();
                break;
            }
            lines.append(current);
            current = word;
        } else {
            current = candidate;
        }
    }
    if (!current.isEmpty()) lines.append(metrics.elidedText(current, Qt::ElideRight, available));
    _titleLabel->setText(lines.join(QLatin1Char(' ')));
}

void NeuralPanelThumbnailSL::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    _container->setStyleSheet("border-radius: 8px;\nbackground-color: rgba(80,80,80,150);");
    _titleLabel->setStyleSheet("color:rgb(192, 192, 192);\nbackground-color: transparent;");
    _buttonRow->setStyleSheet(kTransparent);
    _favouriteButton->show();
    _menuButton->show();
}

void NeuralPanelThumbnailSL::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    _container->setStyleSheet(kTransparent);
    _favouriteButton->hide();
    _menuButton->hide();
}

void NeuralPanelThumbnailSL::mousePressEvent(QMouseEvent* event) {
    const std::optional<X01MetaData> meta = getMetaData();
    if (!meta || meta->loadState != 0) return;
    if (event->button() == Qt::LeftButton) {
        emit thumbnailClicked(this, false, false);
    } else if (event->button() == Qt::RightButton) {
        ShowlookContextMenu menu(this, QString::fromStdString(_uid), meta->isUserLook);
        menu.exec(event->globalPosition().toPoint());
    }
}

void NeuralPanelThumbnailSL::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isLoaded()) return;
    uiactions::ShowlookContextMenuApplySelected(_uid);
    emit thumbnailClicked(this, false, false);
}

}  // namespace vxai
