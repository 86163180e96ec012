#include "ui/widgets/PaintMilestone.h"

#include "app-util/AppStats.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace vxai {

namespace {
bool Exposed(QObject* watched) {
    const QWidget* widget = qobject_cast<QWidget*>(watched);
    const QWindow* window = widget ? widget->window()->windowHandle() : nullptr;
    return window && window->isExposed();
}

class PaintMark : public QObject {
public:
    PaintMark(QObject* parent, std::string milestone) : QObject(parent), _milestone(std::move(milestone)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A paint before the window is exposed goes only into its backing
        // store: the milestone is the first paint that reaches the screen.
        if (event->type() == QEvent::Paint && !_done && Exposed(watched)) {
            _done = true;  // the filter may see further paints before deleteLater runs
            AppStats::instance().markEvent(_milestone);
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    std::string _milestone;
    bool _done = false;
};
}  // namespace

void MarkAtNextPaint(QWidget* widget, std::string milestone) {
    if (widget) widget->installEventFilter(new PaintMark(widget, std::move(milestone)));
}

}  // namespace vxai
