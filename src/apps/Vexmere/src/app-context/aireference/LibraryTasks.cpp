/*
 * Does the file and image work of importing, paging and syncing looks, and hands the results on as
 * messages. Import and sync gather metadata entries in a map keyed by document UUID and send it in
 * one message at the end, while paging sends one message per look as soon as it is read. Reading
 * goes through ReadLookFile, which turns both kinds of read failure into an empty result, so one
 * bad file does not end a batch. The tasks hold the cache and GPU context by reference, so these
 * must outlive them.
 */
#include "app-context/aireference/LibraryTasks.h"

#include "app-context/facade/AppToUI.h"
#include "app-context/context/LongRunningProcess.h"
#include "app-context/aireference/NeuralLookHandler.h"
#include "app-context/aireference/CreateReferenceTask.h"
#include "app-context/aireference/LookLibrarySeam.h"
#include "app-context/events/ProjectEvents.h"

#include "CPUImage/CPUImage.h"
#include "Core/ConcurrencyServices.h"
#include "Core/ReferenceFrames.h"
#include "Core/ReferenceImages.h"
#include "Util/Log.h"
#include "Util/UUID.h"

#include <chrono>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <variant>

namespace vxai {

namespace fs = std::filesystem;

namespace {

// The error_code overload makes a path that cannot be examined count as absent instead of
// throwing.
bool FileExists(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// An import passes its folder and a filter; a sync has neither and passes nullopt for both.
void PostPreparsed(std::optional<fs::path> importFolder, std::unordered_map<std::string, X01MetaData> looks,
                   bool isReference, std::optional<X01FilterType> filter) {
    SendToAppAsync(Message{Target_AiRef, uievent::NeuralLooksPreparsed{std::move(importFolder), std::move(looks),
                                                                       isReference, filter}},
                   0);
}

// One image made into a reference document and written; nothing when the
// image does not decode or the document cannot be made or written.
std::optional<X01Doc> ReferenceFromImage(LUTCache& cache, gpu::Context& ctx, const fs::path& image,
                                         const fs::path& folder, const uievent::ImportReferences& payload,
                                         const std::string& projectUUID,
                                         const std::optional<std::string>& projectName) {
    auto texture = CreateReferenceImg(image, ctx, Rational{0, 1}, kRefFullHDSize, true);
    if (!texture) return std::nullopt;
    auto cpu = CPUImage::createFromTexture(ctx, *texture, false);
    // The cover is optional: when no CPU copy of the texture can be had, the reference is still
    // made and gets an empty cover.
    std::optional<std::vector<std::byte>> cover;
    if (cpu) cover = GenerateCompressedAlbumCover(*cpu);
    auto doc = CreateReference(*texture, cache, ctx, payload.params);
    if (!doc) {
        Log()->warn("Failed to Create Reference for {}", image.string());
        return std::nullopt;
    }
    const std::string stem = image.stem().string();
    // A name in the payload goes to every image of the import, so several references can share it;
    // without one, each takes its image's file stem.
    doc->name = payload.referenceName.value_or(stem);
    doc->setAlbumCoverData(cover);
    // QueuePaging rebuilds the reference data from this string after reading a document, so the
    // string is filled before the export below.
    if (doc->refData()) doc->refDataAsString() = X01RefToString(*doc->refData());
    doc->intent = X01DocIntent::eReference;
    doc->projectVisibleToOther = payload.visibleToOtherProjects;
    doc->projectOwner = projectUUID;
    doc->projectName = projectName;
    doc->isImported = true;
    // The UUID keeps two images with the same stem apart: for UUID U and image beach.png the name
    // is "U - beach" followed by the extension.
    const fs::path file = folder / (doc->uid + " - " + stem + X02_EXTENSION);
    doc->srcURL = file;
    if (auto written = doc->tryExportToFile(file); !written) {
        Log()->error("Failed to save reference {}: {}", file.string(), written.error());
        return std::nullopt;
    }
    return doc;
}

}  // namespace

std::optional<X01Doc> ReadLookFile(const fs::path& path, const fs::path& baseFolder) {
    // fromFile can fail in two ways, by returning an error string in the variant or by throwing.
    // Both end in a warning and an empty result, so callers have a single case to handle.
    try {
        auto read = X01Doc::fromFile(path, baseFolder, false);
        if (auto* doc = std::get_if<X01Doc>(&read)) return std::move(*doc);
        Log()->warn("Look {} not read: {}", path.string(), std::get<std::string>(read));
    } catch (const std::exception& e) {
        Log()->warn("Look {} not read: {}", path.string(), e.what());
    }
    return std::nullopt;
}

std::optional<X01MetaData> ImportLookCopy(const fs::path& source, const fs::path& folder,
                                          const std::string& extension, bool skipWithAlbumCover) {
    auto doc = ReadLookFile(source, source.parent_path());
    if (!doc) return std::nullopt;
    const bool hasCover = doc->albumCoverImageData().has_value();
    // This comes before anything is written, and the caller gets the same empty result as for a
    // failed read.
    if (hasCover && skipWithAlbumCover) return std::nullopt;
    // The copy gets its own identity, so it does not share a UUID with its source, and importing
    // one file twice gives two documents.
    doc->uid = GenerateUUID();
    if (hasCover) {
        doc->library = "Showlooks";
        doc->madeWithChromaloom = true;
    } else {
        doc->library = "Default";
    }
    const fs::path file = folder / (doc->uid + extension);
    doc->srcURL = file;
    doc->isImported = true;
    if (auto written = doc->tryExportToFile(file); !written) {
        Log()->error("Failed to import look {} as {}: {}", source.string(), file.string(), written.error());
        return std::nullopt;
    }
    // An entry is returned only for a file that is really there, even after the export has
    // reported success.
    if (!FileExists(file)) return std::nullopt;
    return airef::MetaDataFromDoc(*doc, true);
}

void QueueImportReferences(LUTCache& cache, gpu::Context& ctx, const AppToUI* appToUI,
                           const uievent::ImportReferences& payload, const std::string& projectUUID,
                           const std::optional<std::string>& projectName) {
    // The payload and the project strings are copied into the task because the caller's references
    // may be gone by the time it runs.
    GetThreadPool()->enqueue([&cache, &ctx, appToUI, payload, projectUUID, projectName](TaskController) {
        auto process = LongRunningProcess::Create(kImportReferencesTitle);
        std::unordered_map<std::string, X01MetaData> looks;
        const auto& images = payload.imageFiles;
        if (!images.empty()) {
            // The folder is looked up only when there are images; X02 files bring their own target
            // folder in the payload.
            const std::optional<fs::path> folder = appToUI->getSearchPathFn(kUserReferencesSearchPath);
            if (!folder) {
                Log()->error("No folder for the search path {}: no reference imported", kUserReferencesSearchPath);
                return;
            }
            int created = 0;
            for (const fs::path& image : images) {
                // A stop request ends the task without a message. Documents written before that
                // stay in the folder.
                if (process->stopRequested()) return;
                auto doc = ReferenceFromImage(cache, ctx, image, *folder, payload, projectUUID, projectName);
                if (!doc) continue;
                looks.emplace(doc->uid, airef::MetaDataFromDoc(*doc, true));
                if (process->stopRequested()) return;
                ++created;
                // The casts keep the fraction: 1 of 4 images gives 0.25, where integer division
                // would give 0.
                process->update(static_cast<float>(created) / static_cast<float>(images.size()));
            }
        }
        // The stop request is read here for the last time; once the X02 copies begin, the task
        // runs through to its message.
        if (process->stopRequested()) return;
        if (payload.x02Import) {
            const auto& [files, folder] = *payload.x02Import;
            for (const fs::path& file : files) {
                // Documents with an album cover come in through the look import instead.
                if (auto meta = ImportLookCopy(file, folder, X02_EXTENSION, true)) looks.emplace(meta->uid, *meta);
            }
        }
        process.reset();  // closes the popup before the looks arrive
        // Sent even when nothing could be imported; the map is then empty.
        PostPreparsed(fs::path(payload.importFolder), std::move(looks), true, kFilterImportedReferences);
    });
}

TaskHandle QueuePaging(LUTCache& cache, gpu::Context& ctx, std::vector<X01MetaData> looks, bool isReference,
                       unsigned postProcessFlags) {
    return GetThreadPool()->enqueueStoppable(
        [&cache, &ctx, looks = std::move(looks), isReference, postProcessFlags](TaskController controller) {
            for (std::size_t i = 0; i < looks.size(); ++i) {
                // Stopping takes effect between looks, so a look already being read is still
                // delivered. With three looks and a stop seen at i = 1, the first has been handled
                // and the message lists the second and third.
                if (controller.stopRequested()) {
                    msg::RefDeserializeCancelled cancelled{{}, isReference};
                    for (std::size_t j = i; j < looks.size(); ++j) cancelled.uuids.push_back(looks[j].uid);
                    SendToAppAsync(Message{Target_App, std::move(cancelled)}, 0);
                    return;
                }
                const X01MetaData& meta = looks[i];
                // User looks are read with an empty base folder, library looks relative to the
                // folder that holds them.
                auto doc = ReadLookFile(meta.path, meta.isUserLook ? fs::path() : meta.path.parent_path());
                if (!doc) continue;
                auto payload = std::make_shared<msg::ReferenceDeserialized>();
                payload->isReference = isReference;
                // The reference record is parsed back from its string form before the image is
                // loaded and the hash is taken, so both work on the completed document.
                if (doc->hasReference()) {
                    doc->refData() = X01RefFromString(*doc->refDataAsString());
                    if (doc->refData() && doc->refData()->dominantColors)
                        payload->dominantColors = doc->refData()->dominantColors;
                }
                payload->image = LoadImageFromX01(cache, ctx, *doc, RequestRefImg::kUnmodified, postProcessFlags);
                doc->cachedHash = doc->hash();
                // The move comes last because it leaves doc unusable: the image and the hash must
                // be taken from it first.
                payload->doc = std::move(*doc);
                SendToAppAsync(Message{Target_App, std::move(payload)}, 0);
            }
        });
}

// The two flags in each result are recordSyncTime and publishLooks, in that order. Only a finished
// sync records its time, and only one that brought files publishes looks. Statuses without a case
// of their own, such as Stopped, give empty texts, which the caller takes as no message box.
SyncOutcome SyncOutcomeFor(CloudLibraryManager::SyncStatus status, bool filesPresent, bool references) {
    const std::string kind = references ? "Ai References" : "Showlooks";
    using S = CloudLibraryManager::SyncStatus;
    switch (status) {
        case S::ListingFailed:
            return {"There was a problem communicating with Cloud Library!",
                    "Please check if you are connected to internet.", false, false};
        case S::NothingListed:
            return {"Nothing to sync", "The Cloud Library holds no " + kind + " to sync.", false, false};
        case S::Finished:
            if (filesPresent)
                return {"Finished!", "Vexmere Ai has finished syncing " + kind + " with Cloud Library!", true, true};
            return {"Finished!", kind + " are already up-to-date!", true, false};
        default:
            return {};
    }
}

void QueueLibrarySync(const AppToUI* appToUI, App_AiReferenceControl::LibrarySyncFn sync, bool references) {
    GetThreadPool()->enqueue([appToUI, sync = std::move(sync), references](TaskController) {
        CloudLibraryManager::SyncResult result{CloudLibraryManager::SyncStatus::Stopped, std::nullopt};
        // An exception counts as a failed listing: the user sees the connection message, the
        // recorded sync time stays as it was, and the task still reaches the notification at its
        // end.
        try {
            result = sync(references);
        } catch (const std::exception& e) {
            Log()->error("Cloud library sync failed: {}", e.what());
            result = {CloudLibraryManager::SyncStatus::ListingFailed, std::nullopt};
        }
        // A missing file list and an empty one are treated alike, as nothing new.
        const bool filesPresent = result.second && !result.second->empty();
        const SyncOutcome outcome = SyncOutcomeFor(result.first, filesPresent, references);
        if (!outcome.title.empty() && !outcome.text.empty()) SpawnMessageBox(outcome.title, outcome.text);
        if (outcome.recordSyncTime) {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            SendToAppAsync(Message{Target_App, uievent::LastSyncChanged{
                                                   std::chrono::duration_cast<std::chrono::seconds>(now).count(),
                                                   references}},
                           0);
        }
        // publishLooks is set only when filesPresent was true, so result.second holds a value
        // here.
        if (outcome.publishLooks) {
            // emplace keeps the first entry for a UUID, so a second file carrying the same UUID
            // adds nothing.
            std::unordered_map<std::string, X01MetaData> looks;
            for (const fs::path& file : *result.second)
                if (auto doc = ReadLookFile(file, file.parent_path()))
                    looks.emplace(doc->uid, airef::MetaDataFromDoc(*doc, false));
            PostPreparsed(std::nullopt, std::move(looks), references, std::nullopt);
        }
        // Reached on every outcome, after the messages above have been queued.
        airef::NotifySyncFinished(appToUI, references);
    });
}

}  // namespace vxai
