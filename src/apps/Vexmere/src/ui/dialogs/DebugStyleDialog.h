#pragma once
// The developer window of the AI style transfer: the source and style images
// side by side (black placeholders until images arrive on
// AppToUI::debugStyleImagesFn, which is bound while the window is open) and
// the option "Emit LUTS on Style Transfer" (preferences `lutExport`). It has
// no button: closing it hands back the edited copy of the preferences, and
// the opener applies only `lutExport` to the preferences of that moment.
// Main thread only.

#include "app-context/prefs/Preferences.h"
#include "ui/dialogs/DialogSeams.h"

#include <QDialog>
#include <QImage>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QToolButton;
class QWidget;

namespace vxai {

class AppToUI;
class Subscription;

// A black RGB888 image of the widget's current size.
QImage MakePlaceHolderImage(QWidget* widget);

class DebugStyleDialog : public SettingsEditor<Preferences> {
    Q_OBJECT
public:
    DebugStyleDialog(const AppToUI& appToUi, const Preferences& preferences, QWidget* parent);
    ~DebugStyleDialog() override;

    Preferences settings() const override { return _preferences; }
    QCheckBox* emitLutsCheckBox() const { return _emitLutsOnStyleTransferCheckBox; }
    const QImage& sourceImage() const { return _sourceImage; }
    const QImage& styleImage() const { return _styleImage; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const AppToUI* _appToUi;
    std::vector<std::unique_ptr<Subscription>> _subscriptions;
    Preferences _preferences;
    QImage _sourceImage;
    QImage _styleImage;
    QWidget* _srcWidget = nullptr;
    QWidget* _styleWidget = nullptr;
    QCheckBox* _emitLutsOnStyleTransferCheckBox = nullptr;
};

// The two forms that nothing opens yet: the movie-render choices and the
// review of imported media by camera.
class ExportSettingsPopup : public QDialog {
    Q_OBJECT
public:
    ExportSettingsPopup(std::int32_t exportType, const AppToUI* appToUi, QWidget* parent);
    ~ExportSettingsPopup() override;
    void initialize(const AppToUI* appToUi);
    bool selectOdtByUUID(const std::string& uid, bool blockSignals);

public slots:
    void render();

private:
    std::int32_t _exportType;
    QComboBox* _outputFormatComboBox = nullptr;
    QComboBox* _outputResolutionComboBox = nullptr;
    QComboBox* _outputColorComboBox = nullptr;
    QToolButton* _renderToolButton = nullptr;
    QToolButton* _closeToolButton = nullptr;
};

}  // namespace vxai

class MediaImportDialog : public QDialog {
    Q_OBJECT
public:
    explicit MediaImportDialog(QWidget* parent);
    ~MediaImportDialog() override;
};
