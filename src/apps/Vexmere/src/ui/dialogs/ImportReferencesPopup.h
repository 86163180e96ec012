#pragma once
// The dialog that asks how still images become AI references: the input and
// output transforms to apply (each list in name order, "Don't apply ..."
// first), the reference's name when there is one image, and whether the new
// references are visible to other projects. "Import" keeps the answers as a
// ReferenceImportSettings record and closes it; Cancel and the close control
// close it without one. It posts nothing: the import action reads the record.
//
//   ImportReferencesPopup dialog(images, projectOdt, &mainWindow);
//   GetPrompter().runModal(dialog);
//   if (const auto& settings = dialog.getImportSettings()) ...
//
// Main thread only.

#include "Core/Reference.h"

#include <QDialog>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

namespace vxai {

class AppToUI;

struct ReferenceImportSettings {
    RefCreateParams params;
    bool visibleToOtherProjects = true;
    std::optional<std::string> name;
    std::vector<std::filesystem::path> files;
};

struct ImportReferencesPopupForm {
    QComboBox* _idtComboBox = nullptr;
    QComboBox* _odtComboBox = nullptr;
    QWidget* widget_2 = nullptr;  // the name row
    QLineEdit* referenceNameLineEdit = nullptr;
    QCheckBox* _makeVisibleToOtherProjectsCheckBox = nullptr;
    QToolButton* _cancelToolButton = nullptr;
    QToolButton* _importToolButton = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class ImportReferencesPopup : public QDialog {
    Q_OBJECT
public:
    // The transforms come from `appToUi`, or from the main window's facade when null.
    ImportReferencesPopup(const std::vector<std::filesystem::path>& files, const std::optional<std::string>& odtId,
                          QWidget* parent, const AppToUI* appToUi = nullptr);
    ~ImportReferencesPopup() override;

    const std::optional<ReferenceImportSettings>& getImportSettings() const { return _importSettings; }
    const ImportReferencesPopupForm& form() const { return *_ui; }

private:
    void import();

    std::unique_ptr<ImportReferencesPopupForm> _ui;
    std::vector<std::filesystem::path> _files;
    std::optional<ReferenceImportSettings> _importSettings;
};

}  // namespace vxai
