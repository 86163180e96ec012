#pragma once
// The current AI reference beside the match controls: a GpuWidget shows the
// reference letterboxed on black at the panel's size (made once per resize or
// new reference), and a ReferenceOverlay over it is the reference surface of
// the match-region tool. Full-screen playback hides the overlay. The owner
// hands every new reference (or none) to setReference. Main thread only.

#include "GPU/Texture.h"
#include "Util/Observer.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace vxai {

class AppToUI;
class GpuWidget;
class ReferenceOverlay;

class MatchReferencePanel : public QWidget {
    Q_OBJECT
public:
    explicit MatchReferencePanel(QWidget* parent = nullptr);
    ~MatchReferencePanel() override;

    void initialize(const AppToUI* appToUi);
    // The panel keeps its own GPU copy; a copy that fails leaves no reference.
    void setReference(const std::optional<gpu::Texture>& reference);
    void resizeTextureAndSubmit();
    // Keeps the overlay over the whole panel.
    void updateOverlay();

    ReferenceOverlay* overlay() const { return _overlay; }
    GpuWidget* gpuWidget() const { return _gpuWidget; }
    bool hasReference() const { return _reference.has_value(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    GpuWidget* _gpuWidget = nullptr;
    ReferenceOverlay* _overlay = nullptr;
    std::optional<gpu::Texture> _reference;
    const AppToUI* _appToUI = nullptr;
    std::vector<std::unique_ptr<Subscription>> _subscriptions;
};

}  // namespace vxai
