#pragma once
// The main toolbar; a placeholder for now.

#include "ui/PlaceholderPanel.h"

namespace vxai {

class MainToolbar : public PlaceholderPanel {
    Q_OBJECT
public:
    explicit MainToolbar(QWidget* parent = nullptr) : PlaceholderPanel("Toolbar", parent) {}
};

}  // namespace vxai
