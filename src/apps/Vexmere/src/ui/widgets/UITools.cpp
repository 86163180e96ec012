/*
 * Converts pictures between CPU images, raw buffers, GPU textures and Qt images, and holds small
 * drawing, layout, file and desktop helpers for widgets. Covers are packed as JPEG inside LZ4, and
 * the thumbnail function undoes those two steps in reverse. Many failures show only in the return
 * value, as a null image, an empty optional, false or a plain black or white picture, so callers
 * have to look at what they get. The one object that lives on after a call is the width keeper of
 * a scrolling pane, which belongs to that pane.
 */
#include "ui/widgets/UITools.h"

#include "app-context/facade/AppToUI.h"
#include "Shared/X01Doc.h"

#include "ui/widgets/ApplicationPaths.h"
#include "ui/widgets/DesktopOps.h"
#include "ui/widgets/Styles.h"

#include "Util/Assert.h"
#include "Util/Base64.h"
#include "Util/Compression.h"
#include "Util/Log.h"

#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QLayout>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTemporaryFile>
#include <QTextStream>
#include <QWidget>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vxai {

namespace {

// NaN reads as 0.
float Clamp01(float v) { return !(v > 0.0f) ? 0.0f : (v >= 1.0f ? 1.0f : v); }

QImage BlackRgb888(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(Qt::black);
    return image;
}

// One bit a pixel: each bit is an index into the two-entry colour table, so filling with 0 picks
// black. Without the table the meaning of the bits would be left to Qt.
QImage BlackMono(int width, int height) {
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(0);
    return image;
}

QPixmap WhiteSwatch() {
    QImage white(2, 2, QImage::Format_RGB888);
    white.fill(Qt::white);
    return QPixmap::fromImage(white);
}

// A view, not a copy: the byte array has to outlive the span and stay unchanged while it is used.
std::span<const std::byte> Bytes(const QByteArray& bytes) {
    return {reinterpret_cast<const std::byte*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

// The JPEG of `image`; empty when Qt cannot encode it.
std::optional<QByteArray> EncodeJpeg(const QImage& image, const char* format) {
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The conversion drops any alpha and gives the encoder one known layout. Quality -1 is Qt's
    // default. A save that reports success but wrote nothing also counts as a failure.
    if (!image.convertToFormat(QImage::Format_RGB888).save(&buffer, format, -1) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

// Rounds to the nearest step, so 0.5 becomes 127.5 and then 128. Values outside 0 to 1 are clamped
// first: 1.2 gives 306, which ends as 255.
int Channel255(float v) { return static_cast<int>(std::round(std::clamp(v * 255.0f, 0.0f, 255.0f))); }

// Bars of `colours`, each rectangle reaching the right edge, later bars over earlier ones.
QPixmap PaintBars(int width, int height, const std::vector<glm::vec3>& colours) {
    if (colours.empty() || width <= 0 || height <= 0) return WhiteSwatch();
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(Qt::black);
    {
        // The inner block ends the painter before the image is turned into a pixmap.
        QPainter painter(&image);
        // Whole-number division: 3 colours on 100 pixels give a step of 33, so bars start at 0, 33
        // and 66 and the last one also takes the spare pixel. With more colours than pixels the
        // step is 0 and only the last colour shows.
        const int step = width / static_cast<int>(colours.size());
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const glm::vec3& c = colours[i];
            painter.setBrush(QColor(Channel255(c.r), Channel255(c.g), Channel255(c.b)));
            // The width is not reduced for later bars; what passes the right edge is clipped. The
            // 1 taken off width and height keeps the painter's default one-pixel outline of the
            // first bar inside the image.
            const QRect bar(static_cast<int>(i) * step, 0, width - 1, height - 1);
            painter.drawRects(&bar, 1);
        }
    }
    return QPixmap::fromImage(image);
}

}  // namespace

// ---- Image tools -------------------------------------------------------------

QImage CpuImageToQImage(const CPUImage& image) {
    const int width = image.size().x;
    const int height = image.size().y;
    const int channels = image.nChannels();
    const std::int64_t stride = image.pixelStride();
    QImage out(width, height, QImage::Format_RGB888);
    // Two layouts are handled, told apart by bytes per pixel: 12 for three floats and 3 for three
    // bytes.
    if (channels == 3 && stride == 12) {
        const std::vector<glm::vec3> pixels = image.readToRGBPixels();
        for (int y = 0; y < height; ++y) {
            uchar* row = out.scanLine(y);
            for (int x = 0; x < width; ++x) {
                const glm::vec3& p = pixels[static_cast<std::size_t>(y) * width + x];
                // Truncates where Channel255 rounds: 0.5 becomes 127 here, not 128. Clamping first
                // keeps the cast to a byte in range, also for NaN.
                for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<uchar>(Clamp01(p[c]) * 255.0f);
            }
        }
        return out;
    }
    if (channels == 3 && stride == 3) {
        std::vector<std::byte> packed(static_cast<std::size_t>(width) * height * 3);
        image.read(packed);
        // Copied line by line because QImage pads each line to a multiple of 4 bytes: a width of 5
        // has 15 bytes of pixels in a 16-byte line. One copy of the whole block would slant the
        // picture.
        for (int y = 0; y < height; ++y)
            std::memcpy(out.scanLine(y), packed.data() + static_cast<std::size_t>(y) * width * 3,
                        static_cast<std::size_t>(width) * 3);
        return out;
    }
    VXAI_RECOVERABLE_ASSERT_MSG(false, return BlackRgb888(width, height), "Unexpected CPU image format {} x {}",
                                channels, stride);
}

std::unique_ptr<CPUImage> QImageToCpuImage(const QImage& image, bool asFloat) {
    // Precondition: callers convert to RGB888 first, since the row copy below relies on 3 bytes a
    // pixel.
    if (image.format() != QImage::Format_RGB888) {
        Log()->error("Unsupported QImage Format {}", static_cast<int>(image.format()));
        VXAI_ASSERT(false);
    }
    const int width = image.width();
    const int height = image.height();
    if (asFloat) {
        std::vector<glm::vec3> pixels;
        pixels.reserve(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The float accessors return channels from 0 to 1, so a byte of 255 becomes 1.0.
                const QColor c = image.pixelColor(x, y);
                pixels.emplace_back(c.redF(), c.greenF(), c.blueF());
            }
        return CPUImage::createFromRGBPixels(pixels, {width, height});
    }
    auto out = CPUImage::createUninitialized(width, height, PixelFormat::RGB24);
    if (!out) return nullptr;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::vector<std::byte> rows(rowBytes * height);
    // Strips QImage's line padding, so the buffer is packed and its stride is exactly three times
    // the width, as passed on below.
    for (int y = 0; y < height; ++y) std::memcpy(rows.data() + rowBytes * y, image.constScanLine(y), rowBytes);
    if (!out->setPixelsRGBA24({width, height}, rows, static_cast<int>(rowBytes))) return nullptr;
    return out;
}

QImage::Format TexelFormatToQImageFormat(TexelFormat format) {
    switch (format) {
        case TexelFormat::RGBA32F: return QImage::Format_RGBA32FPx4;
        case TexelFormat::RGBA8UB: return QImage::Format_RGBA8888;
        case TexelFormat::A2BGR10: return QImage::Format_BGR30;
        // A known format without a counterpart here: it yields the invalid format quietly, while a
        // value not listed also trips the assertion. Callers have to test for Format_Invalid.
        case TexelFormat::BGRA8UB: return QImage::Format_Invalid;
        default: break;
    }
    VXAI_ASSERT_MSG(false, "Invalid Format");
    return QImage::Format_Invalid;
}

QImage RawImageToQImage(const RawImage& image, bool deepCopy) {
    const QImage::Format format = TexelFormatToQImageFormat(image.texelFormat);
    const int width = image.size.x;
    const int height = image.size.y;
    // A negative width is raised to 0 before the cast; otherwise it would wrap round to a huge
    // unsigned size.
    const std::size_t rowBytes = static_cast<std::size_t>(std::max(width, 0)) * gpu::BytesPerTexel(image.texelFormat);
    // The buffer must hold every row: a 4 x 2 picture with 4 bytes a texel needs 32 bytes. A
    // longer buffer is accepted and its tail ignored.
    if (format == QImage::Format_Invalid || width <= 0 || height <= 0 || image.data.size() < rowBytes * height)
        return QImage();
    QImage wrapped(reinterpret_cast<const uchar*>(image.data.data()), width, height,
                   static_cast<qsizetype>(rowBytes), format);
    // Without the deep copy the QImage only points into the raw image's data, so that data has to
    // stay alive and in place as long as the QImage or a shared copy of it is used.
    return deepCopy ? wrapped.copy() : wrapped;
}

QImage TextureTexelsToQImage(gpu::Context& context, const gpu::Texture& texture) {
    const TexelFormat texels = texture.texelFormat();
    // Filtering here keeps unsupported formats away from the assertion in
    // TexelFormatToQImageFormat; the caller just gets a null image.
    if (texels != TexelFormat::RGBA32F && texels != TexelFormat::RGBA8UB && texels != TexelFormat::A2BGR10)
        return QImage();
    const glm::ivec3 size = texture.size();
    if (size.z > 1 || size.x <= 0 || size.y <= 0) return QImage();
    QImage image(size.x, size.y, TexelFormatToQImageFormat(texels));
    // Rows of 4 or 16 bytes a texel: the image's lines are as packed as the texture's.
    if (image.isNull() || image.bytesPerLine() != static_cast<qsizetype>(size.x) * gpu::BytesPerTexel(texels))
        return QImage();
    texture.syncWithHost(context);
    // Reads straight into the QImage's own memory with no row-by-row step, which works only
    // because the line length was checked above. The sync with the host has to come before it.
    texture.read(std::as_writable_bytes(std::span(image.bits(), static_cast<std::size_t>(image.sizeInBytes()))));
    return image;
}

QImage TextureToQImage(gpu::Context& context, const std::optional<gpu::Texture>& texture) {
    return TextureToQImage(context, texture ? &*texture : nullptr);
}

QImage TextureToQImage(gpu::Context& context, const gpu::Texture* texture) {
    // No texture gives a 1 x 1 black picture, but a failed read-back gives a null image, so the
    // two cases can be told apart.
    if (!texture) return BlackMono(1, 1);
    const auto image = CPUImage::createFromTexture(context, *texture, false);
    return image ? CpuImageToQImage(*image) : QImage();
}

QImage GenerateShowLookThumbnail(std::span<const std::byte> cover, int width, int height) {
    std::unique_ptr<CPUImage> decoded;
    // Undoes GenerateCompressedAlbumCover in its non-base64 form: LZ4 first, then the JPEG. The
    // byte limit caps how much a cover may decode to. A failure in either step leaves `decoded`
    // null and ends in the black picture.
    if (auto jpeg = DecompressLZ4Safe(cover)) decoded = CPUImage::createFromMemoryFile("jpg", *jpeg, kMaxCoverDecodedBytes);
    if (!decoded) {
        Log()->warn("Could not Decompress Image Data");
        return BlackMono(width, height);
    }
    const QImage image = CpuImageToQImage(*decoded);
    // The height counts only for the black fallback; here it follows from the picture's own
    // proportions. A 480 x 270 cover at width 240 comes out 135 high. A width of 0 or less returns
    // the full size.
    return width > 0 ? image.scaledToWidth(width, Qt::FastTransformation) : image;
}

std::optional<std::vector<std::byte>> GenerateCompressedAlbumCover(const RawImage& image) {
    // The shallow form is enough, as the JPEG is finished while the raw image is still there. An
    // unusable raw image becomes a null QImage, which EncodeJpeg turns into an empty result.
    const auto jpeg = EncodeJpeg(RawImageToQImage(image, false), "JPEG");
    if (!jpeg) return std::nullopt;
    return CompressLZ4Safe(Bytes(*jpeg));
}

std::optional<std::vector<std::byte>> GenerateCompressedAlbumCover(const QImage& image, bool asBase64,
                                                                   const std::optional<glm::ivec2>& size) {
    const glm::ivec2 target = size.value_or(glm::ivec2(kAlbumCoverWidth, kAlbumCoverHeight));
    if (image.isNull()) return std::nullopt;
    // Stretches to exactly the target size, so a picture with other proportions is distorted
    // rather than cropped or given borders.
    const auto jpeg =
        EncodeJpeg(image.scaled(target.x, target.y, Qt::IgnoreAspectRatio, Qt::FastTransformation), "jpg");
    if (!jpeg) return std::nullopt;
    auto compressed = CompressLZ4Safe(Bytes(*jpeg));
    // A failed compression leaves here as well, as an empty optional, so the base64 step below can
    // rely on having data.
    if (!compressed || !asBase64) return compressed;
    const std::string text = base64encode(*compressed);
    std::vector<std::byte> bytes(text.size());
    // The text is stored as plain bytes without a terminating zero; its length is the vector's
    // size.
    std::memcpy(bytes.data(), text.data(), text.size());
    return bytes;
}

// The optional is always filled: an empty colour list or a size of 0 gives the small white swatch
// instead.
std::optional<QPixmap> CreateDominantClrPixmap(int width, int height, const std::vector<glm::vec3>& colours) {
    return PaintBars(width, height, colours);
}

QPixmap CreateSwatchForColors(const std::vector<glm::vec3>& colours, int width, int height) {
    return PaintBars(width, height, colours);
}

// The image is taken by value, so the caller's picture stays as it was. Only the alpha of each
// pixel matters as the shape; its old colour is thrown away.
QImage ChangeFlatImageColor(QImage image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const float a = image.pixelColor(x, y).alphaF();
            // Fully transparent pixels have nothing to tint and are left alone.
            if (a == 0.0f) continue;
            image.setPixelColor(x, y, QColor::fromRgbF(colour.redF() * a, colour.greenF() * a, colour.blueF() * a,
                                                       colour.alphaF() * a));
        }
    return image;
}

QImage CreateImageFromResource(const QString& path, const QSize& size) {
    // Going through QIcon lets a vector icon be drawn at the requested size. Qt may return a
    // smaller pixmap than asked for when the source is smaller, so callers should use the image's
    // real size.
    const QImage img = QIcon(path).pixmap(size, QIcon::Normal, QIcon::Off).toImage();
    VXAI_ASSERT(!img.isNull());
    return img;
}

QPixmap ScalePixmap(float factor, const QPixmap& pixmap) {
    return pixmap.scaled(static_cast<int>(pixmap.width() * factor), static_cast<int>(pixmap.height() * factor),
                         Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

namespace {
// The smaller of the two ratios limits the scale. A 200 x 100 picture in a 100 x 100 target has
// ratios 0.5 and 1, so it is scaled by width to 100 x 50. Small pictures are enlarged too. The
// picture must not be null, or the divisions would be by zero; both callers check.
template <typename Picture>
Picture FitInside(const QSize& target, const Picture& picture) {
    const double rw = static_cast<double>(target.width()) / picture.width();
    const double rh = static_cast<double>(target.height()) / picture.height();
    return rh >= rw ? picture.scaledToWidth(target.width(), Qt::FastTransformation)
                    : picture.scaledToHeight(target.height(), Qt::FastTransformation);
}
}  // namespace

QImage ResizeImageKeepRatio(const QSize& target, const QImage& image) {
    return image.isNull() ? image : FitInside(target, image);
}
QPixmap ResizeImageKeepRatio(const QSize& target, const QPixmap& pixmap) {
    return pixmap.isNull() ? pixmap : FitInside(target, pixmap);
}

QSize GetPreferredSizeKeepAspectRatio(const QSize& imageSize, const QSize& bounds) {
    if (imageSize.width() <= 0 || imageSize.height() <= 0) return QSize(0, 0);
    const float aspect = static_cast<float>(imageSize.width()) / static_cast<float>(imageSize.height());
    const auto bw = static_cast<float>(bounds.width());
    const auto bh = static_cast<float>(bounds.height());
    float width = 0.0f;
    float height = 0.0f;
    // First fills the bound of the longer side, then shrinks both sides by the same factor if the
    // other one sticks out. For 1920 x 1080 in 100 x 50: 100 x 56.25 is 1.125 times too high,
    // which gives 88.9 x 50 and rounds to 89 x 50.
    if (imageSize.width() > imageSize.height()) {
        width = bw;
        height = bw / aspect;
        if (const float q = height / bh; q > 1.0f) {
            width /= q;
            height /= q;
        }
    } else {
        height = bh;
        width = aspect * bh;
        if (const float q = width / bw; q > 1.0f) {
            width /= q;
            height /= q;
        }
    }
    return QSize(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
}

// ---- Layout, font and desktop helpers -----------------------------------------

QRect GetCenteredImageRectangle(const QRect& widgetRect, const QRect& imgRect) {
    // An image too large in either direction gets the whole widget rectangle, so the result never
    // leaves the widget but may have other proportions than the image.
    if (imgRect.width() > widgetRect.width() || imgRect.height() > widgetRect.height()) return widgetRect;
    return QRect(widgetRect.left() + (widgetRect.width() - imgRect.width()) / 2,
                 widgetRect.top() + (widgetRect.height() - imgRect.height()) / 2, imgRect.width(), imgRect.height());
}

QRect GetAdjustedImageRectangle(const QRect& widgetRect, const QRect& imgRect, HorizontalAlign align) {
    // Unlike GetCenteredImageRectangle, this one requires that the image fits. With 100 pixels for
    // an image 60 wide, 40 are spare and the left offset is 0, 20 or 40; vertically it is always
    // centred.
    VXAI_ASSERT(imgRect.width() <= widgetRect.width() && imgRect.height() <= widgetRect.height());
    const int spare = widgetRect.width() - imgRect.width();
    const int left = align == HorizontalAlign::Left ? 0 : align == HorizontalAlign::Right ? spare : spare / 2;
    return QRect(widgetRect.left() + left, widgetRect.top() + (widgetRect.height() - imgRect.height()) / 2,
                 imgRect.width(), imgRect.height());
}

// A positive margin shrinks the rectangle on all four sides: 100 x 50 with margin 5 becomes 90 x
// 40. A negative one grows it.
QRect AdjustedRect(const QRect& rect, int margin) { return rect.adjusted(margin, margin, -margin, -margin); }

// Both parts have the same size, so an odd extent leaves one line over: a width of 101 gives two
// parts of 50, and the last column belongs to neither.
std::pair<QRect, QRect> SplitRectangle(const QRect& rect, RectangleSplitMode mode) {
    if (mode == RectangleSplitMode::SideBySide) {
        const int half = rect.width() / 2;
        return {QRect(rect.left(), rect.top(), half, rect.height()),
                QRect(rect.left() + half, rect.top(), half, rect.height())};
    }
    const int half = rect.height() / 2;
    return {QRect(rect.left(), rect.top(), rect.width(), half),
            QRect(rect.left(), rect.top() + half, rect.width(), half)};
}

// QRect's bottom is top + height - 1, so this is half of the height less one: a height of 41 gives
// 20.
float GetRadius(const QRect& rect) { return static_cast<float>(std::abs(rect.top() - rect.bottom())) * 0.5f; }

QFont CreateFont(int pixelSize, bool bold, const std::optional<QString>& family) {
    QFont font(family.value_or(QString(kDefaultFontFamily)));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setPixelSize(pixelSize);
    return font;
}

// For use inside the widget's own paintEvent, as Qt allows painting on a widget only there. A
// QWidget subclass with its own paintEvent needs this call for its style sheet background to
// appear.
void DrawStyleSheetBackground(QWidget* widget) {
    QStyleOption option;
    option.initFrom(widget);
    QPainter painter(widget);
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

void SetFontForWidget(QWidget* widget, int pixelSize, bool bold) {
    widget->setFont(CreateFont(pixelSize, bold, std::nullopt));
}

// Passing the owner to the constructor installs the grid on it, so the owner must not have a
// layout yet. A null name or a negative spacing leaves Qt's default.
QGridLayout* NamedGrid(QWidget* owner, const char* name, QMargins margins, int spacing) {
    auto* grid = new QGridLayout(owner);
    if (name) grid->setObjectName(name);
    if (spacing >= 0) grid->setSpacing(spacing);
    grid->setContentsMargins(margins);
    return grid;
}

namespace {

// Keeps a pane that does not scroll across as wide as its content and, while
// it shows, its vertical scroll bar.
class PaneWidthFollowsBar final : public QObject {
public:
    // Being a child of the pane, the object is deleted with it. The pane needs its content before
    // this runs, because fit() reads it at once.
    explicit PaneWidthFollowsBar(QScrollArea* pane) : QObject(pane), _pane(pane) {
        pane->verticalScrollBar()->installEventFilter(this);
        fit();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        // The bar shows and hides while the pane lays out its viewport: the
        // new width comes after, or the viewport would keep the old one.
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            QMetaObject::invokeMethod(this, &PaneWidthFollowsBar::fit, Qt::QueuedConnection);
        // Only watches: returning false lets the bar handle the event as usual.
        return false;
    }

private:
    void fit() {
        const QWidget* content = _pane->widget();
        const QScrollBar* bar = _pane->verticalScrollBar();
        // Example: content with a minimum width of 200 but a size hint of 220, a visible bar of 10
        // and no frame gives 230. isVisibleTo asks whether the bar would show along with the pane,
        // so the sum also holds before the window is on screen.
        const int width = std::max(content->minimumWidth(), content->minimumSizeHint().width()) +
                          (bar->isVisibleTo(_pane) ? bar->sizeHint().width() : 0) + 2 * _pane->frameWidth();
        _pane->setFixedWidth(width);
    }

    QScrollArea* _pane;
};

}  // namespace

// The pane is returned without a parent, so the caller has to place it in a layout or otherwise
// own it. It takes ownership of the content.
QScrollArea* ScrollingPane(QWidget* content, const char* name, bool scrollsAcross) {
    auto* pane = new QScrollArea();
    pane->setObjectName(name);
    pane->setFrameShape(QFrame::NoFrame);
    pane->setStyleSheet(QString(styles::kScrollBarVerticalStyle) + styles::kScrollBarHorizontalStyle);
    pane->setWidgetResizable(true);
    pane->setWidget(content);
    // The scroll area fills its viewport and the content with the palette's
    // colour; the panel's own backdrop shows instead.
    pane->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which switches this fill on for the content.
    content->setAutoFillBackground(false);
    if (!scrollsAcross) {
        pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        new PaneWidthFollowsBar(pane);
    }
    return pane;
}

std::vector<std::shared_ptr<const X01Doc>> OutputTransformsByName(const AppToUI& appToUi) {
    std::vector<std::shared_ptr<const X01Doc>> docs = appToUi.getLUTCacheOdtDocs();
    // Empty entries go first because the comparison below reads the name of each document. The
    // sort is stable, so documents of equal name keep the order they arrived in.
    std::erase(docs, nullptr);
    std::stable_sort(docs.begin(), docs.end(), [](const auto& a, const auto& b) { return a->name < b->name; });
    return docs;
}

void SwapVisibleWidget(QLayout* layout, QWidget* current, QWidget* next) {
    // Leaving a layout does not hide a widget, so without this it would stay drawn at its old
    // place. It is not deleted either and can be swapped back in later.
    current->hide();
    layout->removeWidget(current);
    layout->addWidget(next);
    next->show();
    layout->update();
}

void DeleteAllChildren(QWidget* widget) {
    widget->setUpdatesEnabled(false);
    // Only direct children are listed, since each takes its own descendants along; a deeper list
    // would hold pointers that are already deleted. The widget's layout is not a QWidget and
    // stays.
    const auto children = widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // Deletes at once rather than through the event loop, so this must not be called from a
    // handler of one of these children.
    for (QWidget* child : children) delete child;
    widget->setUpdatesEnabled(true);
}

QString GetDateTime() { return QDateTime::currentDateTime().toString("dd.MM.yyyy hh:mm:ss"); }

std::optional<QString> ReadFromFile(const QString& path) {
    QFile file(path);
    // An empty optional means the file could not be opened; an empty file gives an empty string.
    // Text mode turns Windows line ends into plain newlines.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    QTextStream stream(&file);
    return stream.readAll();
}

std::filesystem::path QStringToStdPath(const QString& text) { return std::filesystem::path(text.toUtf8().toStdString()); }

std::vector<std::filesystem::path> QStringListToStdPathVector(const QStringList& list) {
    std::vector<std::filesystem::path> paths;
    for (const QString& text : list) paths.push_back(QStringToStdPath(text));
    return paths;
}

std::vector<std::string> QStringListToStdVector(const QStringList& list) {
    std::vector<std::string> texts;
    for (const QString& text : list) texts.push_back(text.toUtf8().toStdString());
    return texts;
}

// A file is shown by its folder: the file manager is never asked to open a file.
void OpenInExplorerOrFinder(const QDir& folder) {
    const QFileInfo info(folder.path());
    // If the path names a file, its parent folder is shown. A path that does not exist is not a
    // file and is passed on unchanged.
    GetDesktopOps().revealFolder(info.isFile() ? info.absoluteDir() : folder);
}

// Other programs cannot read Qt's built-in resources, so the content is first copied to a real
// file in the temp folder, under its own name, and that copy is opened.
bool OpenLocalResource(const QString& resourcePath) {
    QFile resource(resourcePath);
    if (!resource.open(QIODevice::ReadOnly)) {
        qWarning() << "Failed to open resource:" << resourcePath;
        return false;
    }
    QDir folder;
    try {
        folder = GetTempFolder();
    } catch (const FolderUnavailable& e) {
        qWarning() << "Failed to create temporary file:" << e.folder();
        return false;
    }
    const QString destination = folder.filePath(QFileInfo(resourcePath).fileName());
    // Written beside its place, then renamed over it: a link or file at the
    // name is replaced, never written through.
    QTemporaryFile copy(folder.filePath("resource-XXXXXX"));
    const QByteArray bytes = resource.readAll();
    // The flush brings out write errors such as a full disk now, before an incomplete copy could
    // take the final name.
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush()) {
        qWarning() << "Failed to create temporary file:" << destination;
        return false;
    }
    copy.close();
    if (std::rename(QFile::encodeName(copy.fileName()).constData(), QFile::encodeName(destination).constData()) != 0) {
        qWarning() << "Failed to create temporary file:" << destination;
        return false;
    }
    // Only after the rename succeeded: on each earlier return the temporary file is still removed
    // by its destructor.
    copy.setAutoRemove(false);
    return GetDesktopOps().openLocalFile(destination);
}

namespace debugUi {

// The pen is 2 wide and centred on the edge, so the border also covers pixels just outside the
// rectangle. A brush already set on the painter would fill it.
void DrawDebugBorder(const QRect& rect, QPainter& painter, const QColor& colour) {
    painter.save();
    painter.setPen(QPen(QBrush(colour), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(rect);
    painter.restore();
}

std::unique_ptr<CPUImage> CreateDebugCpuImage(const QSize& size, const std::optional<QColor>& colour) {
    auto image = CPUImage::createUninitialized(size.width(), size.height(), PixelFormat::RGB24);
    if (!image) return nullptr;
    const std::size_t count = static_cast<std::size_t>(size.width()) * size.height() * 3;
    std::vector<std::byte> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (colour) {
            // The position modulo 3 selects the channel: byte 4 gives 1, the green of the second
            // pixel.
            const int c = i % 3 == 0 ? colour->red() : i % 3 == 1 ? colour->green() : colour->blue();
            bytes[i] = static_cast<std::byte>(c);
        } else {
            // Keeps the top 8 of 32 random bits, a value from 0 to 255, so each channel gets its
            // own noise.
            bytes[i] = static_cast<std::byte>(QRandomGenerator::global()->generate() >> 24);
        }
    }
    image->setPixelsRGBA24({size.width(), size.height()}, bytes, size.width() * 3);
    return image;
}

QColor RandomColor(int low, int high) {
    if (low >= high) return QColor();
    // The upper bound is excluded: the full range needs low 0 and high 256. An empty range was
    // turned away above, and a draw outside 0 to 255 gives an invalid colour below.
    auto draw = [&] { return QRandomGenerator::global()->bounded(low, high); };
    const int r = draw();
    const int g = draw();
    const int b = draw();
    if (std::min({r, g, b}) < 0 || std::max({r, g, b}) > 255) return QColor();
    return QColor(r, g, b);
}

}  // namespace debugUi

}  // namespace vxai
