/*
 * Lists, describes and updates the entries of the look metadata map. The listings share one shape:
 * they skip the balance reference, test each entry and return UUIDs, differing only in the test
 * and the order. Entries are built from documents by CreateMetaDataFromDoc, which leaves the file
 * times to UpdateTimeInfo; the listing by date relies on those times. The album-cover task and the
 * project rename work through the LUT cache instead, the first on the pool and the second on the
 * calling thread, where it reads and writes files.
 */
#include "app-context/aireference/LookLibrary.h"

#include "app-context/facade/AppToUI.h"
#include "project-state/ProjectIntegrity.h"

#include "CPUImage/CPUImage.h"
#include "Core/ConcurrencyServices.h"
#include "Core/LUTCache.h"
#include "Core/Reference.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"
#include "Util/TimeUtils.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>
#include <variant>

namespace vxai {

namespace fs = std::filesystem;

namespace {

bool IsBalanceReference(const std::string& uuid) { return uuid == kBalanceReferenceUUID; }

// accept gets both the UUID and the entry, so the filter and the set overload can share this loop.
template <class Accept>
std::vector<std::string> CollectUUIDs(const LookMetaDataMap& looks, Accept&& accept) {
    std::vector<std::string> uuids;
    for (const auto& [uuid, meta] : looks) {
        if (IsBalanceReference(uuid)) continue;
        if (accept(uuid, meta)) uuids.push_back(uuid);
    }
    return uuids;
}

// (creation, modification) of `file`; (0, 0) when it cannot be examined.
std::pair<std::int64_t, std::int64_t> FileTimes(const fs::path& file) {
    // A look without a file is a normal case and gives zeros without a warning.
    if (file.empty()) return {0, 0};
    try {
        return GetTimeInfo(file);
    } catch (const std::exception& e) {
        Log()->warn("File times of {} not read: {}", to_string(file), e.what());
        return {0, 0};
    }
}

}  // namespace

std::vector<std::string> FilterShowLooks(const LookMetaDataMap& looks, const LookFilter& accept) {
    return CollectUUIDs(looks, [&](const std::string&, const X01MetaData& meta) { return accept(meta); });
}

std::vector<std::string> FilterShowLooks(const LookMetaDataMap& looks, const std::set<std::string>& uuids) {
    return CollectUUIDs(looks, [&](const std::string& uuid, const X01MetaData&) { return uuids.contains(uuid); });
}

std::vector<std::string> FilterShowLooks(const LookMetaDataMap& looks, const std::vector<std::string>& order,
                                         const LookFilter& accept) {
    // Gives the index of the first occurrence, or order.size() when the UUID is not listed. The
    // search is linear and runs once per map entry, so the cost grows with the product of both
    // sizes.
    auto firstPlace = [&](const std::string& uuid) {
        return std::find(order.begin(), order.end(), uuid) - order.begin();
    };
    std::vector<std::pair<std::ptrdiff_t, std::string>> placed;
    for (const auto& [uuid, meta] : looks) {
        if (IsBalanceReference(uuid)) continue;
        const std::ptrdiff_t place = firstPlace(uuid);
        // The place is tested first, so accept is not asked about looks missing from the list.
        if (place == std::ssize(order) || !accept(meta)) continue;
        placed.emplace_back(place, uuid);
    }
    // Map keys are unique and each has one first place, so there are no ties. For the order a, b,
    // a, c the places are a = 0, b = 1 and c = 3, which gives c, b, a.
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> uuids;
    uuids.reserve(placed.size());
    for (auto& [place, uuid] : placed) uuids.push_back(std::move(uuid));
    return uuids;
}

std::vector<std::string> FilterShowLooksSortByCreationDate(const LookMetaDataMap& looks, const LookFilter& accept) {
    std::vector<std::pair<std::int64_t, std::string>> dated;
    std::vector<std::string> undated;
    for (const auto& [uuid, meta] : looks) {
        if (IsBalanceReference(uuid) || !accept(meta)) continue;
        // The source path decides, not the time: an entry with a path but a creation time of 0
        // sorts last among the dated ones, still ahead of those without a path.
        if (meta.srcURL)
            dated.emplace_back(meta.creationTime, uuid);
        else
            undated.push_back(uuid);
    }
    // The stable sort keeps map order for equal times: 10, 30, 10 becomes 30, then the two 10s as
    // they stood.
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> uuids;
    uuids.reserve(dated.size() + undated.size());
    for (auto& [time, uuid] : dated) uuids.push_back(std::move(uuid));
    for (auto& uuid : undated) uuids.push_back(std::move(uuid));
    return uuids;
}

bool IsUserLook(const X01Doc* doc, const fs::path& userFolder) {
    if (!doc || !doc->srcURL) return false;
    // The existence check reports through the error code, while the ancestor test may throw;
    // either failure gives false.
    try {
        std::error_code ec;
        if (!fs::exists(*doc->srcURL, ec)) return false;
        return is_ancestor(userFolder, *doc->srcURL);
    } catch (const std::exception& e) {
        Log()->warn("Cannot tell whether {} lies in {}: {}", to_string(*doc->srcURL), to_string(userFolder),
                    e.what());
        return false;
    }
}

X01MetaData CreateMetaDataFromDoc(const X01Doc& doc, bool isUserLook) {
    X01MetaData meta;
    // path becomes empty when there is no source, while srcURL below stays unset, which is what
    // the listing by date tests.
    meta.path = doc.srcURL.value_or(fs::path());
    meta.name = doc.name;
    meta.uid = doc.uid;
    meta.projectOwner = doc.projectOwner.value_or(std::string());
    meta.library = doc.library.value_or(std::string());
    meta.note = doc.note;
    meta.tags.insert(doc.tags.begin(), doc.tags.end());
    meta.categories.insert(doc.categories.begin(), doc.categories.end());
    meta.isFavourite = doc.isFavourite();
    meta.isUserLook = isUserLook;
    // Derived, not copied: a look whose parameters change nothing counts as having none.
    meta.hasLookParams = !doc.cmParams().isIdentity();
    meta.isLocked = doc.isLockedOrNot();
    meta.isImported = doc.isImportedOrNot();
    meta.madeWithChromaloom = doc.madeWithChromaloom;
    meta.srcURL = doc.srcURL;
    meta.projectName = doc.projectName;
    // Must follow the assignment of path, from which the times are read.
    UpdateTimeInfo(meta, false);
    return meta;
}

void UpdateTimeInfo(X01MetaData& metaData, bool keepCreationTime) {
    const auto [created, modified] = FileTimes(metaData.path);
    metaData.modificationTime = modified;
    if (!keepCreationTime) metaData.creationTime = created;
}

void CreateUpdateImageTaskForShowLook(const std::string& uuid, LUTCache& cache, gpu::Context& ctx,
                                      bool isReference) {
    ThreadPool* pool = GetThreadPool();
    if (!pool) {
        Log()->error("Album cover of {} not decoded: there is no thread pool", uuid);
        return;
    }
    pool->enqueue([uuid, &cache, &ctx, isReference](TaskController) {
        // The document is fetched when the task runs, not when it is queued, so a look removed in
        // between ends here with a log line.
        const auto cached = cache.docForLUTWithUID(uuid, LUTType::ShowLook);
        if (!cached) {
            Log()->error("NullPtr for X01Doc Request {}", uuid);
            return;
        }
        // The task works on its own document, so completing the reference record leaves the cached
        // one unchanged.
        const X01Doc doc = WithReferenceRecord(*cached);
        auto image = LoadImageFromX01(cache, ctx, doc, RequestRefImg::kThumbMed, kRefPostAll);
        if (!image) {
            Log()->warn("Decoding of album-cover for showlook failed uuid: {} {}", uuid, doc.name);
            return;
        }
        auto loaded = std::make_shared<msg::ShowlookAlbumCoverLoaded>();
        loaded->uuid = uuid;
        loaded->image = std::move(image);
        if (doc.refData()) loaded->dominantColors = doc.refData()->dominantColors;
        loaded->metaData = cache.getMetaData(uuid);
        loaded->isReference = isReference;
        SendToAppAsync(Message{Target_App, std::move(loaded)}, 0);
    });
}

void UpdateShowlooksProjectName(LUTCache& cache, const std::string& projectUUID, const std::string& projectName) {
    // The UUIDs are collected first, so the map is not being walked while setMetaData changes
    // entries below.
    const auto uuids = FilterShowLooks(cache.getPreparsedDocs(),
                                       [&](const X01MetaData& meta) { return meta.projectOwner == projectUUID; });
    std::string unwritten;
    for (const std::string& uuid : uuids) {
        // The entry is fetched afresh and its owner tested again, as it may no longer match the
        // list made above.
        std::optional<X01MetaData> meta = cache.getMetaData(uuid);
        if (!meta || meta->projectOwner != projectUUID) continue;
        if (meta->projectName == projectName) continue;
        meta->projectName = projectName;

        // Starts as an error string, so a thrown exception and a returned error end in the same
        // branch below.
        std::variant<X01Doc, std::string> read = std::string();
        try {
            read = X01Doc::fromFile(meta->path, meta->path.parent_path(), false);
        } catch (const std::exception& e) {
            read = std::string(e.what());
        }
        if (auto* doc = std::get_if<X01Doc>(&read)) {
            doc->projectName = projectName;
            // The file is written before the cache is touched; the continue below skips
            // setMetaData when this fails.
            if (auto written = doc->tryExportToFile(meta->path); !written) {
                Log()->error("Project name of show look {} not written to {}: {}", uuid, to_string(meta->path),
                             written.error());
                unwritten += "\n" + to_string(meta->path);
                continue;
            }
        } else {
            Log()->warn("Show look {} not read from {}: {}", uuid, to_string(meta->path),
                        std::get<std::string>(read));
        }
        cache.setMetaData(meta->uid, *meta);
    }
    if (!unwritten.empty()) {
        // A message box that cannot be shown is only logged, so the exception does not reach the
        // caller after the looks have been updated.
        try {
            SpawnMessageBox("Show looks not updated",
                            "The new project name could not be written to these show looks:" + unwritten);
        } catch (const std::exception& e) {
            Log()->error("Message box not shown: {}", e.what());
        }
    }
}

}  // namespace vxai
