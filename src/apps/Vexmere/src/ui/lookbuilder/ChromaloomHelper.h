#pragma once
// The pieces of the look-building panel below its form:
// - ChromaloomVariationType: the groups of the stage documents, each
//   document naming its group as its only category;
// - ChromaloomDocHelper: one stage's documents with a picture each, an
//   identity entry in front, grouped by variation type and ordered by name,
//   with the group and entry chosen last;
// - the painted frames around the panel's areas and the stage picture label;
// - ChromaloomSlider (a relative-drag slider with a double value beside its
//   position) and ShowlookIntensitySlider (a strip reporting drag travel).
// Main thread only.

#include "ui/lookbuilder/ChromaloomSliderControl.h"
#include "ui/widgets/MouseInteractionWidget.h"

#include "Core/LUTCache.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPolygon>
#include <QSlider>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace vxai {

class AppToUI;
class X01Doc;

enum class ChromaloomVariationType : int {
    Negative = 0,
    Major = 1,
    Minor = 2,
    Phototone = 3,
    Cinetone = 4,
    Contrast = 5,
    Print = 6,
    PostProcess = 7,
};

// "Negative" … "Post-Process"; only the eight values are valid.
std::string ChromaloomVariationTypeToString(ChromaloomVariationType type);
// The type whose name is exactly `text` (case and spaces count); empty otherwise.
std::optional<ChromaloomVariationType> StringToChromaloomVariationType(const std::string& text);

class ChromaloomDocHelper {
public:
    struct DocData {
        QImage image;                         // the album cover, or the stage's default picture
        std::shared_ptr<const X01Doc> x01Doc;  // null for the identity entry
    };

    // The stage's documents from the facade (LUT types 6 to 9); empty, after
    // a warning, for another type or a stage without documents.
    static std::optional<ChromaloomDocHelper> Create(const AppToUI* appToUi, LUTType lutType);

    // Movable, not copyable: the groups point into the entries.
    ChromaloomDocHelper(ChromaloomDocHelper&&) = default;
    ChromaloomDocHelper& operator=(ChromaloomDocHelper&&) = default;
    ChromaloomDocHelper(const ChromaloomDocHelper&) = delete;
    ChromaloomDocHelper& operator=(const ChromaloomDocHelper&) = delete;

    // Puts the identity entry in front; once, before sortDocuments.
    void insertIdentity(const QImage& img);
    // Builds and orders the groups; once, after insertIdentity. A document
    // whose category is not exactly one group name, or (contrast, print,
    // post-process) not the stage's own group, is left out with a warning.
    void sortDocuments();

    void setActiveSubSelection(ChromaloomVariationType type);
    ChromaloomVariationType getActiveVariationType() const { return _activeVariationType; }
    int getCurrentIndex() const { return _currentIndex; }
    LUTType lutType() const { return _lutType; }

    // Stores the index, then the entry there in the active group (std::out_of_range outside it).
    const DocData* getDocData(int index);
    const std::vector<const DocData*>& getDocDataVector() const;
    const std::vector<const DocData*>& getDocDataVector(ChromaloomVariationType type) const;
    bool hasGroup(ChromaloomVariationType type) const { return _sortedDocuments.contains(type); }
    const std::map<ChromaloomVariationType, std::vector<const DocData*>>& groups() const { return _sortedDocuments; }

    // The picture of the first document with that UID; the first entry's
    // (the identity's) for none or an unknown UID.
    const QImage& getImageByUUID(const std::optional<std::string>& uid) const;
    void changeSubSelectionAndIndexByUUID(const std::optional<std::string>& uid);

    const std::vector<DocData>& entries() const { return _docs; }

private:
    ChromaloomDocHelper(LUTType type, std::vector<DocData> docs) : _lutType(type), _docs(std::move(docs)) {}

    int _currentIndex = 0;
    LUTType _lutType;
    // The groups point into this vector, which does not change after sorting
    // (a move keeps its storage).
    std::vector<DocData> _docs;
    std::map<ChromaloomVariationType, std::vector<const DocData*>> _sortedDocuments;
    ChromaloomVariationType _activeVariationType = ChromaloomVariationType::Negative;
};

// ---- Painted frames ----------------------------------------------------------
// Each paints one 2-pixel outline (no fill, no antialiasing) over its area;
// Outline gives its points for a size, the first point repeated at the end.

class ChromaloomFrameWidget : public QWidget {
protected:
    ChromaloomFrameWidget(QWidget* parent, QColor colour, QPolygon (*outline)(const QSize&))
        : QWidget(parent), _colour(colour), _outline(outline) {}
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QColor _colour;
    QPolygon (*_outline)(const QSize&);
};

class ChromaloomLeftWidget : public ChromaloomFrameWidget {
public:
    explicit ChromaloomLeftWidget(QWidget* parent = nullptr)
        : ChromaloomFrameWidget(parent, QColor(64, 64, 64, 128), &Outline) {}
    static QPolygon Outline(const QSize& size);
};

class ChromaloomRightWidget : public ChromaloomFrameWidget {
public:
    explicit ChromaloomRightWidget(QWidget* parent = nullptr)
        : ChromaloomFrameWidget(parent, QColor(64, 64, 64, 128), &Outline) {}
    static QPolygon Outline(const QSize& size);
};

class ChromaloomBlendWidget : public ChromaloomFrameWidget {
public:
    explicit ChromaloomBlendWidget(QWidget* parent = nullptr)
        : ChromaloomFrameWidget(parent, QColor(64, 64, 64, 128), &Outline) {}
    static QPolygon Outline(const QSize& size);
};

class ChromaloomCentralWidget : public ChromaloomFrameWidget {
public:
    explicit ChromaloomCentralWidget(QWidget* parent = nullptr)
        : ChromaloomFrameWidget(parent, QColor(0, 0, 0, 255), &Outline) {}
    static QPolygon Outline(const QSize& size);
};

// A picture scaled to fit the label (aspect kept) and centred in it.
class ChromaloomImageLabel : public QLabel {
    Q_OBJECT
public:
    explicit ChromaloomImageLabel(QWidget* parent = nullptr) : QLabel(parent) {}

    void scaledToLabel();
    const QImage& image() const { return _image; }
    const QPixmap& scaledPixmap() const { return _pixmap; }

public slots:
    // A null image keeps the previous picture.
    void setImage(const QImage& img);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage _image;
    QPixmap _pixmap;
};

// ---- Drag controls -------------------------------------------------------------

// A slider whose press starts a relative drag (1000 pixels cover 0..1)
// instead of moving the handle; its double value follows the position.
class ChromaloomSlider : public QSlider {
    Q_OBJECT
public:
    explicit ChromaloomSlider(QWidget* parent = nullptr);

    using QSlider::setValue;
    // The position, with the slider's signals blocked when `silent`; the
    // double value follows the position.
    void setValue(int position, bool silent);
    double doubleValue() const { return _value.value; }
    ChromaloomSliderControl* control() const { return _control; }

signals:
    void mouseReleased();
    void mousePressed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void dragTo(double value);
    double valueOfPosition(int position) const;

    BoundedValue<double> _value{0.5, 0.0, 0.5, 1.0};
    ChromaloomSliderControl* _control = nullptr;
};

// A narrow strip that reports a left drag's total travel since the press
// (upwards positive for the vertical delta); its owner paints it.
class ShowlookIntensitySlider : public MouseInteractionWidget {
    Q_OBJECT
public:
    explicit ShowlookIntensitySlider(QWidget* parent = nullptr) : MouseInteractionWidget(parent) {}

    double valueOnMouseDown = 0.0;

public slots:
    void setValueOnMouseDown(double val) { valueOnMouseDown = val; }

signals:
    void mouseReleased();
    void mousePressed();
    void mouseHorizonDelta(int x);
    void mouseVerticalDelta(int y);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The intensity strip of a w × h widget at ratio r (0..1): a line from
// (w / 2, h − 10) up to (w / 2, y1) and a circle of 18 pixels around its end.
struct ShowlookStripGeometry {
    int x = 0;
    int y0 = 0;
    int y1 = 0;
};
ShowlookStripGeometry ShowlookStrip(int width, int height, double ratio);
void PaintShowlookStrip(QPainter& painter, int width, int height, double ratio);

}  // namespace vxai
