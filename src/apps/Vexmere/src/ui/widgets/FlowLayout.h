#pragma once
// A layout that places its items left to right in rows and starts a new row
// when the next item would pass the right edge, like words in a paragraph.
// Every item gets its size hint; rows are left-aligned. It answers its height
// for a width, so a scroll area can size a page of tiles, and announces the
// height each layout pass used. Main thread only.

#include <QLayout>
#include <QList>
#include <QStyle>

class FlowLayout : public QLayout {
    Q_OBJECT
public:
    FlowLayout(QWidget* parent, int margin = -1, int hSpacing = -1, int vSpacing = -1);
    explicit FlowLayout(int margin = -1, int hSpacing = -1, int vSpacing = -1);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    // The gaps; a negative setting falls back to the style's.
    int horizontalSpacing() const;
    int verticalSpacing() const;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

    // Places the items inside `rect` (or, with testOnly, only measures); the height used.
    int doLayout(const QRect& rect, bool testOnly) const;

signals:
    void heightChanged(int height);

private:
    int smartSpacing(QStyle::PixelMetric pm) const;

    QList<QLayoutItem*> _items;
    int _hSpace;
    int _vSpace;
};
