#pragma once
// Turns a parsed .cube table into an input or output transform: the user
// confirms the title and the purpose, Import writes a new look document into
// "User-IDT" or "User-ODT" and adds it to the LUT cache through the facade,
// whose transformListsChanged makes the open transform lists show it at
// once. Only 3D tables can serve as
// transforms: a 1D table is shown but cannot be imported. Main thread only.

#include "Shared/X01LUT.h"

#include <QDialog>

#include <filesystem>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace vxai {

class ImportCubeDialog : public QDialog {
    Q_OBJECT
public:
    ImportCubeDialog(X01LUT&& lut, QWidget* parent);
    ~ImportCubeDialog() override;

    // Shows the table's title, dimensions and size; Import is enabled for a
    // 3D table with a title.
    void populate();

    QLineEdit* titleLineEdit() const { return _titleLineEdit; }
    QComboBox* purposeComboBox() const { return _purposeComboBox; }
    QLabel* dimensionValueLabel() const { return _dimensionValueLabel; }
    QLabel* sizeValueLabel() const { return _numElemsPerAxisValueLabel; }
    QToolButton* importButton() const { return _importCubeToolButton; }
    QToolButton* cancelButton() const { return _cancelToolButton; }
    // The document the last Import wrote, when it succeeded.
    const std::optional<std::filesystem::path>& writtenFile() const { return _written; }

private:
    void importLut();

    X01LUT _lut;
    std::optional<std::filesystem::path> _written;
    QLineEdit* _titleLineEdit = nullptr;
    QComboBox* _purposeComboBox = nullptr;
    QLabel* _dimensionValueLabel = nullptr;
    QLabel* _numElemsPerAxisValueLabel = nullptr;
    QToolButton* _cancelToolButton = nullptr;
    QToolButton* _importCubeToolButton = nullptr;
};

}  // namespace vxai
