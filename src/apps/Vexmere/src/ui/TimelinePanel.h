#pragma once
// The timeline strip of scenes and shots; a placeholder for now.

#include "ui/PlaceholderPanel.h"

namespace vxai {

class TimelinePanel : public PlaceholderPanel {
    Q_OBJECT
public:
    explicit TimelinePanel(QWidget* parent = nullptr) : PlaceholderPanel("Timeline", parent) {}
};

}  // namespace vxai
