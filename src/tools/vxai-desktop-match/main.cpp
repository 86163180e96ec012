// vxai-desktop-match: the desktop application's AI match of shots to
// references, through its own pipeline (bench/match_quality_bench.py measures
// its pictures).
//
//   vxai-desktop-match OUTDIR SHOT REFERENCE [SHOT REFERENCE ...]
//
// A REFERENCE of ":balance" or ":awb" runs the desktop's Balance or Auto
// White Balance of the shot instead (the built-in balance reference; the
// white-balance model's picture is written as "<n>_style.f32", the shot as
// shown as "<n>_reference.f32").
//
// For each pair (pictures in display values, Rec.709): the shot becomes a
// shot of the project (the Rec.709 input transform, the project's Rec.709
// output transform), the reference a reference document made from its
// picture as the desktop makes one, and the desktop's match runs on the
// thread pool with the machine-learning style model. Written to OUTDIR, as
// raw 32-bit float RGB rows (width x height x 3): "<n>_shot.f32" (the shot
// as the desktop shows it, graded neutral), "<n>_reference.f32" (the
// reference as the match reads it), "<n>_style.f32" (the model's picture) and
// "<n>_fitted.f32" (the shot rendered with the fitted grade); and one JSON
// line per pair in "results.jsonl": {"pair", "width", "height", "cdl",
// "seconds"} (the match's time, from request to result).
// Exit status 1 when a match gives no grade.
#include "app-context/analysis/FrameAnalysisTasks.h"
#include "app-context/context/AppContext.h"
#include "app-context/context/LongRunningProcess.h"
#include "project-state/ProjectIntegrity.h"
#include "project-state/ProjectState.h"

#include "Core/AppEnvironment.h"
#include "Core/ColorMatching.h"
#include "Core/ExtractCDL.h"
#include "Core/LUTCache.h"
#include "Core/Reference.h"
#include "Core/ReferenceFrames.h"
#include "GPU/Context.h"
#include "ML/MLRuntime.h"
#include "MediaEngine/media-engine.h"
#include "Shared/Json.h"
#include "Util/CommandLine.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <stdexcept>

using namespace vxai;
namespace fs = std::filesystem;

namespace {

// Keeps the match's result and counts the popups that closed.
class Results final : public DispatchHandlerBase {
public:
    void dispatchMessage(Message&& message, int) override {
        std::lock_guard lock(_mutex);
        if (auto* done = std::any_cast<msg::MatchShotsToReferenceCompleted>(&message.payload))
            _results.push_back(std::move(*done));
        if (const auto* u = std::any_cast<msg::UpdateLongRunningProcess>(&message.payload))
            if (u->kind == msg::UpdateLongRunningProcess::eComplete) ++_closed;
        _changed.notify_all();
    }

    // The result of the next match once its popup has closed; none when it gave none.
    std::optional<msg::MatchShotsToReferenceCompleted> next(int closedBefore) {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, std::chrono::minutes(5), [&] { return _closed > closedBefore; });
        if (_results.empty()) return std::nullopt;
        auto r = std::move(_results.front());
        _results.clear();
        return r;
    }

    int closed() {
        std::lock_guard lock(_mutex);
        return _closed;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<msg::MatchShotsToReferenceCompleted> _results;
    int _closed = 0;
};

// The machine-learning models, keeping the style model's last picture.
class KeepingStyle final : public FrameAnalysis::AnalysisModels {
public:
    explicit KeepingStyle(std::shared_ptr<AnalysisModels> models) : _models(std::move(models)) {}

    Graded whiteBalance(const CPUImage& target, bool wantLut) override {
        Graded g = _models->whiteBalance(target, wantLut);
        if (g.image) last = g.image->clone();
        return g;
    }
    Graded transferStyle(int model, const CPUImage& style, const CPUImage& target, bool wantLut) override {
        Graded g = _models->transferStyle(model, style, target, wantLut);
        if (g.image) last = g.image->clone();
        return g;
    }
    std::unique_ptr<Encoder> createEncoder() override { return _models->createEncoder(); }

    std::unique_ptr<CPUImage> last;

private:
    std::shared_ptr<AnalysisModels> _models;
};

bool WriteRaw(const CPUImage& image, const fs::path& path) {
    const std::vector<glm::vec3> px = image.readToRGBPixels();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(px.data()), static_cast<std::streamsize>(px.size() * sizeof(glm::vec3)));
    return static_cast<bool>(out);
}

int Fail(const std::string& why) {
    std::cerr << "error: " << why << "\n";
    return 1;
}

constexpr vxai::cli::Usage kUsage{
    "vxai-desktop-match",
    "Runs the desktop application's match of each shot to its reference and writes the pictures\n"
    "and results.jsonl to OUTDIR (the match-quality benchmark reads them).",
    "vxai-desktop-match OUTDIR SHOT REFERENCE [SHOT REFERENCE ...]", vxai::cli::Audience::eTesting};

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::cli::CheckArguments(argc, argv, kUsage, {})) return *done;
    if (argc < 4 || (argc - 2) % 2 != 0) return vxai::cli::UsageError(kUsage);
    const fs::path outDir = argv[1];
    std::error_code made;
    fs::create_directories(outDir, made);
    if (made) return Fail("no folder " + outDir.string() + ": " + made.message());
    MediaEngine::MediaIO::RegisterExtensions();
    const auto config = DefaultOCIOConfigPath();
    const auto looks = GetResourcePath(kLookFolderName);
    if (!config || !InitializeOIIO(*config) || !looks) return Fail("the built resources are not found");
    auto gpu = gpu::Context::create();
    if (!gpu) return Fail("no compute device");
    auto gpuContext = std::make_unique<gpu::Context>(std::move(*gpu));
    std::unique_ptr<LUTCache> cache;
    try {
        cache = LUTCache::CreateForLookFolder(*gpuContext, *looks);
    } catch (const std::runtime_error& e) {
        return Fail(e.what());
    }
    RegisterIDTWithOIIO(*cache, kRec709IDTName);
    const auto onnx = GetResourcePath("Onnx");
    const auto python = GetResourcePath("Python");
    if (!onnx || !python || !ml::Initialize(*onnx, *python) || !ml::PythonReady())
        return Fail("the machine-learning runtime did not start");

    AppContext context;
    auto dispatch = std::make_unique<Results>();
    Results& matches = *dispatch;
    context.setDispatchHandler(std::move(dispatch));
    context.initialize(std::move(gpuContext), std::move(cache));
    auto models = std::make_shared<KeepingStyle>(FrameAnalysis::GetAnalysisModels());
    FrameAnalysis::SetAnalysisModels(models);
    gpu::Context& gpuRef = *context.getGpuContext();
    LUTCache& cacheRef = *context.getLUTCache();
    ProjectState& project = context.getProjectState();
    project.odtUUID = kDefaultODTUID;

    // The solver writes its progress to standard output: the results go to a file of their own.
    std::ofstream results(outDir / "results.jsonl");
    for (int i = 2, n = 0; i + 1 < argc; i += 2, ++n) {
        const fs::path shotPath = argv[i], refPath = argv[i + 1];
        const std::string asset = "A" + std::to_string(n);
        project.assets.emplace(asset, Asset(asset, shotPath));
        Shot shot("S" + std::to_string(n), shotPath.stem().string());
        shot.assetUUID = asset;
        shot.idtUUID = std::string(kDefaultIDTUID);
        const std::string shotUuid = shot.uuid;
        project.appendSceneWithNewShots({shot});

        MultiMatchInput in;
        std::unique_ptr<CPUImage> refShown;
        const bool balance = refPath == ":balance" || refPath == ":awb";
        if (balance) {
            in.balance = true;
            in.awb = refPath == ":awb";
            in.refUuid = kBalanceReferenceUUID;
            in.processTitle = in.awb ? "Auto Balancing Shots" : "Balancing Shots";
            in.versionKind = in.awb ? eMatchAutoWhiteBalance : eMatchBalance;
            if (!cacheRef.docForLUTWithUID(kBalanceReferenceUUID, LUTType::ShowLook)) {
                // Installed in a folder of its own, as the window's look library finds it.
                const fs::path file = *looks / "Balance" / "Balance Reference.x01";
                auto read = X01Doc::fromFile(file, file.parent_path(), false);
                X01Doc* balanceDoc = std::get_if<X01Doc>(&read);
                if (!balanceDoc || !balanceDoc->refDataAsString()) return Fail("no balance reference in " + file.string());
                balanceDoc->refData() = X01RefFromString(*balanceDoc->refDataAsString());
                cacheRef.addUnsavedShowLookDoc(std::move(*balanceDoc));
            }
        } else {
            RefCreateParamsWithSrc refParams;
            refParams.idt = kDefaultIDTUID;
            refParams.odt = kDefaultODTUID;
            refParams.source = refPath;
            refParams.time = Rational(0, 1);
            auto doc = CreateReference(cacheRef, gpuRef, refParams);
            if (!doc) return Fail("no reference from " + refPath.string());
            in.refUuid = doc->uid;
            refShown =
                LoadImageFromX01(cacheRef, gpuRef, *doc, kRefThumbMedSize, kRefPostIDT | kRefPostCDL | kRefPostODT);
            cacheRef.addUnsavedShowLookDoc(std::move(*doc));
            if (!refShown) return Fail("the reference's picture is not read back");
            in.processTitle = "Matching Shot";
        }
        const int closed = matches.closed();
        const auto start = std::chrono::steady_clock::now();
        MatchShotsWithReference(&context, in, {shotUuid}, std::nullopt);
        const auto done = matches.next(closed);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!done || done->results.empty() || !models->last)
            return Fail("the match of " + shotPath.string() + " gave no grade");
        const auto& result = done->results.front();

        // The shot as shown, graded neutral and with the fitted grade, at its own size.
        RefCreateParamsWithSrc p = result.refCreateParams;
        p.cmParams = CMParams{};
        p.blend = 1.0f;
        auto frame = CreateReferenceImg(p.source, gpuRef, p.time.value_or(Rational(0, 1)), std::nullopt, true);
        if (!frame) return Fail("the shot is not read back");
        p.cdl = CDLValue{};
        const auto shown = ApplyColorPipeline(*frame, gpuRef, cacheRef, CreateColorPipeLine(p));
        p.cdl = result.cdlResult.getCDLValue(Passes::eOriginal);
        const auto fitted = ApplyColorPipeline(*frame, gpuRef, cacheRef, CreateColorPipeLine(p));
        if (!shown || !fitted) return Fail("the shot is not rendered");
        const glm::ivec2 size(shown->size().x, shown->size().y);
        // The reference and the style picture at the shot's size, as the bench compares them.
        const auto refAtSize = balance ? shown->clone() : refShown->resampled(size);
        const auto styleAtSize = models->last->resampled(size);
        const std::string stem = std::to_string(n) + "_";
        const bool written = refAtSize && styleAtSize && WriteRaw(*shown, outDir / (stem + "shot.f32")) &&
                             WriteRaw(*refAtSize, outDir / (stem + "reference.f32")) &&
                             WriteRaw(*styleAtSize, outDir / (stem + "style.f32")) &&
                             WriteRaw(*fitted, outDir / (stem + "fitted.f32"));
        if (!written) return Fail("the pictures are not written to " + outDir.string());
        nlohmann::json line{{"pair", n}, {"width", size.x}, {"height", size.y}, {"seconds", seconds}};
        line["cdl"] = p.cdl;
        results << line.dump() << "\n";
        results.flush();
        models->last.reset();
    }
    return 0;
}
