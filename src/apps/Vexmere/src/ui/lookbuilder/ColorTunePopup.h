#pragma once
// The colour-tune popup: seven groups (Exposure ... Saturation) of eleven
// graded preview tiles of one shot, tile 5 being the base grade itself.
// Choosing a tile previews it on the shot at once (SelectColorTunePreviewImage);
// switching group builds the new group around the tile chosen last, so choices
// in several groups add up. Apply (and another window taking the focus) ends it
// with finished(1), Cancel and Escape with finished(0); the opener turns that
// into uievent::CloseColorTune. The grades, labels and renders are the general
// system's: the popup asks with requestColorTunePreviewImages and reads
// UIState::colorTune. While it exists it binds colorTunePreviewImageFn and the
// four colour-tune navigation channels.
//
// How the timeline panel opens it (from its openColorTuneFn binding):
//
//   QPointer<ColorTunePopup> _colorTunePopup;     // the panel's member
//   void TimelinePanel::openColorTune() { OpenColorTunePopup(_appToUi, this, _colorTunePopup); }
//
// Main thread only.

#include "app-context/grading/ColorTuneConfig.h"

#include <QDialog>
#include <QPointer>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QButtonGroup;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QListWidgetItem;
class QToolButton;
class QVBoxLayout;

namespace vxai {

class AppToUI;
class ColorTunePreviewListWidget;
class Subscription;
struct CDLValue;
namespace msg {
struct ColorTunePreviewImageRenderCompleted;
}

struct ColorTunePopupForm {
    QGridLayout* gridLayout = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    ColorTunePreviewListWidget* _clrTunePreviewListWidget = nullptr;
    QWidget* _buttonPanel = nullptr;
    QToolButton* _cancelButton = nullptr;
    QToolButton* _applyButton = nullptr;
    // In ShotVariationType order: _exposureToolButton ... _saturationToolButton.
    std::array<QToolButton*, 7> groupButtons{};
    std::array<QLabel*, 7> groupLabels{};

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class ColorTunePopup : public QDialog {
    Q_OBJECT
public:
    // Shows the Exposure group around `cdl` (the shot's grade).
    ColorTunePopup(const AppToUI* appToUI, const CDLValue& cdl, QWidget* parent);
    ~ColorTunePopup() override;

    void populateShotVariation(ShotVariationType type, const CDLValue& base);
    void receiveColorTunePreviewImage(const msg::ColorTunePreviewImageRenderCompleted& c);
    // Selects the tile in list row `row` and reports it.
    void selectItem(int row);
    void selectPrevious();
    void selectNext();
    void selectPreviousGroup();
    void selectNextGroup();
    // Ends the popup with `code` (finished(code), once).
    void close(QDialog::DialogCode code) { done(code); }
    void done(int code) override;

    const ColorTunePopupForm& form() const { return *ui; }
    std::optional<ShotVariationType> shownGroup() const { return curShotVariation; }
    int requestId() const { return previewRequestId; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Another window taking the focus keeps the selection, like Apply.
    void changeEvent(QEvent* event) override;

private:
    void switchGroup(int type);
    void postSelection(int index) const;

    const AppToUI* appToUI;
    int previewRequestId = 0;
    std::unique_ptr<ColorTunePopupForm> ui;
    std::optional<ShotVariationType> curShotVariation;
    std::array<QListWidgetItem*, kNumColorTunePreviewImages> previewItems{};
    std::vector<std::unique_ptr<Subscription>> subscriptions;
    std::vector<QToolButton*> groupButtons;
    QButtonGroup* _buttonGroup = nullptr;
    bool _finished = false;
};

// What the timeline panel does when the application opens the colour tune:
// without an active shot, or one the project does not hold, it logs a
// recoverable assertion and opens nothing. Otherwise it builds the popup over
// the shot's grade with `parent`, deletes the popup `held` still points to,
// keeps the new one in `held`, shows and raises it; when it finishes, the
// popup posts uievent::CloseColorTune (accept = result 1) to the general
// system and is deleted once control returns to the event loop. Returns the
// new popup, or null.
ColorTunePopup* OpenColorTunePopup(const AppToUI* appToUi, QWidget* parent, QPointer<ColorTunePopup>& held);

}  // namespace vxai
