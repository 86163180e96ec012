#include "HelperIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QtSvg/QSvgRenderer>

// The art is compiled into this static library; its resources register on
// first use, since nothing else pulls the resource object in.
static void RegisterHelperResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(server_helper);
        return true;
    }();
    (void)registered;
}

namespace vxai::serverhelper {

QIcon TintedIcon(const QColor& tint) {
    RegisterHelperResources();
    QSvgRenderer renderer(QStringLiteral(":/icon_black.svg"));
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        // Keep the art's coverage, replace its colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), tint);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QColor TemplateTint(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::WindowText);
}

QIcon StatusIcon(const QPalette& palette) {
    return TintedIcon(TemplateTint(palette));
}

}  // namespace vxai::serverhelper
