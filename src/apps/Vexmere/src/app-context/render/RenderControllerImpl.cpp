// The render controller: a cache of graded shot images with one render in
// flight per entry, the popup tiles and the reference preview.
//
// Cache entries are keyed by the shot and what its source frame depends on
// (media path, in/out range, read size), so a trim, relink or new size reads
// the media again instead of grading a stale frame. The cache holds at most
// a fixed number of entries and drops the least recently used idle one.
// At most kMaxShotImageRenders renders run at once; later ones wait their
// turn in order (a timeline scrolled through asks for many at once, and each
// render holds a decoder and its frames).

#include "app-context/context/AppContext.h"
#include "app-context/aireference/RefData.h"
#include "app-context/render/RenderController.h"

#include "CPUImage/OutputImageFormat.h"
#include "Core/ConcurrencyServices.h"
#include "Core/Scopes.h"
#include "Core/ThreadPool.h"
#include "Core/project/Shot.h"
#include "MediaEngine/media-engine.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"
#include "project-state/ProjectState.h"

#include <fmt/format.h>

#include <deque>
#include <list>
#include <unordered_map>

namespace vxai {

namespace {

// The name this file gives itself in its assertion lines.
constexpr const char* kSource = "src/apps/Vexmere/src/app-context/render/RenderControllerImpl";

constexpr int kMaxShotImageRenders = 3;

// A full copy of the request, because the caller's shot may change or go away before the running
// render ends. The pipeline state is not stored: it is worked out again from this shot and the
// project when the request is replayed.
struct PendingShotImageRequest {
    Shot shot;
    glm::ivec2 size;
    std::optional<CDLValue> cdlOverride;
};

// One shot at one source frame, whatever its grade. While idle, `params` describes `image`, and
// `sourceFrame` is kept so that a new grade needs no media read.
struct CacheItem {
    ShotImageRenderParams params;
    std::optional<gpu::Texture> sourceFrame;
    std::shared_ptr<const RawImage> image;
    // Holds one request at most, and a newer one overwrites it. If grades B, C and D are asked for
    // while A renders, only D is rendered after A.
    std::optional<PendingShotImageRequest> pending;
    // True from the moment the render is queued, not only while it runs, until its completion
    // message is handled. It blocks a second render of the entry as well as its eviction.
    bool busy = false;
    // The entry's own node in `_order`. List iterators survive splicing and the erasing of other
    // nodes, so it stays valid until the entry itself is evicted.
    std::list<std::string>::iterator lru;
};

// The colour state in `p.cpso` is left out on purpose: a changed grade must find the same entry
// and reuse its frame. Range 10 to 50 at 320 by 180 ends the key with "10:50" and "320x180";
// without a range the third part is "-".
std::string CacheKey(const std::string& shotUUID, const ShotImageRenderParams& p) {
    const std::string range = p.inOut ? fmt::format("{}:{}", p.inOut->first, p.inOut->second) : "-";
    return fmt::format("{}\n{}\n{}\n{}x{}", shotUUID, to_string(p.mediaPath), range, p.readSize.x, p.readSize.y);
}

class RenderControllerImpl final : public RenderController {
public:
    // A capacity of 0 is raised to 1. The pointers may be null and are not owned.
    RenderControllerImpl(gpu::Context* gpu, LUTCache* cache, const ProjectState* project, std::size_t capacity)
        : _gpu(gpu), _lutCache(cache), _project(project), _capacity(std::max<std::size_t>(capacity, 1)) {}

    // Looks up the entry by key, then compares the full parameters. A match returns the stored
    // image, a busy entry parks the request, and an idle entry with another grade starts a render
    // while returning its old image, so a view has something to show meanwhile.
    std::shared_ptr<const RawImage> requestShotImage(const Shot& shot, glm::ivec2 size,
                                                     const std::optional<CDLValue>& cdlOverride) override {
        if (!_gpu || !_lutCache || !_project) return nullptr;
        if (!shot.assetUUID) {
            Log()->error("Recoverable assertion failed: {}, condition: {} in {}:{}", "Shot has no asset",
                         "shot.assetUUID", kSource, __LINE__);
            return nullptr;
        }
        const Asset* asset = _project->findAssetByUUID(*shot.assetUUID);
        if (!asset) {
            Log()->error("Recoverable assertion failed: {}, condition: {} in {}:{}", "Asset has no path",
                         "it != projectState._assets.end()", kSource, __LINE__);
            return nullptr;
        }
        ShotImageRenderParams params;
        params.cpso = MakeColorPipelineStateObject(*_lutCache, *_project, shot, cdlOverride);
        params.mediaPath = asset->getPath();
        const bool supported = MediaEngine::MediaIO::IsFormatSupported(params.mediaPath);
        // The fallback replaces the path before the key is built, so the entry belongs to the
        // media that is really read. Without a fallback the asset's own path stays and the read is
        // still tried.
        if (!supported) params.mediaPath = MediaEngine::MediaIO::GetFallBackMedia().value_or(params.mediaPath);
        // The range applies to the asset's own media, so the fallback gets none. Nor does a path
        // taken for an image, so trimming such a shot changes neither its key nor its parameters.
        if (supported && !IsImageHint(asset->getPath())) params.inOut = shot.getInOut();
        params.readSize = size;

        const std::string key = CacheKey(shot.uuid, params);
        auto it = _items.find(key);
        if (it != _items.end()) {
            CacheItem& item = it->second;
            touch(item);
            // The image may be null here: the first render is still in flight, or it failed. A
            // failed render is stored with its parameters too, so the same request does not start
            // it again; a changed grade does.
            if (item.params == params) return item.image;
            if (item.busy) {
                item.pending = PendingShotImageRequest{shot, size, cdlOverride};
                return item.image;
            }
            // `item.params` is left alone, since it still describes the old image being returned.
            // The completion replaces both together.
            item.busy = true;
            start(key, shot.uuid, params);
            return item.image;
        }
        CacheItem& item = insert(key);
        // A new entry has no older image to describe, so it takes the parameters at once.
        // Repeating the same request then matches above and returns null instead of leaving a
        // pending one.
        item.params = params;
        item.busy = true;
        start(key, shot.uuid, params);
        return nullptr;
    }

    // Stores a finished render, replays the request that waited for it, trims the cache and fills
    // the free slot. The steps depend on their order: the slot is released and `busy` cleared
    // before the replay, or the replay would only be parked again.
    void cacheRenderedShotImage(const std::string& shotUUID, const std::any& content) override {
        // The cast needs exactly the type that launchWaiting put in the std::any, a shared_ptr to
        // non-const content. std::any takes only copyable values, and the content holds a
        // unique_ptr, hence the shared_ptr.
        const auto* shared = std::any_cast<std::shared_ptr<CacheItemContent>>(&content);
        if (!shared || !*shared) {
            ReportInvalidMsg("Invalid message for RenderController", content);
            return;
        }
        CacheItemContent& c = **shared;
        if (_running > 0) --_running;
        // Must be built before `c.params` is moved from below. The render takes the parameters as
        // const, so this is the key under which it was started.
        const std::string key = CacheKey(shotUUID, c.params);
        auto it = _items.find(key);
        CacheItem& item = it != _items.end() ? it->second : insert(key);
        touch(item);
        item.params = std::move(c.params);
        // The frame comes back even when the grade failed, which saves the next grade a read.
        // After an unreadable frame or an exception it is empty, and the next render reads the
        // media.
        item.sourceFrame = std::move(c.sourceFrame);
        item.image = std::move(c.image);
        item.busy = false;
        if (item.pending) {
            // Taken out and cleared first, so that it is replayed once. If it asks for what was
            // just stored, the replay matches the entry and renders nothing.
            PendingShotImageRequest next = std::move(*item.pending);
            item.pending.reset();
            requestShotImage(next.shot, next.size, next.cdlOverride);
        }
        // The image just stored is the one its view asks for next.
        evict(key);
        // A completion without a pending request reaches no other call that would start the next
        // waiting render, so the queue would stall here without this.
        launchWaiting();
    }

    // Reads on the calling thread and bypasses the cache. Unlike requestShotImage it uses the
    // asset's own path without a fallback and passes the range for every kind of media.
    std::optional<gpu::Texture> readShotSourceFrame(const Shot& shot, const ProjectState& project,
                                                    glm::ivec2 size) override {
        if (!_gpu) return std::nullopt;
        if (!shot.assetUUID) {
            Log()->error("Shot has no asset");
            return std::nullopt;
        }
        const Asset* asset = project.findAssetByUUID(*shot.assetUUID);
        if (!asset) {
            Log()->error("Recoverable assertion failed: {}, condition: {} in {}:{}", "Asset has no path",
                         "itAsset != projectState._assets.end()", kSource, __LINE__);
            return std::nullopt;
        }
        return ReadSourceFrame(*_gpu, asset->getPath(), shot.getInOut(), size);
    }

    void requestColorTunePreviewImage(std::weak_ptr<const gpu::Texture> source, int variation, int index,
                                      const ProjectState& project, const Shot& shot, const CDLValue& cdl,
                                      int generation) override {
        // Built here, on the main thread, and copied into the task, so the pool thread touches
        // neither the project nor the shot.
        const ColorPipelineStateObject state =
            MakeColorPipelineStateObject(*_lutCache, cdl, shot.idtUUID, shot.cmParam, project.odtUUID,
                                         static_cast<double>(shot.showLookIntensity));
        enqueueTile(std::move(source), state, [variation, index, generation](auto texture, auto image) {
            return std::any(std::make_shared<msg::ColorTunePreviewImageRenderCompleted>(
                msg::ColorTunePreviewImageRenderCompleted{variation, index, std::move(texture), std::move(image),
                                                          generation}));
        }, fmt::format("applyColorPipeline failed for color tune preview image {} {}", variation, index));
    }

    void requestChromaloomPreviewImage(std::weak_ptr<const gpu::Texture> source, int index,
                                       const ProjectState& project, const Shot& shot, const CDLValue& cdl,
                                       const CMParams& cmParams, int generation) override {
        // The look parameters come from the argument, not from the shot, so a tile can show a look
        // the shot does not have. Input transform and intensity are still the shot's.
        const ColorPipelineStateObject state =
            MakeColorPipelineStateObject(*_lutCache, cdl, shot.idtUUID, cmParams, project.odtUUID,
                                         static_cast<double>(shot.showLookIntensity));
        enqueueTile(std::move(source), state, [index, generation](auto texture, auto image) {
            return std::any(std::make_shared<msg::ChromaloomPreviewImageRenderCompleted>(
                msg::ChromaloomPreviewImageRenderCompleted{0, index, std::move(texture), std::move(image), generation}));
        }, fmt::format("applyColorPipeline failed for Chromaloom preiew image {}", index));
    }

    void requestAiRefPreviewImage(const RefData& ref, std::uint64_t ticket) override {
        if (!_gpu || !ref.graded) return;
        // Cloned before the task is queued, so the task works on its own pixels and `ref` may
        // change or go away after this call returns.
        std::shared_ptr<CPUImage> display(ref.graded->clone());
        // The zones measure the reference before its output transform,
        // centred on where its input transform puts its own grey.
        std::shared_ptr<CPUImage> scene(ref.thumbnail ? ref.thumbnail->clone() : nullptr);
        GetThreadPool()->enqueue([gpu = _gpu, cache = _lutCache, idt = ref.params.idt, display, scene,
                                  ticket](TaskController) {
            auto done = std::make_shared<msg::ReferenceScopePreviewCompleted>();
            done->ticket = ticket;
            std::optional<gpu::Texture> texture = ToTexture(*gpu, *display);
            if (!texture) {
                Log()->error("Failed to upload the reference image");
                return;
            }
            // Returns null when the scope cannot be made, so one failed scope does not hold back
            // the others or the message. Only the zones look up a middle grey of their own, and
            // without a cache they use the constant.
            auto scope = [&](const gpu::Texture& image, ActiveScope which) -> std::shared_ptr<gpu::Texture> {
                const float middleGrey =
                    which == ActiveScope::Zones && cache ? ZonesMiddleGrey(*cache, idt) : kZonesMiddleGrey;
                std::optional<gpu::Texture> picture = GetScopeImage(*gpu, image, which, middleGrey);
                return picture ? std::make_shared<gpu::Texture>(std::move(*picture)) : nullptr;
            };
            done->waveform = scope(*texture, ActiveScope::Waveform);
            done->parade = scope(*texture, ActiveScope::Parade);
            done->vectorscope = scope(*texture, ActiveScope::Vectorscope);
            if (scene) {
                if (std::optional<gpu::Texture> log = ToTexture(*gpu, *scene)) done->zones = scope(*log, ActiveScope::Zones);
            }
            // Moved out last, because the three scopes above read this texture.
            done->reference = std::make_shared<gpu::Texture>(std::move(*texture));
            SendToAppAsync({Target_App, done}, 0);
        });
    }

private:
    struct WaitingRender {
        std::string key;
        std::string shotUUID;
        ShotImageRenderParams params;
    };

    // Renders the busy entry `key` now, or once a running render has ended.
    void start(const std::string& key, const std::string& shotUUID, const ShotImageRenderParams& params) {
        // Queued even when a slot is free, so that a new render cannot overtake older waiting
        // ones.
        _waiting.push_back(WaitingRender{key, shotUUID, params});
        launchWaiting();
    }

    // Starts waiting renders until the limit is reached. With five new entries, three start and
    // two wait; the first completion lowers `_running` to 2 and the fourth starts.
    void launchWaiting() {
        while (_running < kMaxShotImageRenders && !_waiting.empty()) {
            WaitingRender next = std::move(_waiting.front());
            _waiting.pop_front();
            auto it = _items.find(next.key);
            if (it == _items.end()) continue;  // gone (busy entries are never evicted)
            auto content = std::make_shared<CacheItemContent>();
            content->params = std::move(next.params);
            // The task owns the frame while it renders and the entry has none; the completion
            // gives it back.
            content->sourceFrame = std::move(it->second.sourceFrame);
            // A moved-from optional still counts as holding a value, so it is cleared explicitly.
            it->second.sourceFrame.reset();
            ++_running;
            // The end of every render comes back, also a failed one: it frees its turn.
            GetThreadPool()->enqueue([gpu = _gpu, cache = _lutCache, shotUUID = std::move(next.shotUUID),
                                      content](TaskController) {
                // An exception that skipped the message below would leave the slot taken and the
                // entry busy for good. After a caught one the content goes back without an image.
                try {
                    ShotImageRenderResult r = RenderShotImage(*gpu, *cache, content->params,
                                                              std::move(content->sourceFrame), true, 0,
                                                              ActiveScope::None);
                    content->sourceFrame = std::move(r.sourceFrame);
                    content->image = std::move(r.gradedCpuImage);
                } catch (const std::exception& e) {
                    Log()->error("The shot image of {} was not rendered: {}", shotUUID, e.what());
                }
                SendToAppAsync({Target_App, msg::ShotImageRenderCompleted{shotUUID, std::any(content)}}, 0);
            });
        }
    }

    template <class MakeMessage>
    void enqueueTile(std::weak_ptr<const gpu::Texture> source, const ColorPipelineStateObject& state,
                     MakeMessage make, std::string failure) {
        if (!_gpu || !_lutCache) return;
        // The task captures the services as raw pointers and not the controller, so it may outlive
        // the controller but not the GPU context or the cache.
        GetThreadPool()->enqueue([gpu = _gpu, cache = _lutCache, source = std::move(source), state, make,
                                  failure = std::move(failure)](TaskController) {
            // The weak pointer lets a queued tile lapse with its popup; once locked, the frame
            // stays alive until the task ends.
            std::shared_ptr<const gpu::Texture> frame = source.lock();
            if (!frame) return;  // the popup closed
            std::optional<gpu::Texture> out = applyColorPipeline(*gpu, *cache, state, *frame);
            if (!out) {
                Log()->error("{}", failure);
                return;
            }
            // The CPU copy has to be taken before `*out` is moved into the message.
            std::shared_ptr<CPUImage> image = CPUImage::createFromTexture(*gpu, *out, false);
            SendToAppAsync({Target_App, make(std::make_shared<gpu::Texture>(std::move(*out)), std::move(image))}, 0);
        });
    }

    // The key must not be in the cache yet, or `_order` would get a second node for it. Both
    // callers look it up first.
    CacheItem& insert(const std::string& key) {
        _order.push_front(key);
        CacheItem& item = _items[key];
        item.lru = _order.begin();
        return item;
    }

    void touch(CacheItem& item) { _order.splice(_order.begin(), _order, item.lru); }

    // Drops idle entries other than `keep` from the least recently used end
    // while over the bound. Whoever still holds a dropped image keeps it.
    void evict(const std::string& keep) {
        // With a capacity of 2 and the order C, B, A, storing C drops A. If A is busy, B goes
        // instead; if all others are busy the cache stays over its bound until a later completion.
        auto it = _order.end();
        while (_items.size() > _capacity && it != _order.begin()) {
            --it;
            auto found = _items.find(*it);
            if (found->second.busy || found->first == keep) continue;
            _items.erase(found);
            it = _order.erase(it);
        }
    }

    gpu::Context* _gpu;
    LUTCache* _lutCache;
    const ProjectState* _project;
    std::size_t _capacity;
    std::list<std::string> _order;  // most recently used first
    std::unordered_map<std::string, CacheItem> _items;
    std::deque<WaitingRender> _waiting;  // oldest first
    // Renders handed to the pool whose completion has not been handled yet. Only main-thread code
    // changes it, so it needs no lock.
    int _running = 0;
};

}  // namespace

std::unique_ptr<RenderController> RenderController::Create(AppContext* context) {
    // Still gives a controller rather than null; its requestShotImage returns null.
    if (!context) return Create(nullptr, nullptr, nullptr);
    return Create(context->getGpuContext(), context->getLUTCache(), &context->getProjectState());
}

std::unique_ptr<RenderController> RenderController::Create(gpu::Context* gpu, LUTCache* cache,
                                                           const ProjectState* project, std::size_t maxCachedImages) {
    return std::make_unique<RenderControllerImpl>(gpu, cache, project, maxCachedImages);
}

}  // namespace vxai
