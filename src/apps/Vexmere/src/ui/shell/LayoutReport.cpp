/*
 * Polls the visible top-level windows on a timer and writes their named widgets' rectangles as
 * JSON whenever the text differs from what was last written. StartLayoutReport creates a single
 * object owned by the application, whose timer calls write; nothing is written until the event
 * loop runs.
 */
#include "ui/shell/LayoutReport.h"

#include "Util/Log.h"

#include <QApplication>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace vxai {

namespace {

QJsonArray Rect(const QRect& r) { return QJsonArray{r.x(), r.y(), r.width(), r.height()}; }

// The part of `w` that its ancestors up to its window leave visible, in the
// window's coordinates.
QRect ShownInWindow(const QWidget* w) {
    // Each step moves the rectangle into the parent's coordinates and clips it there. A 100x50
    // widget at (0, -20) in an 80x40 viewport becomes (0, 0, 80, 30); one that is wholly clipped
    // ends with width and height 0.
    QRect r(QPoint(0, 0), w->size());
    for (const QWidget* p = w; !p->isWindow() && p->parentWidget(); p = p->parentWidget()) {
        r = r.translated(p->pos()) & QRect(QPoint(0, 0), p->parentWidget()->size());
    }
    return r;
}

QJsonObject Window(const QWidget& window) {
    QJsonArray widgets;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        // A child that is a window itself is skipped here, as write lists it among the top-level
        // ones.
        if (w->objectName().isEmpty() || !w->isVisible() || w->isWindow()) continue;
        const QPoint origin = window.mapToGlobal(QPoint(0, 0));
        const QRect rect(w->mapTo(&window, QPoint(0, 0)) + origin, w->size());
        widgets.append(QJsonObject{{"name", w->objectName()},
                                   {"rect", Rect(rect)},
                                   {"shown", Rect(ShownInWindow(w).translated(origin))}});
    }
    return QJsonObject{{"title", window.windowTitle()},
                       {"name", window.objectName()},
                       {"geometry", Rect(QRect(window.mapToGlobal(QPoint(0, 0)), window.size()))},
                       {"minimum", QJsonArray{window.minimumWidth(), window.minimumHeight()}},
                       {"widgets", widgets}};
}

class LayoutReport final : public QObject {
public:
    LayoutReport(QString file, QObject* parent) : QObject(parent), _file(std::move(file)) {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &LayoutReport::write);
        timer->start(500);
    }

private:
    void write() {
        QJsonArray windows;
        for (const QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible()) windows.append(Window(*top));
        const QByteArray text = QJsonDocument(QJsonObject{{"windows", windows}}).toJson(QJsonDocument::Compact);
        if (text == _last) return;
        // The target is replaced only by commit, so a reader finds either the old report or the
        // new one, not half of one.
        QSaveFile out(_file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
            // Warned about once; _last stays unchanged, so the next tick tries again.
            if (!_failed) Log()->warn("The layout report {} cannot be written", _file.toStdString());
            _failed = true;
            return;
        }
        _last = text;
    }

    QString _file;
    QByteArray _last;
    bool _failed = false;
};

}  // namespace

void StartLayoutReport() {
    const QString file = qEnvironmentVariable("VXAI_UI_LAYOUT_FILE");
    // The report is parented to qApp, so the application object has to exist already.
    if (file.isEmpty() || !qApp) return;
    new LayoutReport(file, qApp);
    Log()->info("Reporting the layout to {}", file.toStdString());
}

}  // namespace vxai
