#pragma once
// Free helpers of the widgets. Stateless; main thread (QPixmap needs it).
//
// Image tools: conversions between CPU images, texture read-backs, GPU
// textures and QImage; album covers (a JPEG in the LZ4 container of
// Util/Compression.h, optionally as base64 text); bars of dominant colours;
// recoloured flat icons; aspect-ratio scaling.
//
// Layout, font and desktop helpers: rectangle arithmetic (QRect rules: width =
// right - left + 1; halves truncate toward zero), the one way fonts are made,
// small widget operations, text and path conversions, revealing a folder and
// opening a document compiled into the application.

#include "CPUImage/CPUImage.h"
#include "CPUImage/RawImage.h"
#include "GPU/Context.h"
#include "GPU/Texture.h"
#include "GPU/texel_format.h"

#include <QColor>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QMargins>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

class QGridLayout;
class QLayout;
class QPainter;
class QScrollArea;
class QWidget;

namespace vxai {

class AppToUI;
class X01Doc;

// ---- Image tools -------------------------------------------------------------

// The default size of a new album cover.
inline constexpr int kAlbumCoverWidth = 512;
inline constexpr int kAlbumCoverHeight = 288;
// Covers come from imported and synchronised files: larger pictures are not decoded.
inline constexpr std::uint64_t kMaxCoverDecodedBytes = 4096ull * 4096ull * 4ull;

// RGB888 of the image's size: three float channels clamped to [0, 1] x 255
// (truncated), or three 8-bit channels copied row by row. Any other layout is
// a recoverable error ("Unexpected CPU image format {} x {}"): the image comes
// back black.
QImage CpuImageToQImage(const CPUImage& image);
// The image must be RGB888 (anything else is a fatal error): a float RGB image
// with `asFloat`, else an 8-bit one (PixelFormat RGB24, rows of width x 3 bytes).
std::unique_ptr<CPUImage> QImageToCpuImage(const QImage& image, bool asFloat);
// RGBA32F, RGBA8UB, A2BGR10 (as BGR30) and BGRA8UB (Format_Invalid); others are fatal.
QImage::Format TexelFormatToQImageFormat(TexelFormat format);
// The read-back's bytes as an image (null for BGRA8UB); with `deepCopy` the
// image owns a copy, otherwise it refers to `image.data`, which must outlive it.
QImage RawImageToQImage(const RawImage& image, bool deepCopy);
// The texels of a 2D RGBA32F, RGBA8UB or A2BGR10 texture read straight into
// an image of the matching format (the same image as RawImageToQImage gives
// for its read-back, without the copy between them); null for other formats
// and for 3D textures.
QImage TextureTexelsToQImage(gpu::Context& context, const gpu::Texture& texture);
// The texture read back without alpha; a 1 x 1 Mono image of 0 without a texture.
QImage TextureToQImage(gpu::Context& context, const std::optional<gpu::Texture>& texture);
QImage TextureToQImage(gpu::Context& context, const gpu::Texture* texture);

// A stored cover decoded (scaled to `width`, keeping the aspect ratio, when
// width > 0); a black width x height Mono image when it cannot be read
// ("Could not Decompress Image Data").
QImage GenerateShowLookThumbnail(std::span<const std::byte> cover, int width, int height);
// The picture, at its size, as a stored cover; empty when it cannot be
// encoded or compressed.
std::optional<std::vector<std::byte>> GenerateCompressedAlbumCover(const RawImage& image);
// The picture stretched to `size` (512 x 288 without one) as a stored cover,
// or its base64 text's bytes; empty when it cannot be encoded or compressed.
std::optional<std::vector<std::byte>> GenerateCompressedAlbumCover(const QImage& image, bool asBase64,
                                                                   const std::optional<glm::ivec2>& size);

// One vertical bar per colour, left to right, each with a black line at its
// left edge and along the top and bottom; an empty list (or a negative area)
// gives a white 2 x 2 pixmap.
std::optional<QPixmap> CreateDominantClrPixmap(int width, int height, const std::vector<glm::vec3>& colours);
QPixmap CreateSwatchForColors(const std::vector<glm::vec3>& colours, int width, int height);
// Every pixel with alpha a > 0 becomes `colour` with its four channels times a.
QImage ChangeFlatImageColor(QImage image, const QColor& colour);
// The icon file or resource rendered at `size`; a wrong path is fatal.
QImage CreateImageFromResource(const QString& path, const QSize& size);

QPixmap ScalePixmap(float factor, const QPixmap& pixmap);
QImage ResizeImageKeepRatio(const QSize& target, const QImage& image);
QPixmap ResizeImageKeepRatio(const QSize& target, const QPixmap& pixmap);
// The largest size of the image's aspect ratio inside `bounds`.
QSize GetPreferredSizeKeepAspectRatio(const QSize& imageSize, const QSize& bounds);

// ---- Layout, font and desktop helpers -----------------------------------------

enum class HorizontalAlign { Center = 0, Right = 1, Left = 2 };
enum class RectangleSplitMode { SideBySide = 0, Stacked = 1 };

inline constexpr const char* kDefaultFontFamily = "Arial";

// The image's size centred in the widget; the widget rectangle when the image does not fit.
QRect GetCenteredImageRectangle(const QRect& widgetRect, const QRect& imgRect);
// The image's size, centred vertically and placed by `align`; an image larger than the widget is fatal.
QRect GetAdjustedImageRectangle(const QRect& widgetRect, const QRect& imgRect, HorizontalAlign align);
QRect AdjustedRect(const QRect& rect, int margin);
std::pair<QRect, QRect> SplitRectangle(const QRect& rect, RectangleSplitMode mode);
float GetRadius(const QRect& rect);

QFont CreateFont(int pixelSize, bool bold, const std::optional<QString>& family);
void SetFontForWidget(QWidget* widget, int pixelSize, bool bold);
// Paints the widget's style-sheet background (a plain QWidget subclass draws none of its own).
void DrawStyleSheetBackground(QWidget* widget);
// Hides `current`, takes it out of the layout (it keeps its parent), puts `next` in and shows it.
void SwapVisibleWidget(QLayout* layout, QWidget* current, QWidget* next);
// A grid layout on `owner` (its layout), named `name` unless null, with these
// margins (-1: the style's) and, unless negative, this spacing (else the style's).
QGridLayout* NamedGrid(QWidget* owner, const char* name, QMargins margins, int spacing = -1);
// `content` in a frameless scroll area named `name` that lets the panel
// behind it show through: the content keeps at least the size its layout
// needs and scrolls where the pane is smaller, so that a short or narrow
// window never squeezes its controls over one another. Without horizontal
// scrolling the pane is as wide as its content and its scroll bar.
QScrollArea* ScrollingPane(QWidget* content, const char* name, bool scrollsAcross);

// The look cache's output transforms by name (case counts), the one order
// that the toolbar's chooser, the Output Color menu and the render's list show.
std::vector<std::shared_ptr<const X01Doc>> OutputTransformsByName(const AppToUI& appToUi);
// Deletes the widget's direct child widgets at once; the widget and its layout stay.
void DeleteAllChildren(QWidget* widget);

// "dd.MM.yyyy hh:mm:ss", local time.
QString GetDateTime();
std::optional<QString> ReadFromFile(const QString& path);
std::filesystem::path QStringToStdPath(const QString& text);
std::vector<std::filesystem::path> QStringListToStdPathVector(const QStringList& list);
std::vector<std::string> QStringListToStdVector(const QStringList& list);

// Shows the folder in the file manager (a file: the folder that holds it).
void OpenInExplorerOrFinder(const QDir& folder);
// Opens a document of the compiled-in resources (":/assets/...") in its
// default application: it is copied, afresh every time, into the user's
// private temporary folder (replacing whatever sits at its name there, never
// writing through a link), then opened. False when it could not be copied or
// opened.
bool OpenLocalResource(const QString& resourcePath);

namespace debugUi {
void DrawDebugBorder(const QRect& rect, QPainter& painter, const QColor& colour);
// RGB24; every pixel `colour`, or random bytes without one.
std::unique_ptr<CPUImage> CreateDebugCpuImage(const QSize& size, const std::optional<QColor>& colour);
// Each of red, green, blue drawn from [low, high); invalid when one falls outside 0..255.
QColor RandomColor(int low, int high);
}  // namespace debugUi

}  // namespace vxai
