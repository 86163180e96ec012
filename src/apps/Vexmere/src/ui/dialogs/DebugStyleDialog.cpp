/*
 * Builds three dialogs in code, with widgets that belong to their dialog through Qt parents. The
 * style window edits its own copy of the preferences and replaces its two stored images when new
 * ones are published; an event filter then paints them into two plain panes. The export popup ends
 * its constructor by filling its combo boxes and connecting its buttons, and picks a colour
 * transform by uid. The media import constructor lays out its form from top to bottom.
 */
#include "ui/dialogs/DebugStyleDialog.h"

#include "app-context/facade/AppToUI.h"
#include "ui/widgets/Styles.h"
#include "ui/widgets/UITools.h"

#include "CPUImage/CPUImage.h"
#include "Core/LUTCache.h"
#include "Shared/X01Doc.h"
#include "Util/Observer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace vxai {

// A QImage with a zero side is null, so each side is raised to at least 1: a 0 x 30 widget gives a
// 1 x 30 image.
QImage MakePlaceHolderImage(QWidget* widget) {
    QImage image(std::max(1, widget->width()), std::max(1, widget->height()), QImage::Format_RGB888);
    image.fill(Qt::black);
    return image;
}

DebugStyleDialog::DebugStyleDialog(const AppToUI& appToUi, const Preferences& preferences, QWidget* parent)
    : SettingsEditor<Preferences>(parent), _appToUi(&appToUi), _preferences(preferences) {
    setObjectName("DebugStyleDialog");
    setWindowTitle(tr("Dialog"));
    resize(850, 575);
    auto* layout = new QVBoxLayout(this);
    auto* upper = new QWidget(this);
    upper->setObjectName("widget");
    auto* panes = new QHBoxLayout(upper);
    _srcWidget = new QWidget(upper);
    _srcWidget->setObjectName("_srcWidget");
    _styleWidget = new QWidget(upper);
    _styleWidget->setObjectName("_styleWidget");
    panes->addWidget(_srcWidget, 1);
    panes->addWidget(_styleWidget, 1);
    auto* lower = new QWidget(this);
    lower->setObjectName("widget_2");
    _emitLutsOnStyleTransferCheckBox = new QCheckBox(tr("Emit LUTS on Style Transfer"), lower);
    _emitLutsOnStyleTransferCheckBox->setObjectName("_emitLutsOnStyleTransferCheckBox");
    // The lower area has no layout, so the box needs a fixed position; the stretch factors below
    // give the upper area two parts of the height to its one.
    _emitLutsOnStyleTransferCheckBox->setGeometry(30, 30, 220, 22);
    layout->addWidget(upper, 2);
    layout->addWidget(lower, 1);

    _sourceImage = MakePlaceHolderImage(_srcWidget);
    _styleImage = MakePlaceHolderImage(_styleWidget);
    // The callback captures this, so the subscription is stored in the dialog and goes away with
    // it. A null source or style is handled on its own: that pane goes back to black while the
    // other takes its new image.
    _subscriptions.push_back(
        _appToUi->debugStyleImagesFn.bind([this](const CPUImage* source, const CPUImage* style) {
            _sourceImage = source ? CpuImageToQImage(*source) : MakePlaceHolderImage(_srcWidget);
            _styleImage = style ? CpuImageToQImage(*style) : MakePlaceHolderImage(_styleWidget);
            update();
        }));
    // Set before the signal is connected, so the initial state does not run the handler.
    _emitLutsOnStyleTransferCheckBox->setChecked(_preferences.lutExport);
    connect(_emitLutsOnStyleTransferCheckBox, &QCheckBox::stateChanged, this, [this](int state) {
        if (state == Qt::Checked) _preferences.lutExport = true;
        if (state == Qt::Unchecked) _preferences.lutExport = false;
    });
    // The panes are plain QWidgets without a paint method of their own; the filter sees their
    // paint events and draws for them.
    _srcWidget->installEventFilter(this);
    _styleWidget->installEventFilter(this);
}

// Defined here because the header only forward-declares Subscription, and destroying the
// unique_ptrs needs the complete type.
DebugStyleDialog::~DebugStyleDialog() = default;

// Draws the image before the pane handles its own paint event. The watched object is compared with
// both panes before the cast, so other objects never reach it. The painter lives only in the inner
// block and is finished before the event goes on.
bool DebugStyleDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && (watched == _srcWidget || watched == _styleWidget)) {
        auto* pane = static_cast<QWidget*>(watched);
        const QImage& image = watched == _srcWidget ? _sourceImage : _styleImage;
        if (!image.isNull() && pane->width() > 0 && pane->height() > 0) {
            QPainter painter(pane);
            const QImage scaled = ResizeImageKeepRatio(pane->size(), image);
            painter.drawImage(GetCenteredImageRectangle(pane->rect(), scaled.rect()), scaled);
        }
    }
    // Passing the event on instead of returning true lets the pane's normal painting and the
    // dialog's own filtering still run.
    return QDialog::eventFilter(watched, event);
}

void DebugStyleDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    update();
}

// ---- Export settings popup -------------------------------------------------------------------------------------

namespace {
constexpr const char* kPopupButtonStyle =
    "QToolButton { font: 12px \"Arial\"; background: rgb(70,70,70); border-radius: 10px; color: rgb(192,192,192); }"
    "QToolButton:disabled { color: rgb(32,32,32); }"
    "QToolButton:pressed { color: rgb(32,224,224); }";
}

ExportSettingsPopup::ExportSettingsPopup(std::int32_t exportType, const AppToUI* appToUi, QWidget* parent)
    : QDialog(parent), _exportType(exportType) {
    setObjectName("ExportSettingsPopup");
    setWindowTitle(tr("Dialog"));
    setWindowModality(Qt::WindowModal);
    resize(420, 348);
    setStyleSheet("QDialog { background: rgba(43, 32, 30, 255); color: rgb(192, 192, 192); }");
    auto* layout = new QVBoxLayout(this);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(70, 0, 70, 0);
    auto add = [&](const char* labelName, const QString& label, const char* boxName) {
        auto* l = new QLabel(label, this);
        l->setObjectName(labelName);
        l->setStyleSheet(styles::kLabelStyle);
        auto* box = new QComboBox(this);
        box->setObjectName(boxName);
        column->addWidget(l);
        column->addWidget(box);
        return box;
    };
    _outputFormatComboBox = add("_labelFormat", tr("Output Format:"), "_outputFormatComboBox");
    _outputResolutionComboBox = add("label_2", tr("Render Resolution:"), "_outputResolutionComboBox");
    _outputColorComboBox = add("label_3", tr("Render Colorspace:"), "_outputColorComboBox");
    _outputColorComboBox->setMinimumWidth(150);
    layout->addLayout(column);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(9, 0, 0, 0);
    _closeToolButton = new QToolButton(this);
    _closeToolButton->setObjectName("_closeToolButton");
    _closeToolButton->setText(tr("Close"));
    _closeToolButton->setMinimumSize(80, 28);
    _renderToolButton = new QToolButton(this);
    _renderToolButton->setObjectName("_renderToolButton");
    _renderToolButton->setText(tr("Start Rendering"));
    _renderToolButton->setMinimumSize(100, 28);
    for (QToolButton* b : {_closeToolButton, _renderToolButton}) b->setStyleSheet(kPopupButtonStyle);
    buttons->addWidget(_closeToolButton);
    buttons->addStretch();
    buttons->addWidget(_renderToolButton);
    layout->addLayout(buttons);
    initialize(appToUi);
}

ExportSettingsPopup::~ExportSettingsPopup() = default;

// Call it once per popup, which the constructor already does: nothing is cleared first, so a
// second call would repeat the entries and connect the buttons twice. With a null appToUi the
// colour list stays empty and the rest is still set up.
void ExportSettingsPopup::initialize(const AppToUI* appToUi) {
    {
        const QSignalBlocker quiet(_outputColorComboBox);
        if (appToUi)
            for (const auto& doc : appToUi->getLUTCacheOdtDocs())
                _outputColorComboBox->addItem(QString::fromStdString(doc->name), QString::fromStdString(doc->uid));
        // Signals are already blocked here, so false is passed. If the default is not in the list,
        // this changes nothing and the result is ignored.
        selectOdtByUUID(kDefaultODTUID, false);
        // Sorting after the selection keeps the chosen entry, because the combo box tracks its
        // current row by a persistent index, which moves with the item.
        _outputColorComboBox->model()->sort(0, Qt::AscendingOrder);
    }
    {
        const QSignalBlocker quiet(_outputFormatComboBox);
        _outputFormatComboBox->addItems({"h.264", "ProRes 422HQ", "ProRes 4444HQ"});
    }
    {
        const QSignalBlocker quiet(_outputResolutionComboBox);
        _outputResolutionComboBox->addItems({tr("Native Resolution"), tr("HD (1920 x 1080)"), tr("4K (3840 x 2160)")});
        _outputResolutionComboBox->setCurrentIndex(0);
    }
    for (QComboBox* box : {_outputColorComboBox, _outputFormatComboBox, _outputResolutionComboBox})
        box->setStyleSheet(styles::kComboBoxStyle);
    connect(_renderToolButton, &QToolButton::clicked, this, &ExportSettingsPopup::render);
    connect(_closeToolButton, &QToolButton::clicked, this, &QDialog::close);
}

// Finds the row by the uid stored as item data, not by the displayed name or position, so sorting
// does not matter. An unknown uid returns false and leaves the selection as it was.
bool ExportSettingsPopup::selectOdtByUUID(const std::string& uid, bool blockSignals) {
    const int index = _outputColorComboBox->findData(QString::fromStdString(uid));
    if (index < 0) return false;
    // The optional holds the blocker past the if, until the function returns; a blocker declared
    // inside the if would end before setCurrentIndex.
    std::optional<QSignalBlocker> quiet;
    if (blockSignals) quiet.emplace(_outputColorComboBox);
    _outputColorComboBox->setCurrentIndex(index);
    return true;
}

void ExportSettingsPopup::render() { close(); }

}  // namespace vxai

// ---- Media import dialog ---------------------------------------------------------------------------------------

MediaImportDialog::MediaImportDialog(QWidget* parent) : QDialog(parent) {
    if (objectName().isEmpty()) setObjectName("MediaImportDialog");
    setWindowTitle(tr("Dialog"));
    resize(888, 641);
    auto* layout = new QVBoxLayout(this);
    auto button = [this](const char* name, const QString& text) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        return b;
    };
    auto* top = new QWidget(this);
    top->setFixedHeight(96);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addStretch();
    auto* cameras = new QComboBox(top);
    cameras->setObjectName("comboBox");
    cameras->setMinimumWidth(300);
    auto* topRight = new QVBoxLayout;
    topRight->addStretch();
    topRight->addWidget(cameras, 0, Qt::AlignRight);
    topLayout->addLayout(topRight);
    layout->addWidget(top);

    auto* middle = new QHBoxLayout;
    // Each tuple is one column of two buttons, given as object name and text; the stretches in the
    // row centre the pair, and the one under the row keeps it at the top.
    for (auto [a, at, b, bt] : {std::tuple{"toolButton", tr("Default IDTs/Camera Profiles"), "toolButton_2",
                                           tr("Cameras in Project")},
                                std::tuple{"toolButton_5", tr("List View"), "toolButton_6", tr("Thumbnail View")}}) {
        auto* column = new QVBoxLayout;
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(button(a, at));
        row->addWidget(button(b, bt));
        row->addStretch();
        column->addLayout(row);
        column->addStretch();
        middle->addLayout(column);
    }
    // The top is fixed at 96 px and the bottom at 64, so this area takes the extra height when the
    // dialog grows.
    layout->addLayout(middle, 1);

    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(64);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    auto* options = new QVBoxLayout;
    const std::pair<const char*, QString> checks[] = {
        {"checkBox", tr("Show this interface for every import")},
        {"checkBox_2", tr("Show this interface if any cameras are 'unknown' after import")},
        {"checkBox_3", tr("Show this interface if any cameras/shots have 'No IDT' after import")},
    };
    for (const auto& [name, text] : checks) {
        auto* c = new QCheckBox(text, bottom);
        c->setObjectName(name);
        options->addWidget(c);
    }
    bottomLayout->addLayout(options);
    bottomLayout->addStretch();
    bottomLayout->addWidget(button("toolButton_4", tr("Import Custom IDT/Camera Profile")));
    QToolButton* done = button("toolButton_3", tr("Done"));
    done->setMinimumWidth(96);
    bottomLayout->addWidget(done, 0, Qt::AlignBottom | Qt::AlignRight);
    layout->addWidget(bottom);
}

MediaImportDialog::~MediaImportDialog() = default;
