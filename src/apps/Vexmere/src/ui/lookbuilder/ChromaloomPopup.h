#pragma once
// The look-building variation popup: every stage document of one group as a
// rendered tile ("Off" first), each tile being the shot's frame graded with
// the current look-building parameters in which only that stage is replaced.
// Choosing a tile applies it to the shot at once (uievent::CmParamsChanged);
// Apply and a left press outside the popup keep the last choice, Cancel puts
// back the parameters in force when it opened. Eight group buttons switch
// between the five negative families (Film, Major, Minor, Phototone,
// Cinetone), Contrast, Print and Post; a group without documents is disabled
// and skipped by Ctrl+N / Ctrl+B.
//
// The popup opens a grading gesture (uievent::GradingByMouse) for its whole
// life, so the choices made in it become one undo step (none after Cancel).
// While open it binds chromaloomPreviewImageFn and the four look-building
// popup navigation channels; it is a Qt popup window (so a press outside
// reaches it) and deletes itself when it closes.
//
// How the look-building panel opens it (from its openChromaloomPopupFn binding):
//
//   ChromaloomPopupSetup setup;
//   setup.params = <the panel's CMParams>;
//   setup.shotUuid = <the active shot>;
//   setup.variationType = kind;            // 0 Negative ... 7 Post-Process
//   setup.appToUi = _appToUi;
//   setup.groupDocs = [this](int type) {   // a group's documents in display order, "Off" excluded
//       std::vector<const X01Doc*> docs;    // (from the stage's ChromaloomDocHelper::getDocDataVector(type))
//       ...
//       return docs;
//   };
//   auto* popup = new ChromaloomPopup(std::move(setup), this);
//   connect(popup, &QObject::destroyed, this, [] { <post uievent::CloseChromaloomPopup> });
//   popup->show();
//   popup->raise();
//
// Main thread only.

#include "Shared/CMParams.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QLabel;
class QListWidgetItem;
class QMouseEvent;
class QToolButton;

namespace vxai {

class AppToUI;
class ChromaloomListWidget;
class Subscription;
class X01Doc;
namespace msg {
struct ChromaloomPreviewImageRenderCompleted;
}

inline constexpr int kChromaloomVariationTypes = 8;

// The documents of one group in the order the tiles show them, without the
// "Off" entry; empty when the stage has no such group. They outlive the popup.
using ChromaloomGroupDocs = std::function<std::vector<const X01Doc*>(int variationType)>;

// What the panel hands to the popup.
struct ChromaloomPopupSetup {
    CMParams params;
    std::optional<std::string> shotUuid;  // required
    int variationType = 0;                // the group shown first, 0..7
    const AppToUI* appToUi = nullptr;
    ChromaloomGroupDocs groupDocs;
};

// `params` with the stage of `type` set to `uid` and switched on, or off
// without one; the stage's mix and every other field stay. A type outside
// 0..7 is a fatal error.
CMParams CreateModifiedCMParam(CMParams params, int type, std::optional<std::string> uid);

struct ChromaloomPopupForm {
    ChromaloomListWidget* _listWidget = nullptr;
    QToolButton* _cancelButton = nullptr;
    QToolButton* _applyButton = nullptr;
    // Film, Major, Minor, Phototone, Cinetone, Contrast, Print, Post.
    std::array<QToolButton*, kChromaloomVariationTypes> groupButtons{};
    std::array<QLabel*, kChromaloomVariationTypes> groupLabels{};
    QLabel* _negativeLabel = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class ChromaloomPopup : public QDialog {
    Q_OBJECT
public:
    ChromaloomPopup(ChromaloomPopupSetup setup, QWidget* parent);
    ~ChromaloomPopup() override;

    void populateListWidget(int type);
    void selectItem(QListWidgetItem* item);
    void selectNext();
    void selectPrevious();
    void selectNextGroup();
    void selectPreviousGroup();
    // The row of the marked tile, or -1; the index stored in it, or -1.
    int getSelectedItem() const;
    int getItemoffset() const;
    void updateCMPreviewImage(const msg::ChromaloomPreviewImageRenderCompleted& result);

    const ChromaloomPopupForm& form() const { return *_ui; }
    std::optional<int> shownGroup() const { return _maybeChromaloomVariationType; }
    const CMParams& workingParams() const { return _working; }
    int requestId() const { return previewRequestId; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void done(int code) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void post(const CMParams& params) const;
    void apply();
    void cancel();
    // Ends the gesture and unbinds the channels (once).
    void finish();
    bool hasGroup(int type) const;
    void stepGroup(int step);

    std::unique_ptr<ChromaloomPopupForm> _ui;
    ChromaloomPopupSetup _params;
    CMParams _working;
    int previewRequestId = 0;
    std::vector<std::unique_ptr<Subscription>> _subscriptions;
    std::array<QToolButton*, kChromaloomVariationTypes> _groupButtons{};
    QButtonGroup* _buttonGroup = nullptr;
    std::optional<int> _maybeChromaloomVariationType;
    bool _finished = false;
};

}  // namespace vxai
