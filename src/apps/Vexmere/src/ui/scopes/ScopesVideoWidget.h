#pragma once
// The video scopes on screen: the scope picture of the current frame (and, in
// dual mode, the same scope of the current reference beside it), read back
// from the GPU into Qt images, with what the kernels leave out drawn over
// them: the level scale of the waveform and parade, the vectorscope's
// graticule and the zones legend. It tells the application which scope and
// pane mode are active and how large it is, so that the player renders the
// scope that is shown.

#include "Core/Scopes.h"

#include <QImage>
#include <QMetaType>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vxai {

class AppToUI;
class Subscription;
namespace gpu { class Texture; }
namespace msg { struct ReferenceScopePreviewCompleted; }

// One pane (single) or two side by side (dual: the frame's, then the reference's).
enum class SingleDualToneState : std::int32_t { Single = 0, Dual = 1 };

class ScopesVideoWidget : public QWidget {
    Q_OBJECT
public:
    struct ScopeContents {
        QImage image;
        QPixmap pixmap;
        QRect rect;
        ScopeContents();
    };
    // The reference's scope pictures; the pixmaps are kept alongside, never drawn.
    struct MatchRefImages {
        QImage waveform, parade, vectorscope, zones;
        QPixmap waveformPixmap, paradePixmap, vectorscopePixmap, zonesPixmap;
        MatchRefImages();
        // The picture of scope 1..4; nullptr (a recoverable assertion) for any other.
        const QImage* imageOf(ActiveScope scope) const;
    };
    struct OvZonesParams {
        QPixmap legend;
        QPixmap scaledLegend;
        QPoint position;
        // Halves the legend until it fits r's width and places it at r's bottom centre.
        void resize(const QRect& r);
    };

    explicit ScopesVideoWidget(QWidget* parent = nullptr);
    ~ScopesVideoWidget() override;

    // Binds the scope picture, reference pictures and reference clear channels.
    void initialize(const AppToUI* facade);
    // Posts ScopeChanged with the current scope and state, changed or not.
    void updateAppToUi();
    QRect getContentRect() const;

    ActiveScope activeScope() const { return _activeScope; }
    SingleDualToneState scopeState() const { return _state; }
    const ScopeContents& pane(int index) const { return _panes.at(static_cast<std::size_t>(index)); }
    const OvZonesParams& zonesLegend() const { return _zones; }

public slots:
    void setActiveScope(vxai::ActiveScope scope);
    void setScopeState(vxai::SingleDualToneState state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onScopeImage(const gpu::Texture* texture);
    void onReferenceScopes(const msg::ReferenceScopePreviewCompleted& images);
    void onReferenceCleared();
    void postScopeChanged() const;
    void updateContentsRect();
    void updateInternal();
    int visiblePanes() const { return _state == SingleDualToneState::Dual ? 2 : 1; }
    void drawLevelScale(class QPainter& painter) const;
    void drawVectorscope(class QPainter& painter, const ScopeContents& pane) const;

    const AppToUI* _appToUi = nullptr;
    std::unique_ptr<Subscription> _scopeSubscription;
    std::unique_ptr<Subscription> _referenceSubscription;
    std::unique_ptr<Subscription> _referenceClearSubscription;
    std::array<ScopeContents, 2> _panes;
    SingleDualToneState _state = SingleDualToneState::Single;
    ActiveScope _activeScope = ActiveScope::Waveform;
    MatchRefImages _reference;
    OvZonesParams _zones;
};

}  // namespace vxai

Q_DECLARE_METATYPE(vxai::SingleDualToneState)
Q_DECLARE_METATYPE(vxai::ActiveScope)
