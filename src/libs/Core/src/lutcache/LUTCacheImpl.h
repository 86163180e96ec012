#pragma once
// Private parts of the LUT cache: the item's lazily built members and the
// cache's two stores.

#include "Core/LUTCache.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace vxai {

// A value built at most once per arming. The first caller builds while later
// callers wait on the guard and then share the result; reset() re-arms it.
// Holders of an earlier result keep it: reset only drops the guard's reference.
template <class T>
class BuildOnce {
public:
    template <class Build>
    std::shared_ptr<const T> get(Build&& build) {
        std::lock_guard lock(_mutex);
        if (!_built) {
            _value = build();
            _built = true;
        }
        return _value;
    }

    // The value when it has been built, else null (nothing is built).
    std::shared_ptr<const T> built() {
        std::lock_guard lock(_mutex);
        return _value;
    }

    void reset() {
        std::shared_ptr<const T> dropped;
        std::lock_guard lock(_mutex);
        dropped = std::move(_value);  // released after the guard unlocks
        _built = false;
    }

private:
    std::mutex _mutex;
    bool _built = false;
    std::shared_ptr<const T> _value;
};

struct LUTCache::Item::State {
    LUTType type = LUTType::Utility;

    mutable std::mutex docMutex;  // guards the pointer, not the (immutable) snapshot
    std::shared_ptr<const X01Doc> doc;
    // Held by an edit from its copy through its file write to its publication,
    // so that two edits of one document reach the file and the cache in the
    // same order. Never taken under the cache's mutex.
    std::mutex editMutex;

    BuildOnce<X01LUT> table;  // the document's own look table
    BuildOnce<X01LUT> lut;    // the table, or the plain form of a shaped transform
    BuildOnce<X01LUT> preProcessLUT;
    BuildOnce<gpu::Texture> tex;
    BuildOnce<gpu::Texture> preProcessTex;

    // Shared with the cache so that items handed out may outlive it.
    std::shared_ptr<std::atomic<std::size_t>> texturesBuilt;

    std::shared_ptr<const X01Doc> snapshot() const {
        std::lock_guard lock(docMutex);
        return doc;
    }
    void replace(std::shared_ptr<const X01Doc> next) {
        std::shared_ptr<const X01Doc> previous;
        std::lock_guard lock(docMutex);
        previous = std::exchange(doc, std::move(next));
    }
};

using PrepareDoc = std::function<void(X01Doc&)>;

class LUTCache::Impl {
public:
    explicit Impl(gpu::Context& context) : ctx(context) {}

    void loadDocs(const std::filesystem::path& folder, LUTType type, const PrepareDoc& prepare);
    void loadDoc(const std::filesystem::path& file, LUTType type, const PrepareDoc& prepare);
    std::shared_ptr<Item> makeItem(X01Doc&& doc, LUTType type) const;

    // Callers hold `mutex`.
    std::shared_ptr<Item> findLocked(const std::string& uid, LUTType type) const;

    std::vector<std::shared_ptr<Item>> allItems() const;

    gpu::Context& ctx;
    // The application's resource folder: documents inside it are "embedded".
    std::optional<std::filesystem::path> resourceDir;
    std::unordered_map<std::string, X01MetaData> metaData;
    mutable std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<Item>> items;
    std::shared_ptr<std::atomic<std::size_t>> texturesBuilt = std::make_shared<std::atomic<std::size_t>>(0);
};

// The upgrade of legacy documents in folders loaded with a backup folder:
// copies the file into `backupFolder` (never over an earlier backup), brings
// the document to the current form and rewrites its file. Leaves the document
// and its file untouched when the backup cannot be made.
void UpgradeDocument(X01Doc& doc, const std::filesystem::path& backupFolder);

// True when `file` lies inside `folder` (both resolved as far as they exist).
bool IsInsideFolder(const std::filesystem::path& file, const std::filesystem::path& folder);

}  // namespace vxai
