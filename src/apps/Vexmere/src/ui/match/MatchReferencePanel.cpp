#include "ui/match/MatchReferencePanel.h"

#include "app-context/facade/AppToUI.h"
#include "app-context/render/RenderController.h"
#include "ui/widgets/GpuWidget.h"
#include "ui/match/ReferenceOverlay.h"
#include "ui/widgets/UITools.h"

#include <QVBoxLayout>

namespace vxai {

MatchReferencePanel::MatchReferencePanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    _gpuWidget = new GpuWidget(this);
    layout->addWidget(_gpuWidget, 0);
    _overlay = new ReferenceOverlay(this);  // over the picture, never in the layout
    _overlay->raise();
}

MatchReferencePanel::~MatchReferencePanel() {
    while (!_subscriptions.empty()) _subscriptions.pop_back();
}

void MatchReferencePanel::initialize(const AppToUI* appToUi) {
    _appToUI = appToUi;
    _gpuWidget->initialize(_appToUI);
    _overlay->initialize(_appToUI);
    _subscriptions.push_back(_appToUI->fullscreenViewportChanged.subscribe([this](bool on) {
        if (on)
            _overlay->hide();
        else
            _overlay->show();
    }));
    setReference(std::nullopt);
}

void MatchReferencePanel::setReference(const std::optional<gpu::Texture>& reference) {
    gpu::Context* context = _appToUI ? _appToUI->getGPUContext() : nullptr;
    if (reference && context)
        _reference = reference->clone(*context);
    else
        _reference.reset();
    resizeTextureAndSubmit();
    repaint();
}

void MatchReferencePanel::resizeTextureAndSubmit() {
    gpu::Context* context = _appToUI ? _appToUI->getGPUContext() : nullptr;
    const int w = width();
    const int h = height();
    if (!_reference || !context || w <= 0 || h <= 0) {
        _overlay->setImageRect(std::nullopt);
        _overlay->updateMatchRegionToolParam();
        _gpuWidget->submitTexture(nullptr);
        _gpuWidget->present();
        return;
    }
    const QSize source(_reference->size().x, _reference->size().y);
    const QSize fit = GetPreferredSizeKeepAspectRatio(source, QSize(w, h));
    // The overlay covers the panel: its rectangle is the panel's.
    _overlay->setImageRect(GetCenteredImageRectangle(rect(), QRect(0, 0, fit.width(), fit.height())));
    _overlay->updateMatchRegionToolParam();
    const auto embedded = CreateEmbeddedTexture(*context, &*_reference, glm::ivec2(w, h), 1.0f, false, 1.0f,
                                                glm::ivec2(0, 0), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    _gpuWidget->submitTexture(embedded ? &*embedded : nullptr);
    // The picture is presented here, once per new picture, never from a
    // paint: presenting repaints the GPU widget, and under the translucent
    // overlay that paints the panel again, so a present from the panel's own
    // paint would keep the main thread repainting for ever.
    _gpuWidget->present();
}

void MatchReferencePanel::updateOverlay() { _overlay->setGeometry(rect()); }

void MatchReferencePanel::resizeEvent(QResizeEvent* event) {
    updateOverlay();
    resizeTextureAndSubmit();
    QWidget::resizeEvent(event);
}

}  // namespace vxai
