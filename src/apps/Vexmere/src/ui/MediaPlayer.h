#pragma once
// The viewer and player panel; a placeholder for now.

#include "ui/PlaceholderPanel.h"

#include <QPoint>

namespace vxai {

class MediaPlayer : public PlaceholderPanel {
    Q_OBJECT
public:
    explicit MediaPlayer(QWidget* parent = nullptr) : PlaceholderPanel("Viewer", parent) {}
    // The window moved: the player's floating video follows it (nothing yet).
    void mainWindowMoved(const QPoint&) {}
};

}  // namespace vxai
