#pragma once
// The common base of the library tiles: the look's identity, the selection
// and activation outlines, the look's metadata from the look cache and the
// click signal. A tile never changes application state itself: it emits
// thumbnailClicked for its controller or calls the UI shell's actions.
// Main thread only.

#include "Shared/X01MetaData.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>

class QLabel;

namespace vxai {

class AppToUI;
class ToolButton;

class ThumbnailWidgetBase : public QWidget {
    Q_OBJECT
public:
    explicit ThumbnailWidgetBase(QWidget* parent);

    void setPixmap(const QPixmap& pixmap);
    void setActivated(bool activated) { _activated = activated; }
    void setSelected(bool selected) { _selected = selected; }
    bool isActivated() const { return _activated; }
    bool isSelected() const { return _selected; }
    // The look's record in the look cache; none (with a warning) when the look
    // has left the cache, which a queued notification may still find.
    std::optional<X01MetaData> getMetaData() const;
    const QPixmap& getImage() const { return _image; }
    const std::string& getUid() const { return _uid; }
    void highlight();

public slots:
    virtual void setSize(int width);
    virtual void updateWidget(const std::optional<vxai::X01MetaData>& metaData);
    virtual void setTitle(const QString& title);
    virtual void updateLabelWithPixmap();

signals:
    void thumbnailClicked(const vxai::ThumbnailWidgetBase* tile, bool ctrlHeld, bool shiftHeld);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The look is loaded (its image is real): clicks and menus act only then.
    bool isLoaded() const;
    // The look the tile shows, as the derived constructors give it.
    void setLook(const AppToUI* appToUi, const std::string& uid, const std::string& title, const QPixmap& pixmap);

public:
    const AppToUI* _appToUi = nullptr;
    bool _activated = false;
    bool _selected = false;
    std::string _uid;
    QString _title;
    QLabel* _titleLabel = nullptr;
    ToolButton* _favouriteButton = nullptr;
    QPixmap _image;
    QPixmap _displayPixmap;
    int _size = 0;
    QWidget* _container = nullptr;
    float _aspectRatio = 1.77777f;
    int _titleLineCount = 2;
};

}  // namespace vxai
