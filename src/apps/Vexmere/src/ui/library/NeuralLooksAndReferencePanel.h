#pragma once
// The main window's matching and library panel: the tab strip "Match",
// "References", "Showlooks" over a stack of the match page and the two
// library browsers (AI references and show looks), with the
// thumbnail-size buttons (small, medium, large) that the browser pages show.
// A new reference brings the Match page up, a cleared one the References page.
// Switching tabs is local: nothing is posted. Main thread only.

#include "app-context/context/UIValues.h"

#include "Util/Observer.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QButtonGroup;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace vxai {

class AppToUI;
class MatchControlAndReferencePanel;
class NeuralLookPanel;
class ToolButton;
namespace gpu {
class Texture;
}

// Thumbnails per row of the reference browser.
enum class ThumbnailSize : int { kLarge = 2, kMedium = 3, kSmall = 4 };

class NeuralLooksAndReferencePanel : public QWidget {
    Q_OBJECT
public:
    explicit NeuralLooksAndReferencePanel(QWidget* parent = nullptr);
    ~NeuralLooksAndReferencePanel() override;

    // Initialises the match page and the two browsers, then binds referenceImageFn.
    void initialize(const AppToUI* appToUi);

    // The thumbnail size the browser pages were last given.
    std::optional<ThumbnailSize> browserThumbnailSize() const { return _browserThumbnailSize; }

    // The form's widgets (object names as in the form).
    QWidget* _toolbarWidget = nullptr;
    QToolButton* _matchToolButton = nullptr;
    QToolButton* _referencesToolButton = nullptr;
    QToolButton* _showlooksToolButton = nullptr;
    QWidget* _thumbnailSizeContainerWidget = nullptr;
    QLabel* _thumbnailSizeLabel = nullptr;
    ToolButton* _smallThumbnailToolButton = nullptr;
    ToolButton* _mediumThumbnailToolButton = nullptr;
    ToolButton* _largeThumbnailToolButton = nullptr;
    QStackedWidget* _neuralLibraryAndMatchStackedWidget = nullptr;
    MatchControlAndReferencePanel* _matchControlAndReferencePanel = nullptr;
    NeuralLookPanel* _neuralLookPanel = nullptr;  // the AI-reference browser
    NeuralLookPanel* _showLookPanel = nullptr;    // the show-look browser

public slots:
    // 3 References, 5 Match, 9 Showlooks; another tab is a fatal assertion.
    void showTab(vxai::ShowWidgetTab tab);
    void setThumbnailSize(vxai::ThumbnailSize size);

signals:
    void thumbSizeChanged(vxai::ThumbnailSize size);

private:
    void buildForm();
    void showPage(int page, bool sizeControl);
    void onReferenceImage(const std::optional<gpu::Texture>& image);

    QButtonGroup* _tabGroup = nullptr;
    QButtonGroup* _sizeGroup = nullptr;
    std::optional<ThumbnailSize> _browserThumbnailSize;
    const AppToUI* _appToUI = nullptr;
    std::vector<std::unique_ptr<Subscription>> _subscriptions;
};

}  // namespace vxai

Q_DECLARE_METATYPE(vxai::ThumbnailSize)
