#pragma once
// The project settings dialog: a private copy of the project settings edited
// over six pages (timeline, DaVinci Resolve, smart match, library, Premiere,
// RAW playback), with the library sync times and the Premiere status. The
// opener reads the copy after the modal run (DialogSeams: EditProjectSettings).
// Main thread only; the Premiere probe runs on a thread of its own and posts
// its answer back.

#include "project-state/ProjectSettings.h"
#include "ui/dialogs/DialogSeams.h"

#include <QDialog>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace vxai {

class AppToUI;
class Subscription;

enum class ProjectSettingsPage : int { DisplayColor = 0, SmartMatch = 1, DaVinciResolve = 2 };

class ProjectSettingsDialog : public SettingsEditor<ProjectSettings> {
    Q_OBJECT
public:
    ProjectSettingsDialog(const AppToUI* appToUi, const ProjectSettings& settings, std::pair<long, long> lastSync,
                          QWidget* parent, std::optional<ProjectSettingsPage> startPage);
    ~ProjectSettingsDialog() override;

    ProjectSettings settings() const override { return _settings; }

    void populate(const ProjectSettings& settings);
    void updateLastSynced(long references, long showlooks);
    // Starts a probe of the Premiere extension and panel unless one is running;
    // its answer sets the two status lines when it comes back.
    void updatePremiereSyncStatus();
    void rebuildResolveDrxPaths();
    void rebuildProSettings();

    // The status words of one probe: extension, plug-in. Any thread.
    static std::pair<std::string, std::string> ProbePremiere();

    template <typename T>
    T* control(const char* name) const {
        return findChild<T*>(name);
    }
    QStackedWidget* pages() const { return _stack; }

private:
    void buildTimelinePage(QWidget* page);
    void buildResolvePage(QWidget* page);
    void buildSmartMatchPage(QWidget* page);
    void buildLibraryPage(QWidget* page);
    void buildPremierePage(QWidget* page);
    void buildRawPage(QWidget* page);
    void connectHandlers();
    void loadCustomDrx();
    void showPremiereStatus(const std::string& extension, const std::string& plugin);

    ProjectSettings _settings;
    const AppToUI* _appToUI;
    std::vector<std::unique_ptr<Subscription>> _subscriptions;
    std::atomic<bool> _canSyncReferences{true};
    std::atomic<bool> _canSyncShowlooks{true};
    QTimer* _premiereStatusTimer = nullptr;
    std::thread _probe;
    std::atomic<bool> _probing{false};
    // Shared with the probe's answer: false once the dialog is gone.
    std::shared_ptr<std::atomic<bool>> _alive = std::make_shared<std::atomic<bool>>(true);

    QStackedWidget* _stack = nullptr;
    QButtonGroup* _pageButtons = nullptr;
    QWidget* _displayAndColorPage = nullptr;
    QWidget* _smartMatchPage = nullptr;
    QWidget* _daVinciResolveSyncPage = nullptr;
    QComboBox* _imageAspectComboBox = nullptr;
    QLineEdit* _imageAspectCustomDoubleInputField = nullptr;
    QCheckBox* _rotate90CheckButton = nullptr;
    QRadioButton* _advancedColorPipelineRadioButton = nullptr;
    QRadioButton* _standardColorPipelineRadioButton = nullptr;
    QWidget* _colorPipelineGroupbox = nullptr;
    QComboBox* _timelineResolutionComboBox = nullptr;
    QComboBox* _timelineFpsComboBox = nullptr;
    QComboBox* _pixelAspectRatioComboBox = nullptr;
    QLineEdit* _pixelAspectRatioCustomDoubleLineEdit = nullptr;
    QComboBox* _defaultIDTComboBox = nullptr;
    QComboBox* _defaultODTComboBox = nullptr;
    QComboBox* _resolveNodeTreeComboBox = nullptr;
    QToolButton* _resolveUploadDRXToolButton = nullptr;
    QLabel* _resolveCustomDRXPath = nullptr;
    QLineEdit* _resolveNodeIndex[4] = {};  // IDT, CDL, LUT, ODT
    QCheckBox* _sendAllVersionsResolve = nullptr;
    QCheckBox* _useAutoExposureCheckBox = nullptr;
    QCheckBox* _exposurePrinterLightsCheckBox = nullptr;
    QLabel* _referencesStatusLabel = nullptr;
    QLabel* _showlooksStatusLabel = nullptr;
    QToolButton* _syncReferencesToolButton = nullptr;
    QToolButton* _syncShowlooksToolButton = nullptr;
    QLabel* _premiereExtensionStatusLabel = nullptr;
    QLabel* _premierePluginStatusLabel = nullptr;
    QLineEdit* _ravUzuLocationLineEdit = nullptr;
    QToolButton* _ravUzuClearLocationToolButton = nullptr;
    QToolButton* _ravuzuBrowseLocationToolButton = nullptr;
    QComboBox* _downSamplingComboBox = nullptr;
    QToolButton* _ravuzuLearnMoreToolButton = nullptr;
    QToolButton* _closeToolButton = nullptr;
};

}  // namespace vxai
