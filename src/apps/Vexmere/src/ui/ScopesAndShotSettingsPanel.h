#pragma once
// The scopes and shot-settings panel; a placeholder for now.

#include "ui/PlaceholderPanel.h"

namespace vxai {

class ScopesAndShotSettingsPanel : public PlaceholderPanel {
    Q_OBJECT
public:
    explicit ScopesAndShotSettingsPanel(QWidget* parent = nullptr) : PlaceholderPanel("Scopes and Shot Settings", parent) {}
};

}  // namespace vxai
