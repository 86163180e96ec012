#pragma once
// The match and look-library panel; a placeholder for now.

#include "ui/PlaceholderPanel.h"

namespace vxai {

class NeuralLooksAndReferencePanel : public PlaceholderPanel {
    Q_OBJECT
public:
    explicit NeuralLooksAndReferencePanel(QWidget* parent = nullptr) : PlaceholderPanel("Match and Look Library", parent) {}
};

}  // namespace vxai
