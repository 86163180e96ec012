/*
 * Connects the interface to the application: state is read through the AppContext, look documents
 * are picked from the LUT cache by type, and image requests become calls on the render controller.
 * In the other direction, PostSyncFinished posts a message to Target_UI, which doProcessMessage
 * passes to syncFinishedFn. The constructor records its thread as the main one, so the object has
 * to be built on that thread before IsMainThread can answer correctly. One macro list of channels
 * feeds both the check for unbound channels and the lookup of those bound later.
 */
#include "app-context/facade/AppToUI.h"

#include "app-context/context/AppContext.h"
#include "app-context/grading/ColorTuneConfig.h"
#include "app-context/render/RenderController.h"
#include "app-context/context/UIState.h"

#include "Core/LUTCache.h"
#include "MediaEngine/media-engine-interface.h"
#include "Shared/X01Doc.h"
#include "project-state/ProjectState.h"

#include "Core/ConcurrencyServices.h"
#include "Core/LUTCache.h"
#include "Shared/X01Doc.h"
#include "Util/Log.h"
#include "Util/System.h"

#include <algorithm>
#include <iterator>

namespace vxai {

// Stays 0 until the constructor runs; IsMainThread compares against this value.
std::size_t AppToUI::_sThreadId = 0;

AppToUI::AppToUI() : AppSystem(Target_UI) { _sThreadId = GetThreadId(); }

AppToUI::~AppToUI() = default;

// The factory is passed as a lambda, so constructing the object, and with it recording the thread,
// is left to RegisterSystemOnce.
bool AppToUI::Register(AppContext* context) {
    return RegisterSystemOnce(context, Target_UI, [] { return std::make_unique<AppToUI>(); });
}

bool AppToUI::IsMainThread() { return GetThreadId() == _sThreadId; }

// The pointer form of any_cast yields null for any other payload instead of throwing, so unknown
// messages are ignored. The result is true in either case.
bool AppToUI::doProcessMessage(Message&& message) {
    if (const auto* finished = std::any_cast<msg::SyncFinished>(&message.payload))
        CallIfBound(syncFinishedFn, finished->success);
    return true;
}

namespace {

// The channel list takes two macros, one per kind of channel. Here the first kind expands to
// nothing and the second to its quoted name with a comma, which leaves a plain array of names.
#define VXAI_NAME_OF(name) #name,
#define VXAI_SKIP(name)
constexpr std::string_view kBoundWhileOpen[] = {VXAI_APPTOUI_CHANNELS_BY_KIND(VXAI_SKIP, VXAI_NAME_OF)};
#undef VXAI_SKIP
#undef VXAI_NAME_OF

// Overload resolution picks the answer from the channel's type: an Observable never counts as
// unbound, while a LateBoundFn is asked for its state.
template <typename... Args>
bool NeedsBinding(const Observable<Args...>&) {
    return false;
}
template <typename R, typename... Args>
bool NeedsBinding(const LateBoundFn<R, Args...>& channel) {
    return !channel.isBound();
}

}  // namespace

bool AppToUI::IsBoundWhileOpen(std::string_view channel) {
    return std::find(std::begin(kBoundWhileOpen), std::end(kBoundWhileOpen), channel) != std::end(kBoundWhileOpen);
}

std::vector<std::string> AppToUI::unboundChannels() const {
    std::vector<std::string> names;
// The macros sit in the opposite order to kBoundWhileOpen, so this visits exactly the channels
// which that array leaves out. A channel bound only while something is open is therefore not
// reported here.
#define VXAI_CHECK_BOUND(name) \
    if (NeedsBinding(name)) names.emplace_back(#name);
#define VXAI_SKIP(name)
    VXAI_APPTOUI_CHANNELS_BY_KIND(VXAI_CHECK_BOUND, VXAI_SKIP)
#undef VXAI_SKIP
#undef VXAI_CHECK_BOUND
    return names;
}

UIState& AppToUI::getUIState() const { return getContext()->getUIState(); }
ProjectState& AppToUI::getProjectState() const { return getContext()->getProjectState(); }
// A call from another thread is only logged; the reference is still returned. Background tasks
// need their own copy, taken beforehand on the main thread.
Preferences& AppToUI::getPreferences() const {
    if (!IsMainThread()) Log()->error("Preferences read off the main thread; give the task a copy");
    return getContext()->getPreferences();
}
ClipBoard* AppToUI::getClipBoard() const { return getContext()->getClipBoard(); }
LUTCache* AppToUI::getLUTCache() const { return getContext()->getLUTCache(); }
gpu::Context* AppToUI::getGPUContext() const { return getContext()->getGpuContext(); }
RenderController* AppToUI::getRenderController() const { return getContext()->getRenderController(); }

// ---- Look documents and render requests ----

namespace {

// Without a cache the list is empty, so callers can loop over the result without a null test.
std::vector<std::shared_ptr<const X01Doc>> DocsOf(const LUTCache* cache, LUTType type) {
    return cache ? cache->docsOfType(type) : std::vector<std::shared_ptr<const X01Doc>>{};
}

void ReportMissing(const char* text, const char* condition) {
    Log()->error("Recoverable assertion failed: {}, condition: {} in {}:{}", text, condition, "app-context/AppToUI",
                 __LINE__);
}

// The texture of a popup's decoded frame, owned with the frame: the render
// tasks hold it weakly, so a frame dropped by a closing popup renders nothing.
std::weak_ptr<const gpu::Texture> FrameTexture(const std::shared_ptr<MediaEngine::Frame>& frame) {
    if (!frame || !frame->texture) return {};
    // The aliasing constructor points at the texture but shares the frame's reference count. The
    // temporary pointer dies on return, so the weak result can be locked only while someone else
    // still holds the frame.
    return std::shared_ptr<const gpu::Texture>(frame, &*frame->texture);
}

}  // namespace

std::vector<std::shared_ptr<const X01Doc>> AppToUI::getLUTCacheShowlookDocs() const {
    return DocsOf(getLUTCache(), LUTType::ShowLook);
}
std::vector<std::shared_ptr<const X01Doc>> AppToUI::getLUTCacheCMContrastDocs() const {
    return DocsOf(getLUTCache(), LUTType::CMContrast);
}
std::vector<std::shared_ptr<const X01Doc>> AppToUI::getLUTCacheCMNegativeDocs() const {
    return DocsOf(getLUTCache(), LUTType::CMNegativeGamut);
}
std::vector<std::shared_ptr<const X01Doc>> AppToUI::getLUTCacheCMPrintDocs() const {
    return DocsOf(getLUTCache(), LUTType::CMPrintGamut);
}
std::vector<std::shared_ptr<const X01Doc>> AppToUI::getLUTCacheCMPostProcessDocs() const {
    return DocsOf(getLUTCache(), LUTType::CMPostProcess);
}

// Walks the show-look documents one by one and returns the first match, or null when the uid is
// absent or there is no cache.
std::shared_ptr<const X01Doc> AppToUI::getShowlookFromLUTCacheByUUID(const std::string& uid) const {
    for (auto& doc : getLUTCacheShowlookDocs())
        if (doc && doc->uid == uid) return doc;
    return nullptr;
}

std::shared_ptr<const RawImage> AppToUI::requestShotImage(const std::string& shotUuid, const glm::ivec2& size) const {
    const Shot* shot = getProjectState().findShotByUUID(shotUuid);
    if (!shot) {
        Log()->error("requestShotImage lambda: Invalid shot UUID: {}", shotUuid);
        return nullptr;
    }
    RenderController* render = getRenderController();
    if (!render) return nullptr;
    // While the colour-tune popup grades this shot, its picture shows the selected tile.
    std::optional<CDLValue> override;
    // The override is set only if the popup belongs to this shot and the index lies within
    // variations. A negative index means no tile is used; in all other cases the override stays
    // empty.
    const auto& tune = getUIState().colorTune;
    if (tune && tune->shotUuid == shotUuid && tune->selectedIndex >= 0 &&
        static_cast<std::size_t>(tune->selectedIndex) < tune->variations.size())
        override = tune->variations[static_cast<std::size_t>(tune->selectedIndex)].cdl;
    return render->requestShotImage(*shot, size, override);
}

void AppToUI::requestChromaloomPreviewImages(int variationType, const CMParams& params, int requestNumber) const {
    const UIState& ui = getUIState();
    if (!ui.timeline.activeShotUuid) return ReportMissing("No Active Shot Found", "uiState->timeline.activeShotUuid");
    if (!ui.cmPopup || !ui.cmPopup->mediaFrame)
        return ReportMissing("Media frame is null", "uiState->cmPopup->mediaFrame");
    // The active shot supplies the grade here, whereas the colour-tune tiles use the shot stored
    // in their popup.
    const Shot* shot = getProjectState().findShotByUUID(*ui.timeline.activeShotUuid);
    if (!shot) {
        Log()->error("Recoverable assertion failed: {} in {}:{}", "activeShot", "app-context/AppToUI", __LINE__);
        return;
    }
    if (RenderController* render = getRenderController())
        render->requestChromaloomPreviewImage(FrameTexture(ui.cmPopup->mediaFrame), variationType, getProjectState(),
                                              *shot, shot->CDL, params, requestNumber);
}

void AppToUI::requestColorTunePreviewImages(int variationType, const CDLValue& base, int requestNumber) const {
    UIState& ui = getUIState();
    if (!ui.colorTune)
        return ReportMissing("requestColorTunePreviewImagesFn but uiState->colorTune is nullopt", "uiState->colorTune");
    if (!ui.colorTune->mediaFrame)
        return ReportMissing("requestColorTunePreviewImagesFn but uiState->colorTune.mediaFrame is nullopt",
                             "uiState->colorTune->mediaFrame");
    // The number is checked before it is cast to the enum, so NewCDLForShotVariationType receives
    // only values from Exposure to Saturation.
    if (variationType < static_cast<int>(ShotVariationType::Exposure) ||
        variationType > static_cast<int>(ShotVariationType::Saturation)) {
        Log()->error("requestColorTunePreviewImages: no variation type {}", variationType);
        return;
    }
    // The tiles grade the popup's own shot, whichever shot is active now.
    const Shot* shot = getProjectState().findShotByUUID(ui.colorTune->shotUuid);
    if (!shot) {
        Log()->error("Recoverable assertion failed: {} in {}:{}", "activeShot", "app-context/AppToUI", __LINE__);
        return;
    }
    RenderController* render = getRenderController();
    const auto source = FrameTexture(ui.colorTune->mediaFrame);
    // Each tile's grade and label are stored before its render is requested, so requestShotImage
    // can use a selected tile at once. The values are updated even without a render controller.
    // The index is not checked, so variations must hold at least kNumColorTunePreviewImages
    // entries.
    for (int i = 0; i < kNumColorTunePreviewImages; ++i) {
        ShotVariation variation = NewCDLForShotVariationType(static_cast<ShotVariationType>(variationType), base, i);
        auto& stored = ui.colorTune->variations[static_cast<std::size_t>(i)];
        stored.cdl = variation.cdl;
        stored.label = std::move(variation.label);
        if (render)
            render->requestColorTunePreviewImage(source, variationType, i, getProjectState(), *shot, stored.cdl,
                                                 requestNumber);
    }
}

namespace {
// Display priority of the input transforms by name; every other name comes after these.
constexpr std::string_view kIdtPriority[] = {"REC709 IDT", "ARRI LOG-C", "Log Generic"};

// The rank is the position in the array: "ARRI LOG-C" gives 1, and a name that is not listed gives
// the end position, 3.
std::size_t IdtPriority(const std::string& name) {
    const auto* it = std::find(std::begin(kIdtPriority), std::end(kIdtPriority), name);
    return static_cast<std::size_t>(it - std::begin(kIdtPriority));
}
}  // namespace

std::vector<std::shared_ptr<const X01Doc>> AppToUI::getLUTCacheOdtDocs() const {
    return DocsOf(getLUTCache(), LUTType::ODT);
}

std::vector<std::shared_ptr<const X01Doc>> AppToUI::getLUTCacheIdtDocs(bool sort, bool includeAutomatic) const {
    // A list of its own, so erasing and sorting leave the cache's order untouched.
    auto docs = DocsOf(getLUTCache(), LUTType::IDT);
    if (!includeAutomatic)
        std::erase_if(docs, [](const auto& doc) {
            return doc->uid == kAutomaticIDTRec709 || doc->uid == kAutomaticIDTRecLOG;
        });
    if (sort)
        std::sort(docs.begin(), docs.end(), [](const auto& a, const auto& b) {
            Log()->trace("Comparing IDTs {} vs {}", a->name, b->name);
            const std::size_t pa = IdtPriority(a->name);
            const std::size_t pb = IdtPriority(b->name);
            // Rank decides first and the name only breaks ties: "Log Generic" (2) comes before an
            // unlisted "Alpha" (3), while "Alpha" and "Beta" (both 3) sort by name. Equal names
            // compare false both ways, as std::sort requires.
            return pa != pb ? pa < pb : a->name < b->name;
        });
    return docs;
}

// False covers both a missing cache and a document the cache did not accept. Listeners are
// notified only after a successful add, so they find the new transform when they read the lists
// again.
bool AppToUI::addImportedTransform(X01Doc&& doc, bool output) const {
    LUTCache* cache = getLUTCache();
    if (!cache || !cache->addDocument(std::move(doc), output ? LUTType::ODT : LUTType::IDT)) return false;
    transformListsChanged.notify();
    return true;
}

// Goes through the message queue instead of calling syncFinishedFn directly, so the caller needs
// no AppToUI object.
void PostSyncFinished(bool success) { SendToAppAsync(Message{Target_UI, msg::SyncFinished{success}}, 0); }

// Addressed to Target_App, not Target_UI, so doProcessMessage above does not handle it.
void SpawnMessageBox(const std::string& title, const std::string& text) {
    SendToAppAsync(Message{Target_App, MessageBoxPars{title, text, 1, 0, std::nullopt}}, 0);
}

}  // namespace vxai
