#pragma once
// The pop-up menus of the library tiles. Every entry hands the look's UID to
// one action of the UI shell, which posts the request; "Delete" is offered
// only for the user's own looks. Built on the stack for one exec.

#include <QMenu>
#include <QString>

namespace vxai {

// The menu of an AI-reference tile.
class NeuralContextMenu : public QMenu {
public:
    NeuralContextMenu(QWidget* parent, const QString& uid, bool deletable);

private:
    QString _uid;
    bool _deletable;
};

// The menu of a show-look tile.
class ShowlookContextMenu : public QMenu {
public:
    ShowlookContextMenu(QWidget* parent, const QString& uid, bool deletable);

private:
    QString _uid;
    bool _deletable;
};

}  // namespace vxai
