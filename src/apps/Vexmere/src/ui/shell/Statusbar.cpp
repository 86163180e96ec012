/*
 * Builds a row of fixed-width labels from kFieldWidths and writes text into them by field number.
 * The constructor fills _labels in field order, and initialize then routes the facade's channel to
 * updateField.
 */
#include "ui/shell/Statusbar.h"

#include "app-context/facade/AppToUI.h"

#include "Util/Log.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace vxai {

Statusbar::Statusbar(QWidget* parent) : QWidget(parent), _layout(new QHBoxLayout(this)) {
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    _layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The fields together are wider than a small window: the row is clipped
    // rather than holding the window at 1612 pixels.
    _layout->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    for (std::size_t i = 0; i < kFieldWidths.size(); ++i) {
        auto* label = new QLabel(QString(), this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setStyleSheet("padding-left: 3px; font-family: Arial; font-size: 11; color: white;");
        label->setFixedWidth(kFieldWidths[i]);
        _layout->addWidget(label, 0);
        _labels.push_back(label);
        // No separator follows the last label: five fields get four.
        if (i + 1 == kFieldWidths.size()) break;
        auto* separator = new QFrame(this);
        separator->setFrameShape(QFrame::VLine);
        separator->setFrameShadow(QFrame::Raised);
        separator->setLineWidth(1);
        separator->setStyleSheet("color: rgb(36,30,27);");
        _layout->addWidget(separator, 0);
    }
}

// The bound callback captures `this` and uses _labels. As the first member, _subscription would be
// destroyed after _labels, so it is released here before that.
Statusbar::~Statusbar() { _subscription.reset(); }

void Statusbar::initialize(const AppToUI* appToUi) {
    _appToUI = appToUi;
    // The old binding goes before a new one is made, and a null facade leaves the bar unbound.
    _subscription.reset();
    if (!_appToUI) return;
    _subscription = _appToUI->statusBarFieldFn.bind(
        [this](StatusbarField field, const std::string& text) { updateField(field, text); });
}

void Statusbar::updateField(StatusbarField field, const std::string& text) {
    const int index = static_cast<int>(field);
    // The signed comparison also catches a negative value cast to the enum.
    if (index < 0 || index >= static_cast<int>(_labels.size())) {
        Log()->warn("Statusbar,  index out of bounds!");
        return;
    }
    _labels[static_cast<std::size_t>(index)]->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace vxai
