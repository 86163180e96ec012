/*
 * Shows a live scope image, alone or beside a reference image, with scales and a legend drawn on
 * top. Images arrive through the callbacks bound in initialize() and land in _panes[0] or
 * _reference; updateInternal() turns them into pane rectangles and scaled pixmaps, which
 * paintEvent() then draws. Choices travel the other way: setActiveScope() and setScopeState() post
 * the new state to the application. Pane 0 holds the live image and pane 1 the reference, which is
 * copied in only in Dual mode. Rectangles must be set before pixmaps, since the scaling takes its
 * size from them.
 */
#include "ui/scopes/ScopesVideoWidget.h"

#include "ui/widgets/UITools.h"

#include "app-context/events/GradingEvents.h"
#include "app-context/events/LookEvents.h"
#include "app-context/facade/AppToUI.h"

#include "Core/ConcurrencyServices.h"
#include "Core/Message.h"
#include "PixelMath/convert/YCbCr.h"
#include "Util/Assert.h"
#include "Util/Observer.h"

#include <QPainter>
#include <QPen>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace vxai {
namespace {

constexpr const char* kLegendResource = ":/assets/Png/OVZone_legend_horiz.png";
constexpr int kLegendWidth = 640;
// Room the waveform and parade leave for the level scale on the left and above and below.
constexpr int kScaleLeft = 64;
// Shared by getContentRect() and drawLevelScale(); the traces and the scale lines match only while
// both use the same margins.
constexpr int kScaleMargin = 8;

// One label for each of the nine scale lines, bottom to top. The steps are 128 apart except the
// last, which reads 1023 where 1024 would fall.
const QString kScaleLabels[] = {"0", "128", "256", "384", "512", "640", "768", "896", "1023"};

struct VectorTarget {
    const char* label;
    float r, g, b;
};
// The pure colours at 75 % saturation (the colour bars' 75 % targets).
constexpr VectorTarget kTargets[] = {{"R", 0.875f, 0.125f, 0.125f}, {"G", 0.125f, 0.875f, 0.125f},
                               {"B", 0.125f, 0.125f, 0.875f}, {"C", 0.125f, 0.875f, 0.875f},
                               {"M", 0.875f, 0.125f, 0.875f}, {"Y", 0.875f, 0.875f, 0.125f}};
// The skin-tone line's direction, 128.2 degrees counter-clockwise from the Cb axis (y down).
constexpr float kSkinX = -0.6184084f;
// Negative because y grows downward on screen while the angle is counted upward. Together with
// kSkinX it forms a vector of length 1, so multiplying by a pixel count gives an offset of that
// many pixels.
constexpr float kSkinY = -0.7858569f;

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int RoundAway(float v) { return static_cast<int>(std::lround(v)); }

QImage BlackImage(int width, int height) {
    // A QImage with a zero side would be null, so both sides are at least 1. Index 0 of a mono
    // image is black by default.
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_Mono);
    image.fill(0);
    return image;
}

// The source pixels [first, last) that destination pixel `i` of `to` covers
// along a side of `from`: at least one.
std::pair<int, int> Covered(int i, int from, int to) {
    // The product is taken in 64 bits so that large sides cannot overflow an int. The start rounds
    // down and the end rounds up, so neighbours may share a source pixel: from 1024 to 200, pixel
    // 0 covers [0, 6) and pixel 1 covers [5, 11). When enlarging from 4 to 8, pixels 0 and 1 both
    // cover [0, 1). Both sides must be positive and i must lie below `to`.
    const auto f = static_cast<long long>(from), t = static_cast<long long>(to);
    const int first = static_cast<int>(i * f / t);
    const int last = static_cast<int>(((i + 1) * f + t - 1) / t);
    return {std::min(first, from - 1), std::clamp(last, first + 1, from)};
}

// `image` at `size`, each pixel the brightest (per channel) of the source
// pixels it covers. A waveform or parade keeps one row per level; a shorter
// pane must show every level, and sampling one row of several drops whole
// traces at some heights.
QImage ShrinkKeepingPeaks(const QImage& image, QSize size) {
    // One known 32-bit format lets the loops read a line as QRgb. The local must stay alive as
    // long as bits is in use. The caller has already ruled out a null image and an empty size.
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    QImage out(size, QImage::Format_RGB32);
    const int sw = source.width(), sh = source.height();
    std::vector<std::pair<int, int>> columns(static_cast<std::size_t>(size.width()));
    // The column ranges do not depend on the row, so they are worked out once.
    for (int x = 0; x < size.width(); ++x) columns[static_cast<std::size_t>(x)] = Covered(x, sw, size.width());
    // Per destination row: the brightest of its source rows, column by
    // column, then of each destination pixel's columns (the same maxima as
    // over the covered rectangle at once).
    std::vector<int> red(static_cast<std::size_t>(sw)), green(red.size()), blue(red.size());
    const uchar* bits = source.constBits();
    const qsizetype stride = source.bytesPerLine();
    for (int y = 0; y < size.height(); ++y) {
        const auto [top, bottom] = Covered(y, sh, size.height());
        // The first covered row overwrites the three arrays, which clears the maxima of the
        // previous destination row; the loop below then only raises them.
        const auto* first = reinterpret_cast<const QRgb*>(bits + top * stride);
        for (int sx = 0; sx < sw; ++sx) {
            red[static_cast<std::size_t>(sx)] = qRed(first[sx]);
            green[static_cast<std::size_t>(sx)] = qGreen(first[sx]);
            blue[static_cast<std::size_t>(sx)] = qBlue(first[sx]);
        }
        for (int sy = top + 1; sy < bottom; ++sy) {
            const auto* line = reinterpret_cast<const QRgb*>(bits + sy * stride);
            for (int sx = 0; sx < sw; ++sx) {
                red[static_cast<std::size_t>(sx)] = std::max(red[static_cast<std::size_t>(sx)], qRed(line[sx]));
                green[static_cast<std::size_t>(sx)] = std::max(green[static_cast<std::size_t>(sx)], qGreen(line[sx]));
                blue[static_cast<std::size_t>(sx)] = std::max(blue[static_cast<std::size_t>(sx)], qBlue(line[sx]));
            }
        }
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const auto [left, right] = columns[static_cast<std::size_t>(x)];
            int r = 0, g = 0, b = 0;
            for (int sx = left; sx < right; ++sx) {
                r = std::max(r, red[static_cast<std::size_t>(sx)]);
                g = std::max(g, green[static_cast<std::size_t>(sx)]);
                b = std::max(b, blue[static_cast<std::size_t>(sx)]);
            }
            // Channels are maximised separately, so the result can be a colour that no source
            // pixel had: red 200 over green 180 gives (200, 180, 0).
            row[x] = qRgb(r, g, b);
        }
    }
    return out;
}

QPen GraticulePen() {
    QPen pen(QColor(192, 192, 192, 224));
    pen.setWidth(1);
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::BevelJoin);
    return pen;
}

QImage ToImage(gpu::Context& context, const std::shared_ptr<gpu::Texture>& texture) {
    return TextureToQImage(context, texture.get());
}

}  // namespace

// Starts with a 1 x 1 black image instead of a null one, so the pane has something to scale before
// the first update.
ScopesVideoWidget::ScopeContents::ScopeContents() : image(BlackImage(1, 1)) {}

ScopesVideoWidget::MatchRefImages::MatchRefImages()
    : waveform(BlackImage(1, 1)), parade(BlackImage(1, 1)), vectorscope(BlackImage(1, 1)), zones(BlackImage(1, 1)) {}

// The pointer leads into this object, so callers copy the image rather than keep the pointer. An
// unknown scope trips the assertion and yields null.
const QImage* ScopesVideoWidget::MatchRefImages::imageOf(ActiveScope scope) const {
    switch (scope) {
        case ActiveScope::Waveform: return &waveform;
        case ActiveScope::Parade: return &parade;
        case ActiveScope::Vectorscope: return &vectorscope;
        case ActiveScope::Zones: return &zones;
        default: break;
    }
    VXAI_RECOVERABLE_ASSERT_MSG(false, return nullptr, "Invalid ActiveScope");
    return nullptr;
}

void ScopesVideoWidget::OvZonesParams::resize(const QRect& r) {
    int w = legend.width();
    int h = legend.height();
    // Halves the legend until it fits: a 640 pixel legend becomes 320 in a 500 pixel widget and
    // 160 in a 200 pixel one. At width 0, w falls to 0, which ends the loop and selects the empty
    // pixmap below. The width must not be negative, because w never drops below 0.
    while (w > r.width()) {
        w /= 2;
        h /= 2;
    }
    scaledLegend = legend.isNull() || w <= 0 || h <= 0
                       ? QPixmap()
                       : legend.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Centres the legend at the bottom: in an 800 pixel widget with w = 640, x is 399 - 320 = 79.
    position = QPoint((r.left() + r.right()) / 2 - w / 2, r.bottom() - h);
}

ScopesVideoWidget::ScopesVideoWidget(QWidget* parent) : QWidget(parent) {
    const QPixmap legend(kLegendResource);
    // If the resource does not load, the legend stays null, resize() leaves scaledLegend null and
    // paintEvent() skips it. The smooth scaling happens once here; later sizes are derived from
    // this copy.
    if (!legend.isNull())
        _zones.legend = legend.scaledToWidth(kLegendWidth, Qt::SmoothTransformation);
    updateInternal();
}

ScopesVideoWidget::~ScopesVideoWidget() = default;

void ScopesVideoWidget::initialize(const AppToUI* facade) {
    // Set before the bindings, because the callbacks fetch the GPU context through it. The facade
    // must not be null, as it is dereferenced right below.
    _appToUi = facade;
    _scopeSubscription = facade->updateScopesFn.bind([this](const gpu::Texture* t) { onScopeImage(t); });
    _referenceSubscription = facade->referenceScopePreviewFn.bind(
        [this](std::shared_ptr<msg::ReferenceScopePreviewCompleted> images) {
            if (images) onReferenceScopes(*images);
        });
    _referenceClearSubscription = facade->clearReferenceScopesFn.bind([this] { onReferenceCleared(); });
}

void ScopesVideoWidget::onScopeImage(const gpu::Texture* texture) {
    gpu::Context* context = _appToUi ? _appToUi->getGPUContext() : nullptr;
    // The texture is read into an image at once and its pointer is not kept. Without a texture or
    // a context the pane turns black, at the widget's size.
    if (texture && context) {
        _panes[0].image = TextureTexelsToQImage(*context, *texture);
    } else {
        _panes[0].image = BlackImage(width(), height());
    }
    updateInternal();
}

void ScopesVideoWidget::onReferenceScopes(const msg::ReferenceScopePreviewCompleted& images) {
    gpu::Context* context = _appToUi ? _appToUi->getGPUContext() : nullptr;
    // Without a context the earlier reference images stay. Otherwise the images for the four
    // scopes are converted together, so a later scope change can pick its reference without a new
    // message.
    if (!context) return;
    _reference.waveform = ToImage(*context, images.waveform);
    _reference.parade = ToImage(*context, images.parade);
    _reference.vectorscope = ToImage(*context, images.vectorscope);
    _reference.zones = ToImage(*context, images.zones);
    updateInternal();
}

void ScopesVideoWidget::onReferenceCleared() {
    // A fresh object brings back the 1 x 1 black images, so in Dual mode the reference pane goes
    // black.
    _reference = MatchRefImages();
    updateInternal();
}

void ScopesVideoWidget::postScopeChanged() const {
    // Scope and pane state travel together, so the receiver gets the full choice whichever of the
    // two changed.
    SendToAppAsync(Message{Target_App, uievent::ScopeChanged{static_cast<std::int32_t>(_activeScope),
                                                             static_cast<std::int32_t>(_state)}},
                   0);
}

void ScopesVideoWidget::setActiveScope(ActiveScope scope) {
    // The early return keeps a repeated choice from posting another message. After a real change
    // only the rectangles are recomputed here; pixmaps are rebuilt by updateInternal(), on the
    // next image, reference change or resize.
    if (scope == _activeScope) return;
    _activeScope = scope;
    postScopeChanged();
    updateContentsRect();
}

void ScopesVideoWidget::setScopeState(SingleDualToneState state) {
    if (state == _state) return;
    _state = state;
    postScopeChanged();
    updateContentsRect();
}

void ScopesVideoWidget::updateAppToUi() { postScopeChanged(); }

QRect ScopesVideoWidget::getContentRect() const {
    // QRect built from two points includes both corners, hence the - 1 terms. A 400 x 216 widget
    // gives the waveform (64, 8) to (399, 207), which is 336 x 200; the vectorscope and zones use
    // the full 400 x 216.
    const int w = width();
    const int h = height();
    if (_activeScope == ActiveScope::Waveform || _activeScope == ActiveScope::Parade)
        return QRect(QPoint(kScaleLeft, kScaleMargin), QPoint(w - 1, h - 1 - kScaleMargin));
    return QRect(QPoint(0, 0), QPoint(w - 1, h - 1));
}

void ScopesVideoWidget::updateContentsRect() {
    const QRect content = getContentRect();
    // In Single mode pane 1 keeps its old rectangle and image, which are renewed on the return to
    // Dual.
    if (_state == SingleDualToneState::Single) {
        _panes[0].rect = content;
        return;
    }
    if (const QImage* reference = _reference.imageOf(_activeScope)) _panes[1].image = *reference;
    const auto [left, right] = SplitRectangle(content, RectangleSplitMode::SideBySide);
    _panes[0].rect = left;
    _panes[1].rect = right;
}

void ScopesVideoWidget::updateInternal() {
    // Has to come first on each pass: the Zones case below shrinks pane.rect to the fitted image,
    // and without a reset the next pass would start from the shrunken rectangle.
    updateContentsRect();
    for (int i = 0; i < visiblePanes(); ++i) {
        ScopeContents& pane = _panes[static_cast<std::size_t>(i)];
        const QSize size = pane.rect.size();
        // An empty pixmap marks a pane that paintEvent() leaves out.
        if (pane.image.isNull() || size.width() <= 0 || size.height() <= 0) {
            pane.pixmap = QPixmap();
            continue;
        }
        switch (_activeScope) {
            case ActiveScope::Vectorscope: {
                // The plot must stay square, so the shorter side decides: a 400 x 300 pane gives
                // 300 x 300. Here pane.rect is left alone; drawVectorscope() does the centring.
                const int side = std::min(size.width(), size.height());
                pane.pixmap = QPixmap::fromImage(pane.image).scaled(side, side, Qt::IgnoreAspectRatio,
                                                                    Qt::FastTransformation);
                break;
            }
            case ActiveScope::Zones: {
                pane.pixmap = QPixmap::fromImage(pane.image).scaled(size, Qt::KeepAspectRatio, Qt::FastTransformation);
                // In Dual mode the left image is pushed right and the right one left, so the two
                // meet in the middle.
                const HorizontalAlign align = _state == SingleDualToneState::Single ? HorizontalAlign::Center
                                              : i == 0                              ? HorizontalAlign::Right
                                                                                    : HorizontalAlign::Left;
                pane.rect = GetAdjustedImageRectangle(pane.rect, pane.pixmap.rect(), align);
                break;
            }
            default: pane.pixmap = QPixmap::fromImage(ShrinkKeepingPeaks(pane.image, size)); break;
        }
    }
    update();
}

void ScopesVideoWidget::resizeEvent(QResizeEvent* event) {
    // The legend is fitted to the whole widget, not to a pane. The application is told the new
    // size, while updateInternal() rescales the images already held so that the display fits
    // before a new one arrives.
    _zones.resize(QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)));
    SendToAppAsync(Message{Target_App, uievent::ScopePaneSizeChange{glm::ivec2(width(), height())}}, 0);
    QWidget::resizeEvent(event);
    updateInternal();
}

void ScopesVideoWidget::drawLevelScale(QPainter& painter) const {
    const int w = width();
    const int h = height();
    painter.setPen(GraticulePen());
    painter.setBrush(Qt::NoBrush);
    painter.setFont(CreateFont(12, false, std::nullopt));
    const float base = static_cast<float>(h - kScaleMargin);
    // Nine lines make eight gaps. With h = 216 the base is 208 and the step 25, so label 0 sits at
    // y = 208, 512 at 108 and 1023 at 8. The lines run to the widget's right edge and so cross
    // both panes in Dual mode.
    const float step = static_cast<float>(h - 2 * kScaleMargin) / 8.0f;
    for (int k = 0; k <= 8; ++k) {
        const int y = RoundAway(base - static_cast<float>(k) * step);
        painter.drawLine(56, y, w, y);
        painter.drawText(QRect(QPoint(16, y - 8), QPoint(47, y + 7)), Qt::AlignRight | Qt::AlignVCenter,
                         kScaleLabels[k]);
    }
    painter.drawLine(kScaleLeft, kScaleMargin, kScaleLeft, h - kScaleMargin);
}

void ScopesVideoWidget::drawVectorscope(QPainter& painter, const ScopeContents& pane) const {
    if (pane.pixmap.isNull()) return;
    const QRect placed = GetCenteredImageRectangle(pane.rect, pane.pixmap.rect());
    // The translation makes the pixmap's corner the origin for what follows. Without the matching
    // restore(), the second pane and later drawing would be shifted.
    painter.save();
    painter.translate(placed.topLeft());
    painter.drawPixmap(0, 0, pane.pixmap);
    painter.setFont(CreateFont(12, true, std::nullopt));
    painter.setPen(GraticulePen());
    painter.setBrush(Qt::NoBrush);
    const int s = pane.pixmap.width();
    const QRect square(0, 0, s, s);
    const int o = RoundAway(GetRadius(square) / 10.0f);
    // Ten circles, each o pixels further in on every side. With s = 300 and o = 15, k = 0 spans 0
    // to 299 and k = 9 spans 135 to 164.
    for (int k = 0; k <= 9; ++k)
        painter.drawEllipse(QRect(QPoint(k * o, k * o), QPoint(s - 1 - k * o, s - 1 - k * o)));
    const float side = static_cast<float>(s);
    for (const VectorTarget& target : kTargets) {
        float cb = 0.0f, cr = 0.0f;
        // Writes cb and cr, which are then used as fractions of the side, with cr counted from the
        // bottom. For s = 300, cb = 0.25 and cr = 0.8 would put the box around (75, 60).
        color::Rgb709ToVideoChroma(target.r, target.g, target.b, cb, cr);
        const int x = RoundAway(side * cb);
        const int y = s - RoundAway(side * cr);
        const QRect box(QPoint(x - 8, y - 8), QPoint(x + 7, y + 7));
        painter.drawRect(box);
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, QString::fromLatin1(target.label));
    }
    // The skin-tone line runs from one ring step off the centre to ten. With s = 300 and o = 15, c
    // is 149 and the line goes from (140, 137) to (56, 31).
    const float c = static_cast<float>((s - 1) / 2);
    const float of = static_cast<float>(o);
    painter.drawLine(QPoint(RoundAway(c + of * kSkinX), RoundAway(c + of * kSkinY)),
                     QPoint(RoundAway(c + 10.0f * of * kSkinX), RoundAway(c + 10.0f * of * kSkinY)));
    painter.restore();
}

void ScopesVideoWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::black);
    // Covers the whole widget first, since the panes may leave margins or be skipped when their
    // pixmap is null.
    painter.drawRect(QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)));
    for (int i = 0; i < visiblePanes(); ++i) {
        const ScopeContents& pane = _panes[static_cast<std::size_t>(i)];
        switch (_activeScope) {
            case ActiveScope::Waveform:
            case ActiveScope::Parade:
            case ActiveScope::Zones:
                if (!pane.pixmap.isNull()) painter.drawPixmap(pane.rect, pane.pixmap, pane.pixmap.rect());
                break;
            case ActiveScope::Vectorscope: drawVectorscope(painter, pane); break;
            default: VXAI_RECOVERABLE_ASSERT_MSG(false, continue, "Invalid active scope");
        }
    }
    // Drawn after the panes so that the scale and the legend lie on top of the images.
    if (_activeScope == ActiveScope::Waveform || _activeScope == ActiveScope::Parade)
        drawLevelScale(painter);
    else if (_activeScope == ActiveScope::Zones && !_zones.scaledLegend.isNull())
        painter.drawPixmap(_zones.position, _zones.scaledLegend);
}

}  // namespace vxai
