#pragma once
// The shot settings page: the camera settings of the active shot. Only the
// camera profile is live: it lists the input transforms of the LUT cache,
// follows the active shot's IDT and asks for a change of it when the user
// chooses another one.

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;

namespace vxai {

class AppToUI;
class Subscription;

class ShotSettingsPanel : public QWidget {
    Q_OBJECT
public:
    struct Form {
        QLabel* label = nullptr;
        QLabel* label_2 = nullptr;
        QComboBox* _cameraComboBox = nullptr;
        QLabel* label_3 = nullptr;
        QComboBox* _cameraProfileComboBox = nullptr;
        QLabel* label_4 = nullptr;
        QComboBox* _aspectRatioComboBox = nullptr;
        QLabel* label_5 = nullptr;
    };

    explicit ShotSettingsPanel(QWidget* parent = nullptr);
    ~ShotSettingsPanel() override;

    // Fills the camera profiles, selects the default IDT and follows the
    // active shot and the changes of the cache's transforms.
    void initialize(const AppToUI* appToUi);
    // Makes the entry of this IDT current (with the box's signals blocked when
    // asked); false, and the box unchanged, when none has it.
    bool selectCameraProfileByUUID(const std::string& uuid, bool blockSignals);
    const Form& form() const { return *_ui; }

private:
    // Lists the cache's input transforms in display order, nothing posted.
    void fillCameraProfiles();
    void onActiveShot(const std::string& uuid);
    void onProfileChosen(int index);

    std::unique_ptr<Form> _ui;
    const AppToUI* _appToUi = nullptr;
    std::vector<std::unique_ptr<Subscription>> _subscriptions;
};

}  // namespace vxai
