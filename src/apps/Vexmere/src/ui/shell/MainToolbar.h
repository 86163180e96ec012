#pragma once
// The strip across the top of the main window: seventeen tool buttons (icon
// above a short text), each running one command of vxai::uiactions, and the
// Output Color chooser, which lists the output transforms of the LUT cache by
// name and changes the project's output transform. The toolbar keeps no
// application state. Main thread only.

#include "Util/Observer.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QToolButton;

namespace vxai {

class AppToUI;

class MainToolbar : public QWidget {
    Q_OBJECT
public:
    explicit MainToolbar(QWidget* parent = nullptr);
    ~MainToolbar() override;

    // Fills the chooser (sorted by name, the default output transform
    // current, nothing posted), binds the facade's selectDefaultOdtFn and
    // fills it anew on transformListsChanged.
    void initialize(const AppToUI* appToUi);
    // Makes the entry whose data is `odtUuid` current; false (nothing
    // changed) when there is none. With `blockSignals` the change posts
    // nothing; the chooser's signal state is the caller's afterwards.
    bool selectOdtByUUID(const std::string& odtUuid, bool blockSignals);

    const AppToUI* appToUi() const { return _appToUi; }
    QComboBox* odtChooser() const { return _chooser; }
    QToolButton* button(const char* objectName) const;

    // Whether the buttons show their icons only: the strip is narrower than
    // the buttons with their texts need.
    bool compact() const { return _compact; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setCompact(bool compact);
    // The full layout where it fits the strip's width, else the compact one.
    void fitToWidth();
    void onOdtIndexChanged(int index);
    // Lists the cache's output transforms by name, `currentUuid` current, nothing posted.
    void fillChooser(const std::string& currentUuid);

    const AppToUI* _appToUi = nullptr;
    std::unique_ptr<Subscription> _odtSubscription;
    std::unique_ptr<Subscription> _listSubscription;
    QComboBox* _chooser = nullptr;
    QHBoxLayout* _row = nullptr;
    std::vector<QToolButton*> _buttons;
    std::vector<QWidget*> _fillers;
    int _fullWidth = -1;  // the full layout's width; -1 until measured
    bool _compact = false;
};

}  // namespace vxai
