/*
 * Shows one variation group at a time as a strip of tiles and sends each choice to the app at
 * once, so the shot changes while the popup is open. _params keeps the parameters from opening
 * time for cancel, and _working holds the current choice. A group button fills the strip through
 * populateListWidget, which also requests a preview per tile; the renders return through a
 * subscription. Apply, cancel, an outside press and destruction all reach finish, which ends the
 * subscriptions and the undo gesture once.
 */
#include "ui/lookbuilder/ChromaloomPopup.h"

#include "ui/lookbuilder/ChromaloomHelper.h"

#include "ui/lookbuilder/ChromaloomListWidget.h"
#include "ui/widgets/Styles.h"
#include "ui/widgets/TileListWidget.h"

#include "app-context/events/GradingEvents.h"
#include "app-context/facade/AppToUI.h"

#include "Core/ConcurrencyServices.h"
#include "Shared/X01Doc.h"
#include "Util/Assert.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace vxai {

namespace {

struct Group {
    const char* name;     // object-name stem
    const char* caption;  // under the button
    const char* icon;
    const char* tooltip;
};
constexpr const char* kNegativeTip = "Show negative film stock emulations";
// Indexed by variation type, so the rows must keep the enum's order. The first caption differs
// from the type's name: type 0 reads "Film" here, while the window title says "Negative".
constexpr Group kGroups[kChromaloomVariationTypes] = {
    {"_film", "Film", ":/assets/Svg/VXIconCMNegative.svg", kNegativeTip},
    {"_major", "Major", ":/assets/Svg/VXIconCMNegative.svg", kNegativeTip},
    {"_minor", "Minor", ":/assets/Svg/VXIconCMNegative.svg", kNegativeTip},
    {"_phototone", "Phototone", ":/assets/Svg/VXIconCMNegative.svg", kNegativeTip},
    {"_cinetone", "Cinetone", ":/assets/Svg/VXIconCMNegative.svg", kNegativeTip},
    {"_contrast", "Contrast", ":/assets/Svg/Contrast_cm.svg", "Show contrast options"},
    {"_print", "Print", ":/assets/Svg/Print.svg", "Show print options"},
    {"_post", "Post", ":/assets/Svg/PostProcess.svg", "Show post-process options"},
};
// Types 0 to 4 all belong to the negative stage, and each later type has a stage of its own.
constexpr int kFirstNonNegative = 5;

// The stage of a variation type: its UID and flag fields.
struct Stage {
    // Both pointers lead into the CMParams given to StageOf, so a Stage must not outlive that
    // object.
    std::optional<std::string>* uid;
    bool* flag;
};
Stage StageOf(CMParams& params, int type) {
    // The five negative groups share one UID and flag, so choosing a Major document replaces a
    // chosen Film document.
    if (type >= 0 && type < kFirstNonNegative) return {&params.negativeGamutUID, &params.negativeFlag};
    switch (type) {
        case 5: return {&params.printContrastUID, &params.printContrastFlag};
        case 6: return {&params.printGamutUID, &params.printGamutFlag};
        case 7: return {&params.postProcessUID, &params.postProcessFlag};
        default: VXAI_UNREACHABLE();
    }
    return {nullptr, nullptr};
}

QFrame* SunkenLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

// Works on its own copy, so the caller's parameters stay unchanged. The flag follows the UID: a
// UID turns the stage on, and none clears the UID and turns it off. Fields of other stages are
// untouched.
CMParams CreateModifiedCMParam(CMParams params, int type, std::optional<std::string> uid) {
    const Stage stage = StageOf(params, type);
    *stage.flag = uid.has_value();
    *stage.uid = std::move(uid);
    return params;
}

void ChromaloomPopupForm::setupUi(QDialog* dialog) {
    if (dialog->objectName().isEmpty()) dialog->setObjectName("ChromaloomPopup");
    dialog->resize(950, 216);
    dialog->setMinimumSize(950, 216);
    dialog->setMaximumSize(960, 216);
    auto* verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->setSpacing(0);
    auto* top = new QWidget(dialog);
    top->setObjectName("widget");
    top->setFixedHeight(112);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    _listWidget = new ChromaloomListWidget(top);
    _listWidget->setObjectName("_listWidget");
    _listWidget->setFrameShape(QFrame::NoFrame);
    topLayout->addWidget(_listWidget);
    verticalLayout->addWidget(top);

    auto* bottom = new QWidget(dialog);
    bottom->setObjectName("widget_2");
    bottom->setMinimumHeight(96);
    auto* row = new QHBoxLayout(bottom);
    row->setObjectName("horizontalLayout");
    row->setContentsMargins(0, 4, 0, 4);
    auto* left = new QWidget(bottom);
    left->setObjectName("widget_3");
    left->setMinimumWidth(120);
    auto* leftLayout = new QHBoxLayout(left);
    _cancelButton = new QToolButton(left);
    _cancelButton->setObjectName("_cancelButton");
    leftLayout->addWidget(_cancelButton);
    row->addWidget(left);

    auto* middle = new QWidget(bottom);
    middle->setObjectName("widget_4");
    middle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* middleLayout = new QHBoxLayout(middle);
    middleLayout->setSpacing(0);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    auto* negative = new QWidget(middle);
    negative->setObjectName("widget_5");
    auto* negativeLayout = new QVBoxLayout(negative);
    negativeLayout->setContentsMargins(0, 0, 0, 0);
    negativeLayout->setSpacing(0);
    auto* negativeButtons = new QHBoxLayout();
    auto* others = new QWidget(middle);
    others->setObjectName("widget_6");
    auto* othersLayout = new QVBoxLayout(others);
    othersLayout->setContentsMargins(0, 0, 0, 0);
    othersLayout->setSpacing(0);
    auto* otherButtons = new QHBoxLayout();
    // The loop index is the variation type, so groupButtons and groupLabels can be indexed by type
    // everywhere else.
    for (int i = 0; i < kChromaloomVariationTypes; ++i) {
        const bool isNegative = i < kFirstNonNegative;
        const GroupColumn column =
            MakeGroupColumn(isNegative ? negative : others, kGroups[i].name, kGroups[i].icon, false);
        groupButtons[static_cast<std::size_t>(i)] = column.button;
        groupLabels[static_cast<std::size_t>(i)] = column.label;
        (isNegative ? negativeButtons : otherButtons)->addWidget(column.widget);
    }
    negativeLayout->addLayout(negativeButtons);
    auto* info = new QWidget(negative);
    info->setObjectName("widget_7");
    info->setFixedHeight(24);
    auto* infoLayout = new QHBoxLayout(info);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    infoLayout->addWidget(SunkenLine(info));
    _negativeLabel = new QLabel(info);
    _negativeLabel->setObjectName("_negativeLabel");
    _negativeLabel->setFixedWidth(96);
    _negativeLabel->setAlignment(Qt::AlignCenter);
    infoLayout->addWidget(_negativeLabel);
    infoLayout->addWidget(SunkenLine(info));
    negativeLayout->addWidget(info);
    othersLayout->addLayout(otherButtons);
    auto* filler = new QWidget(others);
    // As high as the "Negative" caption row in the other column, so both rows of buttons line up.
    filler->setFixedHeight(24);
    othersLayout->addWidget(filler);
    middleLayout->addWidget(negative);
    middleLayout->addWidget(others);
    row->addWidget(middle);

    auto* right = new QWidget(bottom);
    right->setObjectName("widget_8");
    right->setMinimumWidth(120);
    auto* rightLayout = new QHBoxLayout(right);
    _applyButton = new QToolButton(right);
    _applyButton->setObjectName("_applyButton");
    rightLayout->addWidget(_applyButton);
    row->addWidget(right);
    for (QToolButton* button : {_cancelButton, _applyButton}) {
        button->setMinimumSize(96, 32);
        button->setMaximumHeight(24);
        button->setStyleSheet(OutlinedButtonStyle(16));
    }
    verticalLayout->addWidget(bottom);
    // Comes last because it sets texts on the buttons and labels created above.
    retranslateUi(dialog);
}

void ChromaloomPopupForm::retranslateUi(QDialog* dialog) {
    auto tr = [](const char* text) { return QCoreApplication::translate("ChromaloomPopup", text); };
    dialog->setWindowTitle(tr("Dialog"));
    _cancelButton->setText(tr("Cancel"));
    _cancelButton->setToolTip(tr("Close without applying the current change"));
    _applyButton->setText(tr("Apply"));
    _applyButton->setToolTip(tr("Close and apply the current change"));
    _negativeLabel->setText(tr("Negative"));
    for (std::size_t i = 0; i < groupButtons.size(); ++i) {
        groupButtons[i]->setToolTip(tr(kGroups[i].tooltip));
        groupLabels[i]->setText(tr(kGroups[i].caption));
    }
}

ChromaloomPopup::ChromaloomPopup(ChromaloomPopupSetup setup, QWidget* parent)
    : QDialog(parent), _ui(std::make_unique<ChromaloomPopupForm>()), _params(std::move(setup)) {
    // Choices change this copy only; _params.params stays as it was for cancel to send back.
    _working = _params.params;
    VXAI_ASSERT_MSG(_params.shotUuid, "No Shot UUID Provided");
    VXAI_ASSERT(_params.appToUi);
    _ui->setupUi(this);
    // Closing deletes the popup, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    // A popup window: it also gets the presses outside itself, which a
    // window-modal dialog never sees.
    setWindowFlags(Qt::Popup);
    setStyleSheet(QString(styles::kLabelStyle) + styles::kToolTipStyle + styles::kDialogStyle);
    _groupButtons = _ui->groupButtons;
    _buttonGroup = new QButtonGroup(this);
    _buttonGroup->setExclusive(true);
    for (int i = 0; i < kChromaloomVariationTypes; ++i) {
        QToolButton* button = _groupButtons[static_cast<std::size_t>(i)];
        _buttonGroup->addButton(button);
        // A group the stage does not have cannot be shown.
        button->setEnabled(hasGroup(i));
        connect(button, &QToolButton::clicked, this, [this, i] { populateListWidget(i); });
    }
    connect(_ui->_cancelButton, &QToolButton::clicked, this, [this] { cancel(); });
    connect(_ui->_applyButton, &QToolButton::clicked, this, [this] { apply(); });
    connect(_ui->_listWidget, &TileListWidget::lmbItemClicked, this,
            [this](QListWidgetItem* item, const QPoint&) { selectItem(item); });
    const AppToUI& f = *_params.appToUi;
    // These callbacks capture this, so finish drops the subscriptions before the popup goes away.
    _subscriptions.push_back(f.chromaloomPreviewImageFn.bind(
        [this](msg::ChromaloomPreviewImageRenderCompleted r) { updateCMPreviewImage(r); }));
    _subscriptions.push_back(f.chromaloomPopupSelectNextFn.bind([this] { selectNext(); }));
    _subscriptions.push_back(f.chromaloomPopupSelectPreviousFn.bind([this] { selectPrevious(); }));
    _subscriptions.push_back(f.chromaloomPopupNextGroupFn.bind([this] { selectNextGroup(); }));
    _subscriptions.push_back(f.chromaloomPopupPreviousGroupFn.bind([this] { selectPreviousGroup(); }));
    // The choices made here are one gesture: one undo step when it ends.
    SendToAppAsync(Message{Target_App, uievent::GradingByMouse{true}}, 0);
    const int type = _params.variationType;
    if (type < 0 || type >= kChromaloomVariationTypes) VXAI_UNREACHABLE();
    // Checking a button from code emits no clicked signal, so the list has to be filled by the
    // call that follows.
    _groupButtons[static_cast<std::size_t>(type)]->setChecked(true);
    populateListWidget(type);
}

ChromaloomPopup::~ChromaloomPopup() { finish(); }

bool ChromaloomPopup::hasGroup(int type) const {
    // Without a groupDocs function every group counts as empty and all group buttons are disabled.
    return _params.groupDocs && !_params.groupDocs(type).empty();
}

// Rebuilds the strip for one group: "Off" first, then its documents in the order groupDocs gives
// them. Each tile gets a preview of the working parameters with only this stage replaced.
void ChromaloomPopup::populateListWidget(int type) {
    if (type < 0 || type >= kChromaloomVariationTypes) VXAI_UNREACHABLE();
    // The window title names the group shown.
    setWindowTitle(QString::fromStdString(ChromaloomVariationTypeToString(static_cast<ChromaloomVariationType>(type))));
    _maybeChromaloomVariationType = type;
    // Raised before any request goes out, so renders still under way for the previous strip no
    // longer match and are dropped on arrival.
    ++previewRequestId;
    const std::optional<std::string> current = *StageOf(_working, type).uid;
    const std::vector<const X01Doc*> docs = _params.groupDocs ? _params.groupDocs(type) : std::vector<const X01Doc*>{};
    ChromaloomListWidget* list = _ui->_listWidget;
    list->clear();
    struct Request {
        int index;
        CMParams params;
    };
    std::vector<Request> requests;
    requests.reserve(docs.size() + 1);
    auto add = [&](const QString& label, const std::optional<std::string>& uid, bool selected) {
        // The row is the number of tiles added so far, so skipped null documents leave no gap: A,
        // null, B give Off 0, A 1, B 2. The preview request carries the same number and finds its
        // tile by it.
        const int i = static_cast<int>(requests.size());
        list->addItem({label, uid ? QString::fromStdString(*uid) : QString(), type, i, selected});
        requests.push_back({i, CreateModifiedCMParam(_working, type, uid)});
    };
    // "Off" is marked only when the stage has no UID. A UID that belongs to another group, such as
    // a Minor one while Major is shown, marks no tile.
    add("Off", std::nullopt, !current.has_value());
    for (const X01Doc* doc : docs) {
        if (!doc) continue;
        add(QString::fromStdString(doc->name), doc->uid, current && *current == doc->uid);
    }
    // Requests go out only after every tile has been added, so a result has a row to land on.
    for (const Request& r : requests)
        _params.appToUi->requestChromaloomPreviewImages(r.index, r.params, previewRequestId);
    list->selectItem(getItemoffset(), true);
}

void ChromaloomPopup::updateCMPreviewImage(const msg::ChromaloomPreviewImageRenderCompleted& result) {
    // Each strip counts its rows from 0, so without this test a late render for row 2 of one group
    // could appear on row 2 of another.
    if (result.generation != previewRequestId) return;  // an earlier population's render
    _ui->_listWidget->updateItem(result.index, result.cpuImage);
}

int ChromaloomPopup::getSelectedItem() const { return _ui->_listWidget->indexOfSelectedItem(); }

int ChromaloomPopup::getItemoffset() const { return _ui->_listWidget->tileIndexOfRow(getSelectedItem()); }

// Makes a tile the choice, from a click or a next or previous step. The stage comes from the type
// stored in the tile, and an empty UID means "Off".
void ChromaloomPopup::selectItem(QListWidgetItem* item) {
    if (!item) return;
    const int index = item->data(ChromaloomListWidget::kIndexRole).toInt();
    const int type = item->data(ChromaloomListWidget::kVariationTypeRole).toInt();
    const QString uuid = item->data(ChromaloomListWidget::kUuidRole).toString();
    _ui->_listWidget->selectItem(index, false);
    CMParams modified =
        CreateModifiedCMParam(_working, type, uuid.isEmpty() ? std::nullopt : std::optional(uuid.toStdString()));
    // Choosing the current tile again sends no message to the app.
    if (modified == _working) return;  // the tile in force
    _working = std::move(modified);
    post(_working);
}

void ChromaloomPopup::selectNext() {
    const int row = getSelectedItem();
    // Does nothing when no tile is selected or the last one is; the choice does not wrap around.
    if (row != -1 && row < _ui->_listWidget->count() - 1) selectItem(_ui->_listWidget->item(row + 1));
}

void ChromaloomPopup::selectPrevious() {
    const int row = getSelectedItem();
    // Covers both no selection, which is -1, and "Off" in row 0.
    if (row > 0) selectItem(_ui->_listWidget->item(row - 1));
}

void ChromaloomPopup::stepGroup(int step) {
    VXAI_ASSERT_MSG(_maybeChromaloomVariationType, "_maybeChromaloomVariationType");
    int type = *_maybeChromaloomVariationType;
    // Groups without documents are passed over; the one shown has some.
    for (int n = 0; n < kChromaloomVariationTypes; ++n) {
        // Adding the count first keeps the sum from going negative: from type 0, a step of -1
        // gives 7. Eight steps lead back to the start, so when no other group is enabled the loop
        // ends on the group shown.
        type = (type + kChromaloomVariationTypes + step) % kChromaloomVariationTypes;
        if (_groupButtons[static_cast<std::size_t>(type)]->isEnabled()) break;
    }
    // A click from code takes the same path as the user's: it checks the button and refills the
    // strip.
    _groupButtons[static_cast<std::size_t>(type)]->click();
}

void ChromaloomPopup::selectNextGroup() { stepGroup(1); }
void ChromaloomPopup::selectPreviousGroup() { stepGroup(-1); }

void ChromaloomPopup::post(const CMParams& params) const {
    SendToAppAsync(Message{Target_App, uievent::CmParamsChanged{params, _params.shotUuid}}, 0);
}

// Sends the working parameters again, even if selectItem has already sent them, and does so before
// close ends the gesture.
void ChromaloomPopup::apply() {
    post(_working);
    close();
}

// selectItem has already sent each choice to the app, so closing alone would keep the last one;
// sending the opening parameters takes it back.
void ChromaloomPopup::cancel() {
    post(_params.params);
    close();
}

void ChromaloomPopup::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // The position is relative to the popup, so at a width of 950 the inside runs from 0 to 949. A
    // left press outside applies the choice, like the Apply button.
    const bool outside = p.x() < 0 || p.y() < 0 || p.x() > width() - 1 || p.y() > height() - 1;
    if (event->button() == Qt::LeftButton && outside) {
        apply();
        return;
    }
    QDialog::mousePressEvent(event);
}

// One close can come here several times, through closeEvent, done and the destructor. The flag
// makes sure the end of the gesture is sent once, to match the start sent by the constructor.
void ChromaloomPopup::finish() {
    if (_finished) return;
    _finished = true;
    while (!_subscriptions.empty()) _subscriptions.pop_back();
    SendToAppAsync(Message{Target_App, uievent::GradingByMouse{false}}, 0);
}

// Escape comes this way through QDialog::reject. It sends no parameters, so the last choice posted
// stays in force.
void ChromaloomPopup::done(int code) {
    finish();
    QDialog::done(code);
}

// Covers the Apply and Cancel buttons, which call close directly.
void ChromaloomPopup::closeEvent(QCloseEvent* event) {
    finish();
    QDialog::closeEvent(event);
}

}  // namespace vxai
