/*
 * Modal editor for the metadata of one X01 document, either an AI reference or a show look. The
 * constructor reads the document, keeps the given metadata twice, as _initial and _edited, and
 * builds the widgets in code. Signal handlers write changes to _edited, while a newly chosen
 * thumbnail waits in _newCover. metaDataModified() and albumCoverModified() compare these with the
 * starting state, which tells the user of the dialog what there is to store. _isReference decides
 * the preview source, the range of tags offered and whether the cover can be replaced.
 */
#include "ui/dialogs/EditX01MetaDataPopup.h"

#include "ui/widgets/ButtonDrawBehaviour.h"
#include "ui/widgets/Prompter.h"
#include "ui/widgets/Styles.h"
#include "ui/widgets/TileListWidget.h"
#include "ui/widgets/ToolButton.h"
#include "ui/widgets/UITools.h"

#include "app-context/aireference/NeuralLookHandler.h"
#include "app-context/context/UIState.h"
#include "app-context/facade/AppToUI.h"

#include "CPUImage/CPUImage.h"
#include "Core/Reference.h"
#include "Core/ReferenceImages.h"
#include "Util/Compression.h"
#include "Util/Log.h"
#include "Util/TimeUtils.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace vxai {

namespace {

constexpr const char* kDefaultLookImage = ":/assets/Png/neural/showlook/20-default.png";
// Rows of the tag chooser after its caption row, so the combo box holds 25 rows, 0 to 24. The rows
// map to consecutive filter types, 1 to 24 for references and 25 to 48 for show looks.
constexpr int kChooserItems = 24;
// Chooser items that are library filters, not tags: Recent, Favorites, Imported, All.
constexpr int kFirstFilterItem = 17;
// Both ends are inclusive: rows 17, 18, 19 and 20 are hidden in the chooser and refused by
// tagOfChooserItem().
constexpr int kLastFilterItem = 20;
// A chosen picture file larger than this is not read.
constexpr std::uint64_t kMaxCoverFileBytes = 512ull << 20;

constexpr const char* kHeadlineStyle = "QLabel { font: bold 12px \"Arial\"; color: rgb(192,192,192); }";
constexpr const char* kValueStyle = "QLabel { font: 12px \"Arial\"; color: rgb(192,192,192); }";
constexpr const char* kFieldStyle =
    "QLineEdit, QListWidget { background-color: rgba(64,64,64,64); border: 1px solid rgb(128,128,128);"
    " border-radius: 4px; color: rgb(192,192,192); }"
    "QLineEdit:focus, QListWidget:focus { border: 2px solid rgb(55, 99, 142); }";
constexpr const char* kNotesStyle =
    "QPlainTextEdit { background-color: rgba(64,64,64,64); font: 12px \"Arial\"; color: rgb(192, 192, 192); }";
// The horizontal scroll bar is kept to 4 px because the tag list is only 24 px high and the tag
// boxes take 14 px of that.
constexpr const char* kTagListStyle =
    "QListWidget { background-color: rgba(0,0,0,0); padding-left: 5px; padding-right: 5px; border: none; }"
    "QScrollBar:horizontal { height: 4px; background: rgba(0,0,0,0); }"
    "QScrollBar::handle:horizontal { background: rgb(128,128,128); }"
    "QScrollBar::handle:horizontal:hover { background: rgb(80,80,80); }";

QLabel* Label(QWidget* parent, const char* name, const char* style) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setStyleSheet(style);
    return label;
}

// Builds a caption followed by a line that fills the rest of the row. The new label is handed back
// through `label`; its object name matters too, because retranslateUi() finds it by that name to
// set the text.
QWidget* Headline(QWidget* parent, const char* name, QLabel*& label, const char* labelName) {
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    label = Label(row, labelName, kHeadlineStyle);
    layout->addWidget(label);
    auto* line = new QFrame(row);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line, 1);
    return row;
}

// Makes a 24 px on/off button that shows one of two images. `button` must really be a ToolButton,
// since the static_cast below does not check it; setupUi() creates both flag buttons as that type.
void SetupFlagButton(QToolButton* button, const char* unchecked, const char* checked) {
    button->setCheckable(true);
    button->setFixedSize(24, 24);
    button->setIconSize(QSize(24, 24));
    button->setStyleSheet("background-color: rgba(0,0,0,0);");
    FlatImageButtonBehaviour::StyleOptions options;
    options.image = QString(unchecked);
    options.checkedImage = QString(checked);
    static_cast<ToolButton*>(button)->setDrawBehaviour(std::make_unique<FlatImageButtonBehaviour>(button, options));
}

void SetupTagList(QListWidget* list) {
    list->setFlow(QListView::LeftToRight);
    list->setWrapping(false);
    // The view does not take ownership of a delegate, so the list is made its parent and deletes
    // it.
    list->setItemDelegate(new CatOrTagDelegate(list));
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setResizeMode(QListView::Adjust);
    list->setSpacing(1);
}

// The list's texts, for showing a set in a fixed order.
void FillList(QListWidget* list, const std::unordered_set<std::string>& texts,
              const std::function<void(const QString&)>& add) {
    list->clear();
    for (const std::string& text : texts) add(QString::fromStdString(text));
}

}  // namespace

// Draws the item as a rounded outline around its text and nothing else, so a selected or hovered
// item looks the same as any other. The text comes from kTextRole, which addTag() and
// addCategory() set; an item without it stays blank.
void CatOrTagDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariant data = index.data(kTextRole);
    if (data.isNull()) return;
    const QString text = data.toString();
    painter->save();
    const QFont font = CreateFont(10, false, std::nullopt);
    painter->setFont(font);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->setPen(QPen(QColor(64, 224, 224), 1.25, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    // The box follows the text, not the item's rectangle: a text 30 px wide gets a box of 34 by 14
    // px at the item's top left corner. The 4 px leave 2 px on each side of the centred text.
    const QRectF box(option.rect.topLeft(), QSizeF(QFontMetrics(font).horizontalAdvance(text) + 4, 14));
    painter->drawRoundedRect(box, 3, 3);
    painter->drawText(box, Qt::AlignCenter, text);
    painter->restore();
}

TagContextMenu::TagContextMenu(QWidget* parent, std::function<void()> onDelete) : QMenu(parent) {
    setStyleSheet(styles::kMenuStyle);
    QAction* remove = addAction(QCoreApplication::translate("TagContextMenu", "Delete"));
    // The callback is moved into the connection and lives as long as the menu. An empty function
    // is allowed and makes Delete do nothing.
    connect(remove, &QAction::triggered, this, [fn = std::move(onDelete)] {
        if (fn) fn();
    });
}

// Creates the widgets from top to bottom in one vertical layout. Those the popup works with later
// are kept as members, while the fixed captions can be reached only by object name, so a label
// renamed here must be renamed in retranslateUi() as well.
void EditX01MetaDataPopupForm::setupUi(QDialog* dialog) {
    if (dialog->objectName().isEmpty()) dialog->setObjectName("EditX01MetaDataPopup");
    dialog->setFixedSize(600, 800);
    dialog->setModal(true);
    auto* layout = new QVBoxLayout(dialog);
    auto* lockFavorite = new QWidget(dialog);
    lockFavorite->setObjectName("lock_favorite");
    lockFavorite->setMaximumHeight(40);
    auto* flags = new QHBoxLayout(lockFavorite);
    _lockUnlockToolButton = new ToolButton(lockFavorite);
    _lockUnlockToolButton->setObjectName("_lockUnlockToolButton");
    flags->addWidget(_lockUnlockToolButton);
    flags->addStretch();
    _setAsFavToolButton = new ToolButton(lockFavorite);
    _setAsFavToolButton->setObjectName("_setAsFavToolButton");
    flags->addWidget(_setAsFavToolButton);
    layout->addWidget(lockFavorite);

    _previewImageWidget = new QWidget(dialog);
    _previewImageWidget->setObjectName("_previewImageWidget");
    _previewImageWidget->setMinimumHeight(320);
    // The stretch factor lets the preview take the height that the other rows leave over in the
    // fixed 600 by 800 window.
    layout->addWidget(_previewImageWidget, 1);

    // The order of the pages counts: page 0 holds the thumbnail buttons and page 1 the colour
    // swatch, and the constructor picks one by index.
    _thumbOrSwatchStackedWidget = new QStackedWidget(dialog);
    _thumbOrSwatchStackedWidget->setObjectName("_thumbOrSwatchStackedWidget");
    _thumbOrSwatchStackedWidget->setFixedHeight(32);
    auto* thumbnails = new QWidget(_thumbOrSwatchStackedWidget);
    thumbnails->setObjectName("_thumbnailContainer");
    auto* thumbRow = new QHBoxLayout(thumbnails);
    thumbRow->setContentsMargins(0, 0, 0, 0);
    thumbRow->addWidget(Label(thumbnails, "label_4", kHeadlineStyle));
    auto* line4 = new QFrame(thumbnails);
    line4->setObjectName("line_4");
    line4->setFrameShape(QFrame::HLine);
    line4->setFrameShadow(QFrame::Sunken);
    thumbRow->addWidget(line4, 1);
    _useDefaultToolButton = new QToolButton(thumbnails);
    _useDefaultToolButton->setObjectName("_useDefaultToolButton");
    _selectFileToolButton = new QToolButton(thumbnails);
    _selectFileToolButton->setObjectName("_selectFileToolButton");
    for (QToolButton* b : {_useDefaultToolButton, _selectFileToolButton}) {
        b->setMinimumSize(96, 24);
        b->setStyleSheet(OutlinedButtonStyle(12));
        thumbRow->addWidget(b);
    }
    _thumbOrSwatchStackedWidget->addWidget(thumbnails);
    _referenceColorSwatch = new QWidget(_thumbOrSwatchStackedWidget);
    _referenceColorSwatch->setObjectName("_referenceColorSwatch");
    _thumbOrSwatchStackedWidget->addWidget(_referenceColorSwatch);
    layout->addWidget(_thumbOrSwatchStackedWidget);

    QLabel* detailsHeadline = nullptr;
    layout->addWidget(Headline(dialog, "headline_details", detailsHeadline, "label_2"));
    auto* details = new QWidget(dialog);
    details->setObjectName("details_content");
    auto* grid = new QGridLayout(details);
    grid->setHorizontalSpacing(5);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(Label(details, "_nameLabel_4", kHeadlineStyle), 0, 0);
    _x01NameLineEdit = new QLineEdit(details);
    _x01NameLineEdit->setObjectName("_x01NameLineEdit");
    _x01NameLineEdit->setFixedSize(200, 24);
    _x01NameLineEdit->setStyleSheet(kFieldStyle);
    grid->addWidget(_x01NameLineEdit, 0, 1);
    // Grid column 2 stays empty; captions and values sit in columns 0 and 1 on the left and 3 and
    // 4 on the right.
    grid->addWidget(Label(details, "label_7", kHeadlineStyle), 0, 3);
    _created_on = Label(details, "_created_on", kValueStyle);
    grid->addWidget(_created_on, 0, 4);
    _label_project = Label(details, "_label_project", kHeadlineStyle);
    grid->addWidget(_label_project, 1, 0);
    _project_name = Label(details, "_project_name", kValueStyle);
    _project_name->setFixedSize(200, 24);
    grid->addWidget(_project_name, 1, 1);
    grid->addWidget(Label(details, "label_3", kHeadlineStyle), 1, 3);
    _modified = Label(details, "_modified", kValueStyle);
    grid->addWidget(_modified, 1, 4);
    grid->addWidget(Label(details, "label_5", kHeadlineStyle), 2, 3);
    _show_look = Label(details, "_show_look", kValueStyle);
    grid->addWidget(_show_look, 2, 4);
    for (QLabel* value : {_created_on, _modified, _show_look}) value->setFixedWidth(200);
    layout->addWidget(details);

    auto* tags = new QWidget(dialog);
    tags->setObjectName("headline_tags");
    auto* tagRow = new QHBoxLayout(tags);
    tagRow->setContentsMargins(0, 0, 0, 0);
    _tagsComboBox = new QComboBox(tags);
    _tagsComboBox->setObjectName("_tagsComboBox");
    _tagsComboBox->setMinimumSize(160, 24);
    _tagsComboBox->setFrame(false);
    tagRow->addWidget(_tagsComboBox);
    auto* tagLine = new QFrame(tags);
    tagLine->setFrameShape(QFrame::HLine);
    tagLine->setFrameShadow(QFrame::Sunken);
    tagRow->addWidget(tagLine, 1);
    layout->addWidget(tags);
    _tagsListWidget = new QListWidget(dialog);
    _tagsListWidget->setObjectName("_tagsListWidget");
    _tagsListWidget->setFixedHeight(24);
    _tagsListWidget->setStyleSheet(kTagListStyle);
    layout->addWidget(_tagsListWidget);

    QLabel* notesHeadline = nullptr;
    layout->addWidget(Headline(dialog, "headline_notes", notesHeadline, "label"));
    _additionalX01NotesTextEdit = new QPlainTextEdit(dialog);
    _additionalX01NotesTextEdit->setObjectName("_additionalX01NotesTextEdit");
    _additionalX01NotesTextEdit->setMaximumHeight(50);
    _additionalX01NotesTextEdit->setPlaceholderText(QString());
    _additionalX01NotesTextEdit->setStyleSheet(kNotesStyle);
    layout->addWidget(_additionalX01NotesTextEdit);

    _categoriesContainerWidget = new QWidget(dialog);
    _categoriesContainerWidget->setObjectName("_categoriesContainerWidget");
    // The category row takes no height in the layout, and the constructor hides it as well. Its
    // widgets must still exist, because the popup sets up and fills the category list.
    _categoriesContainerWidget->setMaximumHeight(0);
    auto* categories = new QHBoxLayout(_categoriesContainerWidget);
    _categoriesComboBox = new QComboBox(_categoriesContainerWidget);
    _categoriesComboBox->setObjectName("_categoriesComboBox");
    _categoriesListWidget = new QListWidget(_categoriesContainerWidget);
    _categoriesListWidget->setObjectName("_categoriesListWidget");
    _categoriesListWidget->setStyleSheet(kFieldStyle);
    categories->addWidget(_categoriesComboBox);
    categories->addWidget(_categoriesListWidget);
    layout->addWidget(_categoriesContainerWidget);

    auto* buttons = new QWidget(dialog);
    buttons->setObjectName("buttons");
    buttons->setFixedHeight(40);
    auto* buttonRow = new QHBoxLayout(buttons);
    _cancelToolButton = new QToolButton(buttons);
    _cancelToolButton->setObjectName("_cancelToolButton");
    _cancelToolButton->setFixedSize(104, 32);
    buttonRow->addWidget(_cancelToolButton);
    buttonRow->addStretch();
    _saveAndCloseToolButton = new QToolButton(buttons);
    _saveAndCloseToolButton->setObjectName("_saveAndCloseToolButton");
    _saveAndCloseToolButton->setFixedWidth(104);
    _saveAndCloseToolButton->setMinimumHeight(32);
    for (QToolButton* b : {_cancelToolButton, _saveAndCloseToolButton}) b->setStyleSheet(OutlinedButtonStyle(16));
    buttonRow->addWidget(_saveAndCloseToolButton);
    layout->addWidget(buttons);
    // Must come last, since it looks up labels that have to be in the widget tree by then.
    retranslateUi(dialog);
}

// Sets every visible text of the form. The findChild() results are used directly, so each name
// below must belong to a label that setupUi() created; the search goes through nested children
// too.
void EditX01MetaDataPopupForm::retranslateUi(QDialog* dialog) {
    auto tr = [](const char* text) { return QCoreApplication::translate("EditX01MetaDataPopup", text); };
    dialog->setWindowTitle(tr("Dialog"));
    _lockUnlockToolButton->setText(tr("..."));
    _setAsFavToolButton->setText(tr("..."));
    dialog->findChild<QLabel*>("label_4")->setText(tr("Thumbnail"));
    _useDefaultToolButton->setText(tr("Use Default"));
    _selectFileToolButton->setText(tr("Select File"));
    dialog->findChild<QLabel*>("label_2")->setText(tr("Details"));
    dialog->findChild<QLabel*>("_nameLabel_4")->setText(tr("Title"));
    dialog->findChild<QLabel*>("label_7")->setText(tr("Created On"));
    _label_project->setText(tr("Project"));
    dialog->findChild<QLabel*>("label_3")->setText(tr("Modified"));
    dialog->findChild<QLabel*>("label_5")->setText(tr("Show Look"));
    dialog->findChild<QLabel*>("label")->setText(tr("Notes"));
    _cancelToolButton->setText(tr("Cancel"));
    _saveAndCloseToolButton->setText(tr("Save Changes"));
}

// Reads the document from metaData.path and throws std::runtime_error when that fails, so no popup
// exists without a document. After that the order matters: widgets first, then the layout pass,
// the preview, the signal handlers and the chooser, and last the values from the metadata.
EditX01MetaDataPopup::EditX01MetaDataPopup(const X01MetaData& metaData, const AppToUI* appToUi, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<EditX01MetaDataPopupForm>()), _appToUi(appToUi) {
    auto read = X01Doc::fromFile(metaData.path, metaData.path.parent_path(), false);
    if (auto* error = std::get_if<std::string>(&read)) {
        Log()->error("Failed to load x01doc {}: {}", metaData.path.string(), *error);
        throw std::runtime_error("Failed to load x01doc");
    }
    _document = std::move(std::get<X01Doc>(read));
    // The reference text is parsed once here; the preview and the dominant colours below both
    // depend on the resulting record.
    if (_document.refText) _document.refRecord = X01RefFromString(*_document.refText);
    // _initial stays as it was given and serves as the base for the comparison and for Cancel,
    // while the handlers change only _edited.
    _initial = metaData;
    _edited = metaData;
    ui->setupUi(this);
    ui->_thumbOrSwatchStackedWidget->setCurrentIndex(0);
    // The preview and the swatch are plain QWidgets without a paint method of their own;
    // eventFilter() draws their content.
    ui->_previewImageWidget->installEventFilter(this);
    ui->_referenceColorSwatch->installEventFilter(this);
    SetupTagList(ui->_tagsListWidget);
    SetupTagList(ui->_categoriesListWidget);
    SetupFlagButton(ui->_setAsFavToolButton, ":/assets/Svg/Heart.svg", ":/assets/Svg/Heart_filled.svg");
    // clicked is emitted for user actions but not for setChecked(), so filling the form in
    // populateMenu() does not run this handler or the lock handler below.
    connect(ui->_setAsFavToolButton, &QToolButton::clicked, this, [this](bool checked) { _edited.isFavourite = checked; });
    SetupFlagButton(ui->_lockUnlockToolButton, ":/assets/Svg/Unlocked.svg", ":/assets/Svg/Locked.svg");
    connect(ui->_lockUnlockToolButton, &QToolButton::clicked, this, [this](bool checked) {
        _edited.isLocked = checked;
        lockComponents(checked);
    });
    setStyleSheet(QString(styles::kLabelStyle) + styles::kComboBoxStyle + styles::kDialogStyle +
                  "QComboBox QAbstractItemView { min-width: 200px; }");
    _isReference = IsMetaDataReference(_edited);
    ui->_thumbOrSwatchStackedWidget->setCurrentIndex(_isReference ? 1 : 0);
    // The preview is scaled to the preview area, which has its size once laid out.
    ensurePolished();
    layout()->activate();
    if (_isReference) {
        // Loading a reference picture needs the LUT cache, the GPU context and the parsed record.
        // When one of them is absent, `picture` stays null and the preview is left transparent.
        LUTCache* cache = appToUi ? appToUi->getLUTCache() : nullptr;
        gpu::Context* gpu = appToUi ? appToUi->getGPUContext() : nullptr;
        std::unique_ptr<CPUImage> picture;
        if (cache && gpu && _document.refRecord)
            picture = LoadImageFromX01(*cache, *gpu, _document, RequestRefImg::kFullHD, 15);
        setPreview(picture.get());
        // The swatch is made as wide as the scaled preview, so setPreview() has to run before
        // this. Without dominant colours there is no swatch and its area stays empty.
        if (picture && _document.refRecord && _document.refRecord->dominantColors)
            _swatch = CreateDominantClrPixmap(_previewImage.width(), 16, *_document.refRecord->dominantColors);
    } else {
        std::unique_ptr<CPUImage> picture;
        // A show look carries its cover as LZ4-compressed JPEG data. With no cover, an empty one
        // or one that cannot be unpacked, the preview stays blank and the dialog still opens.
        if (const auto& cover = _document.albumCoverImageData(); cover && !cover->empty()) {
            if (auto raw = DecompressLZ4Safe(*cover)) picture = CPUImage::createFromMemoryFile("jpg", *raw);
        }
        setPreview(picture.get());
        _swatch.reset();
    }
    setWindowTitle(_isReference ? "Ai Reference Metadata" : "Showlook Metadata");
    connect(ui->_x01NameLineEdit, &QLineEdit::textChanged, this,
            [this](const QString& text) { _edited.name = text.toStdString(); });
    connect(ui->_additionalX01NotesTextEdit, &QPlainTextEdit::textChanged, this,
            [this] { _edited.note = ui->_additionalX01NotesTextEdit->toPlainText().toStdString(); });
    connect(ui->_useDefaultToolButton, &QToolButton::clicked, this, [this] { useDefaultCover(); });
    connect(ui->_selectFileToolButton, &QToolButton::clicked, this, [this] { selectCoverFile(); });
    connect(ui->_cancelToolButton, &QToolButton::clicked, this, [this] {
        // Puts back the starting state before closing, so that after Cancel both
        // metaDataModified() and albumCoverModified() return false.
        _edited = _initial;
        _newCover.reset();
        reject();
    });
    connect(ui->_saveAndCloseToolButton, &QToolButton::clicked, this, [this] { accept(); });

    // Filter type of chooser row 1. Row i stands for type _firstFilterType + i - 1, so row 24 is
    // type 24 for a reference and 48 for a show look.
    _firstFilterType = _isReference ? 1 : 25;
    {
        // Adding the first item moves the current index from -1 to 0, and that must not count as a
        // choice by the user.
        const QSignalBlocker block(ui->_tagsComboBox);
        ui->_tagsComboBox->addItem(QCoreApplication::translate("EditX01MetaDataPopup", "Tags"));
        for (int i = 1; i <= kChooserItems; ++i)
            ui->_tagsComboBox->addItem(QString::fromStdString(
                FilterTypeToString(static_cast<X01FilterType>(_firstFilterType + i - 1))));
        auto* model = qobject_cast<QStandardItemModel*>(ui->_tagsComboBox->model());
        auto* view = qobject_cast<QListView*>(ui->_tagsComboBox->view());
        for (int i = 0; i <= kChooserItems; ++i) {
            // Row 0 is the "Tags" caption, which shows in the closed box but cannot be picked;
            // rows 17 to 20 are library filters. They are disabled and hidden, not left out,
            // because removing a row would shift the later ones away from their filter types.
            if (i != 0 && (i < kFirstFilterItem || i > kLastFilterItem)) continue;
            if (model) model->item(i)->setFlags(model->item(i)->flags() & ~Qt::ItemIsEnabled);
            if (view) view->setRowHidden(i, true);
        }
        ui->_tagsComboBox->setCurrentIndex(0);
    }
    connect(ui->_tagsComboBox, &QComboBox::currentIndexChanged, this, [this](int index) { toggleTag(index); });
    ui->_tagsListWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->_tagsListWidget, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QListWidgetItem* item = ui->_tagsListWidget->itemAt(pos);
        if (!item) return;
        // The text is copied into the callback, because deleting the tag rebuilds the list and
        // destroys `item` while the callback is still running.
        const QString tag = item->data(CatOrTagDelegate::kTextRole).toString();
        TagContextMenu menu(this, [this, tag] { deleteTag(tag); });
        menu.exec(QCursor::pos());
    });
    ui->_categoriesContainerWidget->hide();
    // Runs after the handlers are connected, so setting the title and the note also passes through
    // them into _edited.
    populateMenu(_initial);
}

EditX01MetaDataPopup::~EditX01MetaDataPopup() = default;

// Compares the metadata field by field. A field added to X01MetaData must be added here too, or a
// change to it goes unnoticed. The thumbnail is not part of this and has its own check in
// albumCoverModified().
bool EditX01MetaDataPopup::metaDataModified() const {
    const X01MetaData& a = _edited;
    const X01MetaData& b = _initial;
    return !(a.path == b.path && a.name == b.name && a.uid == b.uid && a.projectOwner == b.projectOwner &&
             a.library == b.library && a.note == b.note && a.tags == b.tags && a.categories == b.categories &&
             a.lastVisibleTime == b.lastVisibleTime && a.creationTime == b.creationTime &&
             a.modificationTime == b.modificationTime && a.loadState == b.loadState &&
             a.isFavourite == b.isFavourite && a.hasGrade == b.hasGrade && a.isUserLook == b.isUserLook &&
             a.reservedFlag == b.reservedFlag && a.hasLookParams == b.hasLookParams && a.isLocked == b.isLocked &&
             a.isImported == b.isImported && a.madeWithChromaloom == b.madeWithChromaloom && a.srcURL == b.srcURL &&
             a.projectName == b.projectName);
}

// True only for a show look with a newly taken cover that differs from the stored one. The
// compressed bytes are compared, so choosing a picture that compresses to the same data does not
// count as a change.
bool EditX01MetaDataPopup::albumCoverModified() const {
    if (_isReference || !_newCover) return false;
    const auto& stored = _document.albumCoverImageData();
    // A look without a stored cover takes the chosen one.
    if (!stored || stored->empty()) return true;
    return *stored != *_newCover;
}

// Fills the widgets from `metaData`. Tags and categories are appended without clearing the lists
// first, so this is meant for the empty form; later tag changes go through rebuildTags().
void EditX01MetaDataPopup::populateMenu(const X01MetaData& metaData) {
    for (const std::string& c : metaData.categories) addCategory(QString::fromStdString(c));
    for (const std::string& t : metaData.tags) addTag(QString::fromStdString(t));
    ui->_lockUnlockToolButton->setChecked(metaData.isLocked);
    // Called explicitly because setChecked() emits no clicked signal, and the lock handler would
    // otherwise not disable the fields of a locked document.
    lockComponents(metaData.isLocked);
    ui->_setAsFavToolButton->setChecked(metaData.isFavourite);
    ui->_x01NameLineEdit->setText(QString::fromStdString(metaData.name));
    // The dates and the show look name are filled in only when the metadata names a source path;
    // otherwise these three values stay empty.
    if (metaData.srcURL) {
        ui->_created_on->setText(QString::fromStdString(FormattedDateTime(static_cast<long>(metaData.creationTime))));
        ui->_modified->setText(QString::fromStdString(FormattedDateTime(static_cast<long>(metaData.modificationTime))));
        std::error_code ec;
        // The error code overloads keep an unreadable path from throwing. The name is shown
        // without folder and extension, for instance "Night" for "looks/Night.x01", and only if
        // the path is an existing file.
        if (std::filesystem::exists(*metaData.srcURL, ec) && !std::filesystem::is_directory(*metaData.srcURL, ec))
            ui->_show_look->setText(QString::fromStdString(metaData.srcURL->stem().string()));
    }
    if (!metaData.note.empty()) ui->_additionalX01NotesTextEdit->setPlainText(QString::fromStdString(metaData.note));
    // Caption and value are hidden together, so a document without a project shows no lone
    // "Project" label.
    const bool hasProject = metaData.projectName.has_value();
    ui->_label_project->setVisible(hasProject);
    ui->_project_name->setVisible(hasProject);
    if (hasProject) ui->_project_name->setText(QString::fromStdString(*metaData.projectName));
}

void EditX01MetaDataPopup::addCategory(const QString& text) {
    auto* item = new QListWidgetItem(text, ui->_categoriesListWidget);
    item->setData(CatOrTagDelegate::kTextRole, text);
}

// Adds a row to the widget only and leaves _edited.tags alone. The text is also stored under
// kTextRole, the role that the delegate paints and the context menu reads.
void EditX01MetaDataPopup::addTag(const QString& text) {
    auto* item = new QListWidgetItem(text, ui->_tagsListWidget);
    item->setData(CatOrTagDelegate::kTextRole, text);
}

// Disables the title, tag chooser, notes and thumbnail buttons. The lock button itself is left
// out, so the user can unlock again, and so is the favourite button.
void EditX01MetaDataPopup::lockComponents(bool locked) {
    for (QWidget* w : std::initializer_list<QWidget*>{ui->_x01NameLineEdit, ui->_tagsComboBox,
                                                      ui->_additionalX01NotesTextEdit, ui->_useDefaultToolButton,
                                                      ui->_selectFileToolButton})
        w->setEnabled(!locked);
}

// Gives the tag name for a chooser row, or an empty string for the caption, the four filter rows
// and anything out of range, including -1. Row 3 is filter type 3 for a reference and 27 (3 + 25 -
// 1) for a show look.
QString EditX01MetaDataPopup::tagOfChooserItem(int index) const {
    if (index < 1 || index > kChooserItems || (index >= kFirstFilterItem && index <= kLastFilterItem)) return {};
    return QString::fromStdString(FilterTypeToString(static_cast<X01FilterType>(index + _firstFilterType - 1)));
}

void EditX01MetaDataPopup::toggleTag(int index) {
    {
        const QSignalBlocker block(ui->_tagsComboBox);
        // Going back to the caption makes the next pick a change of index, even if it is the same
        // tag again; otherwise a tag could not be switched off right after it was switched on. The
        // blocker keeps this reset from calling toggleTag() again.
        ui->_tagsComboBox->setCurrentIndex(0);
    }
    const QString tag = tagOfChooserItem(index);
    if (tag.isEmpty()) return;
    const std::string name = tag.toStdString();
    // erase() returns the number of removed entries: 1 means the tag was set and is now off, 0
    // means it was not there and is added.
    if (!_edited.tags.erase(name)) _edited.tags.insert(name);
    rebuildTags();
}

void EditX01MetaDataPopup::deleteTag(const QString& tag) {
    _edited.tags.erase(tag.toStdString());
    rebuildTags();
}

// Shows _edited.tags anew after a change. The set is the source and the widget only mirrors it, so
// change the set first and then call this.
void EditX01MetaDataPopup::rebuildTags() {
    FillList(ui->_tagsListWidget, _edited.tags, [this](const QString& t) { addTag(t); });
}

// Shows the picture and keeps its compressed form as the pending cover. The document itself is not
// touched, which lets albumCoverModified() compare old and new.
void EditX01MetaDataPopup::takeCover(const CPUImage& image) {
    setPreview(&image);
    _newCover = GenerateCompressedAlbumCover(image);
}

// Takes the current picture from the UI state when there is one, and the built-in default picture
// otherwise. References return at once, since their preview comes from the reference image and not
// from a cover.
void EditX01MetaDataPopup::useDefaultCover() {
    if (_isReference) return;
    const UIState* state = _appToUi ? &_appToUi->getUIState() : nullptr;
    if (state && state->chromaloomImage) {
        takeCover(*state->chromaloomImage);
        return;
    }
    const QImage picture = QImage(kDefaultLookImage).convertToFormat(QImage::Format_RGB888);
    // If the conversion yields no image, both the preview and the pending cover stay as they were.
    if (auto image = QImageToCpuImage(picture, false)) takeCover(*image);
}

void EditX01MetaDataPopup::selectCoverFile() {
    if (_isReference) return;
    const QString file = GetPrompter().openFileName(
        this, tr("Select Thumbnail"), QString(), tr("Image Files (*.png *.jpg *.jpeg *.exr *.dpx *.tiff *.tif)"));
    // An empty name means that no file was chosen, so the present thumbnail is kept without a
    // message.
    if (file.isEmpty()) return;
    std::unique_ptr<CPUImage> image;
    const QImage picture(file);
    // Qt gets the first try, and `image` stays null if it cannot decode the file. The fallback
    // below then reads the file itself, up to a limit of 512 MiB.
    if (!picture.isNull()) image = QImageToCpuImage(picture.convertToFormat(QImage::Format_RGB888), false);
    // Qt reads no .exr or .dpx: the image library does.
    if (!image) image = CPUImage::createFromFile(file.toStdString(), kMaxCoverFileBytes);
    // Brings the picture to the cover size before it is shown or compressed. A failed read and a
    // failed resize both end as null here and share the message below.
    std::unique_ptr<CPUImage> sized = image ? image->resized({_coverWidth, _coverHeight}, nullptr) : nullptr;
    if (!sized) {
        Log()->warn("Could not read the thumbnail {}", file.toStdString());
        MessageBoxPars box;
        box.title = "Select Thumbnail";
        box.text = "The file " + file.toStdString() + " could not be read as an image. The thumbnail is unchanged.";
        box.icon = 2;
        GetPrompter().showMessageBox(box);
        return;
    }
    takeCover(*sized);
}

// A null pointer becomes a null QImage, which the other overload turns into a blank preview.
void EditX01MetaDataPopup::setPreview(const CPUImage* image) {
    setPreview(image ? CpuImageToQImage(*image) : QImage());
}

// Scales once and stores the result, so that painting only has to copy it. The preview area must
// have its final size by now, which is why the constructor activates the layout first.
void EditX01MetaDataPopup::setPreview(const QImage& image) {
    const QSize area = ui->_previewImageWidget->size();
    if (image.isNull()) {
        // A QImage without width or height is null and could not be filled or drawn, so the blank
        // picture is at least 1 by 1 px.
        _previewImage = QImage(area.expandedTo(QSize(1, 1)), QImage::Format_RGBA8888);
        _previewImage.fill(Qt::transparent);
    } else {
        _previewImage = ResizeImageKeepRatio(area, image);
    }
    ui->_previewImageWidget->update();
}

// Paints the preview and the swatch for their widgets, each centred in its area. Returning true
// ends the event there, so the widget's own painting does not follow; all other events go on to
// QDialog.
bool EditX01MetaDataPopup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        if (watched == ui->_previewImageWidget) {
            QPainter painter(ui->_previewImageWidget);
            painter.drawImage(GetCenteredImageRectangle(ui->_previewImageWidget->rect(), _previewImage.rect()),
                              _previewImage);
            return true;
        }
        if (watched == ui->_referenceColorSwatch) {
            // Without a swatch nothing is drawn, but the paint event still counts as handled.
            if (_swatch) {
                QPainter painter(ui->_referenceColorSwatch);
                painter.drawPixmap(GetCenteredImageRectangle(ui->_referenceColorSwatch->rect(), _swatch->rect()),
                                   *_swatch);
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Only asks for a repaint; the stored preview is not scaled again, as the dialog has a fixed size.
void EditX01MetaDataPopup::resizeEvent(QResizeEvent* event) {
    update();
    QDialog::resizeEvent(event);
}

}  // namespace vxai
