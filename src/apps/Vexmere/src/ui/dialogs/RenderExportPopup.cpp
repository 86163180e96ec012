/*
 * Builds the render options window and turns its buttons, fields and combo box into one export
 * request. The constructor lays out the rows, lists the output transforms, connects the handlers
 * and then calls populate(), which sets the widgets from a stored record and lets the toggled
 * handlers fill or lock the fields that depend on them. From then on the widgets hold the current
 * choices; render() reads them back over a copy of `settings`, sends the result to the
 * import/export target and closes. populate() and render() translate the same record numbers in
 * opposite directions, so a change to a mapping or to the order of a button row has to be made in
 * both.
 */
#include "ui/dialogs/RenderExportPopup.h"

#include "app-context/facade/AppToUI.h"
#include "app-context/prefs/Preferences.h"
#include "app-context/render/ImportExportEvents.h"
#include "ui/widgets/ApplicationPaths.h"
#include "ui/widgets/Prompter.h"
#include "ui/widgets/Styles.h"
#include "ui/widgets/UITools.h"

#include "Core/ConcurrencyServices.h"
#include "Core/LUTCache.h"
#include "Shared/X01Doc.h"
#include "Util/Filesystem.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vxai {

namespace {

constexpr const char* kRowLabelStyle =
    "QLabel { font: 12px \"Arial\"; font-weight: bold; background-color: rgba(0,0,0,0); color: rgb(192,192,192); }";
// Shared by the folder field and the affix field. The QToolTip rule is here because a tooltip
// takes the style sheet of the widget it belongs to, and the folder field shows its full path that
// way.
constexpr const char* kFieldStyle =
    "QLineEdit { background: rgba(0,0,0,0); border: 1px solid gray; border-radius: 8px;"
    " color: rgba(192,192,192,128); font: 12px \"Arial\"; padding-left: 8px; }"
    "QLineEdit:focus { border: 3px solid rgb(55, 99, 142); }"
    "QToolTip { background-color: rgb(32, 30, 28); color: rgb(192, 192, 192); font: 12px \"Arial\";"
    " border: 1px solid gray; }";
constexpr const char* kSquareComboStyle =
    "QComboBox { border: 1px solid gray; border-radius: 0px; padding: 1px 18px 1px 3px; background: rgba(0,0,0,0);"
    " color: rgb(192,192,192); font: 12px \"Arial\"; font-weight: bold; }"
    "QComboBox QListView { background: rgb(46, 42, 49); selection-background-color: #808A8A;"
    " border-bottom-left-radius: 5px; border-bottom-right-radius: 5px; }";
// The radius of 16 is half the fixed height of 32 set in CheckButton(), which gives fully round
// ends; the two numbers belong together.
constexpr const char* kCheckButtonStyle =
    "QToolButton { background: rgba(0,0,0,0); color: rgb(192,192,192); border: 1px solid rgb(192,192,192);"
    " border-radius: 16px; font: 12px \"Arial\"; }"
    "QToolButton:checked, QToolButton:pressed { border-color: rgb(32,224,224); }";
constexpr const char* kRenderButtonStyle =
    "QToolButton { background: rgb(32,224,224); color: black; border: 3px solid rgb(32,224,224);"
    " border-radius: 16px; font: 13px \"Arial\"; font-weight: bold; }"
    "QToolButton:pressed { border-color: rgb(192,192,192); }";
constexpr const char* kRadioStyle =
    "QRadioButton { font: 12px \"Arial\"; color: rgb(192,192,192); background: rgba(0,0,0,0); }";

// Makes both the checkable codec and resolution buttons and the plain "Set" button; with
// `checkable` false only the pressed half of the highlight rule can apply.
QToolButton* CheckButton(QWidget* parent, const char* name, const QString& text, bool checkable) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setFixedSize(128, 32);
    b->setCheckable(checkable);
    b->setStyleSheet(kCheckButtonStyle);
    return b;
}

QRadioButton* Radio(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QRadioButton(text, parent);
    b->setObjectName(name);
    // The indicator framed as on the settings pages: the dialog's dark ground
    // would hide the style's own unchecked circle.
    b->setStyleSheet(QString(kRadioStyle) + styles::kCheckIndicatorStyle);
    return b;
}

}  // namespace

// Widgets and button groups get the dialog as parent and are deleted with it, so the destructor
// has nothing to do. `appToUi` is needed only during construction: no handler captures it.
RenderExportPopup::RenderExportPopup(const AppToUI& appToUi, QWidget* parent) : QDialog(parent) {
    setObjectName("RenderExportPopup");
    setWindowTitle(tr("Render Options"));
    setFixedSize(720, 546);
    setStyleSheet(styles::kDialogStyle);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 16, 32, 16);
    // Appends one horizontal row to the outer layout, which takes ownership of it, so the order of
    // the calls is the order on screen. An empty caption gives a row without a label. A label is
    // 120 wide with a left margin of 48, which leaves 72 for its text.
    auto rowOf = [&](const QString& caption) {
        auto* line = new QHBoxLayout;
        if (!caption.isEmpty()) {
            auto* label = new QLabel(caption, this);
            label->setStyleSheet(kRowLabelStyle);
            label->setFixedWidth(120);
            label->setContentsMargins(48, 0, 0, 0);
            line->addWidget(label);
        }
        outer->addLayout(line);
        return line;
    };
    // Every radio button here has the dialog as parent, and Qt makes sibling radio buttons exclude
    // each other. Without a group per row, picking a range would clear the chosen name or colour
    // space. For the tool buttons, which are not exclusive by themselves, the group is what allows
    // only one checked.
    auto group = [this](std::initializer_list<QAbstractButton*> buttons) {
        auto* g = new QButtonGroup(this);
        g->setExclusive(true);
        for (QAbstractButton* b : buttons) g->addButton(b);
    };

    // Title.
    QHBoxLayout* title = rowOf({});
    auto* icon = new QLabel(this);
    icon->setFixedSize(48, 48);
    icon->setScaledContents(true);
    icon->setPixmap(QPixmap(":/assets/Svg/VXIconExportMedia.svg"));
    auto* heading = new QLabel(tr("Render Movie"), this);
    heading->setStyleSheet("QLabel { font: 13px \"Arial\"; font-weight: bold; color: rgb(192,192,192); }");
    title->addWidget(icon);
    title->addWidget(heading);
    title->addStretch();

    // Output folder.
    QHBoxLayout* folder = rowOf({});
    _outputDirectoryLineEdit = new QLineEdit(this);
    _outputDirectoryLineEdit->setObjectName("_outputDirectoryLineEdit");
    _outputDirectoryLineEdit->setFixedSize(256, 32);
    _outputDirectoryLineEdit->setStyleSheet(kFieldStyle);
    // Typed or set, the folder shows whole in its tooltip; one that cannot be
    // written to is refused by the render with a note.
    connect(_outputDirectoryLineEdit, &QLineEdit::textChanged, _outputDirectoryLineEdit, &QLineEdit::setToolTip);
    QToolButton* set = CheckButton(this, "_setOutputDirectoryToolButton", tr("Set"), false);
    // This row has no caption, so the spacing stands in for the label's left margin of 48 and
    // lines the field up with the captions below.
    folder->addSpacing(48);
    folder->addWidget(_outputDirectoryLineEdit);
    folder->addWidget(set);
    folder->addStretch();

    // Name.
    QHBoxLayout* name = rowOf(tr("Name"));
    _nameOriginal = Radio(this, "_nameOriginalRadioButton", tr("Original"));
    _nameAddVxai = Radio(this, "_nameAddVxaiRadioButton", tr("Add _vxai"));
    _nameCustom = Radio(this, "_nameCustomRadioButton", tr("Custom"));
    _customNameAffixLineEdit = new QLineEdit(this);
    _customNameAffixLineEdit->setObjectName("_customNameAffixLineEdit");
    _customNameAffixLineEdit->setFixedSize(224, 32);
    _customNameAffixLineEdit->setStyleSheet(kFieldStyle);
    for (QWidget* w : {static_cast<QWidget*>(_nameOriginal), static_cast<QWidget*>(_nameAddVxai),
                       static_cast<QWidget*>(_nameCustom), static_cast<QWidget*>(_customNameAffixLineEdit)})
        name->addWidget(w);
    name->addStretch();
    group({_nameOriginal, _nameAddVxai, _nameCustom});

    // Codec.
    QHBoxLayout* codec = rowOf(tr("Codec"));
    _codec[0] = CheckButton(this, "_codecH264ToolButton", tr("H264"), true);
    _codec[1] = CheckButton(this, "_codecProRes422HQToolButton", tr("ProRes 422HQ"), true);
    _codec[2] = CheckButton(this, "_codecProRes444ToolButton", tr("ProRes 444"), true);
    for (QToolButton* b : _codec) codec->addWidget(b);
    codec->addStretch();
    group({_codec[0], _codec[1], _codec[2]});

    // Range.
    QHBoxLayout* range = rowOf(tr("Range"));
    _range[0] = Radio(this, "_rangeTimelineAsOnClipRadioButton", tr("Timeline as one clip"));
    _range[1] = Radio(this, "_rangeSelectedShotsRadioButton", tr("Selected Shots"));
    _range[2] = Radio(this, "_rangeAllShotsRadioButton", tr("All Shots"));
    _range[3] = Radio(this, "_rangeSceneRadioButton", tr("Scene"));
    for (QRadioButton* b : _range) range->addWidget(b);
    range->addStretch();
    group({_range[0], _range[1], _range[2], _range[3]});

    // Resolution.
    QHBoxLayout* size = rowOf(tr("Resolution"));
    _resolution[0] = CheckButton(this, "_resolutionHDToolButton", tr("HD"), true);
    _resolution[1] = CheckButton(this, "_resolutionUHDToolButton", tr("UHD"), true);
    _resolution[2] = CheckButton(this, "_resolutionNativeToolButton", tr("Native"), true);
    for (QToolButton* b : _resolution) size->addWidget(b);
    size->addStretch();
    group({_resolution[0], _resolution[1], _resolution[2]});

    // Colour space.
    QHBoxLayout* space = rowOf(tr("Color Space"));
    _rec709 = Radio(this, "_colorSpaceREC709RadioButton", tr("REC709"));
    _srgb = Radio(this, "_colorSpaceSRGBRadioButton", tr("SRGB"));
    _rec709a = Radio(this, "_colorSpaceREC709ARadioButton", tr("REC709A"));
    _customSpace = Radio(this, "_colorSpaceCustomRadioButton", tr("Custom"));
    _colorSpaceComboBox = new QComboBox(this);
    _colorSpaceComboBox->setObjectName("_colorSpaceComboBox");
    _colorSpaceComboBox->setFixedSize(160, 32);
    _colorSpaceComboBox->setStyleSheet(kSquareComboStyle);
    for (QWidget* w : {static_cast<QWidget*>(_rec709), static_cast<QWidget*>(_srgb),
                       static_cast<QWidget*>(_rec709a), static_cast<QWidget*>(_customSpace),
                       static_cast<QWidget*>(_colorSpaceComboBox)})
        space->addWidget(w);
    space->addStretch();
    group({_rec709, _srgb, _rec709a, _customSpace});

    // Render.
    outer->addStretch();
    QHBoxLayout* bottom = rowOf({});
    auto* renderButton = new QToolButton(this);
    renderButton->setObjectName("_renderToolButton");
    renderButton->setText(tr("Render"));
    renderButton->setFixedSize(128, 32);
    renderButton->setStyleSheet(kRenderButtonStyle);
    bottom->addStretch();
    bottom->addWidget(renderButton);
    bottom->addStretch();

    {
        // Filling an empty combo box makes its first item current, which would be signalled as a
        // change. The blocker ends with this block, so later selections do reach the handlers.
        const QSignalBlocker quiet(_colorSpaceComboBox);
        // The name is what the user sees and what the preset buttons are matched by; the uid
        // travels as item data and is what populate() looks up and render() sends.
        for (const auto& doc : OutputTransformsByName(appToUi))
            _colorSpaceComboBox->addItem(QString::fromStdString(doc->name), QString::fromStdString(doc->uid));
    }
    // A preset button whose transform the cache lacks cannot be chosen: it
    // would leave another transform selected for the render.
    for (auto [button, preset] : {std::pair{_rec709, "REC709"}, {_srgb, "SRGB"}, {_rec709a, "REC709A"}}) {
        bool present = false;
        for (int i = 0; i < _colorSpaceComboBox->count(); ++i)
            present = present || _colorSpaceComboBox->itemText(i).toUpper() == preset;
        button->setEnabled(present);
    }

    connect(set, &QToolButton::clicked, this, [this] {
        const QString chosen =
            GetPrompter().existingFolder(nullptr, tr("Select Directory"), _outputDirectoryLineEdit->text());
        // An empty answer means no folder was chosen and keeps the present one.
        if (!chosen.isEmpty()) changeOutputFolder(chosen);
    });
    connect(_nameOriginal, &QRadioButton::toggled, this, [this](bool on) {
        // Switching within a group fires toggled on the button that goes off as well as on the one
        // that goes on; only the latter may touch the affix field.
        if (!on) return;
        _customNameAffixLineEdit->clear();
        _customNameAffixLineEdit->setEnabled(false);
    });
    connect(_nameAddVxai, &QRadioButton::toggled, this, [this](bool on) {
        if (!on) return;
        _customNameAffixLineEdit->setText("_vxai");
        _customNameAffixLineEdit->setEnabled(false);
    });
    connect(_nameCustom, &QRadioButton::toggled, this, [this](bool on) {
        if (!on) return;
        // The text left by the former choice is kept but selected, so after "Add _vxai" the first
        // key typed in the field replaces "_vxai".
        _customNameAffixLineEdit->selectAll();
        _customNameAffixLineEdit->setEnabled(true);
    });
    for (auto [button, preset] : {std::pair{_rec709, "REC709"}, {_srgb, "SRGB"}, {_rec709a, "REC709A"}})
        connect(button, &QRadioButton::toggled, this, [this, preset = std::string(preset)](bool on) {
            if (!on) return;
            // May change the combo box and so run its index handler, which checks this same button
            // again. That button is already on, so no further toggled follows and the exchange
            // ends there.
            selectColorspaceByName(preset);
            // Needed besides the Custom connection below: the combo box starts enabled, and as
            // long as Custom has never been checked it sends no toggled(false) to disable it.
            _colorSpaceComboBox->setEnabled(false);
        });
    connect(_customSpace, &QRadioButton::toggled, _colorSpaceComboBox, &QComboBox::setEnabled);
    connect(_colorSpaceComboBox, &QComboBox::currentIndexChanged, this, [this] {
        // Picking a preset's transform from the list while Custom is on moves the choice to that
        // preset's button, whose handler then disables the list. Other names leave the radio
        // buttons alone.
        const QString text = _colorSpaceComboBox->currentText();
        if (text == "REC709")
            _rec709->setChecked(true);
        else if (text == "REC709A")
            _rec709a->setChecked(true);
        else if (text == "sRGB")
            _srgb->setChecked(true);
    });
    connect(renderButton, &QToolButton::clicked, this, &RenderExportPopup::render);

    // Has to come after the connections: populate() only checks buttons and sets texts, and the
    // handlers do the locking of the affix field and the combo box. The saved preferences win;
    // without them the member's own values are used. Either way populate() receives a temporary
    // copy, not a reference to `settings`.
    const Preferences& preferences = appToUi.getPreferences();
    populate(preferences.exportRenderSettings ? ExportRenderSettings(*preferences.exportRenderSettings) : settings);
}

RenderExportPopup::~RenderExportPopup() = default;

// Sets each row from the record and then keeps the record as the base for render().
void RenderExportPopup::populate(const ExportRenderSettings& record) {
    selectColorspaceByUUID(record.colorspace.value_or(""));
    // The record's numbers do not follow the row: 2 is Scene, the fourth button, and 3 is All
    // Shots, the third.
    switch (record.selection) {
        case 1: _range[1]->setChecked(true); break;
        case 2: _range[3]->setChecked(true); break;
        case 3: _range[2]->setChecked(true); break;
        default: _range[0]->setChecked(true); break;  // 4, and a value that names no range
    }
    // Checks one button of a three-button row, or none for an index outside 0 to 2.
    auto checkOne = [](QToolButton* const* buttons, int index) {
        if (index < 0 || index > 2) {
            // No button of the row: the group must let go of its checked one.
            QButtonGroup* g = buttons[0]->group();
            // An exclusive group does not let its checked button be unchecked, so exclusivity is
            // lifted for the loop and restored before leaving.
            g->setExclusive(false);
            for (int i = 0; i < 3; ++i) buttons[i]->setChecked(false);
            g->setExclusive(true);
            return;
        }
        buttons[index]->setChecked(true);
    };
    // Resolution rows hold HD, UHD, Native; the record counts Native, HD, UHD.
    const int res = record.resolution;
    // For example, a record of 2 gives index 1, the UHD button; a number other than 0, 1 or 2
    // gives -1 and clears the row.
    checkOne(_resolution, res == 0 ? 2 : res == 1 ? 0 : res == 2 ? 1 : -1);
    checkOne(_codec, record.format);
    // A record without a path starts at the document folder.
    changeOutputFolder(record.path ? QString::fromStdString(to_string(*record.path))
                                   : DirAsString(GetDocumentFolder(), true));
    // The record holds only the affix text, so the name choice is derived from it: "_vxai" means
    // Add _vxai, other text means Custom, and an absent or empty affix means Original. A custom
    // text of exactly "_vxai" therefore comes back as Add _vxai.
    if (record.affix && *record.affix == "_vxai") {
        _customNameAffixLineEdit->setText("_vxai");
        _nameAddVxai->setChecked(true);
    } else if (record.affix && !record.affix->empty()) {
        // Set before the button is checked, so that the Custom handler selects this text.
        _customNameAffixLineEdit->setText(QString::fromStdString(*record.affix));
        _nameCustom->setChecked(true);
    } else {
        _nameOriginal->setChecked(true);
    }
    // Keeps the whole record, including whatever has no widget here, for render() to start from.
    settings = record;
}

// Selects the transform with this uid and the radio button that goes with it. An unknown uid
// changes neither.
void RenderExportPopup::selectColorspaceByUUID(const std::string& uid) {
    const int index = _colorSpaceComboBox->findData(QString::fromStdString(uid), Qt::UserRole,
                                                    Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) return;
    _colorSpaceComboBox->setCurrentIndex(index);
    // The button is set here and not left to the index handler, because no signal comes when the
    // index was already current, as with the first item after filling. Custom is checked only
    // here, since that handler knows just the presets.
    const QString name = _colorSpaceComboBox->currentText().toUpper();
    if (name == "REC709")
        _rec709->setChecked(true);
    else if (name == "REC709A")
        _rec709a->setChecked(true);
    else if (name == "SRGB")
        _srgb->setChecked(true);
    else
        _customSpace->setChecked(true);
}

// Compares in upper case, so the preset "SRGB" finds an item named "sRGB". The first match wins;
// without one the selection stays.
void RenderExportPopup::selectColorspaceByName(const std::string& name) {
    const QString wanted = QString::fromStdString(name).toUpper();
    for (int i = 0; i < _colorSpaceComboBox->count(); ++i)
        if (_colorSpaceComboBox->itemText(i).toUpper() == wanted) {
            _colorSpaceComboBox->setCurrentIndex(i);
            return;
        }
}

void RenderExportPopup::changeOutputFolder(const QString& folder) { _outputDirectoryLineEdit->setText(folder); }

// Reads the widgets into a copy of the record, leaving `settings` unchanged, and hands the copy
// over.
void RenderExportPopup::render() {
    ExportRenderSettings out = settings;
    out.path = QStringToStdPath(_outputDirectoryLineEdit->text().trimmed());
    // The field alone is enough, whichever name button is on: Original has emptied it and Add
    // _vxai has filled it. The affix is thus always set, possibly to an empty string, which
    // populate() reads as Original.
    out.affix = _customNameAffixLineEdit->text().toStdString();
    out.colorspace = _colorSpaceComboBox->currentData().toString().toStdString();
    // Reverses the switch in populate(): Scene, the fourth button, goes out as 2 and All Shots,
    // the third, as 3.
    out.selection = _range[1]->isChecked() ? 1 : _range[3]->isChecked() ? 2 : _range[2]->isChecked() ? 3 : 4;
    // Reverses the resolution mapping in populate(), so UHD, the second button, goes out as 2.
    // Native is the fallthrough, so 0 is also sent when no button of the row is checked; in the
    // same way the codec below falls through to 2.
    out.resolution = _resolution[0]->isChecked() ? 1 : _resolution[1]->isChecked() ? 2 : 0;
    out.format = _codec[0]->isChecked() ? 0 : _codec[1]->isChecked() ? 1 : 2;
    // The record is moved into the message, so `out` must not be read after this line. The window
    // then closes without looking at any outcome.
    SendToAppAsync(Message{Target_ImportExport, uievent::ExportRenderMovies{std::move(out)}}, 0);
    close();
}

}  // namespace vxai
