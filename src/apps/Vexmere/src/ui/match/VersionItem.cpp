/*
 * Builds one row of the versions list from a descriptor and paints its picture and outline by
 * hand. The constructor makes the whole widget tree, turns the image into a picture label and
 * fills the texts; nothing here refills a row later, so a changed version needs a new row. After
 * that the mark is what changes: setSelected() stores it in the descriptor and paintEvent() takes
 * the outline colour from it, but the caller has to ask for the repaint.
 */
#include "ui/match/VersionItem.h"

#include "app-context/events/GradingEvents.h"
#include "ui/widgets/UITools.h"
#include "ui/match/VersionPreview.h"

#include "Core/ConcurrencyServices.h"

#include <fmt/format.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vxai {
namespace {

constexpr const char* kInfoStyle = "color: rgb(192, 192, 192); font: bold 16px \"Arial\";";
constexpr const char* kLabelStyle = "color: rgb(192, 192, 192); font: bold 12px \"Arial\";";

QWidget* Box(const char* name, QWidget* parent, QSizePolicy::Policy horizontal = QSizePolicy::Preferred) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setSizePolicy(horizontal, QSizePolicy::Preferred);
    return w;
}

QLabel* Label(const char* name, const char* text, const char* style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setStyleSheet(style);
    return label;
}

// A line of the description: its grid keeps the default side margins, none above or below.
QHBoxLayout* Line(QWidget* on, const char* gridName, const char* boxName) {
    auto* grid = new QGridLayout(on);
    // The grid must sit on its widget before the margins are read, because the defaults come from
    // that widget's style.
    grid->setObjectName(gridName);
    const QMargins m = grid->contentsMargins();
    grid->setContentsMargins(m.left(), 0, m.right(), 0);
    auto* box = new QHBoxLayout();
    box->setObjectName(boxName);
    grid->addLayout(box, 0, 0);
    return box;
}

}  // namespace

// Converts the picture once. paintEvent() scales the kept QImage anew on each paint, so the label
// stays filled at whatever size the layout gives it.
VersionImageLabel::VersionImageLabel(const CPUImage& image, QWidget* parent)
    : QLabel(parent), _image(CpuImageToQImage(image)) {}

void VersionImageLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Expanding makes the shorter fit overflow instead of leaving bars. The 2 x 2 black picture in
    // a 227 x 128 label becomes 227 x 227; drawn from the top left corner, its lower 99 rows fall
    // outside.
    const QImage scaled = _image.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 5, 5);
    painter.setClipPath(clip);
    painter.drawImage(QPoint(0, 0), scaled);
    // Half of the 2-pixel outline lies outside the rounded path, so with the clip still on it
    // would be thinned at the corners.
    painter.setClipping(false);
    painter.setPen(QPen(QColor(192, 192, 192), 2.0, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()), 5, 5);
}

VersionItem::VersionItem(const Descriptor& descriptor, QWidget* parent)
    : QWidget(parent), _descriptor(descriptor), _ui(std::make_unique<Form>()) {
    if (objectName().isEmpty()) setObjectName("VersionItem");
    resize(811, kHeight);
    // Equal limits fix the row's height. VersionsPanel also reads maximumHeight() for the list
    // item's size hint, so without the upper limit the item would get Qt's huge default maximum.
    setMinimumHeight(kHeight);
    setMaximumHeight(kHeight);
    setWindowTitle("Form");
    Form& f = *_ui;

    auto* gridLayout = new QGridLayout(this);
    gridLayout->setObjectName("gridLayout");
    auto* horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName("horizontalLayout");
    gridLayout->addLayout(horizontalLayout, 0, 0);

    QWidget* widget = Box("widget", this);
    auto* gridLayout_2 = new QGridLayout(widget);
    gridLayout_2->setObjectName("gridLayout_2");
    // Nothing is put into the left and right boxes here; they keep at least 32 pixels free on
    // either side of the picture.
    f._leftWidget = Box("_leftWidget", widget, QSizePolicy::Fixed);
    f._leftWidget->setFixedWidth(32);
    f._centerImageWidget = Box("_centerImageWidget", widget, QSizePolicy::Fixed);
    // The same size as VersionsPanel::kPreviewWidth x kPreviewHeight, at which previews are
    // rendered; change them together, or the label has to scale more than it needs to.
    f._centerImageWidget->setFixedSize(227, 128);
    f._rightWidget = Box("_rightWidget", widget, QSizePolicy::Fixed);
    f._rightWidget->setMinimumWidth(32);
    f._rightWidget->setMaximumWidth(92);
    gridLayout_2->addWidget(f._leftWidget, 0, 0);
    gridLayout_2->addWidget(f._centerImageWidget, 0, 1);
    gridLayout_2->addWidget(f._rightWidget, 0, 2);
    horizontalLayout->addWidget(widget);

    QWidget* widget_2 = Box("widget_2", this, QSizePolicy::Expanding);
    auto* gridLayout_3 = new QGridLayout(widget_2);
    gridLayout_3->setObjectName("gridLayout_3");
    auto* verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName("verticalLayout");
    gridLayout_3->addLayout(verticalLayout, 0, 0);
    horizontalLayout->addWidget(widget_2);

    QWidget* widget_3 = Box("widget_3", widget_2);
    f._versionInfoLabel = Label("_versionInfoLabel", "TextLabel", kInfoStyle, widget_3);
    f._versionInfoLabel->setMinimumHeight(24);
    Line(widget_3, "gridLayout_4", "horizontalLayout_4")->addWidget(f._versionInfoLabel);

    QWidget* widget_4 = Box("widget_4", widget_2);
    f._showLutTitleLabel = Label("_showLutTitleLabel", "ShowLUT: ", kLabelStyle, widget_4);
    f._showLutTitleLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Both title labels are 160 wide, so that the values beside them start at the same x.
    f._showLutTitleLabel->setFixedWidth(160);
    f._showLutTitleLabel->setMinimumHeight(24);
    f._showLutInfoLabel = Label("_showLutInfoLabel", "TextLabel", kLabelStyle, widget_4);
    QHBoxLayout* line2 = Line(widget_4, "gridLayout_6", "horizontalLayout_2");
    line2->addWidget(f._showLutTitleLabel);
    line2->addWidget(f._showLutInfoLabel);

    QWidget* widget_5 = Box("widget_5", widget_2);
    f._aiRefTitleLabel = Label("_aiRefTitleLabel", "Ai Reference:", kLabelStyle, widget_5);
    f._aiRefTitleLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    f._aiRefTitleLabel->setFixedWidth(160);
    f._aiRefInfoLabel = Label("_aiRefInfoLabel", "TextLabel", kLabelStyle, widget_5);
    f._aiRefInfoLabel->setMinimumHeight(24);
    QHBoxLayout* line3 = Line(widget_5, "gridLayout_5", "horizontalLayout_3");
    line3->addWidget(f._aiRefTitleLabel);
    line3->addWidget(f._aiRefInfoLabel);

    verticalLayout->addWidget(widget_3);
    verticalLayout->addWidget(widget_4);
    verticalLayout->addWidget(widget_5);

    auto* imageBox = new QVBoxLayout(f._centerImageWidget);
    imageBox->setContentsMargins(0, 0, 0, 0);
    // Made only when the descriptor has no image, and held in a local so that it outlives the
    // label's construction below. The conditional there evaluates just one side, so the null
    // pointer is not dereferenced.
    const std::unique_ptr<CPUImage> black = _descriptor.image ? nullptr : BlackPreview(glm::ivec2(2, 2));
    _imageLabel = new VersionImageLabel(_descriptor.image ? *_descriptor.image : *black, f._centerImageWidget);
    _imageLabel->setObjectName("_imageLabel");
    imageBox->addWidget(_imageLabel);

    const eMatchKind kind = _descriptor.version.kind;
    const std::string kindName = VersionKindName(kind);
    // Replaces the placeholder texts given above. The number is the zero-based index: index 3 with
    // a kind that has no name reads "Version #3 - Unknown ", and its show-look line reads "Not
    // Available", as it does for each kind but the two balances.
    f._versionInfoLabel->setText(QString::fromStdString(fmt::format("Version #{} - {} ", _descriptor.index, kindName)));
    f._aiRefInfoLabel->setText(QString::fromStdString(_descriptor.aiReferenceText));
    const bool balance = kind == eMatchAutoWhiteBalance || kind == eMatchBalance;
    f._showLutInfoLabel->setText(balance ? QString::fromStdString(kindName) : QString("Not Available"));
}

VersionItem::~VersionItem() = default;

void VersionItem::setSelected(bool selected) {
    // Posts only on the change from unmarked to marked. Marking a marked row again sends nothing,
    // and neither does a row constructed with the mark already set, so rebuilding the list does
    // not activate a version.
    if (selected && !_descriptor.selected)
        SendToAppAsync(Message{Target_App, uievent::ActivateShotVersion{_descriptor.shotUuid, _descriptor.version.uuid}},
                       0);
    _descriptor.selected = selected;
}

void VersionItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    // An unmarked row is outlined too, in black, so the frame keeps its place and only its colour
    // changes with the mark.
    const QColor colour = _descriptor.selected ? QColor(50, 90, 204) : QColor(0, 0, 0);
    painter.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRoundedRect(QRectF(AdjustedRect(rect(), 5)), 5, 5);
}

}  // namespace vxai
