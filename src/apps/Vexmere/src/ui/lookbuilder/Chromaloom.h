#pragma once
// The look-building panel of the grading tab: four film stages (Negative,
// Print, Contrast, Post-process), each a document of its stage with a mix,
// the subtractive cyan/magenta/yellow with push/pull, crunch, saturation,
// temperature and the show-look blend. It keeps a working copy of the
// parameters; every user change updates it, emits cmParamsChanged and posts
// CmParamsChanged for the active shot; the application hands the stored
// parameters back through its channels and setParams shows them silently.
// Save writes the parameters as a user show look from a pool task; Import,
// Reset and Bypass ask the application. Main thread only.

#include "ui/lookbuilder/ChromaloomHelper.h"

#include "Shared/CMParams.h"
#include "Util/Observer.h"

#include <QImage>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ui {
class Chromaloom;
}

namespace vxai {

class AppToUI;
class CPUImage;
class DoubleSpinBox;
class X01Doc;

// The neutral look-building parameters.
extern const CMParams kDefaultCMParams;

// What the panel hands to its variation popup.
struct CmPopupParams {
    CMParams _cmParams;
    std::optional<std::string> _shotUUID;
    int _variationType = 0;
    const AppToUI* _toUI = nullptr;
    ChromaloomDocHelper* _printGamuts = nullptr;
    ChromaloomDocHelper* _negatives = nullptr;
    ChromaloomDocHelper* _postProcess = nullptr;
    ChromaloomDocHelper* _contrasts = nullptr;
};

// Save's choice between a new user show look and an update of the bound one.
struct ShowlookSaveDecision {
    bool publishNew = true;
    std::string reason;
};
// `doc` is the bound show look (null when the library no longer holds it),
// `stockFolder` the stock show-look folder.
ShowlookSaveDecision DecideShowlookSave(const std::optional<std::string>& showlookUUID,
                                        const std::shared_ptr<const X01Doc>& doc,
                                        const std::filesystem::path& stockFolder);

// What a Save task needs, taken on the main thread.
struct ShowlookPublishRecord {
    CMParams params;
    std::string shotUUID;
    std::optional<std::string> showlookUUID;
    bool publishNew = true;
    std::string reason;
    double blend = 1.0;
    std::string projectUUID;
    std::shared_ptr<const CPUImage> sample;  // the look builder's sample picture; null when none was loaded
    std::filesystem::path userShowlookFolder;
};
// Builds the new document, writes it, and posts NewShowlookFromChromaloom
// or UpdateExistingShowlook (any thread). A failure is reported with a
// message box and posts nothing else. The written file when it succeeded.
std::optional<std::filesystem::path> ShowlookPublishTask(const ShowlookPublishRecord& record);

class Chromaloom : public QWidget {
    Q_OBJECT
public:
    explicit Chromaloom(QWidget* parent = nullptr);
    ~Chromaloom() override;

    void initialize(const AppToUI* toUI);
    const CMParams& getParams() const { return _cmParams; }
    CmPopupParams getPopupParams() const;
    void enableButtons(bool enabled);

    void updateWithShowlook(const std::optional<std::string>& uuid);
    void updateOrPublishNewShowlook();
    void importX01();
    void reset();
    void bypass(bool on);

    // The form (for the grading tab and tests).
    Ui::Chromaloom& form() const { return *_ui; }
    const std::optional<std::string>& activeShotUUID() const { return _activeShotUUID; }
    ChromaloomDocHelper* stage(ChromaloomVariationType type);

signals:
    void cmParamsChanged(const CMParams& params);

public slots:
    void setParams(const CMParams& params);
    void clear();
    void beginCMWithMouse();
    void endCMWithMouse();
    void selectContrastType(int index);
    void selectPostProcessType(int index);
    void selectNegativeType(int index);
    void selectPrintType(int index);
    void setPrintMix(double v);
    void setPostMix(double v);
    void setNegativeMix(double v);
    void setContrastMix(double v);
    void setTemperature(double v);
    void setCyan(double v);
    void setMagenta(double v);
    void setYellow(double v);
    void setPushPull(double v);
    void setSaturation(double v);
    void setCrunch(double v);
    void setCrunchFlag(bool enabled);
    void setPostProcessFlag(bool enabled);
    void setPrintFlag(bool enabled);
    void setNegativeFlag(bool enabled);
    void setSubtractiveCMYPFlag(bool enabled);
    void setTemperatureFlag(bool enabled);
    void setContrastFlag(bool enabled);
    void setSaturationFlag(bool enabled);
    void resetCMYP();
    void checkCMYP();
    void checkTemperature();
    void checkCrunch();
    void checkSaturation();
    void checkContrast();
    void checkPostProcess();
    void checkNegative();
    void checkPrint();

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Stage;
    static const std::vector<Stage>& Stages();
    const Stage& stageOf(ChromaloomVariationType type) const;
    void selectStageType(const Stage& stage, int index);
    void setStageMix(const Stage& stage, double v);
    void checkStage(const Stage& stage);
    void resetStage(const Stage& stage);
    void stepStage(const Stage& stage, int step);
    void setSubtractive(double CMParams::*field, double v);
    void setGauge(double CMParams::*field, bool CMParams::*flag, class GaugeControl* gauge, double v);
    void resetGauge(double CMParams::*field, bool CMParams::*flag, class ToolButton* toggle);
    void setFlag(bool CMParams::*flag, bool v);
    void bindPair(DoubleSpinBox* spin, ChromaloomSlider* slider, void (Chromaloom::*setter)(double));
    void wirePressForwarding();
    void publishParams(const CMParams& params);
    void onActiveShotChanged(const std::optional<std::string>& uuid);
    void onLooksLockChanged(bool locked);
    void onBlendChanged();
    void onNoActiveShot();
    void openPopup(int variationType);

    std::unique_ptr<Ui::Chromaloom> _ui;
    QObject* _popup = nullptr;
    const AppToUI* _toUI = nullptr;
    CMParams _cmParams;
    CMParams _showlookCMParams;
    QImage _dynamicImg;
    std::optional<std::string> _activeShotUUID;
    std::optional<std::string> _showlookUUID;
    std::optional<ChromaloomDocHelper> _printGamuts;
    std::optional<ChromaloomDocHelper> _negatives;
    std::optional<ChromaloomDocHelper> _postProcess;
    std::optional<ChromaloomDocHelper> _contrasts;
    std::vector<std::unique_ptr<Subscription>> _subscriptions;
    std::optional<CMParams> _savedCMParams;
    bool _pressForwardingWired = false;
    bool _stagesReady = false;
};

}  // namespace vxai
