#pragma once
// The "Render Options" dialog: output folder, file-name affix, codec, range,
// frame size and output colour space of a movie render. It opens on the last
// render's settings kept in the preferences; "Render" posts one
// uievent::ExportRenderMovies to the import/export system and closes.
// Closing it any other way posts nothing. Main thread only.

#include "app-context/prefs/ExportRenderSettings.h"

#include <QDialog>

#include <string>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace vxai {

class AppToUI;

class RenderExportPopup : public QDialog {
    Q_OBJECT
public:
    RenderExportPopup(const AppToUI& appToUi, QWidget* parent);
    ~RenderExportPopup() override;

    void populate(const ExportRenderSettings& record);
    void selectColorspaceByUUID(const std::string& uid);
    void selectColorspaceByName(const std::string& name);
    void changeOutputFolder(const QString& folder);

    // The form's controls, by object name (tests and screenshots).
    template <typename T>
    T* control(const char* name) const {
        return findChild<T*>(name);
    }

private:
    void render();

    ExportRenderSettings settings;
    QLineEdit* _outputDirectoryLineEdit = nullptr;
    QLineEdit* _customNameAffixLineEdit = nullptr;
    QComboBox* _colorSpaceComboBox = nullptr;
    QRadioButton* _nameOriginal = nullptr;
    QRadioButton* _nameAddVxai = nullptr;
    QRadioButton* _nameCustom = nullptr;
    QToolButton* _codec[3] = {};       // H264, ProRes 422HQ, ProRes 444
    QRadioButton* _range[4] = {};      // Timeline as one clip, Selected Shots, All Shots, Scene
    QToolButton* _resolution[3] = {};  // HD, UHD, Native
    QRadioButton* _rec709 = nullptr;
    QRadioButton* _srgb = nullptr;
    QRadioButton* _rec709a = nullptr;
    QRadioButton* _customSpace = nullptr;
};

}  // namespace vxai
