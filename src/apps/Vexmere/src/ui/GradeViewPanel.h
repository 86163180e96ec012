#pragma once
// The grading panel (colour wheels, printer lights, look building); a placeholder for now.

#include "ui/PlaceholderPanel.h"

namespace vxai {

class GradeViewPanel : public PlaceholderPanel {
    Q_OBJECT
public:
    explicit GradeViewPanel(QWidget* parent = nullptr) : PlaceholderPanel("Grading", parent) {}
};

}  // namespace vxai
