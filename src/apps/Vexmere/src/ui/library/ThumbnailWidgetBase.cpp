#include "ui/library/ThumbnailWidgetBase.h"

#include "app-context/facade/AppToUI.h"

#include "Core/LUTCache.h"
#include "Util/Assert.h"
#include "Util/Log.h"

#include <QLabel>
#include <QPainter>

namespace vxai {

ThumbnailWidgetBase::ThumbnailWidgetBase(QWidget* parent) : QWidget(parent) {}

void ThumbnailWidgetBase::setLook(const AppToUI* appToUi, const std::string& uid, const std::string& title,
                                  const QPixmap& pixmap) {
    _appToUi = appToUi;
    _uid = uid;
    _title = QString::fromStdString(title);
    _image = pixmap;
    _displayPixmap = pixmap;
}

void ThumbnailWidgetBase::setPixmap(const QPixmap& pixmap) {
    _image = pixmap;
    updateLabelWithPixmap();
}

std::optional<X01MetaData> ThumbnailWidgetBase::getMetaData() const {
    VXAI_ASSERT(_appToUi);
    LUTCache* cache = _appToUi->getLUTCache();
    std::optional<X01MetaData> result = cache ? cache->getMetaData(_uid) : std::nullopt;
    if (!result) Log()->warn("Look {} has no library entry; its tile does nothing", _uid);
    return result;
}

bool ThumbnailWidgetBase::isLoaded() const {
    const std::optional<X01MetaData> meta = getMetaData();
    return meta && meta->loadState == 0;
}

void ThumbnailWidgetBase::highlight() { emit thumbnailClicked(this, false, false); }

void ThumbnailWidgetBase::setSize(int) {}
void ThumbnailWidgetBase::updateWidget(const std::optional<X01MetaData>&) {}
void ThumbnailWidgetBase::setTitle(const QString& title) {
    if (_titleLabel) _titleLabel->setText(title);
}
void ThumbnailWidgetBase::updateLabelWithPixmap() {}

void ThumbnailWidgetBase::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    auto outline = [&](const QColor& colour) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colour, 3.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawRoundedRect(QRect(0, 0, width(), height()), 8, 8);
    };
    if (_selected) outline(QColor(128, 192, 247));
    if (_activated) outline(QColor(128, 248, 247));
}

}  // namespace vxai
