/*
 * Loads one stage's documents with a picture each, sorts them into variation groups and remembers
 * the chosen group and row; the rest paints the panel's frames, its stage picture and two drag
 * controls. Create, insertIdentity and sortDocuments must run in that order, because the groups
 * hold raw pointers into the entry vector. After that, row and UID lookups share the active group
 * and current index. In the slider, drags arrive as doubles and calls as integer positions, and
 * both end in setValue, which derives the stored double from the position.
 */
#include "ui/lookbuilder/ChromaloomHelper.h"

#include "app-context/facade/AppToUI.h"
#include "ui/widgets/UITools.h"

#include "Shared/X01Doc.h"
#include "Util/Assert.h"
#include "Util/Log.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <stdexcept>

namespace vxai {

namespace {

// The order must match the enum's values, since both conversions below cast between an index and a
// type: "Contrast" sits at index 5 because Contrast is 5.
constexpr std::array<const char*, 8> kVariationNames = {"Negative",  "Major",    "Minor", "Phototone",
                                                        "Cinetone",  "Contrast", "Print", "Post-Process"};

// The one group that a contrast, print or post-process stage holds.
std::optional<ChromaloomVariationType> OwnGroupOf(LUTType type) {
    switch (type) {
    case LUTType::CMContrast: return ChromaloomVariationType::Contrast;
    case LUTType::CMPrintGamut: return ChromaloomVariationType::Print;
    case LUTType::CMPostProcess: return ChromaloomVariationType::PostProcess;
    // The negative stage lands here too. Its documents may fall into several groups, so
    // sortDocuments makes no ownership check for it.
    default: return std::nullopt;
    }
}

// Reads both documents, so the identity entry with its null document must stay out of the sorted
// range.
bool NameLess(const ChromaloomDocHelper::DocData* a, const ChromaloomDocHelper::DocData* b) {
    // std::string compares its bytes as unsigned characters; a prefix sorts first.
    return a->x01Doc->name < b->x01Doc->name;
}

}  // namespace

std::string ChromaloomVariationTypeToString(ChromaloomVariationType type) {
    const auto i = static_cast<std::size_t>(type);
    // A negative enum value becomes a huge std::size_t, so this one comparison covers both ends of
    // the table.
    VXAI_ASSERT(i < kVariationNames.size());
    return kVariationNames[i];
}

std::optional<ChromaloomVariationType> StringToChromaloomVariationType(const std::string& text) {
    for (std::size_t i = 0; i < kVariationNames.size(); ++i)
        if (text == kVariationNames[i]) return static_cast<ChromaloomVariationType>(i);
    return std::nullopt;
}

// ---- ChromaloomDocHelper --------------------------------------------------------

std::optional<ChromaloomDocHelper> ChromaloomDocHelper::Create(const AppToUI* appToUi, LUTType lutType) {
    std::vector<std::shared_ptr<const X01Doc>> docs;
    switch (lutType) {
    case LUTType::CMContrast: docs = appToUi->getLUTCacheCMContrastDocs(); break;
    case LUTType::CMNegativeGamut: docs = appToUi->getLUTCacheCMNegativeDocs(); break;
    case LUTType::CMPrintGamut: docs = appToUi->getLUTCacheCMPrintDocs(); break;
    case LUTType::CMPostProcess: docs = appToUi->getLUTCacheCMPostProcessDocs(); break;
    default:
        Log()->warn("Invalid LUTType: {} requested", static_cast<std::uint32_t>(lutType));
        return std::nullopt;
    }
    if (docs.empty()) {
        Log()->warn("Empty documents vector for LUTType {}", static_cast<std::uint32_t>(lutType));
        return std::nullopt;
    }
    std::vector<DocData> entries;
    // The extra slot is for the identity entry, so insertIdentity can shift the entries without
    // allocating again.
    entries.reserve(docs.size() + 1);
    for (auto& doc : docs) {
        // A null document marks the identity entry later on, so a null pointer from the cache must
        // not become an entry.
        if (!doc) continue;
        QImage image;
        std::optional<std::vector<std::byte>> cover = doc->albumCoverImageData();
        if (!cover && doc->albumCoverPending) {
            // The cache read the document without its cover: fetch it from the file through a copy.
            X01Doc reader = *doc;
            cover = reader.albumCoverImageData();
        }
        // A cover that is present but has no bytes is treated like a missing one and gets the
        // blank picture.
        if (cover && !cover->empty()) {
            image = GenerateShowLookThumbnail(*cover, -1, 288);
        } else {
            Log()->warn("No image data found for x01 : {}", doc->uid);
            image = QImage(512, 288, QImage::Format_Mono);
            // QImage leaves the pixels of a new image uninitialised, so the blank picture has to
            // be filled.
            image.fill(0);
        }
        entries.push_back({std::move(image), doc});
    }
    Log()->info("Chromaloom -- Parsed {} document of LUTType {}", entries.size(), static_cast<std::uint32_t>(lutType));
    return ChromaloomDocHelper(lutType, std::move(entries));
}

// Inserting shifts every entry by one place. Once groups exist, their pointers would name the
// wrong entries, hence the call before sortDocuments.
void ChromaloomDocHelper::insertIdentity(const QImage& img) {
    VXAI_ASSERT(!img.isNull());
    _docs.insert(_docs.begin(), DocData{img, nullptr});
}

void ChromaloomDocHelper::sortDocuments() {
    _sortedDocuments.clear();
    VXAI_ASSERT(!_docs.empty());
    const DocData& identityDoc = _docs.front();
    // Fails when insertIdentity was not called first: the front entry would then be a real
    // document and would head every group.
    VXAI_ASSERT(identityDoc.x01Doc == nullptr);
    const std::optional<ChromaloomVariationType> ownGroup = OwnGroupOf(_lutType);

    // The group of each document, or none for one that breaks the rules of
    // the installed data.
    auto groupOf = [&](const DocData& entry) -> std::optional<ChromaloomVariationType> {
        // The whole token string is compared with the names, so a document that lists two
        // categories matches none and is left out.
        const std::string text = entry.x01Doc->categoriesAsTokenString();
        const auto type = StringToChromaloomVariationType(text);
        if (!type) {
            Log()->warn("Chromaloom: stage document {} left out: its category \"{}\" is not one variation type",
                        entry.x01Doc->uid, text);
            return std::nullopt;
        }
        if (ownGroup && *type != *ownGroup) {
            Log()->warn("Chromaloom: stage document {} left out: category \"{}\" does not belong to a {} stage",
                        entry.x01Doc->uid, text, ChromaloomVariationTypeToString(*ownGroup));
            return std::nullopt;
        }
        return type;
    };
    for (const DocData& entry : _docs) {
        if (!entry.x01Doc) continue;
        const auto type = groupOf(entry);
        if (!type) continue;
        auto& group = _sortedDocuments[*type];
        // The identity joins a group only with its first accepted document. Three Major and one
        // Minor document give a Major group of four rows, a Minor group of two, and no other
        // group.
        if (group.empty()) group.push_back(&identityDoc);
        group.push_back(&entry);
    }
    // A stage of one group whose documents were all left out still offers the identity.
    if (ownGroup && _sortedDocuments.empty()) _sortedDocuments[*ownGroup].push_back(&identityDoc);
    // OwnGroupOf names no group for the negative stage, so its fallback is made here. It also
    // keeps the begin() read at the end of this method valid.
    if (_lutType == LUTType::CMNegativeGamut && _sortedDocuments.empty())
        _sortedDocuments[ChromaloomVariationType::Negative].push_back(&identityDoc);

    // The active type starts as Negative, which a print stage, for example, does not have; without
    // this line getDocDataVector would throw there.
    if (_sortedDocuments.size() == 1) _activeVariationType = _sortedDocuments.begin()->first;
    for (auto& [type, group] : _sortedDocuments) {
        // Sorting starts at the second element to keep the identity in row 0. Post-process runs
        // backwards: names A, B, C become identity, C, B, A. Swapping the arguments instead of
        // reversing the result keeps documents with equal names in their loaded order.
        if (_lutType == LUTType::CMPostProcess)
            std::stable_sort(group.begin() + 1, group.end(), [](auto* a, auto* b) { return NameLess(b, a); });
        else
            std::stable_sort(group.begin() + 1, group.end(), NameLess);
    }
    // The negative stage starts on its Negative group (on its first group
    // when the installed documents hold none).
    if (_lutType == LUTType::CMNegativeGamut)
        _activeVariationType = _sortedDocuments.contains(ChromaloomVariationType::Negative)
                                   ? ChromaloomVariationType::Negative
                                   : _sortedDocuments.begin()->first;
}

// Changes the group only; _currentIndex keeps the row chosen earlier.
void ChromaloomDocHelper::setActiveSubSelection(ChromaloomVariationType type) {
    VXAI_ASSERT(_sortedDocuments.contains(type));
    _activeVariationType = type;
}

const ChromaloomDocHelper::DocData* ChromaloomDocHelper::getDocData(int index) {
    _currentIndex = index;
    const auto& group = getDocDataVector();
    // Row 0 is the identity and row 1 the first sorted document. The sign is tested before the
    // cast to an unsigned type; at() then checks the upper end.
    if (index < 0) throw std::out_of_range("ChromaloomDocHelper::getDocData: negative index");
    return group.at(static_cast<std::size_t>(index));
}

const std::vector<const ChromaloomDocHelper::DocData*>& ChromaloomDocHelper::getDocDataVector() const {
    // Throws std::out_of_range while the active group is not in the map, as before sortDocuments
    // has run.
    return _sortedDocuments.at(_activeVariationType);
}

const std::vector<const ChromaloomDocHelper::DocData*>& ChromaloomDocHelper::getDocDataVector(
    ChromaloomVariationType type) const {
    VXAI_ASSERT(_sortedDocuments.contains(type));
    return _sortedDocuments.at(type);
}

// Searches all entries and not the groups, so a document that sortDocuments left out still yields
// its picture. The reference points into the entry vector.
const QImage& ChromaloomDocHelper::getImageByUUID(const std::optional<std::string>& uid) const {
    VXAI_ASSERT(!_docs.empty());
    if (uid)
        for (const DocData& entry : _docs)
            if (entry.x01Doc && entry.x01Doc->uid == *uid) return entry.image;
    return _docs.front().image;
}

// Makes a stored UID the current choice. A UID found in no group leaves both the active group and
// the index as they were.
void ChromaloomDocHelper::changeSubSelectionAndIndexByUUID(const std::optional<std::string>& uid) {
    if (!uid) {
        _currentIndex = 0;
        // The map is ordered by enum value, so with Major and Minor groups this picks Major.
        if (!_sortedDocuments.empty()) _activeVariationType = _sortedDocuments.begin()->first;
        return;
    }
    for (const auto& [type, group] : _sortedDocuments) {
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (group[i]->x01Doc && group[i]->x01Doc->uid == *uid) {
                _activeVariationType = type;
                _currentIndex = static_cast<int>(i);
                break;
            }
        }
    }
}

// ---- Frames -------------------------------------------------------------------------

void ChromaloomFrameWidget::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before the base handler runs, since a widget can have
        // only one active painter at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(_colour, 2, Qt::SolidLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(_outline(size()));
    }
    QWidget::paintEvent(event);
}

// The outline follows the size at the next paint.
void ChromaloomFrameWidget::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }

QPolygon ChromaloomLeftWidget::Outline(const QSize& s) {
    // The last pixel is at size minus one. For 200 x 300, r is 199 and b is 299: the top right
    // corner is cut from (149, 0) to (199, 50) and the bottom right from (199, 279) to (179, 299).
    const int r = s.width() - 1, b = s.height() - 1;
    return QPolygon({{0, 0}, {0, b}, {r - 20, b}, {r, b - 20}, {r, 50}, {r - 50, 0}, {0, 0}});
}

// The mirror image of the left frame: the 50-pixel cut is at the top left and the 20-pixel cut at
// the bottom left.
QPolygon ChromaloomRightWidget::Outline(const QSize& s) {
    const int r = s.width() - 1, b = s.height() - 1;
    return QPolygon({{50, 0}, {0, 50}, {0, b - 20}, {20, b}, {r, b}, {r, 0}, {50, 0}});
}

QPolygon ChromaloomBlendWidget::Outline(const QSize& s) {
    const int r = s.width() - 1, b = s.height() - 1;
    // Draws just the top and right edges; the line stays open.
    return QPolygon({{0, 0}, {r, 0}, {r, b}});
}

// All four corners are cut, by 10 pixels at the top and 20 at the bottom.
QPolygon ChromaloomCentralWidget::Outline(const QSize& s) {
    const int r = s.width() - 1, b = s.height() - 1;
    return QPolygon(
        {{10, 0}, {0, 10}, {0, b - 20}, {20, b}, {r - 20, b}, {r, b - 20}, {r, 10}, {r - 10, 0}, {10, 0}});
}

// ---- Image label -----------------------------------------------------------------------

void ChromaloomImageLabel::setImage(const QImage& img) {
    if (img.isNull()) return;  // the label keeps its last picture
    // The panel sets every stage's picture on every grade change; the same
    // picture (the same shared image) needs no new smooth scale.
    if (!_image.isNull() && img.cacheKey() == _image.cacheKey()) return;
    _image = img;
    scaledToLabel();
}

void ChromaloomImageLabel::scaledToLabel() {
    if (_image.isNull()) return;
    // Scales from the full picture each time, so repeated resizing does not blur it step by step.
    // A 512 x 288 picture in a 256 x 256 label becomes 256 x 144.
    _pixmap = QPixmap::fromImage(_image.scaled(width(), height(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    update();
}

void ChromaloomImageLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    scaledToLabel();
}

void ChromaloomImageLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (_pixmap.isNull()) return;
    QPainter painter(this);
    painter.drawPixmap(GetCenteredImageRectangle(contentsRect(), _pixmap.rect()), _pixmap);
}

// ---- ChromaloomSlider ---------------------------------------------------------------------

ChromaloomSlider::ChromaloomSlider(QWidget* parent) : QSlider(parent) {
    _control = new ChromaloomSliderControl(_value, this);
    _control->setMouseMoveType(ChromaloomSliderControl::MouseMoveType::Horizontal);
    _control->setFullRangeInPixel(1000.0f);
    connect(_control, &ChromaloomSliderControl::valueChanged, this, &ChromaloomSlider::dragTo);
    connect(_control, &ChromaloomSliderControl::mousePressed, this, &ChromaloomSlider::mousePressed);
    connect(_control, &ChromaloomSliderControl::mouseReleased, this, &ChromaloomSlider::mouseReleased);
}

// Maps the integer range linearly onto the double range: with positions 0 to 100 and values 0 to
// 1, position 25 gives 0.25. Positions outside the range give the nearer limit, in step with
// QSlider, which bounds its own position. An empty range gives the minimum and avoids a division
// by zero.
double ChromaloomSlider::valueOfPosition(int position) const {
    double v = 0.0;
    if (position < minimum())
        v = _value.min;
    else if (position > maximum())
        v = _value.max;
    else if (maximum() == minimum())
        v = _value.min;
    else
        v = std::lerp(_value.min, _value.max,
                      static_cast<double>(position - minimum()) / static_cast<double>(maximum() - minimum()));
    return std::clamp(v, _value.min, _value.max);
}

void ChromaloomSlider::setValue(int position, bool silent) {
    // Keeps the earlier blocking state, so a silent call made while signals are already blocked
    // does not unblock them.
    const bool wasBlocked = silent ? blockSignals(true) : signalsBlocked();
    QSlider::setValue(position);
    if (silent) blockSignals(wasBlocked);
    _value.value = valueOfPosition(position);
}

// Takes a value from the drag control and moves the handle to match. A change of at most 1e-6 is
// stored but moves nothing and emits nothing.
void ChromaloomSlider::dragTo(double v) {
    v = std::clamp(v, _value.min, _value.max);
    const double previous = _value.value;
    _value.value = v;
    const bool bothNaN = std::isnan(previous) && std::isnan(v);
    const bool close = !std::isnan(previous) && !std::isnan(v) && std::abs(previous - v) <= 1e-6f;
    if (bothNaN || close) return;
    // A NaN passes through the clamp and fails both comparisons below, so the handle goes to the
    // minimum.
    int position = minimum();
    if (v >= _value.max) {
        position = maximum();
    } else if (v > _value.min && _value.max > _value.min) {
        const double t = (v - _value.min) / (_value.max - _value.min);
        const double p = std::lerp(static_cast<double>(minimum()), static_cast<double>(maximum()), t);
        // Truncates to a whole position: over 0 to 100, 0.506 gives 50.6 and then 50. The setValue
        // call below then stores 0.5, the value of that position.
        position = static_cast<int>(std::trunc(std::clamp(p, static_cast<double>(minimum()),
                                                          static_cast<double>(maximum()))));
    }
    setValue(position, false);
}

void ChromaloomSlider::resizeEvent(QResizeEvent* event) {
    QSlider::resizeEvent(event);
    // The control covers the whole slider, so mouse presses reach it and not the slider's own
    // handle.
    _control->setGeometry(0, 0, width(), height());
}

// ---- ShowlookIntensitySlider -------------------------------------------------------------------

void ShowlookIntensitySlider::mousePressEvent(QMouseEvent* event) {
    MouseInteractionWidget::mousePressEvent(event);
    // The base class handles the event first, so isMouseDown already reflects this press; one that
    // starts no drag emits nothing.
    if (isMouseDown()) emit mousePressed();
}

void ShowlookIntensitySlider::mouseReleaseEvent(QMouseEvent* event) {
    MouseInteractionWidget::mouseReleaseEvent(event);
    if (!isMouseDown()) emit mouseReleased();
}

void ShowlookIntensitySlider::mouseMoveEvent(QMouseEvent* event) {
    MouseInteractionWidget::mouseMoveEvent(event);
    if (!isMouseDown()) return;
    const QPoint d = mouseDelta();
    Log()->debug("Show look strip drag: {} {}", d.x(), d.y());
    emit mouseHorizonDelta(d.x());
    // Widget y grows downwards, so the sign is flipped: a drag 12 pixels up has d.y() of -12 and
    // reports 12.
    emit mouseVerticalDelta(-d.y());
}

// Leaves 10 pixels free at both ends. For 40 x 220 and ratio 0.5, x is 20, y0 is 210 and y1 is 210
// - 100 = 110; ratio 1 would give 10. The ratio is not clamped here.
ShowlookStripGeometry ShowlookStrip(int width, int height, double ratio) {
    ShowlookStripGeometry g;
    g.x = width / 2;
    g.y0 = height - 10;
    g.y1 = g.y0 - static_cast<int>(std::round(static_cast<double>(height - 20) * ratio));
    return g;
}

void PaintShowlookStrip(QPainter& painter, int width, int height, double ratio) {
    const ShowlookStripGeometry g = ShowlookStrip(width, height, ratio);
    const QColor colour(255, 255, 255, 192);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(g.x, g.y0, g.x, g.y1);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(QColor(255, 255, 255, 32));
    // Both corners of a QRect built from two points are inside it, so -9 to +8 spans 18 pixels.
    painter.drawEllipse(QRect(QPoint(g.x - 9, g.y1 - 9), QPoint(g.x + 8, g.y1 + 8)));
}

}  // namespace vxai
