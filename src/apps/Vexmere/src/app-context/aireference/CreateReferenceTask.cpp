#include "app-context/aireference/CreateReferenceTask.h"

#include "app-context/facade/AppToUI.h"
#include "app-context/context/UIState.h"
#include "app-context/aireference/LookLibrarySeam.h"
#include "app-context/events/GradingEvents.h"
#include "app-context/events/ReferenceEvents.h"
#include "project-state/ProjectState.h"

#include "Core/ConcurrencyServices.h"
#include "Core/ReferenceFrames.h"
#include "Util/Log.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

namespace vxai {

namespace fs = std::filesystem;

namespace {

// The sequence of started tasks. A task posts under the mutex and only while
// no later task has started, so results reach the bus in the order asked.
std::atomic<std::uint64_t> s_lastStarted{0};
std::mutex s_postMutex;
// The highest sequence whose task has posted, dropped its result, failed, or
// been discarded by the pool unrun.
std::atomic<std::uint64_t> s_lastSettled{0};

void Settle(std::uint64_t sequence) {
    std::uint64_t seen = s_lastSettled.load();
    while (seen < sequence && !s_lastSettled.compare_exchange_weak(seen, sequence)) {
    }
}

// Settles its task when the pool lets go of it, run or not.
struct SettleOnRelease {
    std::uint64_t sequence;
    ~SettleOnRelease() { Settle(sequence); }
};

bool FileExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec) && !ec;
}

struct TaskInput {
    RefCreateParamsWithSrc params;
    ExposureParams exposure;
    MatchingRegionParams region;
    std::optional<SelectionType> selection;
    std::string projectUUID;
    std::optional<std::string> projectName;
    std::optional<unsigned> postProcessFlags;  // none: the UI state has no switch that asks for them
    std::uint64_t sequence = 0;
};

// The X02 document made from the parameters' source frame: an equal cached
// one, else a new one written to the user reference folder and cached.
std::shared_ptr<const X01Doc> DocumentFromSource(LUTCache& cache, gpu::Context& ctx, const AppToUI* appToUI,
                                                 const TaskInput& in) {
    const fs::path& source = *in.params.source;
    auto frame = CreateReferenceImg(source, ctx, in.params.time.value_or(Rational{0, 1}), kRefFullHDSize, true);
    if (!frame) return nullptr;
    const std::unique_ptr<gpu::Texture> texture = frame->cloneReturnPtr(ctx);
    if (!texture) return nullptr;
    const std::string name = source.stem().string();
    auto doc = airef::X02FromFrame(*texture, cache, ctx, name, in.projectUUID, in.projectName, in.params);
    if (!doc) return nullptr;
    if (auto equal = cache.docForLUTWithHash(doc->cachedHash, LUTType::ShowLook)) return equal;

    const std::optional<fs::path> folder = appToUI->getSearchPathFn(kUserReferencesSearchPath);
    if (!folder) {
        Log()->error("No folder for the search path {}: reference from {} not saved", kUserReferencesSearchPath,
                     source.string());
        return nullptr;
    }
    const fs::path file = *folder / (doc->uid + " - " + name + X02_EXTENSION);
    doc->srcURL = file;
    if (auto written = doc->tryExportToFile(file); !written) {
        Log()->error("Failed to save reference {}: {}", file.string(), written.error());
        return nullptr;
    }
    const std::string uid = doc->uid;
    cache.addUnsavedShowLookDoc(std::move(*doc));
    return cache.docForLUTWithUID(uid, LUTType::ShowLook);
}

void Run(LUTCache& cache, gpu::Context& ctx, const AppToUI* appToUI, const TaskInput& in) {
    std::shared_ptr<const X01Doc> doc;
    if (in.params.source && FileExists(*in.params.source))
        doc = DocumentFromSource(cache, ctx, appToUI, in);
    else if (in.params.uid)
        doc = cache.docForLUTWithUID(*in.params.uid, LUTType::ShowLook);

    std::shared_ptr<msg::ReferenceCreated> created;
    if (doc) {
        if (auto data = airef::RefDataFromDoc(cache, ctx, doc.get(), in.postProcessFlags)) {
            if (in.params.source) {
                // A reference of a shot keeps the parameters it was made with
                // (and its document), so that undo makes the same document again.
                RefCreateParamsWithSrc params = in.params;
                params.uid = data->params.uid ? data->params.uid : std::optional<std::string>(doc->uid);
                params.srcHash = data->params.srcHash;
                data->params = std::move(params);
            }
            created = std::make_shared<msg::ReferenceCreated>();
            created->refData = std::move(*data);
            created->selection = in.selection;
        }
    }

    std::lock_guard lock(s_postMutex);
    if (s_lastStarted.load() != in.sequence) {
        Log()->info("Reference task {} superseded by a later one; its result is dropped", in.sequence);
        return;
    }
    SendToAppAsync(Message{Target_App, msg::ExposureMatchingRegionUpdated{in.exposure, in.region}}, 0);
    SendToAppAsync(Message{Target_App, created}, 0);
}

}  // namespace

void CreateReferenceTask(LUTCache& cache, gpu::Context& ctx, const AppToUI* appToUI,
                         const RefCreateParamsWithSrc& params, const ExposureParams& exposure,
                         const MatchingRegionParams& region, std::optional<SelectionType> selection) {
    TaskInput in{params, exposure, region, selection, {}, std::nullopt, std::nullopt, 0};
    if (appToUI) {
        const ProjectState& project = appToUI->getProjectState();
        in.projectUUID = project.projectUUID;
        in.projectName = project.projectName;
    }
    in.sequence = ++s_lastStarted;
    auto settles = std::make_shared<SettleOnRelease>(in.sequence);
    GetThreadPool()->enqueue([&cache, &ctx, appToUI, in = std::move(in), settles](TaskController) {
        try {
            Run(cache, ctx, appToUI, in);
        } catch (const std::exception& e) {
            Log()->warn("Exception in function:{} -> description: {}", "operator()", e.what());
        }
        Settle(in.sequence);
    });
}

bool ReferenceTaskRunning() { return s_lastSettled.load() < s_lastStarted.load(); }

}  // namespace vxai
