#pragma once
// The two dialogs that bake a grade into a 3D LUT and write it as a .cube file:
// ExportAsLutPopup exports one show look (its look-building parameters, an
// optional input transform before and output transform after);
// ExportShotAsLutPopup exports one shot's grade (CDL, its input transform,
// its look parameters at its show-look intensity, an optional output
// transform). The target file is asked through the prompter. Main thread only.

#include "project-state/ProjectSettings.h"

#include "Shared/X01LUT.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QToolButton;

namespace vxai {

class AppToUI;
class LUTCache;
class Shot;
namespace gpu {
class Context;
}

// A baked chain and the transforms left out of it (one-dimensional ones), with the reason.
struct BakedCube {
    std::optional<X01LUT> lut;
    std::vector<std::string> skipped;
};

// The shot's grade as one 3D table of edge `size`: its CDL grade, its input
// transform (before the grade for the advanced pipeline, after it for the
// default one), its look parameters at its show-look intensity, then the
// output transform `odtUid` (none when empty). Missing transforms are left
// out. Throws what the LUT layer throws.
BakedCube BakeShotCube(LUTCache& cache, gpu::Context& gpu, const Shot& shot, const std::string& odtUid, int size,
                       ColorPipeline pipeline);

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
