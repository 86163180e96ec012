#pragma once
// The metadata editor of one show look (X01) or AI reference (X02): title,
// notes, tags, favourite and lock flags and, for show looks, the thumbnail
// (the document's album cover). Dates, file name and project are shown, not
// edited. It works on two copies of the entry and writes through to the
// edited one at once; Cancel puts the initial copy back and drops a chosen
// cover. It posts nothing and writes no file: the caller asks the query
// operations once it has closed.
//
// Opened through the prompter (GetPrompter().editLookMetaData), which runs
// it modally and hands back what changed; the construction throws
// std::runtime_error("Failed to load x01doc") when the entry's document
// cannot be read, and the prompter then reports nothing changed.
//
// Main thread only.

#include "Shared/X01Doc.h"
#include "Shared/X01MetaData.h"

#include <QDialog>
#include <QImage>
#include <QItemDelegate>
#include <QMenu>
#include <QPixmap>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;

namespace vxai {

class AppToUI;
class CPUImage;

// Draws a tag as its text in a cyan rounded outline.
class CatOrTagDelegate : public QItemDelegate {
    Q_OBJECT
public:
    using QItemDelegate::QItemDelegate;
    static constexpr int kTextRole = 1001;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The tag list's menu: one entry "Delete" that runs `onDelete`.
class TagContextMenu : public QMenu {
    Q_OBJECT
public:
    TagContextMenu(QWidget* parent, std::function<void()> onDelete);
};

struct EditX01MetaDataPopupForm {
    QToolButton* _lockUnlockToolButton = nullptr;
    QToolButton* _setAsFavToolButton = nullptr;
    QWidget* _previewImageWidget = nullptr;
    QStackedWidget* _thumbOrSwatchStackedWidget = nullptr;
    QToolButton* _useDefaultToolButton = nullptr;
    QToolButton* _selectFileToolButton = nullptr;
    QWidget* _referenceColorSwatch = nullptr;
    QLineEdit* _x01NameLineEdit = nullptr;
    QLabel* _created_on = nullptr;
    QLabel* _label_project = nullptr;
    QLabel* _project_name = nullptr;
    QLabel* _modified = nullptr;
    QLabel* _show_look = nullptr;
    QComboBox* _tagsComboBox = nullptr;
    QListWidget* _tagsListWidget = nullptr;
    QPlainTextEdit* _additionalX01NotesTextEdit = nullptr;
    QWidget* _categoriesContainerWidget = nullptr;
    QComboBox* _categoriesComboBox = nullptr;
    QListWidget* _categoriesListWidget = nullptr;
    QToolButton* _cancelToolButton = nullptr;
    QToolButton* _saveAndCloseToolButton = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class EditX01MetaDataPopup : public QDialog {
    Q_OBJECT
public:
    EditX01MetaDataPopup(const X01MetaData& metaData, const AppToUI* appToUi, QWidget* parent);
    ~EditX01MetaDataPopup() override;

    X01MetaData getEditedMetaData() const { return _edited; }
    bool metaDataModified() const;
    // A cover was chosen here and it differs from the stored one, or the
    // document stores none; never for a reference.
    bool albumCoverModified() const;
    std::optional<std::vector<std::byte>> getCurrentAlbumCover() const { return _newCover; }

    void populateMenu(const X01MetaData& metaData);
    void addCategory(const QString& text);
    void addTag(const QString& text);
    void lockComponents(bool locked);

    const EditX01MetaDataPopupForm& form() const { return *ui; }
    bool isReference() const { return _isReference; }
    // The tag of chooser item `index` (1..24), or empty.
    QString tagOfChooserItem(int index) const;
    // Deletes `tag` from the edited entry, as the tag menu's "Delete" does.
    void deleteTag(const QString& tag);
    // The reactions of the two thumbnail buttons.
    void useDefaultCover();
    void selectCoverFile();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setPreview(const CPUImage* image);
    void setPreview(const QImage& image);
    void toggleTag(int index);
    void rebuildTags();
    void takeCover(const CPUImage& image);

    std::unique_ptr<EditX01MetaDataPopupForm> ui;
    QImage _previewImage;
    std::optional<QPixmap> _swatch;
    X01MetaData _initial;
    X01MetaData _edited;
    std::optional<std::vector<std::byte>> _newCover;
    X01Doc _document;
    const AppToUI* _appToUi;
    int _coverWidth = 600;
    int _coverHeight = 600;
    bool _isReference = false;
    int _firstFilterType = 25;
};

}  // namespace vxai
