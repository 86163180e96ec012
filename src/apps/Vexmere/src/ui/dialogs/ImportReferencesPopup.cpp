/*
 * Collects the settings for importing reference images; it reads and converts no image itself. The
 * form builds the widgets, the constructor fills the transform lists and adapts the dialog to the
 * number of files, and import() packs the choices into _importSettings and closes. Cancel closes
 * without touching _importSettings, which is how the two outcomes differ. An empty UID as item
 * data stands for "no transform" from the filling of a list to the reading of the choice.
 */
#include "ui/dialogs/ImportReferencesPopup.h"

#include "ui/shell/MainWindow.h"
#include "ui/widgets/Styles.h"
#include "ui/widgets/TileListWidget.h"

#include "app-context/facade/AppToUI.h"

#include "Core/LUTCache.h"
#include "Shared/X01Doc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vxai {

namespace {

constexpr const char* kRowLabelStyle = "QLabel { font: bold 12px \"Arial\"; color: rgb(192, 192, 192); }";
constexpr const char* kNameStyle =
    "QLineEdit { background-color: rgba(64,64,64,64); border: 1px solid rgb(128,128,128); border-radius: 4px;"
    " font: 12px \"Arial\"; color: rgb(192,192,192); }"
    "QLineEdit:focus { border: 2px solid rgb(55, 99, 142); }";

// Builds one line of the form, a right-aligned label column and a control of fixed size. The label
// gets no text here, only the object name by which retranslateUi finds it. `made` passes into the
// row's ownership and comes back through `control`.
QWidget* Row(QWidget* parent, const char* name, const char* labelName, QWidget*& control, QWidget* made) {
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(row);
    label->setObjectName(labelName);
    label->setFixedWidth(115);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet(kRowLabelStyle);
    layout->addWidget(label);
    made->setParent(row);
    made->setFixedSize(188, 24);
    layout->addWidget(made);
    layout->addStretch();
    control = made;
    return row;
}

// The documents' names and UIDs in name order after "Don't apply ..." and a separator.
void FillTransforms(QComboBox* list, const QString& none, std::vector<std::shared_ptr<const X01Doc>> docs,
                    const std::string& select) {
    // Sorts a copy, as `docs` is taken by value. The order is that of QString's `<`, by character
    // code, so "Zoo" comes before "alpha"; documents of equal name keep their given order.
    std::stable_sort(docs.begin(), docs.end(), [](const auto& a, const auto& b) {
        return QString::fromStdString(a->name) < QString::fromStdString(b->name);
    });
    // Filling and preselecting emit no index-change signals.
    const QSignalBlocker block(list);
    // Position 0 is the none entry with empty data and position 1 the separator, so documents
    // start at 2: "B" and "A" end up as "A" at 2 and "B" at 3.
    list->addItem(none, QString());
    list->insertSeparator(1);
    for (const auto& doc : docs) list->addItem(QString::fromStdString(doc->name), QString::fromStdString(doc->uid));
    const int found = list->findData(QString::fromStdString(select), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The first item added to an empty combo box becomes current, so an unknown UID leaves the
    // none entry selected.
    if (found >= 0) list->setCurrentIndex(found);
}

}  // namespace

void ImportReferencesPopupForm::setupUi(QDialog* dialog) {
    if (dialog->objectName().isEmpty()) dialog->setObjectName("ImportReferencesPopup");
    dialog->setFixedSize(394, 262);
    dialog->setModal(true);
    dialog->setStyleSheet("QDialog { background-color: rgba(21, 22, 21, 255); color: rgb(192, 192, 192); }");
    auto* layout = new QVBoxLayout(dialog);
    QWidget* control = nullptr;
    layout->addWidget(Row(dialog, "widget_6", "_idtLabel", control, new QComboBox()));
    // The cast holds because the same call passed in the QComboBox that `control` now points to.
    // `control` is reused for each row, so the pointer must be taken before the next Row call.
    _idtComboBox = static_cast<QComboBox*>(control);
    _idtComboBox->setObjectName("_idtComboBox");
    layout->addWidget(Row(dialog, "widget_12", "_odtLabel", control, new QComboBox()));
    _odtComboBox = static_cast<QComboBox*>(control);
    _odtComboBox->setObjectName("_odtComboBox");
    widget_2 = Row(dialog, "widget_2", "_referenceLabel", control, new QLineEdit());
    referenceNameLineEdit = static_cast<QLineEdit*>(control);
    referenceNameLineEdit->setObjectName("referenceNameLineEdit");
    referenceNameLineEdit->setStyleSheet(kNameStyle);
    layout->addWidget(widget_2);
    auto* checks = new QWidget(dialog);
    checks->setObjectName("_checkboxContainer");
    auto* checkRow = new QHBoxLayout(checks);
    // The left margin moves the check box past the 115 pixel label column, under the controls.
    checkRow->setContentsMargins(120, 0, 0, 0);
    _makeVisibleToOtherProjectsCheckBox = new QCheckBox(checks);
    _makeVisibleToOtherProjectsCheckBox->setObjectName("_makeVisibleToOtherProjectsCheckBox");
    _makeVisibleToOtherProjectsCheckBox->setChecked(true);
    checkRow->addWidget(_makeVisibleToOtherProjectsCheckBox);
    layout->addWidget(checks);
    auto* buttons = new QWidget(dialog);
    buttons->setObjectName("_buttonContainer");
    buttons->setMinimumHeight(48);
    auto* buttonRow = new QHBoxLayout(buttons);
    _cancelToolButton = new QToolButton(buttons);
    _cancelToolButton->setObjectName("_cancelToolButton");
    _cancelToolButton->setFixedWidth(80);
    _cancelToolButton->setMinimumHeight(24);
    _importToolButton = new QToolButton(buttons);
    _importToolButton->setObjectName("_importToolButton");
    _importToolButton->setFixedSize(80, 24);
    for (QToolButton* b : {_cancelToolButton, _importToolButton}) b->setStyleSheet(OutlinedButtonStyle(12));
    buttonRow->addWidget(_cancelToolButton);
    buttonRow->addStretch();
    buttonRow->addWidget(_importToolButton);
    layout->addWidget(buttons);
    // Has to come last: it looks up the labels by object name and uses the result at once, so each
    // row must already exist under the dialog.
    retranslateUi(dialog);
}

void ImportReferencesPopupForm::retranslateUi(QDialog* dialog) {
    // Names the translation context explicitly, so the texts are looked up under the dialog's name
    // and not the form's.
    auto tr = [](const char* text) { return QCoreApplication::translate("ImportReferencesPopup", text); };
    dialog->setWindowTitle(tr("Import References"));
    dialog->findChild<QLabel*>("_idtLabel")->setText(tr("Apply IDT:"));
    dialog->findChild<QLabel*>("_odtLabel")->setText(tr("Apply ODT:"));
    dialog->findChild<QLabel*>("_referenceLabel")->setText(tr("Reference Name:"));
    _makeVisibleToOtherProjectsCheckBox->setText(tr("Make Visible to Other Projects"));
    _cancelToolButton->setText(tr("Cancel"));
    _importToolButton->setText(tr("Import"));
}

ImportReferencesPopup::ImportReferencesPopup(const std::vector<std::filesystem::path>& files,
                                             const std::optional<std::string>& odtId, QWidget* parent,
                                             const AppToUI* appToUi)
    : QDialog(parent), _ui(std::make_unique<ImportReferencesPopupForm>()), _files(files) {
    _ui->setupUi(this);
    // Appends to the sheet that setupUi has set. Run before setupUi, these styles would be lost,
    // since setStyleSheet replaces the whole text.
    setStyleSheet(styleSheet() + styles::kLabelStyle + styles::kComboBoxStyle);
    // A facade passed in wins. A caller that passes none needs an existing main window; if that
    // window has no facade, the lists hold just their none entries.
    const AppToUI* facade = appToUi ? appToUi : GetMainWindow()->getAppToUi();
    const auto tr = [](const char* text) { return QCoreApplication::translate("ImportReferencesPopup", text); };
    FillTransforms(_ui->_idtComboBox, tr("Don't apply an IDT"),
                   facade ? facade->getLUTCacheIdtDocs(true, false) : std::vector<std::shared_ptr<const X01Doc>>{},
                   kDefaultIDTUID);
    // Preselects the caller's output transform, or the default one when none or an empty UID is
    // given. A given UID that is not in the list selects the none entry and does not fall back to
    // the default.
    FillTransforms(_ui->_odtComboBox, tr("Don't apply an ODT"),
                   facade ? facade->getLUTCacheOdtDocs() : std::vector<std::shared_ptr<const X01Doc>>{},
                   odtId && !odtId->empty() ? *odtId : std::string(kDefaultODTUID));
    // A name can be given only to a single file; it starts as the file name without its last
    // extension, so "night.sky.png" gives "night.sky". Otherwise the row is hidden and the dialog
    // is 32 pixels lower.
    if (_files.size() == 1) {
        _ui->referenceNameLineEdit->setEnabled(true);
        _ui->referenceNameLineEdit->setText(QString::fromStdString(_files.front().stem().string()));
        setFixedSize(394, 256);
    } else {
        _ui->widget_2->hide();
        // import() tests this flag to decide whether a name applies, so the field must be disabled
        // as well as hidden.
        _ui->referenceNameLineEdit->setEnabled(false);
        setFixedSize(394, 224);
    }
    connect(_ui->_cancelToolButton, &QToolButton::clicked, this, &QDialog::close);
    connect(_ui->_importToolButton, &QToolButton::clicked, this, [this] { import(); });
}

ImportReferencesPopup::~ImportReferencesPopup() = default;

void ImportReferencesPopup::import() {
    const std::string idt = _ui->_idtComboBox->currentData().toString().toStdString();
    const std::string odt = _ui->_odtComboBox->currentData().toString().toStdString();
    ReferenceImportSettings settings;
    // The none entry has empty data, so the setting stays unset and no empty UID is passed on.
    if (!idt.empty()) settings.params.idt = idt;
    if (!odt.empty()) settings.params.odt = odt;
    // The name stays unset for several files or an emptied field, so whoever reads the settings
    // must cope with a missing name.
    if (_ui->referenceNameLineEdit->isEnabled() && !_ui->referenceNameLineEdit->text().isEmpty())
        settings.name = _ui->referenceNameLineEdit->text().toStdString();
    settings.visibleToOtherProjects = _ui->_makeVisibleToOtherProjectsCheckBox->isChecked();
    settings.files = _files;
    // Stored before close(), so the settings are in place by the time the dialog reports that it
    // has finished.
    _importSettings = std::move(settings);
    close();
}

}  // namespace vxai
