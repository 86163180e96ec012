/*
 * Turns a render request into movie files on disk. StartMovieRender checks the request, fills a
 * MovieRenderJob and queues it; the pool task calls RunMovieRender, which hands the job to
 * RenderCombined or RenderPerShot. Both add their results to one MovieRenderReport, which
 * MovieRenderSummary turns into the closing notice. A shot that cannot be rendered is listed in
 * the report and the others go on, while a failed scratch folder ends a per-shot render. A stop is
 * polled through a callback and reported apart from errors.
 */
#include "app-context/render/MovieRender.h"

#include "app-context/context/AppContext.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/context/LongRunningProcess.h"
#include "app-context/render/RenderController.h"
#include "app-context/render/FrameOutput.h"
#include "project-state/fcp/VxaiToFcp.h"

#include "Core/ConcurrencyServices.h"
#include "Core/ReferenceImages.h"
#include "Core/ThreadPool.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sys/stat.h>
#include <unistd.h>

namespace vxai {

namespace fs = std::filesystem;

namespace {

// " The disk is full ..." when the folder's file system has next to no room
// left (the usual reason a movie that had started cannot be finished), else "".
std::string FullDiskNote(const fs::path& folder) {
    // 64 MiB. Some room is often left when a write fails, so the test is for little space, not for
    // zero. With 10 MiB available the note reads "10.0 MB free".
    constexpr std::uintmax_t kNearlyFull = 64u * 1024u * 1024u;
    std::error_code ec;
    // The error_code overload does not throw. If the query fails, the note is left out and the
    // caller's own message stands alone.
    const fs::space_info space = fs::space(folder, ec);
    if (ec || space.available >= kNearlyFull) return {};
    return fmt::format(" The disk is full: {:.1f} MB free in {}.", double(space.available) / (1024.0 * 1024.0),
                       to_string(folder));
}

// The output transform comes from the job, that is from the render dialog, not from the project's
// own setting. The cache pointer is dereferenced here, which RunMovieRender's null check allows.
ColorPipelineStateObject ShotGrade(const MovieRenderJob& job, const Shot& shot) {
    return MakeColorPipelineStateObject(*job.lutCache, shot.CDL, shot.idtUUID, shot.cmParam, job.outputColorSpace,
                                        static_cast<double>(shot.showLookIntensity));
}

std::string Extension(ExportFormat format) { return format == ExportFormat::H264 ? ".mp4" : ".mov"; }

// Creating a file in a folder needs both write and search permission on it, hence the two flags.
bool WritableFolder(const fs::path& folder) {
    return is_folder(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// Settings shared by both kinds of render. RunMovieRender adds the stop and progress callbacks to
// the result, and RenderPerShot replaces the small frame size with the export size.
FrameAnalysis::FrameProviderArgs CommonArgs(const MovieRenderJob& job) {
    FrameAnalysis::FrameProviderArgs a;
    a.frameSize = {480, 270};
    a.numThreads = FrameAnalysis::kAnalysisThreadCount;
    a.gpuContext = job.gpuContext;
    a.lutCache = job.lutCache;
    a.texelFormat = TexelFormat::RGBA8UB;
    return a;
}

// Collects every usable shot into one item list, settles the movie's rate and size from the media,
// then lets a single writer produce the file.
void RenderCombined(const MovieRenderJob& job, const FrameAnalysis::FrameProviderArgs& common,
                    MovieRenderReport& report) {
    const ProjectState& project = *job.project;
    FrameAnalysis::CombinedFrameOutputArgs args;
    // Assigns only the base-class part, so the fields that belong to the combined writer keep
    // their defaults until they are set below.
    static_cast<FrameAnalysis::FrameProviderArgs&>(args) = common;
    args.format = job.format;
    args.aspect = static_cast<float>(job.arVal);
    args.rotate = job.rotate;
    const glm::ivec2 exportSize = GetExportSize(job.arType, job.resolution);
    // At native size args.size stays unset here, because it depends on media that has not been
    // read yet.
    if (job.resolution != ExportQuality::Native) args.size = exportSize;

    // The first clip gives the movie its rate and, at native size, its size;
    // a timeline of stills alone takes the first still's size.
    std::optional<FileProps> reference, firstStill;
    for (const std::string& uuid : job.shotUUIDs) {
        const Shot* shot = project.findShotByUUID(uuid);
        const Asset* asset = GetAssetFromShotUuid(uuid, project);
        // A shot without usable media is reported and left out, and the movie is still made from
        // the rest. A UUID that no longer resolves is listed by the UUID itself, as there is no
        // name.
        if (!shot || !asset || asset->getPath().empty()) {
            report.failed.push_back(shot ? shot->name : uuid);
            continue;
        }
        args.items.push_back({asset->getPath(), shot->getInOut(), ShotGrade(job, *shot)});
        // Files are probed only until the first moving clip is found; later clips have no say in
        // the rate or the size.
        if (!reference) {
            std::optional<std::pair<long long, long long>> range;
            if (shot->getInOut()) range = std::pair<long long, long long>(shot->getInOut()->first, shot->getInOut()->second);
            std::optional<FileProps> props = ReadPropsFromFile(asset->getPath(), range);
            // A rate of exactly 1/1 counts as a still, as does a zero rate. For a still followed
            // by a 25 fps clip, the clip becomes the reference and the still is ignored for
            // sizing.
            if (props && props->frameRate != Rational(1, 1) && props->frameRate.toDouble() > 0.0) reference = props;
            else if (props && !firstStill) firstStill = props;
        }
    }
    // With stills alone there is no reference, so the writer's default rate stays in force.
    if (reference) args.frameRate = reference->frameRate;
    const std::optional<FileProps>& sized = reference ? reference : firstStill;
    if (sized && job.resolution == ExportQuality::Native)
        args.size = GetAdjustedSize({sized->size.first, sized->size.second}, static_cast<float>(job.arVal), job.rotate);
    // Catches a size that was never set or is tiny: 100x99 gives 9900 and is replaced by one based
    // on 480x270, while 100x100 gives 10000 and is kept.
    if (args.size.x * args.size.y <= 9999) args.size = GetAdjustedSize({480, 270}, static_cast<float>(job.arVal), false);
    args.size = EvenSize(args.size);

    const std::string stem = job.projectStem.empty() ? "Untitled" : job.projectStem;
    args.outputPath = create_unique_file_name2(job.outputFolder / (stem + job.affix + Extension(job.format)));
    Log()->info("Rendering to: {}", to_string(args.outputPath));
    // Every shot was skipped and is already in report.failed, so no writer is started and no
    // further error is set.
    if (args.items.empty()) return;
    try {
        FrameAnalysis::CombinedFrameOutput writer(args);
        if (writer.run()) {
            // A false result after a stop request is not an error; RunMovieRender marks the report
            // as stopped instead.
            report.written.push_back(args.outputPath);
        } else if (!writer.stopRequested()) {
            report.error = "The movie could not be written." + FullDiskNote(job.outputFolder);
            Log()->error("Failed to render {}: {}", to_string(args.outputPath), *report.error);
        }
    } catch (const std::exception& e) {
        Log()->error("Failed to render {}: {}", to_string(args.outputPath), e.what());
        report.error = e.what();
    }
}

// Renders the shots one at a time, each with its own work folder and writer. `done` counts the
// shots dealt with, failed ones included, and feeds the progress callback.
void RenderPerShot(const MovieRenderJob& job, const FrameAnalysis::FrameProviderArgs& common,
                   const std::function<bool()>& stop, std::atomic<float>& done, MovieRenderReport& report) {
    const ProjectState& project = *job.project;
    const glm::ivec2 exportSize = GetExportSize(job.arType, job.resolution);
    for (const std::string& uuid : job.shotUUIDs) {
        // Leaves without marking the report, since RunMovieRender asks for the stop once more at
        // the end.
        if (stop()) return;
        const fs::path work = job.scratchRoot / uuid;
        if (!create_folder(work)) {
            report.error = "Failed to generate temporary folder(s)";
            return;
        }
        const Shot* shot = project.findShotByUUID(uuid);
        const Asset* asset = shot && shot->assetUUID ? project.findAssetByUUID(*shot->assetUUID) : nullptr;
        // Stays false for a missing shot, missing media, a failed run or an exception, so all of
        // these meet in the one failure entry below.
        bool ok = false;
        if (shot && asset && !asset->getPath().empty()) {
            const std::string ext = Extension(job.format);
            // Named after the media file, not the shot. Two shots cut from the same media
            // therefore ask for the same name, and the path goes through create_unique_file_name2.
            const std::string name = asset->getPath().stem().string() + job.affix + ext;
            FrameAnalysis::FrameOutputArgs args;
            static_cast<FrameAnalysis::FrameProviderArgs&>(args) = common;
            args.mediaPath = asset->getPath();
            args.inOut = shot->getInOut();
            args.cpso = ShotGrade(job, *shot);
            args.frameSize = exportSize.x * exportSize.y > 0 ? EvenSize(exportSize) : exportSize;
            args.workFolder = work;
            args.outputPath = create_unique_file_name2(job.outputFolder / name);
            args.format = job.format;
            args.aspect = static_cast<float>(job.arVal);
            args.rotate = job.rotate;
            try {
                FrameAnalysis::ConcurrentFrameOuput writer(args);
                // The rate and resolution come from the opened writer, so these fields can be
                // filled in only after construction and must be set before run(). Without a stream
                // rate, 24 fps is used.
                writer.outputArgs.frameRate = writer.streamFrameRate().value_or(Rational(24, 1));
                writer.inputSize =
                    EvenSize(GetAdjustedSize(writer.resolution(), static_cast<float>(job.arVal), job.rotate));
                Log()->info("Rendering to: {}", to_string(args.outputPath));
                ok = writer.run();
                if (ok) report.written.push_back(args.outputPath);
            } catch (const std::exception& e) {
                Log()->error("Failed to render shot {}: {}", uuid, e.what());
            }
        }
        // Reached after success, failure and a caught exception alike, so scratch files do not
        // pile up from shot to shot.
        remove_folder(work);
        // Tested before the failure entry, so a shot cut short by a stop is not listed as failed.
        // A movie that was finished just before the stop is already in `written`.
        if (stop()) {
            report.stopped = true;
            return;
        }
        if (!ok) report.failed.push_back(shot ? shot->name : uuid);
        done.store(done.load() + 1.0f);
    }
}

}  // namespace

// Works byte by byte: "v1/final" becomes "v1_final". Replacing instead of dropping keeps the
// length.
std::string SanitizeAffix(const std::string& affix) {
    std::string out;
    for (char c : affix) {
        if (out.size() >= 64) break;
        // Where plain char is signed, bytes of 0x80 and above would be negative and pass as
        // control characters; the cast keeps UTF-8 text intact.
        const auto u = static_cast<unsigned char>(c);
        out.push_back(c == '/' || c == '\\' || u < 0x20 || u == 0x7f ? '_' : c);
    }
    return out;
}

std::vector<std::string> ShotsForRender(const ProjectState& project, const std::optional<std::string>& activeShot,
                                        ExportRange selection) {
    switch (selection) {
        case ExportRange::AllShots:
        case ExportRange::TimelineAsOneClip: return GetAllShotUuids(project.timeline);
        case ExportRange::SelectedShots: {
            // The set drops the duplicate when the active shot is also selected. Its ordering
            // makes the result follow the UUIDs, not the timeline.
            std::set<std::string> set = GetSelectedShotsAsSet(project.timeline);
            // An active UUID that is no longer in the project is ignored.
            if (activeShot && project.findShotByUUID(*activeShot)) set.insert(*activeShot);
            return {set.begin(), set.end()};
        }
        case ExportRange::Scene: {
            if (!activeShot) return {};
            for (const Scene& scene : project.timeline.scenes) {
                const bool holds = std::any_of(scene.shots.begin(), scene.shots.end(),
                                               [&](const Shot& s) { return s.uuid == *activeShot; });
                if (!holds) continue;
                std::vector<std::string> uuids;
                for (const Shot& s : scene.shots) uuids.push_back(s.uuid);
                return uuids;
            }
            return {};
        }
    }
    // The selection is cast from a stored setting, so a value outside the enumerators can arrive;
    // the empty list makes StartMovieRender refuse the request.
    return {};
}

// The mkdir result is not looked at, because the folder may exist from an earlier render. The
// lstat check decides whether it is used; otherwise the export folder goes directly under the
// temporary folder.
std::optional<fs::path> MakeScratchFolder() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    const fs::path ours = base / "Vexmere";
    ::mkdir(ours.c_str(), 0700);
    struct stat st {};
    // Only a real folder of this user, never a link someone else planted.
    if (::lstat(ours.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) base = ours;
    // Must be a modifiable string, as mkdtemp writes the chosen characters over the six X's in
    // place.
    std::string pattern = to_string(base / "export-XXXXXX");
    if (!::mkdtemp(pattern.data())) {
        Log()->error("Failed to create a scratch folder under {}: {}", to_string(base), std::strerror(errno));
        return std::nullopt;
    }
    return fs::path(pattern);
}

MovieRenderReport RunMovieRender(const MovieRenderJob& job, const std::function<bool()>& stop,
                                 const std::function<void(float)>& progress) {
    MovieRenderReport report;
    if (!job.project || !job.lutCache || !job.gpuContext) {
        report.error = "The render has nothing to work with.";
        return report;
    }
    if (!WritableFolder(job.outputFolder)) {
        report.error = fmt::format("The folder \"{}\" cannot be written to.", to_string(job.outputFolder));
        return report;
    }
    std::atomic<float> done{0.0f};
    const float inv = job.shotUUIDs.empty() ? 1.0f : 1.0f / static_cast<float>(job.shotUUIDs.size());
    FrameAnalysis::FrameProviderArgs common = CommonArgs(job);
    common.stopCallback = stop;
    // Adds the finished shots to the current one's share: with 4 shots, one done and the second
    // half way, (0.5 + 1) * 0.25 gives 0.375. It captures locals by reference, so it is valid only
    // until this function returns.
    common.progressCallback = [&](float p) {
        if (progress) progress(std::clamp((p + done.load()) * inv, 0.0f, 1.0f));
    };
    if (job.selection == ExportRange::TimelineAsOneClip) RenderCombined(job, common, report);
    else RenderPerShot(job, common, stop, done, report);
    if (stop && stop()) report.stopped = true;
    return report;
}

std::pair<std::string, std::string> MovieRenderSummary(const MovieRenderJob& job, const MovieRenderReport& report) {
    // The movies by name: the one written with its whole path, several as
    // their folder and the first names in it.
    constexpr std::size_t kNamed = 10;
    std::string text;
    if (report.written.empty()) {
        text = "No movie was written.";
    } else if (report.written.size() == 1) {
        text = fmt::format("Written: \"{}\".", to_string(report.written.front()));
    } else {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < std::min(kNamed, report.written.size()); ++i)
            names.push_back(to_string(report.written[i].filename()));
        text = fmt::format("{} movies written to \"{}\": {}", report.written.size(), to_string(job.outputFolder),
                           fmt::join(names, ", "));
        text += report.written.size() > kNamed ? fmt::format(" and {} more.", report.written.size() - kNamed) : ".";
    }
    if (!report.failed.empty()) text += fmt::format("\nNot rendered: {}.", fmt::join(report.failed, ", "));
    if (report.error) text += "\n" + *report.error;
    // A stop outranks failures in the title; both are still listed in the text. One failed shot is
    // enough for "Export Failed", even when other movies were written.
    if (report.stopped) return {"Export Stopped", text};
    if (report.error || !report.failed.empty()) return {"Export Failed", text};
    return {"Export Finished", text};
}

bool StartMovieRender(AppContext& context, const ExportRenderSettings& settings) {
    UIState& ui = context.getUIState();
    Preferences& prefs = context.getPreferences();
    const ProjectState& project = context.getProjectState();
    const auto& display = prefs.settings.displayColorPage;

    MovieRenderJob job;
    job.selection = static_cast<ExportRange>(settings.selection);
    job.shotUUIDs = ShotsForRender(project, ui.timeline.activeShotUuid, job.selection);
    if (job.shotUUIDs.empty()) {
        SpawnMessageBox("No Shot Found", "Please ensure that a shot is active");
        return true;
    }
    if (!settings.path || settings.path->empty()) {
        SpawnMessageBox("IO Error", "No output folder was chosen");
        return true;
    }
    // Made after the other checks, so a refused request leaves no empty folder behind.
    std::optional<fs::path> scratch = MakeScratchFolder();
    if (!scratch) {
        SpawnMessageBox("IO Error", "Failed to generate temporary folder(s)");
        return true;
    }
    // The task reads this copy, so edits made while it runs do not reach the render. The cache and
    // GPU context are plain pointers and must outlive the task.
    job.project = std::make_shared<const ProjectState>(project);
    job.lutCache = context.getLUTCache();
    job.gpuContext = context.getGpuContext();
    job.outputColorSpace = settings.colorspace.value_or(std::string(kDefaultODTUID));
    job.resolution = static_cast<ExportQuality>(settings.resolution);
    job.format = static_cast<ExportFormat>(settings.format);
    job.arType = display.arType;
    job.arVal = display.arVal;
    job.rotate = ShouldRotate90Clockwise(prefs.settings);
    job.outputFolder = *settings.path;
    job.affix = SanitizeAffix(settings.affix.value_or(""));
    // The movie is named after the project's file (a Save As names the file,
    // not the project); a project never saved goes by its name.
    job.projectStem = ui.projectPath.empty() ? project.projectName.value_or("")
                                             : to_string(fs::path(ui.projectPath).stem());
    job.scratchRoot = *scratch;

    // The job is moved into the task and must not be used after this call.
    GetThreadPool()->enqueue([job = std::move(job)](TaskController) {
        auto process = LongRunningProcess::Create("Exporting Shot(s)");
        // The lambdas use `process` by reference, so it is reset only after the render has
        // returned.
        MovieRenderReport report =
            RunMovieRender(job, [&] { return process->stopRequested(); }, [&](float p) { process->update(p); });
        remove_folder(job.scratchRoot);
        process.reset();
        if (report.stopped && LongRunningProcess::AllStopped()) {
            // Quitting: nobody is left to read a note; the log keeps what was done.
            Log()->info("Render stopped by quitting: {} movie(s) written, the unfinished one removed",
                        report.written.size());
            return;
        }
        auto [title, text] = MovieRenderSummary(job, report);
        SpawnMessageBox(title, text);
    });

    // Reached only once the task is queued; a refused request leaves the remembered settings as
    // they were.
    prefs.exportRenderSettings = settings;
    savePreferences(prefs, Preferences::s_prefPath);
    return false;
}

}  // namespace vxai
