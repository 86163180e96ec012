/*
 * Shows a parsed table, lets the user name it and choose its purpose, and saves it as a transform
 * document. The member _lut is the state behind the widgets: edits of the title go into it, and
 * populate() brings the widgets and the Import button in line with it. Import writes the document
 * under a new UID and only then hands it to the facade, so a failed write adds nothing to the
 * cache.
 */
#include "ui/dialogs/ImportCubeDialog.h"

#include "app-context/facade/AppToUI.h"
#include "ui/widgets/ApplicationPaths.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/shell/MainWindow.h"
#include "ui/widgets/Prompter.h"
#include "ui/widgets/UITools.h"

#include "Shared/X01CompressedLUT.h"
#include "Shared/X01Doc.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"
#include "Util/UUID.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <fmt/format.h>

namespace vxai {

namespace {
constexpr const char* kValueStyle =
    "QLabel { font: 12px \"Arial\"; font-weight: bold; background-color: rgba(0,0,0,0); color: rgb(128, 128, 128); }";

void Tell(const std::string& title, const std::string& text, int icon) {
    MessageBoxPars box;
    box.title = title;
    box.text = text;
    box.icon = icon;
    GetPrompter().showMessageBox(box);
}
}  // namespace

ImportCubeDialog::ImportCubeDialog(X01LUT&& lut, QWidget* parent) : QDialog(parent), _lut(std::move(lut)) {
    setObjectName("ImportCubeDialog");
    setWindowTitle(tr("Import LUT from cube"));
    DialogForm form(*this, QSize(379, 176));
    _titleLineEdit = new QLineEdit(this);
    _titleLineEdit->setObjectName("_titleLineEdit");
    form.row(tr("Title:"), _titleLineEdit, "_titleLabel");
    _purposeComboBox = form.combo("_purposeComboBox");
    // The order matters: importLut takes index 1 as the output transform and anything else as the
    // input transform.
    _purposeComboBox->addItems({tr("IDT"), tr("ODT")});
    _purposeComboBox->setCurrentIndex(0);
    form.row(tr("Purpose:"), _purposeComboBox, "_purposeLabel");
    _dimensionValueLabel = form.valueLabel("_dimensionValueLabel", "12345");
    _dimensionValueLabel->setStyleSheet(kValueStyle);
    _dimensionValueLabel->setMaximumWidth(188);
    form.row(tr("Dimensions:"), _dimensionValueLabel, "_dimensionLabel");
    _numElemsPerAxisValueLabel = form.valueLabel("_numElemsPerAxisValueLabel", "65");
    _numElemsPerAxisValueLabel->setStyleSheet(kValueStyle);
    form.row(tr("Size:"), _numElemsPerAxisValueLabel, "_sizeLabel");
    auto [cancel, ok] = form.buttons(tr("Cancel"), "_cancelToolButton", tr("Import"), "_importCubeToolButton");
    _cancelToolButton = cancel;
    _importCubeToolButton = ok;
    // The first fill replaces the placeholder texts "12345" and "65" and sets the button state. It
    // needs all the widgets, so it comes after the form is complete.
    populate();
    // Runs on each keystroke, so Import goes grey as soon as the title is emptied. populate()
    // finds the field equal to the title and does not set it again, which keeps the cursor in
    // place.
    connect(_titleLineEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        _lut.title = text.toStdString();
        populate();
    });
    connect(_titleLineEdit, &QLineEdit::editingFinished, this, [this] {
        _lut.title = _titleLineEdit->text().toStdString();
        populate();
    });
    connect(_cancelToolButton, &QToolButton::clicked, this, &QDialog::close);
    // The dialog closes after a failed import too; the message box has told the user by then.
    connect(_importCubeToolButton, &QToolButton::clicked, this, [this] {
        importLut();
        close();
    });
}

ImportCubeDialog::~ImportCubeDialog() = default;

void ImportCubeDialog::populate() {
    const QString title = QString::fromStdString(_lut.title);
    if (_titleLineEdit->text() != title) {
        // Without the blocker, setText would emit textChanged, whose handler calls populate()
        // again from inside this call.
        const QSignalBlocker quiet(_titleLineEdit);
        _titleLineEdit->setText(title);
    }
    _dimensionValueLabel->setText(QString::number(_lut.numDimensions));
    _numElemsPerAxisValueLabel->setText(QString::number(_lut.size));
    const bool usable = _lut.numDimensions == 3;
    _importCubeToolButton->setEnabled(usable && !_lut.title.empty());
    _importCubeToolButton->setToolTip(usable ? QString()
                                             : tr("Only 3D LUTs can be used as input or output transforms."));
}

void ImportCubeDialog::importLut() {
    // Repeats the button's condition, so the rule holds however this method is reached.
    if (_lut.numDimensions != 3 || _lut.title.empty()) return;
    const bool output = _purposeComboBox->currentIndex() == 1;
    std::filesystem::path target;
    try {
        // Asking for the folder belongs inside the try: an unavailable folder is reported by the
        // handler below and nothing is written.
        const QDir folder = output ? GetImportedOdtFolder() : GetImportedIdtFolder();
        const std::string uid = GenerateUUID();
        // The new UID is both file name and document UID, so two imports with the same title do
        // not overwrite each other: UID "abc" gives "abc.x01".
        target = QStringToStdPath(folder.absolutePath()) / (uid + ".x01");

        X01Doc doc;
        doc.lookLUT.value = X01CompressedLUT(_lut.entries.cbegin(), _lut.entries.cend(), _lut.numDimensions, _lut.size,
                                             CompressionAlgorithm::Deflate);
        doc.lookLUT.loaded = true;
        doc.intent = output ? X01DocIntent::eOutputTransform : X01DocIntent::eInputTransform;
        doc.uid = uid;
        doc.name = _lut.title;
        doc.note = fmt::format("Imported from Vexmere Ai, src {}", _lut.path);
        // A failed write returns here, before _written is set and before the facade hears of the
        // document.
        if (auto written = doc.tryExportToFile(target); !written) {
            Log()->error("Failed to export LUT to: {}", to_string(target));
            Tell("LUT Import Failed",
                 fmt::format("The transform could not be written to {}: {}", to_string(target), written.error()), 3);
            return;
        }
        Log()->info("Exported LUT to: {}", to_string(target));
        _written = target;
        // The path must be set before the document is moved into the facade; `doc` must not be
        // read after that. Without a main window the file stays on disk and is not added to the
        // cache in this session.
        doc.srcURL = target;
        MainWindow* window = GetMainWindow();
        if (const AppToUI* facade = window ? window->getAppToUi() : nullptr)
            facade->addImportedTransform(std::move(doc), output);
    } catch (const FolderUnavailable& e) {
        ReportFolderUnavailable(e);
    }
}

}  // namespace vxai
