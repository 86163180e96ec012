#pragma once
// The tab container of the main window's scopes area: a tab bar ("Scopes",
// "Snapshots", "Shot Settings") over the scopes page, the shot settings page
// and the shot versions page.

#include "app-context/context/UIValues.h"

#include <QWidget>

#include <memory>

class QButtonGroup;
class QStackedWidget;
class QToolButton;

namespace vxai {

class AppToUI;
class ScopesPanel;
class ShotSettingsPanel;
class VersionsPanel;

class ScopesAndShotSettingsPanel : public QWidget {
    Q_OBJECT
public:
    struct Form {
        QWidget* _toolbarWidget = nullptr;
        QWidget* _tabBarWidget = nullptr;
        QToolButton* _scopesToolButton = nullptr;
        QToolButton* _versionsToolButton = nullptr;
        QToolButton* _shotSettingsToolButton = nullptr;
        QStackedWidget* _scopesOrShotSettingsStackedStackedWidget = nullptr;
        ScopesPanel* _scopesWidget = nullptr;
        ShotSettingsPanel* _shotSettingsWidget = nullptr;
        VersionsPanel* _versionsPanel = nullptr;
        QButtonGroup* tabs = nullptr;
    };

    explicit ScopesAndShotSettingsPanel(QWidget* parent = nullptr);
    ~ScopesAndShotSettingsPanel() override;
    // Initialises the shot settings, the scopes and the versions pages, in that order.
    void initialize(const AppToUI* appToUi);
    const Form& form() const { return *_ui; }

public slots:
    // 4 shows the scopes; 6 and 7 change nothing; any other tab is a programming error.
    void showTab(vxai::ShowWidgetTab tab);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<Form> _ui;
    const AppToUI* _appToUi = nullptr;
};

}  // namespace vxai
