/*
 * Draws its title in grey, centred, in place of a panel's content, and stamps each initialize call
 * with a running number shared by all such panels.
 */
#include "ui/shell/PlaceholderPanel.h"

#include "ui/widgets/UITools.h"

#include <QPainter>

namespace vxai {

namespace {
int g_initializations = 0;  // main thread only
}  // namespace

PlaceholderPanel::PlaceholderPanel(const QString& title, QWidget* parent) : QWidget(parent), _title(title) {
    setAttribute(Qt::WA_StyledBackground, true);
}

void PlaceholderPanel::initialize(const AppToUI* appToUi) {
    _appToUi = appToUi;
    ++_initializeCalls;
    // Incremented before it is stored, so the first call gets 1.
    _initializedAt = ++g_initializations;
}

void PlaceholderPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QColor(192, 192, 192));
    painter.setFont(CreateFont(13, true, std::nullopt));
    painter.drawText(rect(), Qt::AlignCenter, _title);
}

}  // namespace vxai
