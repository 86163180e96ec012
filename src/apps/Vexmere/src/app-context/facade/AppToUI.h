#pragma once
// The UI facade: the one object through which the Qt user interface sees the
// application core, and through which the core reaches back into the widgets.
//
// It is the system under Target_UI but ignores every message. It offers read
// access to the state the core owns, a main-thread test and the notification
// channels: Observables announce something (any number of subscribers),
// LateBoundFns ask the UI to do something or to answer (exactly one binding).
// Widgets subscribe and bind while they are built; controllers fire the
// channels while they handle messages, on the main thread. Only
// getSearchPathFn and isPremiereRunningFn are also called by pool tasks; a
// pool task reports a finished library synchronisation with
// PostSyncFinished, never through syncFinishedFn itself.
//
// The UI binds every LateBoundFn while it is built, except those of the
// popups and dialogs (IsBoundWhileOpen), which are bound only while they are
// open: call those through CallIfBound.

#include "app-context/context/AppSystem.h"
#include "app-context/context/LongRunningProcess.h"
#include "app-context/context/MessageBox.h"
#include "app-context/context/UIValues.h"

#include "GPU/Texture.h"
#include "Shared/CMParams.h"
#include "Shared/Rational.h"
#include "Shared/X01MetaData.h"
#include "Util/Observer.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <any>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vxai {

class CPUImage;
class X01Doc;
struct RawImage;
struct CDLValue;
struct ExposureParams;
struct MatchingRegionParams;
namespace msg {
struct ColorTunePreviewImageRenderCompleted;
struct ChromaloomPreviewImageRenderCompleted;
struct ReferenceScopePreviewCompleted;
}  // namespace msg

class AppToUI final : public AppSystem {
public:
    // The checked states of the media player's loop and play buttons.
    struct MediaPlayerButtons {
        std::uint8_t looping = 0;
        std::uint8_t playing = 0;
    };

    // Records the calling thread as the main thread (one per process).
    AppToUI();
    ~AppToUI() override;

    // Registers a new facade under Target_UI; false (with a warning) when the
    // target is taken, leaving the registered system in place.
    static bool Register(AppContext* context);
    // True on the thread that constructed the facade.
    static bool IsMainThread();

    // Handles msg::SyncFinished; every other message is dropped.
    bool doProcessMessage(Message&& message) override;
    bool initialize() override { return true; }
    void shutdown() override {}

    UIState& getUIState() const;
    ProjectState& getProjectState() const;
    // Main thread only: the main thread replaces the preferences as a whole.
    // A pool task gets a copy taken on the main thread when it is queued; a
    // read from another thread is logged as an error.
    Preferences& getPreferences() const;
    ClipBoard* getClipBoard() const;
    LUTCache* getLUTCache() const;
    gpu::Context* getGPUContext() const;
    RenderController* getRenderController() const;

    // ---- Look documents and render requests (main thread) ----
    // The LUT cache's documents of one kind, in the cache's order (empty
    // without a cache).
    std::vector<std::shared_ptr<const X01Doc>> getLUTCacheShowlookDocs() const;
    std::vector<std::shared_ptr<const X01Doc>> getLUTCacheCMContrastDocs() const;
    std::vector<std::shared_ptr<const X01Doc>> getLUTCacheCMNegativeDocs() const;
    std::vector<std::shared_ptr<const X01Doc>> getLUTCacheCMPrintDocs() const;
    std::vector<std::shared_ptr<const X01Doc>> getLUTCacheCMPostProcessDocs() const;
    // The first show look whose UID is `uid`, byte for byte; null when none.
    std::shared_ptr<const X01Doc> getShowlookFromLUTCacheByUUID(const std::string& uid) const;
    // The render controller's picture of the shot at `size` (its previewed
    // colour-tune tile while the popup grades it), or null while it renders
    // one: refreshShotImageFn then names the shot and the caller asks again.
    // The picture stays valid while the caller holds it.
    std::shared_ptr<const RawImage> requestShotImage(const std::string& shotUuid, const glm::ivec2& size) const;
    // The look-building popup's previews of its shot's frame with `params`.
    void requestChromaloomPreviewImages(int variationType, const CMParams& params, int requestNumber) const;
    // The colour-tune popup's 11 tiles around `base`, stored in the UI state
    // and each rendered; their results carry `requestNumber`.
    void requestColorTunePreviewImages(int variationType, const CDLValue& base, int requestNumber) const;

    // ---- Output- and input-transform documents of the LUT cache (empty without a cache) ----
    // The output transforms (LUTType::ODT), in the cache's order.
    std::vector<std::shared_ptr<const class X01Doc>> getLUTCacheOdtDocs() const;
    // The input transforms (LUTType::IDT). Without `includeAutomatic` the two
    // automatic-detection documents (kAutomaticIDTRec709, kAutomaticIDTRecLOG)
    // are left out; with `sort` they come in display order: "REC709 IDT",
    // "ARRI LOG-C", "Log Generic", then every other name in byte order.
    std::vector<std::shared_ptr<const X01Doc>> getLUTCacheIdtDocs(bool sort, bool includeAutomatic) const;
    // Adds a transform just imported (an output transform when `output`, else
    // an input one) to the LUT cache and fires transformListsChanged; false,
    // and nothing fired, without a cache or when its UID is already there.
    bool addImportedTransform(X01Doc&& doc, bool output) const;

    // True for the channels of popups and dialogs, bound only while they are open.
    static bool IsBoundWhileOpen(std::string_view channel);
    // The LateBoundFn channels that the UI must bind while it is built but has
    // not, in member order; empty once the UI is complete.
    std::vector<std::string> unboundChannels() const;

    // The channels, in their fixed order. Call sites of other parts of the
    // application name a few of them differently (undoRedoChanged is
    // undoRedoEnabledFn, statusbarFieldChanged is statusBarFieldFn,
    // tabRequested is showTabFn): these members are the names to use.
    LateBoundFn<void> updateShowLookIntensityFn;
    LateBoundFn<void, UIValueID> updatePrinterLightsValueFn;
    LateBoundFn<void, UIValueID> updateColorWheelFn;
    LateBoundFn<void, UIValueID> updateSliderFn;
    LateBoundFn<void> rebuildTimelineFn;
    Observable<> activeShotChanged;
    LateBoundFn<void, const std::string&> refreshShotImageFn;
    LateBoundFn<void, const std::string&> updateShotSettingsFn;
    LateBoundFn<void> openColorTuneFn;
    LateBoundFn<void, msg::ColorTunePreviewImageRenderCompleted> colorTunePreviewImageFn;
    LateBoundFn<void, msg::ChromaloomPreviewImageRenderCompleted> chromaloomPreviewImageFn;
    LateBoundFn<void, int> openChromaloomPopupFn;
    LateBoundFn<void> colorTuneSelectPreviousFn;
    LateBoundFn<void> colorTuneSelectNextFn;
    LateBoundFn<void> colorTunePreviousGroupFn;
    LateBoundFn<void> colorTuneNextGroupFn;
    LateBoundFn<void> chromaloomPopupSelectPreviousFn;
    LateBoundFn<void> chromaloomPopupSelectNextFn;
    LateBoundFn<void> chromaloomPopupPreviousGroupFn;
    LateBoundFn<void> chromaloomPopupNextGroupFn;
    Observable<const gpu::Texture*, const glm::ivec2&> playerFrameChanged;
    LateBoundFn<Rational> getPlayheadPositionFn;
    LateBoundFn<void, bool> setPlayButtonFn;
    LateBoundFn<void> togglePlayFn;
    LateBoundFn<void> toggleLoopFn;
    Observable<bool> fullscreenViewportChanged;
    LateBoundFn<MediaPlayerButtons> getMediaPlayerButtonsFn;
    LateBoundFn<void, bool> setFullscreenButtonFn;
    LateBoundFn<bool, PlayerDisplayMode> isDisplayModeEnabledFn;
    LateBoundFn<void, PlayerDisplayMode> setDisplayModeButtonFn;
    LateBoundFn<void, bool> setFrameOrShotButtonFn;
    LateBoundFn<void, bool> setLookLockedFn;
    LateBoundFn<void, ShowWidgetTab> showTabFn;
    LateBoundFn<void> resetLayoutFn;
    LateBoundFn<void, const std::function<void()>> saveProjectThenFn;
    LateBoundFn<void> exitAppFn;
    LateBoundFn<void, const PlayerDisplayView&> previewViewChangedFn;
    LateBoundFn<void, const PlayerDisplayView&> playerPreviewViewFn;
    Observable<const std::optional<std::string>&, NeuralLookPanelType> lookActivated;
    LateBoundFn<void, const std::set<std::string>&> lookSelectionFn;
    LateBoundFn<void, const CMParams&> setChromaloomParamsFn;
    LateBoundFn<void, const std::optional<std::string>&> chromaloomActiveShotFn;
    LateBoundFn<void> disableChromaloomControlsFn;
    Observable<const std::vector<std::string>&, bool> looksRemoved;
    Observable<const std::string&, bool> lookUpdated;
    Observable<const std::string&, std::unique_ptr<CPUImage>&, const std::optional<std::vector<glm::vec3>>&, const std::optional<X01MetaData>&, bool> lookThumbnailReady;
    Observable<const std::optional<X01MetaData>&, bool> lookMetaDataChanged;
    LateBoundFn<void, const gpu::Texture*> updateScopesFn;
    LateBoundFn<void, std::shared_ptr<msg::ReferenceScopePreviewCompleted>> referenceScopePreviewFn;
    LateBoundFn<void> clearReferenceScopesFn;
    Observable<float, const std::string&> playheadMoved;
    Observable<float> seekRequested;
    LateBoundFn<void, PlayerDisplayMode> setViewerDisplayModeFn;
    LateBoundFn<void, const std::vector<std::string>&> selectedShotsIdtFn;
    LateBoundFn<void> clearPlayerFn;
    LateBoundFn<void, bool> showVersionStripFn;
    LateBoundFn<void, const ExposureParams&> exposureParamsFn;
    LateBoundFn<void, const MatchingRegionParams&> matchingRegionParamsFn;
    LateBoundFn<void, bool> exposureToolActiveFn;
    LateBoundFn<std::any, std::optional<glm::vec2>, std::optional<glm::vec2>> matchRegionToolParamFn;
    LateBoundFn<std::any, std::optional<glm::vec2>, std::optional<glm::vec2>> referenceRegionToolParamFn;
    LateBoundFn<void, const std::optional<float>&> exposureValueFn;
    LateBoundFn<void, const std::optional<std::string>&> setProjectNameFn;
    LateBoundFn<void, bool, bool> undoRedoEnabledFn;
    LateBoundFn<void> updateDebugMenuFn;
    LateBoundFn<void, bool, bool> editActionsEnabledFn;
    LateBoundFn<void, bool> referenceActionsEnabledFn;
    LateBoundFn<void, bool> showLookActionsEnabledFn;
    LateBoundFn<void, bool, bool> fileActionsEnabledFn;
    LateBoundFn<void, const std::filesystem::path&> openInFinderFn;
    LateBoundFn<void, const std::string&> selectOdtFn;
    LateBoundFn<void, const std::string&, const std::string&> loadShotVersionFn;
    LateBoundFn<void, const std::optional<std::string>&> matchReferenceListFn;
    LateBoundFn<void, const std::string&, const std::optional<std::string>&> refreshVersionsFn;
    LateBoundFn<void, const msg::SpawnLongRunningProcess&> spawnLongRunningProcessFn;
    LateBoundFn<void, const msg::UpdateLongRunningProcess&> updateLongRunningProcessFn;
    LateBoundFn<void, const msg::UpdateLongRunningProcessText&> updateLongRunningProcessTextFn;
    LateBoundFn<void> spawnAboutPopupFn;
    LateBoundFn<void, const std::optional<gpu::Texture>&> referenceImageFn;
    Observable<const std::optional<X01MetaData>&> editMetaDataRequested;
    Observable<const std::unordered_map<std::string, X01MetaData>&, bool, std::optional<X01FilterType>> looksPreparsed;
    LateBoundFn<void, const std::string&> selectDefaultOdtFn;
    Observable<const std::vector<std::string>&, bool> looksNeedRefresh;
    Observable<const std::vector<std::string>&, bool, bool, std::optional<X01FilterType>> looksAdded;
    Observable<const std::vector<std::string>&, bool, bool> looksUnloaded;
    Observable<> lookLibraryCleared;
    Observable<X01FilterType, bool, NeuralLookPanelType> lookFilterChanged;
    Observable<bool> activeLookChanged;
    LateBoundFn<void, const Preferences&> preferencesChangedFn;
    LateBoundFn<void> openProjectSettingsFn;
    LateBoundFn<void, std::optional<std::string>, std::any&&, bool> activateToolFn;
    LateBoundFn<void, std::any&&> updateActiveToolParamFn;
    LateBoundFn<std::optional<std::filesystem::path>, const std::string&> getSearchPathFn;
    LateBoundFn<bool> isPremiereRunningFn;
    LateBoundFn<void, std::int64_t, std::int64_t> lastSyncTimesFn;
    LateBoundFn<void, bool> syncFinishedFn;
    // The style-debug dialog's two images (source, style; either may be null).
    // Main thread; nothing delivers images on it yet.
    LateBoundFn<void, const CPUImage*, const CPUImage*> debugStyleImagesFn;
    LateBoundFn<void, StatusbarField, const std::string&> statusBarFieldFn;
    // The cache's input or output transforms changed: every list of them fills anew.
    Observable<> transformListsChanged;

private:
    static std::size_t _sThreadId;
};

// Applies X(name) to every channel of the facade, in member order.
#define VXAI_APPTOUI_CHANNELS(X) VXAI_APPTOUI_CHANNELS_BY_KIND(X, X)
// The same, with W(name) in place of X(name) for the channels of popups and
// dialogs, which are bound only while those are open.
#define VXAI_APPTOUI_CHANNELS_BY_KIND(X, W) \
    X(updateShowLookIntensityFn) \
    X(updatePrinterLightsValueFn) \
    X(updateColorWheelFn) \
    X(updateSliderFn) \
    X(rebuildTimelineFn) \
    X(activeShotChanged) \
    X(refreshShotImageFn) \
    X(updateShotSettingsFn) \
    X(openColorTuneFn) \
    W(colorTunePreviewImageFn) \
    W(chromaloomPreviewImageFn) \
    X(openChromaloomPopupFn) \
    W(colorTuneSelectPreviousFn) \
    W(colorTuneSelectNextFn) \
    W(colorTunePreviousGroupFn) \
    W(colorTuneNextGroupFn) \
    W(chromaloomPopupSelectPreviousFn) \
    W(chromaloomPopupSelectNextFn) \
    W(chromaloomPopupPreviousGroupFn) \
    W(chromaloomPopupNextGroupFn) \
    X(playerFrameChanged) \
    X(getPlayheadPositionFn) \
    X(setPlayButtonFn) \
    X(togglePlayFn) \
    X(toggleLoopFn) \
    X(fullscreenViewportChanged) \
    X(getMediaPlayerButtonsFn) \
    X(setFullscreenButtonFn) \
    X(isDisplayModeEnabledFn) \
    X(setDisplayModeButtonFn) \
    X(setFrameOrShotButtonFn) \
    X(setLookLockedFn) \
    X(showTabFn) \
    X(resetLayoutFn) \
    X(saveProjectThenFn) \
    X(exitAppFn) \
    X(previewViewChangedFn) \
    X(playerPreviewViewFn) \
    X(lookActivated) \
    X(lookSelectionFn) \
    X(setChromaloomParamsFn) \
    X(chromaloomActiveShotFn) \
    X(disableChromaloomControlsFn) \
    X(looksRemoved) \
    X(lookUpdated) \
    X(lookThumbnailReady) \
    X(lookMetaDataChanged) \
    X(updateScopesFn) \
    X(referenceScopePreviewFn) \
    X(clearReferenceScopesFn) \
    X(playheadMoved) \
    X(seekRequested) \
    X(setViewerDisplayModeFn) \
    X(selectedShotsIdtFn) \
    X(clearPlayerFn) \
    X(showVersionStripFn) \
    X(exposureParamsFn) \
    X(matchingRegionParamsFn) \
    X(exposureToolActiveFn) \
    X(matchRegionToolParamFn) \
    X(referenceRegionToolParamFn) \
    X(exposureValueFn) \
    X(setProjectNameFn) \
    X(undoRedoEnabledFn) \
    X(updateDebugMenuFn) \
    X(editActionsEnabledFn) \
    X(referenceActionsEnabledFn) \
    X(showLookActionsEnabledFn) \
    X(fileActionsEnabledFn) \
    X(openInFinderFn) \
    X(selectOdtFn) \
    X(loadShotVersionFn) \
    X(matchReferenceListFn) \
    X(refreshVersionsFn) \
    X(spawnLongRunningProcessFn) \
    X(updateLongRunningProcessFn) \
    X(updateLongRunningProcessTextFn) \
    X(spawnAboutPopupFn) \
    X(referenceImageFn) \
    X(editMetaDataRequested) \
    X(looksPreparsed) \
    X(selectDefaultOdtFn) \
    X(looksNeedRefresh) \
    X(looksAdded) \
    X(looksUnloaded) \
    X(lookLibraryCleared) \
    X(lookFilterChanged) \
    X(activeLookChanged) \
    X(preferencesChangedFn) \
    X(openProjectSettingsFn) \
    X(activateToolFn) \
    X(updateActiveToolParamFn) \
    X(getSearchPathFn) \
    X(isPremiereRunningFn) \
    W(lastSyncTimesFn) \
    W(syncFinishedFn) \
    W(debugStyleImagesFn) \
    X(statusBarFieldFn) \
    X(transformListsChanged)

// Calls a channel of a popup or dialog when it is open; does nothing when it is closed.
template <typename... Args, typename... CallArgs>
void CallIfBound(const LateBoundFn<void, Args...>& channel, CallArgs&&... args) {
    if (channel.isBound()) channel(std::forward<CallArgs>(args)...);
}

namespace msg {
// A library synchronisation has ended. The facade calls syncFinishedFn with
// it on the main thread, when the project settings dialog is open.
struct SyncFinished {
    bool success = false;
};
}  // namespace msg

// Reports the end of a library synchronisation from any thread. Throws what
// SendToAppAsync throws before the message receiver exists.
void PostSyncFinished(bool success);

// Posts an information box (icon 1, the toolkit's default button) to the
// general system. Any thread; throws what SendToAppAsync throws before the
// message receiver exists.
void SpawnMessageBox(const std::string& title, const std::string& text);

}  // namespace vxai
