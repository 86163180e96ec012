#pragma once
// The status bar; a placeholder for now.

#include "ui/PlaceholderPanel.h"

namespace vxai {

class Statusbar : public PlaceholderPanel {
    Q_OBJECT
public:
    explicit Statusbar(QWidget* parent = nullptr) : PlaceholderPanel("Status", parent) {}
};

}  // namespace vxai
