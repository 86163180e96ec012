/*
 * Builds a column of captioned combo boxes and keeps the camera profile box in step with the
 * application. Documents from the LUT cache fill the box as name plus uid, an activated shot moves
 * its selection, and a choice in the box goes out as an IdtChanged message for the active shot.
 * Selections that follow a shot or a refilled list are made with the box's signals blocked, so
 * they are not posted back as choices. initialize has to follow construction, because it supplies
 * the facade that the other steps read.
 */
#include "ui/scopes/ShotSettingsPanel.h"

#include "ui/widgets/Styles.h"

#include "app-context/context/UIState.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/facade/AppToUI.h"
#include "project-state/ProjectState.h"

#include "Core/ConcurrencyServices.h"
#include "Core/LUTCache.h"
#include "Core/Message.h"
#include "Shared/X01Doc.h"
#include "Util/Log.h"
#include "Util/Observer.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vxai {
namespace {

// A free function has no tr() of the panel, so the panel's name is passed as the translation
// context.
QString Tr(const char* text) { return QCoreApplication::translate("ShotSettingsPanel", text); }

QGridLayout* Grid(QWidget* on, const char* name) {
    auto* grid = new QGridLayout(on);
    grid->setObjectName(name);
    return grid;
}

// A row: a container with its grid holding a vertical box of a heading and, unless null, a combo box.
QWidget* Row(QWidget* parent, const char* widgetName, const char* gridName, const char* boxName,
             QLabel*& label, const char* labelName, const char* text, QComboBox** combo, const char* comboName) {
    auto* row = new QWidget(parent);
    row->setObjectName(widgetName);
    QGridLayout* grid = Grid(row, gridName);
    label = new QLabel(Tr(text), row);
    label->setObjectName(labelName);
    // Without a combo box the label goes straight into the grid, and boxName and comboName are not
    // read; the Gamut Limit row passes null for both.
    if (!combo) {
        grid->addWidget(label, 0, 0);
        return row;
    }
    auto* box = new QVBoxLayout();
    box->setObjectName(boxName);
    box->addWidget(label);
    *combo = new QComboBox(row);
    (*combo)->setObjectName(comboName);
    box->addWidget(*combo);
    // The box was made without a parent; adding it hands its ownership to the grid.
    grid->addLayout(box, 0, 0);
    return row;
}

}  // namespace

ShotSettingsPanel::ShotSettingsPanel(QWidget* parent) : QWidget(parent), _ui(std::make_unique<Form>()) {
    if (objectName().isEmpty()) setObjectName("ShotSettingsPanel");
    resize(536, 310);
    setWindowTitle(Tr("Form"));
    Form& f = *_ui;
    QGridLayout* gridLayout_6 = Grid(this, "gridLayout_6");
    auto* widget = new QWidget(this);
    widget->setObjectName("widget");
    // However wide the panel gets, this column stays at most 400 pixels wide, at the left edge.
    widget->setMaximumSize(400, 16777215);
    gridLayout_6->addWidget(widget, 0, 0, Qt::AlignLeft);
    QGridLayout* gridLayout = Grid(widget, "gridLayout");
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    auto* verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName("verticalLayout");
    gridLayout->addLayout(verticalLayout, 0, 0);
    f.label = new QLabel(Tr("Camera Settings"), widget);
    f.label->setObjectName("label");
    verticalLayout->addWidget(f.label);
    verticalLayout->addWidget(Row(widget, "widget_2", "gridLayout_4", "verticalLayout_2", f.label_2, "label_2",
                                  "Camera", &f._cameraComboBox, "_cameraComboBox"));
    verticalLayout->addWidget(Row(widget, "widget_3", "gridLayout_3", "verticalLayout_3", f.label_3, "label_3",
                                  "Camera Profile", &f._cameraProfileComboBox, "_cameraProfileComboBox"));
    verticalLayout->addWidget(Row(widget, "widget_4", "gridLayout_5", "verticalLayout_4", f.label_4, "label_4",
                                  "Pixel Aspect Ratio/Anamorphic Video", &f._aspectRatioComboBox,
                                  "_aspectRatioComboBox"));
    verticalLayout->addWidget(
        Row(widget, "widget_5", "gridLayout_2", nullptr, f.label_5, "label_5", "Gamut Limit", nullptr, nullptr));
    // Connected before initialize has run, which is why onProfileChosen copes with a null
    // _appToUi.
    connect(f._cameraProfileComboBox, &QComboBox::currentIndexChanged, this, &ShotSettingsPanel::onProfileChosen);
}

// Defaulted here because the header only declares Subscription, and unique_ptr needs the complete
// type to delete it.
ShotSettingsPanel::~ShotSettingsPanel() = default;

void ShotSettingsPanel::initialize(const AppToUI* appToUi) {
    _appToUi = appToUi;
    setStyleSheet(QString(styles::kLabelStyle) + styles::kComboBoxStyle);
    fillCameraProfiles();
    // Signals stay on for this call: if the default is not the current entry already,
    // onProfileChosen runs.
    selectCameraProfileByUUID(kDefaultIDTUID, false);
    _subscriptions.push_back(
        appToUi->updateShotSettingsFn.bind([this](const std::string& uuid) { onActiveShot(uuid); }));
    // A new transform (an import) refills the list; the current entry stays.
    _subscriptions.push_back(appToUi->transformListsChanged.subscribe([this] {
        // The uid is read before the refill because clear() drops the item data, and an index
        // could point to another transform afterwards.
        const std::string current =
            _ui->_cameraProfileComboBox->currentData(Qt::UserRole).toString().toStdString();
        fillCameraProfiles();
        selectCameraProfileByUUID(current, true);
    }));
}

void ShotSettingsPanel::fillCameraProfiles() {
    QComboBox* box = _ui->_cameraProfileComboBox;
    // Clearing and adding the first item can both change the current index, which would otherwise
    // reach onProfileChosen as a choice.
    const QSignalBlocker blocker(box);
    box->clear();
    for (const auto& doc : _appToUi->getLUTCacheIdtDocs(true, false))
        box->addItem(QString::fromStdString(doc->name), QString::fromStdString(doc->uid));
}

bool ShotSettingsPanel::selectCameraProfileByUUID(const std::string& uuid, bool blockSignals) {
    QComboBox* box = _ui->_cameraProfileComboBox;
    // The search goes by the uid in the item data, so two profiles with the same display name stay
    // distinct.
    const int index = box->findData(QString::fromStdString(uuid), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) return false;
    // A blocker on a null pointer does nothing, so one line serves both cases.
    const QSignalBlocker blocker(blockSignals ? box : nullptr);
    box->setCurrentIndex(index);
    return true;
}

void ShotSettingsPanel::onActiveShot(const std::string& uuid) {
    const Shot* shot = _appToUi->getProjectState().findShotByUUID(uuid);
    // An unknown shot leaves the previous selection in place.
    if (!shot) {
        Log()->error("ShotSettings: invalid activated shot: {}", uuid);
        return;
    }
    // A shot without an IDT of its own shows the default one. Unblocked, merely activating a shot
    // could send an IdtChanged for it.
    selectCameraProfileByUUID(shot->idtUUID.value_or(kDefaultIDTUID), true);
}

void ShotSettingsPanel::onProfileChosen(int index) {
    const std::string idt = _ui->_cameraProfileComboBox->itemData(index, Qt::UserRole).toString().toStdString();
    // The conditional yields an optional by value, empty when there is no facade, and the
    // reference keeps it alive until the function ends.
    const auto& active = _appToUi ? _appToUi->getUIState().timeline.activeShotUuid : std::nullopt;
    if (!active) {
        Log()->error("Can't set IDT; no current shot");
        return;
    }
    SendToAppAsync(Message{Target_App, uievent::IdtChanged{idt, *active}}, 0);
}

}  // namespace vxai
