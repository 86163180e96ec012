#pragma once
// The two dialogs that bake a grade into a 3D LUT and write it as a .cube file:
// ExportAsLutPopup exports one show look (its look-building parameters, an
// optional input transform before and output transform after);
// ExportShotAsLutPopup exports one shot's grade (CDL, its input transform,
// its look parameters at its show-look intensity, an optional output
// transform). The target file is asked through the prompter. Main thread only.

#include <QDialog>

#include <string>

class QComboBox;
class QLabel;
class QToolButton;

namespace vxai {

class AppToUI;

class ExportAsLutPopup : public QDialog {
    Q_OBJECT
public:
    ExportAsLutPopup(const std::string& lookUid, QWidget* parent);
    ~ExportAsLutPopup() override;

    QComboBox* lutSizeComboBox() const { return _lutDimensionsComboBox; }
    QComboBox* idtComboBox() const { return _idtComboBox; }
    QComboBox* odtComboBox() const { return _odtComboBox; }
    QLabel* titleLabel() const { return _lutTitleLabel; }
    QToolButton* exportButton() const { return _exportAsLutToolButton; }
    QToolButton* cancelButton() const { return _cancelToolButton; }

private:
    void exportLut();

    std::string _lookUid;
    QLabel* _lutTitleLabel = nullptr;
    QComboBox* _lutDimensionsComboBox = nullptr;
    QComboBox* _idtComboBox = nullptr;
    QComboBox* _odtComboBox = nullptr;
    QToolButton* _cancelToolButton = nullptr;
    QToolButton* _exportAsLutToolButton = nullptr;
};

class ExportShotAsLutPopup : public QDialog {
    Q_OBJECT
public:
    ExportShotAsLutPopup(const std::string& shotUuid, QWidget* parent);
    ~ExportShotAsLutPopup() override;

    QComboBox* lutSizeComboBox() const { return _lutDimensionsComboBox; }
    QComboBox* odtComboBox() const { return _odtComboBox; }
    QLabel* idtTitleLabel() const { return _idtTitleLabel; }
    QToolButton* exportButton() const { return _exportAsLutToolButton; }
    QToolButton* cancelButton() const { return _cancelToolButton; }

private:
    void exportLut();

    std::string _shotUuid;
    QComboBox* _lutDimensionsComboBox = nullptr;
    QLabel* _idtTitleLabel = nullptr;
    QComboBox* _odtComboBox = nullptr;
    QToolButton* _cancelToolButton = nullptr;
    QToolButton* _exportAsLutToolButton = nullptr;
};

}  // namespace vxai
