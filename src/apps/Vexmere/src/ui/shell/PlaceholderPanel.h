#pragma once
// A panel of the main window that is not built yet: it holds its place in the
// window's tree with its object name and minimum size, shows its name, and
// records when it was initialised. Each panel class below derives from it
// until its real widget replaces it (same class name, same header).

#include "app-context/context/UIValues.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace vxai {

class AppToUI;

class PlaceholderPanel : public QWidget {
    Q_OBJECT
public:
    PlaceholderPanel(const QString& title, QWidget* parent);
    // Keeps the facade; records the call's place among every panel's initialisations.
    void initialize(const AppToUI* appToUi);
    const AppToUI* appToUi() const { return _appToUi; }
    int initializeCalls() const { return _initializeCalls; }
    // The process-wide sequence number of the last initialize call (0 before any).
    int initializedAt() const { return _initializedAt; }
    const QString& title() const { return _title; }
    // The tab requests the main window routes here, recorded in order (the
    // grade view and library panels take an int, the scopes panel the tab).
    void showTab(int tab) { _shownTabs.push_back(tab); }
    void showTab(ShowWidgetTab tab) { _shownTabs.push_back(static_cast<int>(tab)); }
    const std::vector<int>& shownTabs() const { return _shownTabs; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _title;
    const AppToUI* _appToUi = nullptr;
    int _initializeCalls = 0;
    int _initializedAt = 0;
    std::vector<int> _shownTabs;
};

}  // namespace vxai
