/*
 * Bakes a colour grade into one 3D table on the GPU and writes it to a .cube file the user picks.
 * Each dialog fills its lists when it is built and does the rest on Export: BakingTools fetches
 * the cache and GPU context, a ColorPipelineStateObject collects the look parameters and the UIDs
 * of usable transforms, GenerateGradeLUT bakes it, and SaveChain asks for the path and writes. A
 * Chain travels along that path with the table and the notes on transforms left out, which are
 * shown only after a successful save. The bake runs inside Guarded, so its exceptions end as a
 * message box.
 */
#include "ui/dialogs/ExportAsLutPopup.h"

#include "app-context/facade/AppToUI.h"
#include "app-context/prefs/Preferences.h"
#include "app-context/render/LUTExport.h"
#include "project-state/ProjectState.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/shell/MainWindow.h"
#include "ui/widgets/Prompter.h"
#include "ui/shell/UIActions.h"
#include "ui/widgets/UITools.h"

#include "Core/ExportLUT.h"
#include "Core/LUTCache.h"
#include "Shared/CDLValue.h"
#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"

#include <QComboBox>
#include <QLabel>
#include <QToolButton>

#include <fmt/format.h>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace vxai {

namespace {

// The facade is borrowed from the main window and is null when there is no window, so callers must
// test it.
const AppToUI* Facade() {
    MainWindow* window = GetMainWindow();
    return window ? window->getAppToUi() : nullptr;
}

// Reads the edge length from the visible text, not from item data. Text that is no number, or a
// size below 2, falls back to 33: "65" gives 65, while "1" or an empty box gives 33.
int LutSize(const QComboBox* box) {
    bool ok = false;
    const int size = box->currentText().toInt(&ok);
    return ok && size >= 2 ? size : 33;
}

// The selected entry's document UID ("" for the none entry).
std::string SelectedUid(const QComboBox* box) { return box->currentData().toString().toStdString(); }

using Chain = BakedCube;

// True when the transform has a 3D table to bake (a missing document or table
// is left out silently; a 1D table cannot take part in the 3D bake and is left
// out with a note for the user).
bool TransformLUT(LUTCache& cache, const std::string& uid, LUTType type, Chain& chain) {
    if (uid.empty()) return false;
    std::shared_ptr<const X01LUT> lut = cache.lutWithUID(uid, type);
    if (!lut) return false;
    if (lut->numDimensions != 3) {
        // A transform without a known name is reported by its UID, so the note still tells which
        // one is meant.
        const std::string name = cache.nameForLUTWithUID(uid, type).value_or(uid);
        Log()->warn("Export as cube: the transform \"{}\" is one-dimensional and was left out", name);
        chain.skipped.push_back(fmt::format("\"{}\" is a one-dimensional LUT and was left out.", name));
        return false;
    }
    // Nothing is stored in the chain on success. The caller puts the UID into the pipeline state,
    // and the bake gets the same cache to find the table by that UID.
    return true;
}

// The box goes through the prompter, which gets no parent here; `parent` is accepted but has no
// effect.
void Report(QWidget* parent, const std::string& title, const std::string& text, int icon) {
    (void)parent;
    MessageBoxPars box;
    box.title = title;
    box.text = text;
    box.icon = icon;
    GetPrompter().showMessageBox(box);
}

// Asks for the target and writes the chain there; tells the user what went wrong.
void SaveChain(QDialog& dialog, Chain& chain, int size, const QString& suggested, const std::string& title) {
    // The table must be set here; callers throw on a failed bake before they come this far.
    // Resizing happens only when the baked edge differs from the chosen one, and it replaces the
    // table in the caller's chain.
    if (chain.lut->size != size) chain.lut = chain.lut->LUTByResizingTo(size);
    const QString chosen = GetPrompter().saveFileName(&dialog, QObject::tr("Export as .cube"), suggested,
                                                      QObject::tr("LUT Files (*.cube)"));
    // An empty name means the user backed out of the file dialog: nothing is written and no
    // message appears.
    if (chosen.isEmpty()) return;
    const std::filesystem::path path = QStringToStdPath(WithSuffix(chosen, ".cube"));
    const auto written = chain.lut->writeCubeFile(path, title);
    if (!written) {
        Log()->error("Failed to save LUT as {}: {}", to_string(path), written.error());
        Report(&dialog, "LUT Export Failed", fmt::format("The LUT could not be written to {}: {}", to_string(path),
                                                         written.error()), 3);
        return;
    }
    Log()->info("Saved LUT as {}", to_string(path));
    // The left-out transforms are listed only once the file exists; after a failed write the error
    // alone is shown. One skipped transform gives the heading line plus one line of its own.
    if (!chain.skipped.empty()) {
        std::string text = "The LUT was saved without these transforms:";
        for (const std::string& s : chain.skipped) text += "\n" + s;
        Report(&dialog, "LUT Exported Without Transforms", text, 2);
    }
}

// Runs one export; an exception of the LUT layer is reported, never let through a slot.
template <typename Body>
void Guarded(QDialog& dialog, Body&& body) {
    // Qt does not support exceptions that leave a slot, and exportLut runs from a button's clicked
    // signal, so the whole body has to stay inside this try.
    try {
        body();
    } catch (const std::exception& e) {
        Log()->error("Export as cube failed: {}", e.what());
        Report(&dialog, "LUT Export Failed", fmt::format("The LUT could not be made: {}", e.what()), 3);
    }
}

// What a bake needs; nothing (after an error line) without a cache or a device.
struct Tools {
    const AppToUI* facade;
    LUTCache* cache;
    gpu::Context* gpu;
};
// A filled result has all three pointers set, since the cache and the context can only come from a
// facade that exists. They are borrowed, so use them within the one export and do not keep them.
std::optional<Tools> BakingTools() {
    const AppToUI* facade = Facade();
    LUTCache* cache = facade ? facade->getLUTCache() : nullptr;
    gpu::Context* gpu = facade ? facade->getGPUContext() : nullptr;
    if (!cache || !gpu) {
        Log()->error("Export as cube: no LUT cache or GPU context");
        return std::nullopt;
    }
    return Tools{facade, cache, gpu};
}

// Cancel closes; Export runs `exportLut`, then closes whatever came of it.
void ConnectButtons(QDialog& dialog, QToolButton* cancel, QToolButton* ok, std::function<void()> exportLut) {
    QObject::connect(cancel, &QToolButton::clicked, &dialog, &QDialog::close);
    // The dialog is also the context object of the connection, so the lambda that holds a
    // reference to it is disconnected when the dialog is destroyed. The dialog closes after a
    // cancelled file choice or a failed export too.
    QObject::connect(ok, &QToolButton::clicked, &dialog, [&dialog, exportLut = std::move(exportLut)] {
        exportLut();
        dialog.close();
    });
}

}  // namespace

// Works without a dialog: cache, device, shot and pipeline all come in as arguments. A failed bake
// leaves as an exception, so callers need a handler, as exportLut has in Guarded.
BakedCube BakeShotCube(LUTCache& cache, gpu::Context& gpu, const Shot& shot, const std::string& odtUid, int size,
                       ColorPipeline pipeline) {
    // The shot's road as the pictures take it (transforms with their shapers,
    // the grade, the look), baked by the same pipeline over a lattice.
    Chain chain;
    ColorPipelineStateObject state;
    state.cdl = shot.CDL;
    // Decides the order of grade and input transform: the default pipeline applies the CDL first,
    // the others apply the input transform first.
    state.cdlFirst = pipeline == ColorPipeline::Default;
    // A UID enters the state only after TransformLUT accepts it. A missing or one-dimensional
    // transform therefore leaves the field unset, and the bake goes on without it.
    if (shot.idtUUID && TransformLUT(cache, *shot.idtUUID, LUTType::IDT, chain)) state.idtUID = shot.idtUUID;
    if (TransformLUT(cache, odtUid, LUTType::ODT, chain)) state.odtUID = odtUid;
    // The look is baked at the shot's show-look intensity, as the preview shows it.
    state.cmParams = shot.cmParam;
    // The intensity replaces the global value copied from the shot's parameters and is not
    // multiplied with it: with an intensity of 0.5 and a copied value of 0.8, the bake uses 0.5.
    state.cmParams.global = static_cast<double>(shot.showLookIntensity);
    chain.lut = GenerateGradeLUT(gpu, cache, static_cast<unsigned>(size), state);
    if (!chain.lut) throw std::runtime_error("the shot's grade could not be baked");
    return chain;
}

// ---- Show look ------------------------------------------------------------------------------------------------

ExportAsLutPopup::ExportAsLutPopup(const std::string& lookUid, QWidget* parent)
    : QDialog(parent), _lookUid(lookUid) {
    setObjectName("ExportAsLutPopup");
    setWindowTitle(tr("Export Show Look as Cube"));
    DialogForm form(*this, QSize(400, 244));
    _lutTitleLabel = form.valueLabel("_lutTitleLabel", "TextLabel");
    form.row(tr("Exporting:"), _lutTitleLabel);
    _lutDimensionsComboBox = form.lutSizeCombo();
    form.row(tr("LUT Size:"), _lutDimensionsComboBox);
    _idtComboBox = form.combo("_idtComboBox");
    form.row(tr("Prepend IDT:"), _idtComboBox);
    _odtComboBox = form.combo("_odtComboBox");
    form.row(tr("Append ODT:"), _odtComboBox);
    auto [cancel, ok] = form.buttons(tr("Cancel"), "_cancelToolButton", tr("Export"), "_exportAsLutToolButton");
    _cancelToolButton = cancel;
    _exportAsLutToolButton = ok;

    // Without a facade the lists stay empty. SelectedUid then yields "", which later counts as no
    // transform.
    if (const AppToUI* facade = Facade()) {
        if (auto look = facade->getShowlookFromLUTCacheByUUID(_lookUid))
            _lutTitleLabel->setText(QString::fromStdString(look->name));
        FillTransformList(*_idtComboBox, facade->getLUTCacheIdtDocs(true, false), tr("Don't use an IDT)"));
        FillTransformList(*_odtComboBox, facade->getLUTCacheOdtDocs(), tr("Don't use an ODT)"));
    }
    ConnectButtons(*this, _cancelToolButton, _exportAsLutToolButton, [this] { exportLut(); });
}

ExportAsLutPopup::~ExportAsLutPopup() = default;

void ExportAsLutPopup::exportLut() {
    const std::optional<Tools> tools = BakingTools();
    if (!tools) return;
    LUTCache* cache = tools->cache;
    gpu::Context* gpu = tools->gpu;
    // The lambda captures by reference, which holds because Guarded runs it before returning. A
    // `return` inside it leaves only the lambda; the button handler still closes the dialog.
    Guarded(*this, [&] {
        const int size = LutSize(_lutDimensionsComboBox);
        Chain chain;
        // The look is fetched again by UID at export time, because it may have left the library
        // since the dialog opened.
        const std::shared_ptr<const X01Doc> look = cache->docForLUTWithUID(_lookUid, LUTType::ShowLook);
        if (!look) {
            Report(this, "LUT Export Failed", "The show look is no longer in the library.", 2);
            return;
        }
        // The look between the chosen transforms, baked as pictures take it.
        ColorPipelineStateObject state;
        // Only the look's own parameters go in. No CDL is set and the global intensity stays as
        // the look stores it, unlike in BakeShotCube.
        state.cmParams = look->cmParams();
        std::string suggested = look->name;
        const std::string idt = SelectedUid(_idtComboBox), odt = SelectedUid(_odtComboBox);
        // The suggested name grows only by transforms that take part in the bake. A look "Dusk"
        // with input transform "LogA" and no output transform suggests "Dusk - LogA"; if "LogA" is
        // one-dimensional, the name stays "Dusk".
        if (TransformLUT(*cache, idt, LUTType::IDT, chain)) {
            state.idtUID = idt;
            suggested += " - " + _idtComboBox->currentText().toStdString();
        }
        if (TransformLUT(*cache, odt, LUTType::ODT, chain)) {
            state.odtUID = odt;
            suggested += " - " + _odtComboBox->currentText().toStdString();
        }
        chain.lut = GenerateGradeLUT(*gpu, *cache, static_cast<unsigned>(size), state);
        if (!chain.lut) throw std::runtime_error("the look parameters could not be baked");
        const std::string title = fmt::format("Exported from the Show Look \"{}\", by Vexmere Ai on {}", look->name,
                                              GetDateTime().toStdString());
        // The name is cleaned after the parts are joined, as transform names may also hold
        // characters that a file name cannot.
        SaveChain(*this, chain, size, QString::fromStdString(SafeFileNameComponent(suggested)), title);
    });
}

// ---- Shot -----------------------------------------------------------------------------------------------------

ExportShotAsLutPopup::ExportShotAsLutPopup(const std::string& shotUuid, QWidget* parent)
    : QDialog(parent), _shotUuid(shotUuid) {
    setObjectName("ExportShotAsLutPopup");
    setWindowTitle(tr("Export Shot as Cube"));
    DialogForm form(*this, QSize(360, 202));
    _lutDimensionsComboBox = form.lutSizeCombo();
    form.row(tr("LUT Size:"), _lutDimensionsComboBox);
    _idtTitleLabel = form.valueLabel("_idtTitleLabel", tr("No IDT"));
    form.row(tr("IDT:"), _idtTitleLabel);
    _odtComboBox = form.combo("_odtComboBox");
    form.row(tr("Append ODT:"), _odtComboBox, "_odtTextLabel");
    auto [cancel, ok] = form.buttons(tr("Cancel"), "_cancelToolButton", tr("Export"), "_exportAsLutToolButton");
    _cancelToolButton = cancel;
    _exportAsLutToolButton = ok;

    if (const AppToUI* facade = Facade()) {
        FillTransformList(*_odtComboBox, facade->getLUTCacheOdtDocs(), tr("Don't use an ODT)"));
        const ProjectState& project = facade->getProjectState();
        // The label keeps "No IDT" unless the shot exists, has an input transform and the cache
        // still knows its document. It is display only: the export reads the transform from the
        // shot.
        if (const Shot* shot = project.findShotByUUID(_shotUuid); shot && shot->idtUUID) {
            if (LUTCache* cache = facade->getLUTCache())
                if (auto doc = cache->docForLUTWithUID(*shot->idtUUID, LUTType::IDT))
                    _idtTitleLabel->setText(QString::fromStdString(doc->name));
        }
        if (!project.odtUUID.empty()) {
            const int found = _odtComboBox->findData(QString::fromStdString(project.odtUUID));
            // Preselects the project's output transform. Only positions from 2 on are accepted, so
            // -1 for no match, and positions 0 and 1, leave the selection as it is. The list must
            // be filled before this search.
            if (found >= 2) _odtComboBox->setCurrentIndex(found);
        }
    }
    ConnectButtons(*this, _cancelToolButton, _exportAsLutToolButton, [this] { exportLut(); });
}

ExportShotAsLutPopup::~ExportShotAsLutPopup() = default;

void ExportShotAsLutPopup::exportLut() {
    const std::optional<Tools> tools = BakingTools();
    if (!tools) return;
    const AppToUI* facade = tools->facade;
    LUTCache* cache = tools->cache;
    gpu::Context* gpu = tools->gpu;
    // The shot is looked up again: the project may have changed while the dialog was open.
    const Shot* shot = facade->getProjectState().findShotByUUID(_shotUuid);
    if (!shot) {
        Report(this, "LUT Export Failed", "The shot is no longer in the project.", 2);
        return;
    }
    Guarded(*this, [&] {
        const int size = LutSize(_lutDimensionsComboBox);
        // The pipeline is read from the preferences at the moment of export, so a change made
        // while the dialog was open counts.
        Chain chain = BakeShotCube(*cache, *gpu, *shot, SelectedUid(_odtComboBox), size,
                                   facade->getPreferences().settings.displayColorPage.clrPipeLine);
        const std::string title = fmt::format("Exported from the Shot \"{}\", by Vexmere Ai on {}", shot->name,
                                              GetDateTime().toStdString());
        // The title and the suggested name are built from the shot before SaveChain opens its file
        // dialog, so the shot pointer is not used after that point.
        SaveChain(*this, chain, size, QString::fromStdString(SafeFileNameComponent(shot->name + ".cube")), title);
    });
}

}  // namespace vxai
