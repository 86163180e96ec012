#include "ui/widgets/PaintMilestone.h"

#include "app-util/AppStats.h"

#include <QEvent>
#include <QWidget>

#include <utility>

namespace vxai {

namespace {
class PaintMark : public QObject {
public:
    PaintMark(QObject* parent, std::string milestone) : QObject(parent), _milestone(std::move(milestone)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !_done) {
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
