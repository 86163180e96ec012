/*
 * Runs the long frame scans, the reference clustering and the AI match as tasks on the thread pool
 * and sends what they find back as messages. An entry point takes its arguments, and where needed
 * a copy of the project and a result ticket, before it enqueues; from then on the task reads those
 * copies, plus the LUT cache and GPU context by raw pointer, so both have to outlive it. A match
 * goes from MatchShotsWithReference through RunMatch, which prepares the reference, optionally
 * searches a frame per shot with FrameSearch, then calls MatchShot for a proposal per shot and
 * posts them together. State shared between tasks is the installed model set and the last prepared
 * reference, each behind its own mutex. A popup's LongRunningProcess carries progress out and the
 * user's stop in, and a stopped or failed run posts no completion message.
 */
#include "app-context/analysis/FrameAnalysisTasks.h"

#include "app-context/context/AppContext.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/context/LongRunningProcess.h"
#include "app-context/context/UIState.h"
#include "app-context/analysis/HistogramArgs.h"
#include "app-context/player/App_Player.h"
#include "project-state/ProjectState.h"

#include "Core/ColorMatching.h"
#include "Core/ConcurrencyServices.h"
#include "Core/ExtractCDL.h"
#include "Core/LUTCache.h"
#include "Core/Message.h"
#include "Core/Reference.h"
#include "Core/ReferenceFrames.h"
#include "Core/ThreadPool.h"
#include "ML/StyleMatcher.h"
#include "Util/Assert.h"
#include "Util/CityHash.h"
#include "Util/FileUtils.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"
#include "Util/UUID.h"

#include <OpenImageIO/imagebuf.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>

namespace vxai {
namespace FrameAnalysis {
namespace {

// Half of kMatchFrameSize on both axes, so PrepareReference can resample the match picture down to
// this size instead of decoding the reference a second time.
constexpr glm::ivec2 kAnalysisSize{480, 270};
constexpr glm::ivec2 kMatchFrameSize{960, 540};
// Differs from the cluster mask below by kRefPostCDL alone, which therefore counts 2: 11 - 9.
constexpr std::uint32_t kReferenceBits = kRefPostIDT | kRefPostCDL | kRefPostODT;  // 11
constexpr std::uint32_t kClusterImageBits = kRefPostIDT | kRefPostODT;           // 9
constexpr char kProcessingFrames[] = "Processing Frames...";

void LogException(const std::exception& e) {
    Log()->warn("Exception in function:{} -> description: {}", "operator()", e.what());
}

// The payload's type is what tells the receiver which answer it got. Tasks call this from pool
// threads, so a result reaches the project through the receiver and is not written from here.
void Post(std::any payload) { SendToAppAsync(Message{Target_App, std::move(payload)}, 0); }

// Runs a task body; whatever escapes it is logged, never rethrown.
template <typename Body>
void Contained(Body&& body) {
    // The second handler is needed because a thrown object need not derive from std::exception,
    // and such an object has no text to log.
    try {
        body();
    } catch (const std::exception& e) {
        LogException(e);
    } catch (...) {
        Log()->warn("Exception in function:{} -> description: {}", "operator()", "unknown exception");
    }
}

// Has no data members: the two grading calls create a model and drop it on return, so the one
// shared instance carries nothing over between shots or between tasks.
class MLModels final : public AnalysisModels {
public:
    Graded whiteBalance(const CPUImage& target, bool wantLut) override {
        std::optional<ml::AutoWhiteBalance> m = ml::AutoWhiteBalance::Create();
        // An empty Graded has a null image, which MatchShot takes as a failed model: it logs the
        // shot and skips it.
        if (!m) return {};
        Graded out{m->transferStyle(target), std::nullopt};
        // The LUT is read from the model after the transfer and while it still exists; it is gone
        // once this call returns.
        if (out.image && wantLut) out.lut = m->getLut();
        return out;
    }

    Graded transferStyle(int matchingModel, const CPUImage& style, const CPUImage& target, bool wantLut) override {
        std::optional<ml::StyleMatcher> m = ml::StyleMatcher::Create(static_cast<ml::MatchingModel>(matchingModel));
        if (!m) return {};
        Log()->debug("Style model {} created", matchingModel);
        // Both inputs are handed over before either answer is tested, and one refusal is enough to
        // give up, since the transfer needs the style and the target alike.
        const bool styleSet = m->setStyle(style);
        const bool targetSet = m->prepareTarget(target);
        if (!styleSet || !targetSet) return {};
        Graded out{m->transferStyle(target), std::nullopt};
        if (out.image && wantLut) {
            Log()->debug("Reading the style model's LUT");
            out.lut = m->getLut();
        }
        return out;
    }

    // Owns the matcher, so the model created once in createEncoder stays loaded for all the images
    // of a cluster run.
    class MLEncoder final : public Encoder {
    public:
        explicit MLEncoder(ml::AutoMatcher&& m) : _matcher(std::move(m)) {}
        std::optional<std::string> encodeImage(const CPUImage& image) override { return _matcher.encodeImage(image); }
        std::optional<std::string> similarityMatch(const std::string& first, const std::string& all) override {
            return _matcher.similarityMatch(first, all);
        }

    private:
        ml::AutoMatcher _matcher;
    };

    // Gives null when the matcher cannot be created; StartClusterCalculation tests for that before
    // it opens its popup.
    std::unique_ptr<Encoder> createEncoder() override {
        std::optional<ml::AutoMatcher> m = ml::AutoMatcher::Create();
        if (!m) return nullptr;
        return std::make_unique<MLEncoder>(std::move(*m));
    }
};

// Guards the pointer g_models, not the calls made on the models. Callers get their own shared_ptr,
// so a set in use stays alive when SetAnalysisModels swaps it.
std::mutex g_modelsMutex;
std::shared_ptr<AnalysisModels> g_models;

// Installs the popup's progress and stop on a scan for as long as the handle lives.
void WireProgress(ConcurrentFrameAnalysis& scan, LongRunningProcess& process) {
    // Both callbacks hold a reference to `process`. The scans here are declared outside the block
    // that owns the popup, so callers clear the callbacks with empty ones before the block ends;
    // otherwise the scan would keep references to a destroyed object.
    scan.setCallbacks([&process](float p) { process.update(p); }, [&process] { return process.stopRequested(); });
}

// Builds a scan; a std::exception from building it is logged and gives nothing.
template <typename Scan, typename Args>
std::unique_ptr<Scan> BuildScan(const Args& args) {
    // Anything thrown that is not a std::exception passes through to the Contained call around the
    // task. Callers test for null and end without an answer.
    try {
        return std::make_unique<Scan>(args);
    } catch (const std::exception& e) {
        LogException(e);
        return nullptr;
    }
}

}  // namespace

// Builds the default set on first use. Test and creation share one lock, so two tasks asking at
// the same moment get the same instance.
std::shared_ptr<AnalysisModels> GetAnalysisModels() {
    std::lock_guard lock(g_modelsMutex);
    if (!g_models) g_models = std::make_shared<MLModels>();
    return g_models;
}

// Null needs no branch of its own: the next GetAnalysisModels finds the pointer empty and builds a
// new MLModels. A task that already fetched the old set finishes its call with it.
void SetAnalysisModels(std::shared_ptr<AnalysisModels> models) {
    std::lock_guard lock(g_modelsMutex);
    g_models = std::move(models);
}

// The path, range and UUID are captured by value because the caller's references may be gone when
// the pool gets to the task. `context` is captured as a pointer.
void StartDarkestBrightestSearch(gpu::Context* context, bool darkest, const std::filesystem::path& mediaPath,
                                 const std::optional<std::pair<int64_t, int64_t>>& inOut,
                                 const std::string& shotUuid) {
    GetThreadPool()->enqueue([context, darkest, mediaPath, inOut, shotUuid](TaskController) {
        Contained([&] {
            FrameProviderArgs args;
            args.mediaPath = mediaPath;
            args.inOut = inOut;
            args.frameSize = {64, 64};
            args.numThreads = kAnalysisThreadCount;
            args.gpuContext = context;
            args.texelFormat = TexelFormat::RGBA8UB;  // the brightness scan measures 8-bit frames
            std::unique_ptr<BrightestDarkestAnalysis> scan = BuildScan<BrightestDarkestAnalysis>(args);
            // A scan that could not be built, or media without length, ends the task before a
            // popup appears, and no message is sent.
            if (!scan || scan->lengthInSeconds() <= 0.0) return;
            std::optional<BrightestDarkestAnalysis::Outcome> outcome;
            {
                // The inner block closes the popup before the answer is posted, while `scan` lives
                // on to the end of the task body.
                const std::unique_ptr<LongRunningProcess> process = LongRunningProcess::Create(kProcessingFrames);
                WireProgress(*scan, *process);
                if (scan->run()) outcome = scan->getOutcome();
                scan->setCallbacks({}, {});
            }
            if (!outcome) return;
            // One scan yields both times, and both are sent whichever was asked for; the first
            // field repeats the requested one. With `darkest` true and times 2.0 and 7.5, the
            // fields are 2.0, 2.0, 7.5.
            Post(msg::FindFrameDarkestBrightestCompleted{darkest ? outcome->darkestTime : outcome->brightestTime,
                                                         outcome->darkestTime, outcome->brightestTime, shotUuid});
        });
    });
}

// Answers in one of two shapes: an index of 0 or more with a result the shot already stores, or -1
// with a newly found one. Both name the shot and carry the ticket. Missing parameters, an unknown
// shot, an empty scan or a run without outcome send nothing.
void StartMostSimilarSearch(AppContext* context, const std::optional<std::string>& shotUuid,
                            const std::optional<std::string>& refUuid) {
    UIState* ui = &context->getUIState();
    // The task reads a copy of the project and the shot and reference named now.
    auto project = std::make_shared<ProjectState>(context->getProjectState());
    // Issued before the task is queued and from the same project copy the search reads, so ticket
    // and search refer to one state of the project.
    const ResultTicket ticket = IssueResultTicket(BackgroundWork::MostSimilarSearch, *project);
    const std::optional<std::string> shotId = shotUuid ? shotUuid : ui->timeline.activeShotUuid;
    const std::optional<std::string> ref = GetX01UUID(refUuid, ui);
    LUTCache* cache = context->getLUTCache();
    gpu::Context* gpu = context->getGpuContext();
    GetThreadPool()->enqueue([project, ticket, cache, gpu, shotUuid = shotId, ref](TaskController) {
        Contained([&] {
            if (!cache || !gpu) {
                Log()->error("The frame search needs the GPU context and the LUT cache");
                return;
            }
            // Shares the analysis size and reference bits with the match's FrameSearch, but asks
            // without white balance, region or prepared reference picture.
            std::optional<HistogramMatchArgs> args = CreateHistogramParameters(
                shotUuid, ref, false, kAnalysisSize, nullptr, project.get(), *cache, *gpu, kReferenceBits, std::nullopt,
                nullptr, std::nullopt);
            if (!args) return;
            const Shot* shot = project->findShotByUUID(args->shotUUID);
            if (!shot) return;  // removed meanwhile
            // A stored result counts when the reference UUID, the shot hash and the reference hash
            // are all given to the lookup and it finds an index; a hit saves the whole scan. A
            // negative value means none was found.
            const int32_t cached = GetHistogramValForHash(shot, args->refUuid, args->shotHash, args->refHash);
            if (cached >= 0) {
                Post(msg::FindFrameMostSimilarToReferenceCompleted{
                    cached, shot->uuid, shot->frameMostSimilar[std::size_t(cached)], ticket});
                return;
            }
            const std::string shotId = shot->uuid;
            std::unique_ptr<HistogramMatchAnalysis> scan = BuildScan<HistogramMatchAnalysis>(*args);
            if (!scan || scan->lengthInSeconds() <= 0.0) return;
            std::optional<float> outcome;
            {
                const std::unique_ptr<LongRunningProcess> process = LongRunningProcess::Create(kProcessingFrames);
                WireProgress(*scan, *process);
                if (scan->run()) outcome = scan->getOutcome();
                scan->setCallbacks({}, {});
            }
            if (!outcome) return;
            Post(msg::FindFrameMostSimilarToReferenceCompleted{
                -1, shotId, ShotHistogramVal{args->refUuid, args->shotHash, args->refHash, *outcome, false, false},
                ticket});
        });
    });
}

// Encodes each reference picture into one JSON object keyed by UUID, then hands that object and
// the first encoding to the encoder's similarity match. References without a picture or a usable
// encoding are left out and logged.
void StartClusterCalculation(LUTCache* cache, gpu::Context* context, const std::vector<std::string>& uuids) {
    GetThreadPool()->enqueue([cache, context, uuids](TaskController) {
        Contained([&] {
            if (!cache || !context || uuids.empty()) return;
            const std::unique_ptr<AnalysisModels::Encoder> encoder = GetAnalysisModels()->createEncoder();
            if (!encoder) {
                Log()->error("The reference encoder could not be created");
                return;
            }
            LongRunningProcess process("Calculating Clusters", true, "Progress:");
            nlohmann::json encodings;
            std::optional<std::string> first;
            // The empty list was turned away above, so this cannot divide by zero. The loop adds a
            // step before it reports: four references show 0.25 for the first and about 1.0 for
            // the last, and one without a picture still advances the count.
            const float step = 1.0f / static_cast<float>(uuids.size());
            float progress = 0.0f;
            for (const std::string& uuid : uuids) {
                const std::shared_ptr<const X01Doc> doc = cache->docForLUTWithUID(uuid, LUTType::ShowLook);
                progress += step;
                // Stays null both when the document is unknown and when its picture cannot be
                // loaded, so one test covers the two cases.
                std::unique_ptr<CPUImage> image;
                if (doc) image = LoadImageFromX01(*cache, *context, *doc, kRefUnmodified, kClusterImageBits);
                if (!image) {
                    Log()->error("Invalid image for uuid: {}", uuid);
                    continue;
                }
                if (process.stopRequested()) continue;
                process.update(progress);
                // A model failure or encoding text that is no JSON skips this item only.
                try {
                    const std::optional<std::string> text = encoder->encodeImage(*image);
                    if (!text) {
                        Log()->error("Failed to calculate clusters for uuid: {}", uuid);
                        continue;
                    }
                    // Parsing comes before `first` is set, so the text that becomes `first` is
                    // known to be valid JSON and its parsed form is in `encodings` too. If parse
                    // throws, neither is touched.
                    nlohmann::json parsed = nlohmann::json::parse(*text);
                    if (!first) first = *text;
                    encodings[uuid] = std::move(parsed);
                } catch (const std::exception& e) {
                    Log()->warn("Failed to calculate clusters for uuid: {}: {}", uuid, e.what());
                }
            }
            // The replace handler puts a substitute character where a string holds invalid UTF-8;
            // the default, strict handler would throw and lose the whole run. When nothing was
            // encoded the value is JSON null, and the empty `first` keeps it from being used.
            const std::string all = encodings.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            if (first) (void)encoder->similarityMatch(*first, all);
        });
    });
}

namespace {

using Result = msg::MatchShotsToReferenceCompleted::StyleTransferResult;

// Everything one match run reads, copied or pointed to on the main thread.
struct MatchRun {
    MultiMatchInput input;
    std::vector<std::string> shotUuids;
    std::optional<MatchingRegionParams> region;
    // A copy of the project as the match was asked for: the main thread may
    // replace the live one (undo, a fetch, another project) meanwhile.
    std::shared_ptr<ProjectState> project;
    // Goes back unchanged with the match's results. Issued from the project copy above.
    ResultTicket ticket;
    // This pointer and the next are not owned and refer to live objects, unlike the copied
    // project. RunMatch turns a null in either away before use.
    LUTCache* cache = nullptr;
    gpu::Context* gpu = nullptr;
    int matchingModel = 0;
    // Set when LUT export is asked for and the facade can name a folder. When empty, a match still
    // runs but writes no LUT file.
    std::optional<std::filesystem::path> lutFolder;
    // The frame the viewer showed when the match was asked for.
    std::optional<App_Player::ShownFrame> shown;
};

// A region can be present yet switched off; its rectangles then count for nothing in cropping and
// hashing.
bool RegionOn(const MatchRun& run) { return run.region && run.region->enabled; }

// Step through one shot's frame search; false ends the run.
class FrameSearch {
public:
    // Keeps references to the run and the popup, so both have to outlive the search. RunMatch
    // declares it in an inner block below them.
    FrameSearch(MatchRun& run, LongRunningProcess& process, std::shared_ptr<CPUImage> analysisImage)
        : _run(run), _process(process), _analysisImage(std::move(analysisImage)) {}

    // Fills `record` with the frame to match for shot `j`. It tries a record from an earlier match
    // first and scans otherwise. When the scan gives no outcome, `record` keeps the position
    // RunMatch put there, and the answer is still true.
    bool search(std::size_t j, float step, ShotHistogramVal& record) {
        const std::string& uuid = _run.shotUuids[j];
        // Start of this shot's share of the bar. With four shots the step is 0.25, so shot 2
        // starts at 0.5, and a scan half done reports 0.5 * 0.25 + 0.5 = 0.625.
        _progress.store(static_cast<float>(j) * step);
        if (!_args) {
            _args = CreateHistogramParameters(uuid, _run.input.refUuid, _run.input.awb, kAnalysisSize, nullptr,
                                              _run.project.get(), *_run.cache, *_run.gpu, kReferenceBits, _run.region,
                                              _analysisImage, std::nullopt);
            if (!_args) {
                Log()->warn("Creation of histogram params failed!");
                return false;
            }
            // Set once, when the first shot creates the arguments, and kept for later shots. It
            // copies `step`, so calls on one object have to pass the same step, but reads
            // `_progress` anew, which is how it follows the current shot.
            _args->progressCallback = [this, step](float p) { _process.update(p * step + _progress.load()); };
            _args->stopCallback = [this] { return _process.stopRequested(); };
        } else if (!UpdateHistogramArgsWithNewShot(*_args, uuid, _run.project.get())) {
            Log()->warn("Updating of histogram params failed!");
            return false;
        }
        const Shot* shot = _run.project->findShotByUUID(uuid);
        if (!shot) return false;
        // Looks among the versions left by earlier matches, under the same reference and the same
        // two hashes. A hit takes over that version's whole record, time included, and needs no
        // scan.
        const int32_t i = GetHistogramValFromPreviousShotMatch(shot, _args->refUuid, _args->shotHash, _args->refHash);
        if (i >= 0) {
            record = shot->versions[std::size_t(i)].matchInfo;
            return true;
        }
        std::unique_ptr<HistogramMatchAnalysis> scan;
        try {
            scan = std::make_unique<HistogramMatchAnalysis>(*_args);
        } catch (const std::exception& e) {
            Log()->warn("Exception in function:{} -> description: {}", "operator()", e.what());
            return false;
        }
        // Position 0 with the fifth field true, where RunMatch's starting records have false. A
        // shot without length keeps this start position; a finished scan replaces the time.
        const ShotHistogramVal searched{_args->refUuid, _args->shotHash, _args->refHash, 0.0f, true, _run.input.awb};
        if (scan->lengthInSeconds() <= 0.0) {
            record = searched;
        } else if (scan->run() && scan->getOutcome()) {
            record = searched;
            record.timeStamp = *scan->getOutcome();
        }
        return true;
    }

private:
    MatchRun& _run;
    LongRunningProcess& _process;
    std::shared_ptr<CPUImage> _analysisImage;
    // Built for the first shot and then only updated with the next one, so the reference's part of
    // the arguments is not set up again per shot.
    std::optional<HistogramMatchArgs> _args;
    // Atomic because the progress callback reads it and may be called from another thread than the
    // one that runs search().
    std::atomic<float> _progress{0.0f};
};

// A result rebuilt from a stored version: its CDL variations as the passes.
ExtractionResult ResultFromVersion(const ShotVersion& version, bool withVersions) {
    ExtractionResult r;
    // Bounded by both sizes: variations beyond the result's passes are dropped, and passes without
    // a stored variation stay empty.
    for (std::size_t k = 0; k < version.cdlVariations.size() && k < r.results.size(); ++k)
        r.results[k] = ExtractionResult::CDLAndResult{version.cdlVariations[k]};
    r.versionsComputed = withVersions;
    return r;
}

// Without versions asked for, a result is taken as it is. With them, a solver that computed no
// versions must still give the first pass, and one that did must have filled every pass: a single
// empty one rejects the shot.
bool Accepted(const ExtractionResult& r, bool withVersions) {
    if (!withVersions) return true;
    if (!r.versionsComputed) return r.results[0].has_value();
    for (const auto& pass : r.results)
        if (!pass) return false;
    return true;
}

// Read once from the reference and shared by all shots of a run. The parameters and blend go into
// the proposal; the two levels go to the fit of a style match.
struct ReferenceLook {
    CMParams cmParams;
    float blend = 1.0f;
    // The share of the style model's reference shown clipped, and its black level.
    double clipped = 0.0;
    double black = 0.0;
};

// The share of `reference` shown clipped and its black level, measured as the
// match server measures them for its fit. The pixels are read out on this
// thread: read out by the image library's own workers, whose hand-over
// ThreadSanitizer does not see, each pixel counted would be one more race
// report to suppress, and the sanitised match would take many minutes.
std::pair<double, double> ShownLevels(const CPUImage& reference) {
    const OIIO::ImageBuf& pixels = reference.imageBuf();
    // The thread count is a setting of the picture, not of this call, so it is kept here and put
    // back once both levels are measured.
    const int threads = pixels.threads();
    pixels.threads(1);
    const std::pair levels{DisplayedClippedShare(reference), DisplayedBlackLevel(reference)};
    pixels.threads(threads);
    return levels;
}

// One shot of the matching pass: a proposal, or nothing (logged) when the shot is skipped.
std::optional<Result> MatchShot(const MatchRun& run, const std::string& shotUuid, LongRunningProcess& process,
                                const ShotHistogramVal& record, const CPUImage& styleImage, const ReferenceLook& look,
                                float progress, float step) {
    const MultiMatchInput& in = run.input;
    const Shot* shot = run.project->findShotByUUID(shotUuid);
    const Asset* asset = shot && shot->assetUUID ? run.project->findAssetByUUID(*shot->assetUUID) : nullptr;
    if (!asset || !asset->isValid()) return std::nullopt;
    const std::optional<TimeRange> range = asset->getTimeRange(shot->getInOut());
    if (!range) return std::nullopt;

    RefCreateParamsWithSrc p;
    p.idt = shot->idtUUID;
    p.odt = run.project->odtUUID;
    p.sourceName = shot->uuid;
    p.uid = in.refUuid;
    p.source = asset->getPath();
    // The record holds a position relative to the shot's in/out range; this turns it into a time
    // in the source media.
    p.time = range->getTime(record.timeStamp);
    // Two sets on purpose: `p`, without the reference's parameters and blend, drives the frame
    // read and the pipeline, while `proposed` adds them for the message alone.
    RefCreateParamsWithSrc proposed = p;
    proposed.cmParams = look.cmParams;
    proposed.blend = look.blend;

    Result result;
    result.refCreateParams = proposed;
    result.versionUuid = GenerateUUID();
    result.match = record;
    result.withVersions = in.withVersions;
    result.versionKind = in.versionKind;

    // A version that already answers this record is proposed again from its stored grade and LUT
    // name, with its index, so no frame is decoded and neither model nor fit runs.
    const int32_t existing = ShotContainsVersion(shot, record, in.withVersions);
    if (existing >= 0) {
        const ShotVersion& version = shot->versions[std::size_t(existing)];
        result.cdlResult = ResultFromVersion(version, in.withVersions);
        result.existingVersionIndex = existing;
        result.transferLUT = version.transferLUT;
        return result;
    }

    const ColorPipelineStateObject pipeline = CreateColorPipeLine(p);
    // The frame the viewer shows is the picture the player decoded for it: no
    // decoder of its own is opened to read it again.
    const bool shownFrame = run.shown && run.shown->picture && run.shown->shotUuid == shot->uuid &&
                            run.shown->position == record.timeStamp;
    // Positions are compared for equality, so a frame merely close to the viewer's is decoded from
    // the source. Both ways ask for the same frame size.
    const std::optional<gpu::Texture> texture =
        shownFrame ? FitReferenceFrame(*run.gpu, *run.shown->picture, kMatchFrameSize, true)
                   : CreateReferenceImg(p.source, *run.gpu, *p.time, kMatchFrameSize, true);
    if (!texture) {
        Log()->warn("Failed to obtain image from shot {}", shot->uuid);
        return std::nullopt;
    }
    Log()->debug("Shot {}: frame read for the match", shot->uuid);
    // Stops are looked for between the long steps, since a model call is not interrupted. The
    // empty answer only ends this shot; RunMatch then sees the stop itself and drops the results.
    if (process.stopRequested()) return std::nullopt;
    // A quarter of this shot's share per finished step. With four shots, the second starts at 0.25
    // and shows 0.3125 here, 0.375 after the model and 0.4375 after the fit.
    process.update(progress + step * 0.25f);
    std::unique_ptr<CPUImage> target = ApplyColorPipeline(*texture, *run.gpu, *run.cache, pipeline);
    // Cropped after the pipeline has run on the full frame. A failed crop leaves null, which the
    // next test catches together with a failed pipeline.
    if (target && RegionOn(run) && run.region->shotRegion) target = target->crop(*run.region->shotRegion);
    if (!target) {
        Log()->warn("Failed to obtain image from shot {}", shot->uuid);
        return std::nullopt;
    }

    // Fetched for each shot and held for the calls below, so a set installed during a run takes
    // effect from the next shot on.
    const std::shared_ptr<AnalysisModels> models = GetAnalysisModels();
    AnalysisModels::Graded graded;
    // A balance, like the white balance, measures the shot's cast on its
    // neutral surfaces: the style model matched to the balance reference's
    // greys would drain the shot's colour towards them.
    if (in.awb || in.balance) {
        graded = models->whiteBalance(*target, in.lutExport);
        if (!graded.image) {
            Log()->warn("Failed to perform AWB for shot {}", shot->uuid);
            return std::nullopt;
        }
    } else {
        graded = models->transferStyle(run.matchingModel, styleImage, *target, in.lutExport);
        if (!graded.image) {
            Log()->warn("Failed to transfer style for shot {}", shot->uuid);
            return std::nullopt;
        }
        Log()->debug("Shot {}: style model's picture made", shot->uuid);
    }
    if (in.lutExport && graded.lut && run.lutFolder) {
        const std::string name = GenerateUUID();
        // The name, without folder or extension, is recorded only when the write succeeded, so the
        // proposal does not point to a file that was not written. A failed write costs the LUT,
        // not the match.
        if (WriteToFile(*graded.lut, to_string(*run.lutFolder / (name + ".cube")))) result.transferLUT = name;
    }

    if (process.stopRequested()) return std::nullopt;
    process.update(progress + step * 0.5f);
    // Fitted where the shot's grade acts: between its input and output transforms.
    ExtractionParams params;
    params.computeVersions = in.withVersions;
    params.balance = in.balance;
    // The style model's picture seldom keeps the reference's crushed blacks
    // and burnt whites: the fit may clip as much as the reference shows.
    if (!in.awb && !in.balance) {
        params.referenceClipped = look.clipped;
        params.referenceBlack = look.black;
    }
    // Fits a grade that takes the shot's picture to the model's picture. Both come from the same
    // cropped target, so a region limits what the fit sees.
    auto r = ExtractCDLForRender(*target, *graded.image, pipeline.odtUID.has_value(), params);
    if (!r) {
        Log()->warn("Failed to extract cdl from: {}, with shot: {}: {}", in.refUuid, shot->uuid, r.error());
        return std::nullopt;
    }
    Log()->info("Shot {}: {} grade fitted to {}", shot->uuid, MatchKindName(in.versionKind), in.refUuid);
    process.update(progress + step * 0.75f);
    if (!Accepted(*r, in.withVersions)) return std::nullopt;
    result.cdlResult = std::move(*r);
    return result;
}

// The reference as a match reads it (its picture at the match's size and at
// the frame search's, and the hash of the latter), kept for the next match
// to the same reference document: decoding and grading it again costs a
// few tenths of a second every match. The document itself is the key: the
// look library hands out a new one when a reference changes.
struct PreparedReference {
    // Weak, so keeping the pictures does not keep an old document alive. Once it is gone, lock()
    // gives null, which cannot equal the non-null document RunMatch passes.
    std::weak_ptr<const X01Doc> doc;
    // Compared by address only, to tell one LUT cache's documents from another's.
    const LUTCache* cache = nullptr;
    std::shared_ptr<const CPUImage> image;
    std::shared_ptr<CPUImage> analysisImage;
    uint64_t analysisHash = 0;
};

// Guards the pointer below. The object behind it is const once stored, so tasks read their copy
// without the lock, and a replaced one lives until its last match ends.
std::mutex g_referenceMutex;
std::shared_ptr<const PreparedReference> g_reference;

// Returns the kept reference when cache and document are the same, or prepares a new one and keeps
// it in the single slot. Loading runs outside the lock, so another match is not held up; two at
// once may both load, and the later one stays. A failure returns null and leaves the slot as it
// was.
std::shared_ptr<const PreparedReference> PrepareReference(LUTCache& cache, gpu::Context& gpu,
                                                          const std::shared_ptr<const X01Doc>& doc) {
    {
        std::lock_guard lock(g_referenceMutex);
        if (g_reference && g_reference->cache == &cache && g_reference->doc.lock() == doc) return g_reference;
    }
    auto prepared = std::make_shared<PreparedReference>();
    prepared->doc = doc;
    prepared->cache = &cache;
    prepared->image = LoadImageFromX01(cache, gpu, *doc, kMatchFrameSize, kReferenceBits);
    if (!prepared->image) return nullptr;
    prepared->analysisImage = prepared->image->resampled(kAnalysisSize);
    if (!prepared->analysisImage) return nullptr;
    prepared->analysisHash = HashText(prepared->analysisImage->computePixelHashSHA1());
    std::lock_guard lock(g_referenceMutex);
    g_reference = prepared;
    return prepared;
}

// Works in phases: resolve the reference, make a starting record per shot, optionally search
// better frames, then match shot by shot and post one message. Trouble with the reference or the
// frame search ends the run, while a failing shot in the last phase is merely skipped.
void RunMatch(MatchRun& run) {
    const MultiMatchInput& in = run.input;
    if (!run.cache || !run.gpu) {
        Log()->error("The AI match needs the GPU context and the LUT cache");
        return;
    }
    const std::shared_ptr<const X01Doc> doc = run.cache->docForLUTWithUID(in.refUuid, LUTType::ShowLook);
    if (!doc) {
        Log()->warn("Failed to obtain ref doc {}", in.refUuid);
        return;
    }
    const std::shared_ptr<const PreparedReference> reference = PrepareReference(*run.cache, *run.gpu, doc);
    if (!reference) {
        Log()->warn("Failed to obtain ref image {}", in.refUuid);
        return;
    }
    const CPUImage& refImage = *reference->image;
    const std::shared_ptr<CPUImage>& analysisImage = reference->analysisImage;
    const std::optional<glm::vec4> shotRect = RegionOn(run) ? run.region->shotRegion : std::nullopt;
    const std::optional<glm::vec4> refRect = RegionOn(run) ? run.region->referenceRegion : std::nullopt;
    // The region is part of the hash, so a stored result for one reference region is not taken for
    // another's.
    const uint64_t refHash = CombineHashWithRect(reference->analysisHash, refRect);

    std::vector<ShotHistogramVal> records;
    records.reserve(run.shotUuids.size());
    for (const std::string& uuid : run.shotUuids) {
        const Shot* shot = run.project->findShotByUUID(uuid);
        VXAI_RECOVERABLE_ASSERT(shot, return);
        const float position = in.useShotPosition ? shot->normalizedTime.value_or(0.0f) : 0.0f;
        // Records are added in list order, so records[j] belongs to shotUuids[j]; the loops below
        // rely on that index.
        records.push_back({in.refUuid, CombineHashWithRect(shot->hash(), shotRect), refHash, position, false, in.awb});
    }

    const std::unique_ptr<LongRunningProcess> process = LongRunningProcess::Create(in.processTitle);
    // An empty list gets 0 here instead of a division by zero.
    const float step = run.shotUuids.empty() ? 0.0f : 1.0f / static_cast<float>(run.shotUuids.size());

    if (in.analyseShots && !run.shotUuids.empty()) {
        FrameSearch search(run, *process, analysisImage);
        for (std::size_t j = 0; j < run.shotUuids.size(); ++j) {
            if (process->stopRequested()) return;
            if (!search.search(j, step, records[j])) return;
        }
        // The viewer goes to the frame found for its shot now, as after the
        // preview's frame searches: the player reads that frame while the
        // model and the fit run, and the result, which moves the viewer
        // there too, finds it shown and only grades it again.
        for (std::size_t j = 0; j < run.shotUuids.size() && run.shown; ++j)
            if (run.shotUuids[j] == run.shown->shotUuid && records[j].timeStamp != run.shown->position)
                Post(msg::ShowShotFrame{records[j].timeStamp, run.shown->shotUuid});
    }

    Log()->info("Matching {} shot(s) to {}", run.shotUuids.size(), in.refUuid);
    // A picture of the run's own, because `refImage` may be shared with another match and
    // ShownLevels changes the thread setting of the picture it measures.
    std::unique_ptr<CPUImage> styleImage = refRect ? refImage.crop(*refRect) : refImage.clone();
    if (!styleImage) {
        Log()->warn("Failed to obtain ref image {}", in.refUuid);
        return;
    }
    // Measured on the cropped reference when a region is on, so the clipping allowed to the fit is
    // that of the part being matched.
    const auto [clipped, black] = ShownLevels(*styleImage);
    const ReferenceLook look{doc->cmParams(), doc->cmBlend.value_or(1.0f), clipped, black};

    std::vector<Result> results;
    // A stopped match (Cancel, or quitting) applies nothing: what it found is dropped, and said so.
    const auto stopped = [&](std::size_t done) {
        if (!process->stopRequested()) return false;
        Log()->info("Match stopped after {} of {} shot(s); {} result(s) dropped", done, run.shotUuids.size(),
                    results.size());
        return true;
    };
    for (std::size_t j = 0; j < run.shotUuids.size(); ++j) {
        if (stopped(j)) return;
        // Starts again from 0 after a frame search, which used the same range for its own pass.
        const float progress = static_cast<float>(j) * step;
        process->update(progress);
        // A model, parsing or decoding failure skips this shot only.
        try {
            std::optional<Result> r =
                MatchShot(run, run.shotUuids[j], *process, records[j], *styleImage, look, progress, step);
            // Skipped shots leave no entry, so results may be fewer than shots and have to be told
            // apart by what they carry, not by index.
            if (r) results.push_back(std::move(*r));
        } catch (const std::exception& e) {
            Log()->warn("Match of shot {} failed: {}", run.shotUuids[j], e.what());
        }
    }
    // Tested once more because a stop during the last shot comes after the loop's own test: with
    // three shots, a stop in the third would otherwise still post the first two.
    if (stopped(run.shotUuids.size()) || results.empty()) return;
    Post(msg::MatchShotsToReferenceCompleted{std::move(results), run.region.has_value(), run.ticket});
}

}  // namespace
}  // namespace FrameAnalysis

void MatchShotsWithReference(AppContext* context, const MultiMatchInput& input,
                             const std::vector<std::string>& shotUuids,
                             const std::optional<MatchingRegionParams>& region) {
    // Gathers everything that belongs to the UI, the player or the live project here, before the
    // task is queued; RunMatch works from `run` alone.
    FrameAnalysis::MatchRun run;
    run.input = input;
    run.shotUuids = shotUuids;
    run.region = region;
    run.project = std::make_shared<ProjectState>(context->getProjectState());
    run.ticket = IssueResultTicket(BackgroundWork::Match, *run.project);
    run.cache = context->getLUTCache();
    run.gpu = context->getGpuContext();
    run.matchingModel = context->getUIState().neuralLookView.matchControlValue;
    // The shot in the viewer is matched at the frame it shows: its stored
    // position follows the slider, not the player's steps and playback.
    if (const auto* player = dynamic_cast<const App_Player*>(context->getPlayer())) run.shown = player->shownFrame();
    // Changes the run's copy of the project, not the live one. RunMatch then takes this position
    // as the shot's starting record, which lets MatchShot reuse the viewer's decoded picture if no
    // search moves it.
    if (run.shown)
        if (Shot* shot = run.project->findShotByUUID(run.shown->shotUuid)) shot->normalizedTime = run.shown->position;
    // The folder is asked for now, as the task has no access to the facade. An unbound function
    // leaves it empty.
    if (input.lutExport) {
        AppToUI* facade = context->getAppToUI();
        if (facade && facade->getSearchPathFn.isBound()) run.lutFolder = facade->getSearchPathFn("UserLUTs");
    }
    // The closure takes over the run, project copy included, and is mutable because RunMatch takes
    // it by non-const reference.
    GetThreadPool()->enqueue([run = std::move(run)](TaskController) mutable {
        FrameAnalysis::Contained([&] { FrameAnalysis::RunMatch(run); });
    });
}

}  // namespace vxai
