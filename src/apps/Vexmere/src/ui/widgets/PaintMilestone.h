#pragma once
// A start-up milestone logged at a widget's next paint (AppStats markEvent),
// once: the watcher removes itself after that paint.

#include <string>

class QWidget;

namespace vxai {

void MarkAtNextPaint(QWidget* widget, std::string milestone);

}  // namespace vxai
