/*
 * Builds a modal settings window of stacked pages that edits one ProjectSettings record. The
 * constructor creates the pages and their lists, populate copies the record into _settings and
 * shows it, and connectHandlers then wires the controls, whose handlers write straight into
 * _settings. The DRX and RAW sections work as a loop: a handler changes the record and a rebuild
 * method redraws the controls from it. A worker thread, started from a five-second timer, probes
 * the Premiere status and queues its result to the UI thread; _probing admits one probe at a time
 * and _alive keeps late results away from a destroyed dialog.
 */
#include "ui/dialogs/ProjectSettingsDialog.h"

#include "app-context/facade/AppToUI.h"
#include "app-context/hostlinks/HostLinkSettings.h"
#include "app-context/hostlinks/LinkUtils.h"
#include "app-context/hostlinks/PremiereInstall.h"
#include "app-context/hostlinks/PremiereRequests.h"
#include "ui/widgets/ApplicationPaths.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/widgets/Prompter.h"
#include "ui/widgets/Styles.h"
#include "ui/shell/UIActions.h"
#include "ui/widgets/UITools.h"

#include "Core/ConcurrencyServices.h"
#include "Core/LUTCache.h"
#include "Shared/X01Doc.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"
#include "Util/Observer.h"
#include "Util/TimeUtils.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <curl/curl.h>

#include <system_error>

namespace vxai {

namespace fs = std::filesystem;

namespace {

// Status texts that ProbePremiere chooses from. The extension can get the first, third or fourth;
// the plugin gets one of the first two, as no connection to it is tested.
constexpr const char* kNotInstalled = "Not Installed";
constexpr const char* kInstalled = "Installed";
constexpr const char* kFailedToConnect = "Installed, but Failed to Connect";
constexpr const char* kConnected = "Connected";

constexpr const char* kPageButtonStyle =
    "QToolButton { font: 14px \"Arial\"; background: rgba(0,0,0,0); color: rgb(192,192,192); border: none;"
    " border-radius: 0px; }"
    "QToolButton:checked { background: rgb(70,70,70); border-radius: 10px; }";
// The first rule selects by object name, so it applies only while the stack is named
// "stackedWidget".
constexpr const char* kStackStyle =
    "QWidget#stackedWidget { background: rgb(56,56,56); }"
    "QGroupBox { border: 1px solid gray; margin-top: 25px; border-radius: 5px; font: 12px \"Arial\"; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; padding: 4px 20px;"
    " color: rgb(250,250,250); }"
    "QLabel, QCheckBox, QRadioButton { font: 12px \"Arial\"; color: rgb(192,192,192); background: rgba(0,0,0,0); }"
    "QLineEdit { background: rgba(0,0,0,0); border: 1px solid gray; border-radius: 4px; font: 12px \"Arial\";"
    " padding-left: 8px; color: rgba(192,192,192,128); }"
    "QLineEdit:focus { border: 2px solid rgb(55,99,142); }";
// Down-sampling values by list position.
constexpr int kDownSampling[] = {0, 1, 2, 4, 8};

// Six significant digits without trailing zeros: 2.0 becomes "2" and 1.7777778 becomes "1.77778".
QString Number(double value) { return QString::number(value, 'g', 6); }

// Selects the row whose user data equals the id, without triggering the box's change handler. An
// id that isn't in the list leaves the current row as it was.
void SelectByData(QComboBox* box, const std::string& id) {
    const int index = box->findData(QString::fromStdString(id), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) return;
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(index);
}

QToolButton* ActionButton(QWidget* parent, const char* name, const QString& text, QSize minimum) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setMinimumSize(minimum);
    b->setStyleSheet(kDialogButtonStyle);
    return b;
}

// Returns the widget with its own type, so that a control can be created, named and assigned to a
// typed member in one expression. The names also serve style selectors and the control<> calls.
template <typename W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

// Appends a titled box to the page. The cast is unchecked, so the page must already have a
// QVBoxLayout, as makePage gives it.
QGroupBox* Group(QWidget* page, const char* name, const QString& title) {
    auto* g = Named(new QGroupBox(title, page), name);
    static_cast<QVBoxLayout*>(page->layout())->addWidget(g);
    return g;
}

// A time of 0 hides the line altogether; any other value is formatted into it. The text is written
// in both cases, replacing the bare "Status:" set when the page was built.
QLabel* LastSyncLabel(QLabel* label, long time) {
    label->setVisible(time != 0);
    label->setText(QString::fromStdString("Status: Last Sync on " + FormattedDateTime(time)));
    return label;
}

// Write callback for libcurl that drops the response body. It must report every byte as consumed,
// because a smaller count makes libcurl abort the transfer with a write error.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

// The order of the steps matters: pages first, since they create the controls; then list entries
// and validators; then the values; then the handlers; and last the start page, the subscriptions
// and the status timer.
ProjectSettingsDialog::ProjectSettingsDialog(const AppToUI* appToUi, const ProjectSettings& settings,
                                             std::pair<long, long> lastSync, QWidget* parent,
                                             std::optional<ProjectSettingsPage> startPage)
    : SettingsEditor<ProjectSettings>(parent), _appToUI(appToUi) {
    setObjectName("ProjectSettingsDialog");
    setWindowTitle(tr("Settings"));
    setModal(true);
    setFixedSize(782, 733);
    setStyleSheet("QDialog { background: rgb(19,19,19); color: rgb(192,192,192); }");

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* top = Named(new QWidget(this), "_topWidget");
    top->setFixedHeight(35);
    auto* topLayout = new QHBoxLayout(top);
    auto* title = Named(new QLabel(tr("Project Settings"), top), "_projectSettingsLabel");
    title->setStyleSheet("QLabel { font: 14px \"Arial\"; color: rgb(192,192,192); }");
    topLayout->addWidget(title);
    outer->addWidget(top);

    auto* middle = new QHBoxLayout;
    auto* left = Named(new QWidget(this), "_leftContainerWidget");
    left->setMinimumWidth(150);
    auto* leftLayout = new QVBoxLayout(left);
    _stack = Named(new QStackedWidget(this), "stackedWidget");
    _stack->setMinimumWidth(592);
    _stack->setStyleSheet(kStackStyle);
    middle->addWidget(left);
    middle->addWidget(_stack, 1);
    outer->addLayout(middle, 1);

    // Gives each page a vertical layout, which Group and the page builders rely on when they cast
    // page->layout().
    auto makePage = [this](const char* name) {
        auto* page = Named(new QWidget(_stack), name);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(16, 8, 16, 8);
        _stack->addWidget(page);
        return page;
    };
    // Pages are later selected by widget pointer and not by index, so their order in the stack
    // need not match the order of the buttons.
    auto* fcpPage = makePage("_fcpSyncPage");
    _displayAndColorPage = makePage("_displayAndColorPage");
    _smartMatchPage = makePage("_smartMatchPage");
    makePage("_timelineSettingsPage");
    _daVinciResolveSyncPage = makePage("_daVinciResolveSyncPage");
    auto* libraryPage = makePage("_librarySyncPage");
    auto* premierePage = makePage("_premiereSyncPage");
    auto* rawPage = makePage("_proSettingsPage");
    (void)fcpPage;

    _pageButtons = new QButtonGroup(this);
    _pageButtons->setExclusive(true);
    struct PageButton {
        const char* name;
        QString text;
        QWidget* page;
    };
    // One row per button, in display order. A null page marks an entry that isn't offered.
    const PageButton buttons[] = {
        {"_displayColorToolButton", tr("Timeline Settings"), _displayAndColorPage},
        {"_daVinciResolveToolButton", tr("DaVinci Resolve Sync"), _daVinciResolveSyncPage},
        {"_smartMatchToolButton", tr("Smart Match"), _smartMatchPage},
        {"_fcpSyncToolButton", tr("FCP Sync (Beta)"), nullptr},
        {"_libraryToolButton", tr("Library"), libraryPage},
        {"_premiereSyncToolButton", tr("Premiere Sync"), premierePage},
        {"_proSettingsToolButton", tr("RAW Playback"), rawPage},
    };
    for (const PageButton& b : buttons) {
        auto* button = Named(new QToolButton(left), b.name);
        button->setText(b.text);
        button->setCheckable(true);
        button->setMinimumHeight(28);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setStyleSheet(kPageButtonStyle);
        leftLayout->addWidget(button);
        _pageButtons->addButton(button);
        // The button still exists under its name and in the group, but it is hidden and gets no
        // click handler, so the null page is never passed to the stack.
        if (!b.page) {
            button->setEnabled(false);
            button->hide();
            continue;
        }
        QWidget* page = b.page;
        // The clicked signal comes from the user and not from setChecked. Code that selects a page
        // must therefore both check the button and set the stack's current widget, as is done just
        // below and for startPage.
        connect(button, &QToolButton::clicked, this, [this, page](bool on) {
            if (on) _stack->setCurrentWidget(page);
        });
    }
    leftLayout->addStretch();
    control<QToolButton>("_displayColorToolButton")->setChecked(true);
    _stack->setCurrentWidget(_displayAndColorPage);

    // These calls create the controls behind the member pointers. The list filling, populate and
    // connectHandlers all dereference those pointers, so the builders have to run before them.
    buildTimelinePage(_displayAndColorPage);
    buildResolvePage(_daVinciResolveSyncPage);
    buildSmartMatchPage(_smartMatchPage);
    buildLibraryPage(libraryPage);
    buildPremierePage(premierePage);
    buildRawPage(rawPage);

    auto* bottom = Named(new QWidget(this), "_bottomWidget");
    bottom->setMinimumHeight(40);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 32, 0);
    bottomLayout->addStretch();
    _closeToolButton = ActionButton(bottom, "_closeToolButton", tr("Close"), QSize(80, 28));
    bottomLayout->addWidget(_closeToolButton);
    outer->addWidget(bottom);

    // Lists, validators, then the settings: no handler is connected yet.
    {
        // A combo box selects its first row by itself when an item is added to an empty list; the
        // blockers keep that from being signalled.
        const QSignalBlocker quiet(_defaultIDTComboBox);
        // Automatic detection is an ordinary row with its own id as data, so it is stored and
        // found again in the same way as a real transform.
        _defaultIDTComboBox->addItem(tr("Automatically Detect"), QString(kAutoIDTUUID));
        _defaultIDTComboBox->insertSeparator(1);
        const QSignalBlocker quietOdt(_defaultODTComboBox);
        // Without a facade the input list offers just automatic detection and the output list
        // stays empty.
        if (_appToUI) {
            for (const auto& doc : _appToUI->getLUTCacheIdtDocs(true, false))
                _defaultIDTComboBox->addItem(QString::fromStdString(doc->name), QString::fromStdString(doc->uid));
            for (const auto& doc : _appToUI->getLUTCacheOdtDocs())
                _defaultODTComboBox->addItem(QString::fromStdString(doc->name), QString::fromStdString(doc->uid));
        }
    }
    // The lower bound of 0.01 keeps zero and negative ratios from being accepted. With a validator
    // set, editingFinished is held back while the text is not acceptable.
    for (QLineEdit* field : {_imageAspectCustomDoubleInputField, _pixelAspectRatioCustomDoubleLineEdit}) {
        auto* validator = new QDoubleValidator(0.01, 100.0, 2, field);
        validator->setNotation(QDoubleValidator::StandardNotation);
        field->setValidator(validator);
    }
    // No bounds are given, so the whole int range is accepted, negative numbers included.
    for (QLineEdit* field : _resolveNodeIndex) field->setValidator(new QIntValidator(field));
    // Must follow the filling of the transform lists, because it selects their rows by id, and
    // precede connectHandlers, so that showing the values doesn't count as editing them.
    populate(settings);
    {
        // The list has five rows up to here, with Custom at 4. The separator goes in at 4 and
        // pushes Custom to 5, while rows 0 to 3 keep their enum values. The row is set again
        // because populate chose it for the shorter list. The change handler and later populate
        // calls count on the longer one.
        const QSignalBlocker quiet(_pixelAspectRatioComboBox);
        _pixelAspectRatioComboBox->insertSeparator(4);
        _pixelAspectRatioComboBox->setCurrentIndex(_settings.shotDefaults.pixelAr == PixelAspectRatio::Custom
                                                       ? 5
                                                       : static_cast<int>(_settings.shotDefaults.pixelAr));
    }
    connectHandlers();

    // Smart Match and DaVinci Resolve have their own branches; any other value opens the timeline
    // page.
    if (startPage) {
        const char* button = "_displayColorToolButton";
        QWidget* page = _displayAndColorPage;
        if (*startPage == ProjectSettingsPage::SmartMatch) {
            button = "_smartMatchToolButton";
            page = _smartMatchPage;
        } else if (*startPage == ProjectSettingsPage::DaVinciResolve) {
            button = "_daVinciResolveToolButton";
            page = _daVinciResolveSyncPage;
        }
        _stack->setCurrentWidget(page);
        control<QToolButton>(button)->setChecked(true);
    }
    // These controls are kept out of reach, yet they must exist: populate writes the record's
    // values into them. The hiding comes after populate so that it has the last word on their
    // state.
    _imageAspectCustomDoubleInputField->hide();
    _imageAspectCustomDoubleInputField->setEnabled(false);
    _colorPipelineGroupbox->hide();
    _colorPipelineGroupbox->setEnabled(false);
    // The pair holds the references time first and the showlooks time second.
    updateLastSynced(lastSync.first, lastSync.second);

    if (_appToUI) {
        // The callbacks capture this, so their subscriptions are kept as members of the dialog and
        // not dropped at the end of the constructor.
        _subscriptions.push_back(_appToUI->lastSyncTimesFn.bind([this](std::int64_t references, std::int64_t showlooks) {
            updateLastSynced(static_cast<long>(references), static_cast<long>(showlooks));
        }));
        // The library kind of the sync that ended: true for the references.
        _subscriptions.push_back(_appToUI->syncFinishedFn.bind([this](bool references) {
            (references ? _canSyncReferences : _canSyncShowlooks) = true;
        }));
    }
    // Probes once right away, as the timer's first tick comes only after five seconds.
    updatePremiereSyncStatus();
    _premiereStatusTimer = new QTimer(this);
    connect(_premiereStatusTimer, &QTimer::timeout, this, &ProjectSettingsDialog::updatePremiereSyncStatus);
    _premiereStatusTimer->start(5000);
}

// Clears the flag before joining: a probe that is still running then skips posting its result, and
// a result already queued is dropped when it is delivered.
ProjectSettingsDialog::~ProjectSettingsDialog() {
    *_alive = false;
    // Destroying a joinable std::thread would terminate the program. Closing the dialog during a
    // probe can therefore wait for the rest of its HTTP timeout, which is one second at most.
    if (_probe.joinable()) _probe.join();
}

// ---- Pages ----------------------------------------------------------------------------------------------------

void ProjectSettingsDialog::buildTimelinePage(QWidget* page) {
    // On this page several lists store their row number in the settings, directly or as an enum
    // value. Adding or reordering rows changes what stored projects mean.
    QGroupBox* aspect = Group(page, "_imageAspectGroupBox", tr("Image Aspect Ratio/Blanking"));
    auto* aspectLayout = new QGridLayout(aspect);
    auto* info = Named(new QLabel(tr("Previews and rendered output will be letter-/pillar-boxed with black bars to "
                                     "this aspect ratio"), aspect), "_imageAspectLabel");
    info->setWordWrap(true);
    _imageAspectComboBox = Named(new QComboBox(aspect), "_imageAspectComboBox");
    // The row number is cast to ImageAspectRatio and back. Row 2, "9:16", is also the one for
    // which the change handler shows the rotate box.
    _imageAspectComboBox->addItems({tr("16:9 (Default)"), tr("1:1"), tr("9:16")});
    _imageAspectComboBox->setFixedWidth(150);
    _rotate90CheckButton = Named(new QCheckBox(tr("Rotate 90°"), aspect), "_rotate90CheckButton");
    _imageAspectCustomDoubleInputField = Named(new QLineEdit("1.78", aspect), "_imageAspectCustomDoubleInputField");
    _imageAspectCustomDoubleInputField->setMaximumWidth(120);
    aspectLayout->addWidget(info, 0, 0, 1, 3);
    aspectLayout->addWidget(_imageAspectComboBox, 1, 0);
    aspectLayout->addWidget(_rotate90CheckButton, 1, 1);
    aspectLayout->addWidget(_imageAspectCustomDoubleInputField, 1, 2);

    auto* pipeline = Group(page, "_colorPipelineGroupbox", tr("Color Pipeline"));
    _colorPipelineGroupbox = pipeline;
    auto* pipelineLayout = new QGridLayout(pipeline);
    _advancedColorPipelineRadioButton = Named(new QRadioButton(tr("Advanced"), pipeline), "_advancedColorPipelineRadioButton");
    _standardColorPipelineRadioButton =
        Named(new QRadioButton(tr("Standard/Legacy"), pipeline), "_standardColorPipelineRadioButton");
    pipelineLayout->addWidget(_advancedColorPipelineRadioButton, 0, 0);
    pipelineLayout->addWidget(new QLabel(tr("IDT -> CDL -> Show Look -> ODT"), pipeline), 0, 1);
    pipelineLayout->addWidget(_standardColorPipelineRadioButton, 1, 0);
    pipelineLayout->addWidget(new QLabel(tr("CDL -> (IDT +  Show Look + ODT )"), pipeline), 1, 1);
    // The group makes the two buttons exclusive, so checking either one toggles the other. That is
    // why a handler on the Advanced button alone can track both choices.
    auto* pipelineGroup = new QButtonGroup(this);
    pipelineGroup->addButton(_advancedColorPipelineRadioButton);
    pipelineGroup->addButton(_standardColorPipelineRadioButton);

    QGroupBox* timeline = Group(page, "_timelineGroupBox", tr("Timeline Settings"));
    auto* timelineLayout = new QGridLayout(timeline);
    _timelineResolutionComboBox = Named(new QComboBox(timeline), "_timelineResolutionComboBox");
    // The row number is stored as the TimelineResolution value, so the order must match that enum.
    _timelineResolutionComboBox->addItems({tr("HD (1920x1080)"), tr("UHD (3840x2160)"), tr("Native")});
    _timelineFpsComboBox = Named(new QComboBox(timeline), "_timelineFpsComboBox");
    // The setting keeps the row and not the rate: a stored 3 means "29.97".
    _timelineFpsComboBox->addItems({"23.98", "24", "25", "29.97", "30", "60"});
    timelineLayout->addWidget(Named(new QLabel(tr("Resolution:"), timeline), "_timelineResolutionLabel"), 0, 0);
    timelineLayout->addWidget(_timelineResolutionComboBox, 0, 1);
    timelineLayout->addWidget(Named(new QLabel(tr("Frame rate:"), timeline), "_timelineFpsLabel"), 1, 0);
    timelineLayout->addWidget(_timelineFpsComboBox, 1, 1);

    QGroupBox* pixel = Group(page, "_defaultPixelAspectRatioGroupBox", tr("Default Pixel Aspect Ratio"));
    auto* pixelLayout = new QGridLayout(pixel);
    pixelLayout->addWidget(Named(new QLabel(tr("All shots use this (unless otherwise specified in 'Shot Settings')"), pixel),
                                 "_pixelAspectInfoLabel"), 0, 0, 1, 2);
    _pixelAspectRatioComboBox = Named(new QComboBox(pixel), "_pixelAspectRatioComboBox");
    // Rows 0 to 3 equal their PixelAspectRatio values. Custom is row 4 here and row 5 once the
    // constructor has inserted the separator.
    _pixelAspectRatioComboBox->addItems(
        {tr("1.0x - Square Pixels"), tr("1.30x - Hawk"), tr("1.80x - Hazen"), tr("2.0x - Cinemascope"), tr("Custom")});
    _pixelAspectRatioComboBox->setMaximumWidth(200);
    _pixelAspectRatioCustomDoubleLineEdit = Named(new QLineEdit("1.0", pixel), "_pixelAspectRatioCustomDoubleLineEdit");
    _pixelAspectRatioCustomDoubleLineEdit->setMaximumWidth(120);
    pixelLayout->addWidget(_pixelAspectRatioComboBox, 1, 0);
    pixelLayout->addWidget(_pixelAspectRatioCustomDoubleLineEdit, 1, 1);

    QGroupBox* transforms = Group(page, "_idtAndOdtGroupBox", tr("Default IDT/ODT:"));
    auto* transformLayout = new QGridLayout(transforms);
    _defaultIDTComboBox = Named(new QComboBox(transforms), "_defaultIDTComboBox");
    _defaultODTComboBox = Named(new QComboBox(transforms), "_defaultODTComboBox");
    _defaultIDTComboBox->setFixedWidth(168);
    _defaultODTComboBox->setFixedWidth(168);
    transformLayout->addWidget(Named(new QLabel(tr("Default IDT:"), transforms), "_idtLabel"), 0, 0);
    transformLayout->addWidget(_defaultIDTComboBox, 0, 1);
    transformLayout->addWidget(Named(new QLabel(tr("Default ODT:"), transforms), "_odtLabel"), 1, 0);
    transformLayout->addWidget(_defaultODTComboBox, 1, 1);
    static_cast<QVBoxLayout*>(page->layout())->addStretch();
    for (QComboBox* box : {_imageAspectComboBox, _timelineResolutionComboBox, _timelineFpsComboBox,
                           _pixelAspectRatioComboBox, _defaultIDTComboBox, _defaultODTComboBox})
        box->setStyleSheet(styles::kComboBoxStyle);
}

void ProjectSettingsDialog::buildResolvePage(QWidget* page) {
    QGroupBox* tree = Group(page, "_resolveNodeTree", tr("Davinci Resolve Node Tree"));
    tree->setMinimumHeight(140);
    auto* layout = new QGridLayout(tree);
    layout->addWidget(Named(new QLabel(tr("Optional Custom DRX node tree, used when exporting to Davinci Resolve"), tree),
                            "_optionalCustomDRXLabel"), 0, 0, 1, 2);
    _resolveNodeTreeComboBox = Named(new QComboBox(tree), "_resolveNodeTreeComboBox");
    _resolveNodeTreeComboBox->setMinimumWidth(300);
    _resolveNodeTreeComboBox->setStyleSheet(styles::kComboBoxStyle);
    _resolveUploadDRXToolButton = ActionButton(tree, "_resolveUploadDRXToolButton", tr("Load Custom DRX"), QSize(120, 28));
    layout->addWidget(_resolveNodeTreeComboBox, 1, 0);
    layout->addWidget(_resolveUploadDRXToolButton, 1, 1);
    _resolveCustomDRXPath = Named(new QLabel(tree), "_resolveCustomDRXPath");
    _resolveCustomDRXPath->setStyleSheet("QLabel { font: 10px \"Arial\"; }");
    layout->addWidget(_resolveCustomDRXPath, 2, 0, 1, 2);
    // The order IDT, CDL, LUT, ODT is shared with the captions, with the index array in
    // rebuildResolveDrxPaths and with the pointer array in connectHandlers. All four must change
    // together, or a field would edit another node's index.
    const char* names[] = {"_resolveIDTNodeIndex", "_resolveCDLNodeIndex", "_resolveLUTNodeIndex", "_resolveODTNodeIndex"};
    const QString captions[] = {tr("IDT node index in custom node tree"), tr("CDL node index in custom node tree"),
                                tr("LUT node index in custom node tree"), tr("ODT node index in custom node tree")};
    // Rows 0 to 2 of the grid are taken by the hint, the tree controls and the path, so the fields
    // fill rows 3 to 6.
    for (int i = 0; i < 4; ++i) {
        _resolveNodeIndex[i] = Named(new QLineEdit(tree), names[i]);
        _resolveNodeIndex[i]->setMaximumWidth(100);
        layout->addWidget(new QLabel(captions[i], tree), 3 + i, 0);
        layout->addWidget(_resolveNodeIndex[i], 3 + i, 1);
    }
    QGroupBox* compatibility = Group(page, "_compatilbilityGroupbox", tr("Compatibility "));
    (new QVBoxLayout(compatibility))
        ->addWidget(Named(new QCheckBox(tr("Resolve 19.1 and above"), compatibility), "_nineteenAndAboveCheckbox"));
    QGroupBox* versions = Group(page, "_resolveVersions", tr("Versions"));
    _sendAllVersionsResolve =
        Named(new QCheckBox(tr("Send all versions when pushing to Davinci Resolve"), versions), "_sendAllVersionsResolve");
    (new QVBoxLayout(versions))->addWidget(_sendAllVersionsResolve);
    static_cast<QVBoxLayout*>(page->layout())->addStretch();
}

void ProjectSettingsDialog::buildSmartMatchPage(QWidget* page) {
    auto* version = Named(new QLabel(tr("Match Model Version ... 1.1"), page), "matchModelVersion");
    version->setStyleSheet("QLabel { color: white; font: 12px \"Arial\"; }");
    static_cast<QVBoxLayout*>(page->layout())->addWidget(version);
    QGroupBox* exposure = Group(page, "_exposureGroupBox", tr("Auto-Exposure Controls"));
    auto* layout = new QVBoxLayout(exposure);
    _useAutoExposureCheckBox = Named(new QCheckBox(tr("Use Auto-Exposure"), exposure), "_useAutoExposureCheckBox");
    _exposurePrinterLightsCheckBox =
        Named(new QCheckBox(tr("Auto-Exposure Using Printer Lights"), exposure), "_exposurePrinterLightsCheckBox");
    layout->addWidget(_useAutoExposureCheckBox);
    layout->addWidget(_exposurePrinterLightsCheckBox);
    static_cast<QVBoxLayout*>(page->layout())->addStretch();
}

void ProjectSettingsDialog::buildLibraryPage(QWidget* page) {
    // Builds one library box and returns its status label and button. Both libraries share this
    // code and differ in titles and object names.
    auto library = [&](const char* group, const QString& title, const char* label, const char* button) {
        QGroupBox* box = Group(page, group, title);
        box->setMinimumHeight(100);
        box->setMaximumHeight(150);
        auto* layout = new QHBoxLayout(box);
        auto* status = Named(new QLabel(tr("Status:"), box), label);
        QToolButton* sync = ActionButton(box, button, tr("Synchronize"), QSize(120, 28));
        layout->addWidget(status, 1);
        layout->addWidget(sync);
        return std::pair{status, sync};
    };
    // Unpacks the returned pair straight into the two member pointers that updateLastSynced and
    // connectHandlers use later.
    std::tie(_referencesStatusLabel, _syncReferencesToolButton) =
        library("_referencesGroupBox", tr("Ai References Cloud Library"), "_referencesStatusLabel",
                "_syncReferencesToolButton");
    std::tie(_showlooksStatusLabel, _syncShowlooksToolButton) = library(
        "_showlooksGroupBox", tr("Showlooks Cloud Library"), "_showlooksStatusLabel", "_syncShowlooksToolButton");
    static_cast<QVBoxLayout*>(page->layout())->addStretch();
}

void ProjectSettingsDialog::buildPremierePage(QWidget* page) {
    QGroupBox* extension = Group(page, "_premiereExtensionGroupBox", tr("Premiere Extension"));
    // Holds a bare "Status:" until the first probe result arrives through showPremiereStatus.
    _premiereExtensionStatusLabel = Named(new QLabel(tr("Status:"), extension), "_premiereExtensionStatusLabel");
    (new QVBoxLayout(extension))->addWidget(_premiereExtensionStatusLabel);
    QGroupBox* plugin = Group(page, "_premierePluginGroupBox", tr("Premiere Plugin"));
    _premierePluginStatusLabel = Named(new QLabel(tr("Status:"), plugin), "_premierePluginStatusLabel");
    (new QVBoxLayout(plugin))->addWidget(_premierePluginStatusLabel);
    static_cast<QVBoxLayout*>(page->layout())->addStretch();
}

void ProjectSettingsDialog::buildRawPage(QWidget* page) {
    QGroupBox* box = Group(page, "groupBox", tr("RavUzu "));
    auto* layout = new QGridLayout(box);
    layout->addWidget(Named(new QLabel(tr("Location:"), box), "_ravuzuLocationLabel"), 0, 0);
    _ravUzuLocationLineEdit = Named(new QLineEdit(box), "_ravUzuLocationLineEdit");
    // Typing is blocked, so the path changes through Browse and Clear alone; both then refresh the
    // field through rebuildProSettings.
    _ravUzuLocationLineEdit->setReadOnly(true);
    _ravUzuLocationLineEdit->setMinimumWidth(254);
    _ravUzuLocationLineEdit->setStyleSheet(
        "QLineEdit { color: rgb(192,192,192); } QLineEdit[text=\"\"] { color: rgb(192,32,32); }");
    _ravUzuClearLocationToolButton = ActionButton(box, "_ravUzuClearLocationToolButton", "...", QSize(28, 28));
    _ravUzuClearLocationToolButton->setToolTip(tr("Clear Location"));
    _ravuzuBrowseLocationToolButton = ActionButton(box, "_ravuzuBrowseLocationToolButton", tr("Browse"), QSize(128, 28));
    layout->addWidget(_ravUzuLocationLineEdit, 0, 1);
    layout->addWidget(_ravUzuClearLocationToolButton, 0, 2);
    layout->addWidget(_ravuzuBrowseLocationToolButton, 0, 3);
    layout->addWidget(Named(new QLabel(tr("Down Sampling"), box), "_downSamplingLabel"), 1, 0);
    _downSamplingComboBox = Named(new QComboBox(box), "_downSamplingComboBox");
    // Runs parallel to kDownSampling: the row number is the index into that table, so both need
    // the same order and length.
    _downSamplingComboBox->addItems({tr("None"), tr("Half"), tr("Quarter"), tr("Eigth"), tr("Sixteenth")});
    _downSamplingComboBox->setStyleSheet(styles::kComboBoxStyle);
    layout->addWidget(_downSamplingComboBox, 1, 1);
    auto* info = Named(new QLabel(tr("To play back RAW files, download and install the RavUzu add-on from Calibrated "
                                     "Software"), box), "_ravuzuInstallInfoLabel");
    info->setWordWrap(true);
    info->setMinimumHeight(64);
    layout->addWidget(info, 2, 0, 1, 3);
    _ravuzuLearnMoreToolButton = ActionButton(box, "_ravuzuLearnMoreToolButton", tr("Learn More"), QSize(128, 28));
    layout->addWidget(_ravuzuLearnMoreToolButton, 2, 3);
    static_cast<QVBoxLayout*>(page->layout())->addStretch();
}

// ---- Filling ----------------------------------------------------------------------------------------------------

void ProjectSettingsDialog::populate(const ProjectSettings& settings) {
    // Copies the record first and reads everything below from the copy, so the controls show
    // exactly what the handlers will edit.
    _settings = settings;
    const auto& display = _settings.displayColorPage;
    // The blockers last until the function returns, so populate can also be called once the
    // handlers are connected without writing values back. The transform lists, the DRX list and
    // the down-sampling list are missing here because SelectByData and the rebuild methods block
    // their own signals.
    const QSignalBlocker q1(_imageAspectComboBox), q2(_timelineResolutionComboBox), q3(_timelineFpsComboBox),
        q4(_pixelAspectRatioComboBox), q5(_rotate90CheckButton), q6(_advancedColorPipelineRadioButton),
        q7(_exposurePrinterLightsCheckBox), q8(_useAutoExposureCheckBox);
    _imageAspectComboBox->setCurrentIndex(static_cast<int>(display.arType));
    _imageAspectCustomDoubleInputField->setText(Number(display.arVal));
    _imageAspectCustomDoubleInputField->hide();
    (display.clrPipeLine == ColorPipeline::Advanced ? _advancedColorPipelineRadioButton
                                                    : _standardColorPipelineRadioButton)
        ->setChecked(true);
    _timelineResolutionComboBox->setCurrentIndex(static_cast<int>(display.tlResolution));
    _timelineFpsComboBox->setCurrentIndex(display.tlFrameRateIdx);
    _rotate90CheckButton->setChecked(display.rotate90);
    _rotate90CheckButton->setVisible(display.arType == ImageAspectRatio::Portrait);
    // An unset transform is shown as the built-in default, but the setting itself stays unset
    // until the user picks a row.
    SelectByData(_defaultIDTComboBox, display.defaultIDT.value_or(kDefaultIDTUID));
    SelectByData(_defaultODTComboBox, display.defaultODT.value_or(kDefaultODTUID));
    const auto& shots = _settings.shotDefaults;
    // "Custom" sits after the separator once the list has one.
    const bool separated = _pixelAspectRatioComboBox->count() > 5;
    // For Custom, whose enum value is 4, this gives row 4 in the list of five and row 5 in the
    // list of six. The other ratios use their enum value in both cases.
    const int pixel = static_cast<int>(shots.pixelAr);
    _pixelAspectRatioComboBox->setCurrentIndex(shots.pixelAr == PixelAspectRatio::Custom && separated ? 5 : pixel);
    _pixelAspectRatioCustomDoubleLineEdit->setText(Number(shots.pixelArVal));
    _pixelAspectRatioCustomDoubleLineEdit->setVisible(shots.pixelAr == PixelAspectRatio::Custom);
    rebuildResolveDrxPaths();
    _useAutoExposureCheckBox->setChecked(_settings.smartMatch.useAutoExposure);
    _useAutoExposureCheckBox->hide();
    // The setting is phrased the other way round: a ticked box means that gamma is not used. The
    // click handler inverts it again.
    _exposurePrinterLightsCheckBox->setChecked(!_settings.smartMatch.autoExposureUsingGamma);
    rebuildProSettings();
}

// Redraws the whole DRX section from _settings. The combo box's own change handler calls it, so
// the signals must be blocked here, or clearing and refilling the list would start that handler
// again.
void ProjectSettingsDialog::rebuildResolveDrxPaths() {
    const auto& resolve = _settings.davinciResolve;
    {
        const QSignalBlocker quiet(_resolveNodeTreeComboBox);
        _resolveNodeTreeComboBox->clear();
        // The two insertions give a fixed head of four rows: default tree at 0, a separator at 1,
        // the "Recent Paths:" caption at 2 and a separator at 3. Files therefore start at row 4,
        // which the change handler tests with index > 3.
        _resolveNodeTreeComboBox->addItem(tr("Use Default DRX Node Tree"));
        _resolveNodeTreeComboBox->addItem(tr("Recent Paths:"));
        _resolveNodeTreeComboBox->insertSeparator(1);
        _resolveNodeTreeComboBox->insertSeparator(3);
        const QString selected = resolve.selectedDRXPath ? QString::fromStdString(to_string(*resolve.selectedDRXPath))
                                                         : QString();
        for (const fs::path& path : resolve.customDRXPaths) {
            const QString whole = QString::fromStdString(to_string(path));
            // The row displays just the file name and keeps the full path as data, so files of the
            // same name in different folders remain distinct.
            _resolveNodeTreeComboBox->addItem(QString::fromStdString(to_string(path.filename())), whole);
            // If no row matches, row 0 stays selected, because a refilled combo box starts on its
            // first item.
            if (whole == selected) _resolveNodeTreeComboBox->setCurrentIndex(_resolveNodeTreeComboBox->count() - 1);
        }
        // Shows the full path of the selection, or nothing when the default tree is in use.
        _resolveCustomDRXPath->setText(selected);
    }
    const int indices[] = {resolve.idtNodeIndex, resolve.cdlNodeIndex, resolve.lutNodeIndex, resolve.odtNodeIndex};
    // Also restores the stored number in a field whose text was never accepted as an edit.
    for (int i = 0; i < 4; ++i) _resolveNodeIndex[i]->setText(QString::number(indices[i]));
    const QSignalBlocker quiet(_sendAllVersionsResolve);
    _sendAllVersionsResolve->setChecked(resolve.sendAllVersions);
}

void ProjectSettingsDialog::rebuildProSettings() {
    const auto& pro = _settings.proSettings;
    // A path that is set but not valid is displayed as not found. Only the display is cleared; the
    // stored path stays in the settings.
    if (pro.isRavUzuPathValid() && pro.ravuzuPath) {
        _ravUzuLocationLineEdit->setText(QString::fromStdString(to_string(*pro.ravuzuPath)));
    } else {
        _ravUzuLocationLineEdit->clear();
        _ravUzuLocationLineEdit->setPlaceholderText(tr("RavUzu path not found."));
    }
    const QSignalBlocker quiet(_downSamplingComboBox);
    // Finds the row for the stored value: 4 is at position 3, "Eigth". A value outside the table
    // leaves the current row unchanged.
    for (int i = 0; i < 5; ++i)
        if (kDownSampling[i] == pro.downSampling) _downSamplingComboBox->setCurrentIndex(i);
}

void ProjectSettingsDialog::updateLastSynced(long references, long showlooks) {
    LastSyncLabel(_referencesStatusLabel, references);
    LastSyncLabel(_showlooksStatusLabel, showlooks);
}

// ---- Premiere status --------------------------------------------------------------------------------------------

std::pair<std::string, std::string> ProjectSettingsDialog::ProbePremiere() {
    // Runs on the worker thread, so it must not touch widgets; it returns both texts for the UI
    // thread to show.
    Log()->info("trying to get premiere sync status");
    std::string extension, plugin;
    const auto [installed, error] = PremiereExtensionInstalledWithError();
    (void)installed;
    // The check reports a single error, so at most one of the two parts is marked as not installed
    // here.
    if (error == PremiereRemoteError::ExtensionNotInstalled) extension = kNotInstalled;
    if (error == PremiereRemoteError::PluginNotInstalled) plugin = kNotInstalled;
    // The panel is contacted unless the extension is known to be missing. A missing plugin doesn't
    // prevent this test.
    if (extension.empty()) {
        CURL* curl = curl_easy_init();
        if (!curl) {
            Log()->error("Error initializing libcurl");
            extension = kFailedToConnect;
        } else {
            const std::string url = PremierePanelUrl();
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
            // The total limit includes connecting, so the request ends after about a second even
            // if the panel accepts the connection and then stays silent.
            curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 1000L);
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 1000L);
            // Keeps libcurl from using signals for its timeouts, which isn't suitable in a program
            // with several threads.
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
            // Asks whether anything answers, not what it says. An HTTP error status such as 404
            // still yields CURLE_OK, as CURLOPT_FAILONERROR isn't set, and so counts as connected.
            extension = curl_easy_perform(curl) == CURLE_OK ? kConnected : kFailedToConnect;
            curl_easy_cleanup(curl);
        }
    }
    if (plugin.empty()) plugin = kInstalled;
    return {extension, plugin};
}

void ProjectSettingsDialog::updatePremiereSyncStatus() {
    // The probe may wait up to a second for the panel: it runs beside the UI.
    if (_probing.exchange(true)) return;
    // The previous thread has finished its work or is just returning, since it clears _probing as
    // its last step. It still has to be joined, because assigning to a joinable std::thread
    // terminates the program.
    if (_probe.joinable()) _probe.join();
    // Both guards are taken on the UI thread and copied into the lambdas. The flag is shared, so
    // it can still be read after the dialog has been destroyed.
    QPointer<ProjectSettingsDialog> self(this);
    std::shared_ptr<std::atomic<bool>> alive = _alive;
    _probe = std::thread([self, alive, this] {
        const auto [extension, plugin] = ProbePremiere();
        // The destructor has begun, so the result is of no use to anyone. Using this up to here is
        // sound because the destructor waits for the thread.
        if (!*alive) return;
        // Widgets may be changed on the UI thread only, so the result is queued there. The
        // application object is the receiver because it outlives the dialog; the lambda checks for
        // itself whether the dialog still exists. The strings are captured by value, as the
        // worker's own are gone by then.
        QMetaObject::invokeMethod(
            qApp,
            [self, alive, extension = extension, plugin = plugin] {
                if (!*alive || !self) return;
                self->showPremiereStatus(extension, plugin);
            },
            Qt::QueuedConnection);
        // Lets the next timer tick start a new probe. Ticks that arrive while a probe is running
        // return at once and are not made up for.
        _probing = false;
    });
}

void ProjectSettingsDialog::showPremiereStatus(const std::string& extension, const std::string& plugin) {
    _premiereExtensionStatusLabel->setText(QString::fromStdString("Status: " + extension));
    _premierePluginStatusLabel->setText(QString::fromStdString("Status: " + plugin));
}

// ---- Handlers ---------------------------------------------------------------------------------------------------

void ProjectSettingsDialog::connectHandlers() {
    // The lambdas below refer to this part of _settings itself and not to the local name, so they
    // remain valid after the function returns. They rely on populate assigning into _settings
    // instead of replacing the object.
    auto& display = _settings.displayColorPage;
    connect(_imageAspectComboBox, &QComboBox::currentIndexChanged, this, [this, &display](int index) {
        display.arType = static_cast<ImageAspectRatio>(index);
        // The numeric ratio is derived from the chosen type, so the two are updated together.
        display.arVal = GetImageAspectRatio(display.arType);
        _rotate90CheckButton->setVisible(index == 2);
    });
    connect(_imageAspectCustomDoubleInputField, &QLineEdit::editingFinished, this,
            [this, &display] { display.arVal = _imageAspectCustomDoubleInputField->text().toDouble(); });
    connect(_rotate90CheckButton, &QCheckBox::toggled, this, [&display](bool on) { display.rotate90 = on; });
    // Switching to Standard arrives here as well, as the Advanced button being turned off.
    connect(_advancedColorPipelineRadioButton, &QRadioButton::toggled, this, [&display](bool on) {
        display.clrPipeLine = on ? ColorPipeline::Advanced : ColorPipeline::Default;
    });
    connect(_timelineResolutionComboBox, &QComboBox::currentIndexChanged, this,
            [&display](int index) { display.tlResolution = static_cast<TimelineResolution>(index); });
    connect(_timelineFpsComboBox, &QComboBox::currentIndexChanged, this,
            [&display](int index) { display.tlFrameRateIdx = index; });
    connect(_pixelAspectRatioComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        auto& shots = _settings.shotDefaults;
        // Row 5 is Custom, as the separator occupies row 4. The ratio then comes from the text
        // field; for rows 0 to 3 it is looked up from the enum value, and the field is hidden but
        // keeps its text.
        if (index == 5) {
            shots.pixelAr = PixelAspectRatio::Custom;
            shots.pixelArVal = _pixelAspectRatioCustomDoubleLineEdit->text().toDouble();
            _pixelAspectRatioCustomDoubleLineEdit->show();
        } else {
            shots.pixelAr = static_cast<PixelAspectRatio>(index);
            shots.pixelArVal = GetPixelAspectRatio(shots.pixelAr);
            _pixelAspectRatioCustomDoubleLineEdit->hide();
        }
    });
    connect(_pixelAspectRatioCustomDoubleLineEdit, &QLineEdit::editingFinished, this, [this] {
        _settings.shotDefaults.pixelArVal = _pixelAspectRatioCustomDoubleLineEdit->text().toDouble();
    });
    connect(_defaultIDTComboBox, &QComboBox::currentIndexChanged, this, [this, &display] {
        // Stores the row's id from its data, not the displayed name. From the first change on, the
        // optional default is set.
        display.defaultIDT = _defaultIDTComboBox->currentData().toString().toStdString();
        Log()->info("Changed idt to {}", *display.defaultIDT);
    });
    connect(_defaultODTComboBox, &QComboBox::currentIndexChanged, this, [this, &display] {
        display.defaultODT = _defaultODTComboBox->currentData().toString().toStdString();
        Log()->info("Changed odt to {}", *display.defaultODT);
    });

    auto& resolve = _settings.davinciResolve;
    // Row 0 goes back to the default tree and rows from 4 on select a file. The caption at row 2
    // changes nothing in the settings.
    connect(_resolveNodeTreeComboBox, &QComboBox::currentIndexChanged, this, [this, &resolve](int index) {
        if (index == 0) {
            resolve.selectDrxPath(std::nullopt);
        } else if (index > 3) {
            const fs::path path = QStringToStdPath(_resolveNodeTreeComboBox->itemData(index).toString());
            std::error_code error;
            // A listed file may have been deleted since, so it is checked before being selected.
            // The error_code overload reports a failed check as false instead of throwing.
            if (!path.empty() && fs::exists(path, error)) resolve.selectDrxPath(path);
        }
        // Runs in every case, so after the caption or a missing file was chosen the list jumps
        // back to the selection that is still stored.
        rebuildResolveDrxPaths();
    });
    connect(_resolveUploadDRXToolButton, &QToolButton::clicked, this, &ProjectSettingsDialog::loadCustomDrx);
    connect(_sendAllVersionsResolve, &QCheckBox::toggled, this, [&resolve](bool on) { resolve.sendAllVersions = on; });
    // Pointers into _settings, in the same order as the fields, so that one handler body can serve
    // all four.
    std::int32_t* indices[] = {&resolve.idtNodeIndex, &resolve.cdlNodeIndex, &resolve.lutNodeIndex,
                               &resolve.odtNodeIndex};
    for (int i = 0; i < 4; ++i) {
        QLineEdit* field = _resolveNodeIndex[i];
        std::int32_t* target = indices[i];
        // The field and its target are captured by value, because the loop variables are gone when
        // the signal arrives. Text that doesn't convert leaves the stored index alone.
        connect(field, &QLineEdit::editingFinished, this, [field, target] {
            bool ok = false;
            const int value = field->text().toInt(&ok);
            if (ok) *target = value;
        });
    }

    // Both boxes use clicked, which setChecked doesn't emit, so filling them from code can't write
    // to the settings.
    connect(_useAutoExposureCheckBox, &QCheckBox::clicked, this,
            [this](bool on) { _settings.smartMatch.useAutoExposure = on; });
    connect(_exposurePrinterLightsCheckBox, &QCheckBox::clicked, this,
            [this](bool on) { _settings.smartMatch.autoExposureUsingGamma = !on; });

    // The exchange reads and clears the flag in one step, so a second click is ignored until
    // syncFinishedFn sets it again for this library. Each library has its own flag, and one can be
    // synchronized while the other is busy.
    connect(_syncReferencesToolButton, &QToolButton::clicked, this, [this] {
        if (_canSyncReferences.exchange(false)) uiactions::SyncLibrary(true);
    });
    connect(_syncShowlooksToolButton, &QToolButton::clicked, this, [this] {
        if (_canSyncShowlooks.exchange(false)) uiactions::SyncLibrary(false);
    });

    auto& pro = _settings.proSettings;
    connect(_ravuzuBrowseLocationToolButton, &QToolButton::clicked, this, [this, &pro] {
        // The application is a folder here: a folder chooser stands for the "*.app" chooser.
        std::error_code error;
        // The chooser opens at the current path if that is an existing folder; otherwise it gets
        // an empty start path.
        const QString start = pro.ravuzuPath && fs::is_directory(*pro.ravuzuPath, error)
                                  ? QString::fromStdString(to_string(*pro.ravuzuPath))
                                  : QString();
        const QString chosen = GetPrompter().existingFolder(this, tr("Locate RavUzu Application"), start);
        // An empty result means that the chooser was cancelled, and the earlier path is kept.
        if (!chosen.isEmpty()) pro.ravuzuPath = QStringToStdPath(chosen);
        rebuildProSettings();
    });
    connect(_ravUzuClearLocationToolButton, &QToolButton::clicked, this, [this, &pro] {
        pro.ravuzuPath.reset();
        rebuildProSettings();
    });
    connect(_downSamplingComboBox, &QComboBox::currentIndexChanged, this, [this, &pro](int index) {
        // The range check covers -1, which Qt reports when a box has no current row, and protects
        // the table lookup.
        if (index >= 0 && index < 5) pro.downSampling = kDownSampling[index];
        rebuildProSettings();
    });
    connect(_ravuzuLearnMoreToolButton, &QToolButton::clicked, this, [] {
        // The dialog doesn't open the page itself; it posts a request to the application and takes
        // the address from the host link settings.
        SendToAppAsync(Message{Target_App, uievent::OpenUrl{HostLinkSettings::Get().rawPlaybackHelpUrl}}, 0);
    });
    // The edits are already in _settings at this point, so Close has nothing left to collect and
    // simply accepts.
    connect(_closeToolButton, &QToolButton::clicked, this, &QDialog::accept);
}

// Lets the user pick a DRX file, makes sure that a copy lies in the user's DRX folder, and selects
// it. Each early return leaves the settings untouched.
void ProjectSettingsDialog::loadCustomDrx() {
    QDir folder;
    // The folder is needed both as the chooser's start and as the copy's destination, so nothing
    // more can be done if it is unavailable.
    try {
        folder = GetUserDrxFolder();
    } catch (const FolderUnavailable& e) {
        ReportFolderUnavailable(e);
        return;
    }
    const QString chosen =
        GetPrompter().openFileName(this, tr("Select a DRX File"), folder.absolutePath(), tr("DRX file (*.drx)"));
    if (chosen.isEmpty()) return;
    fs::path path = QStringToStdPath(chosen);
    const fs::path drxFolder = QStringToStdPath(folder.absolutePath());
    std::error_code error;
    // Compares resolved folders, so that links and ".." segments don't make the same folder look
    // different. A file lying directly in the DRX folder is used where it is; one in a subfolder
    // is copied like any other.
    if (fs::weakly_canonical(path, error).parent_path() != fs::weakly_canonical(drxFolder, error)) {
        // Picks a name that isn't taken yet, so a second "look.drx" from elsewhere doesn't replace
        // the first.
        const fs::path copy = create_unique_file_name2(drxFolder / path.filename());
        // With copy_options::none an existing destination is an error and not overwritten.
        // Failures come back through the error code, whose message is shown to the user.
        if (!fs::copy_file(path, copy, fs::copy_options::none, error)) {
            MessageBoxPars box;
            box.title = "DRX Not Loaded";
            box.text = "The DRX file could not be copied into " + to_string(drxFolder) + ": " + error.message();
            box.icon = 2;
            GetPrompter().showMessageBox(box);
            return;
        }
        path = copy;
    }
    // The selection refers to the copy in the DRX folder, so it doesn't depend on the original
    // file staying in place. The rebuild then shows it in the list and in the path label.
    _settings.davinciResolve.selectDrxPath(path);
    rebuildResolveDrxPaths();
}

}  // namespace vxai
