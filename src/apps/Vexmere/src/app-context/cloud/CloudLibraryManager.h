#pragma once
// Synchronisation of the cloud look library: copies into the local library
// folder every file of one of the two libraries (AI references, show looks)
// that the folder does not hold yet. Nothing is uploaded, replaced or deleted.
// Runs on a worker thread, one synchronisation at a time.

#include "app-context/cloud/S3Client.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vxai {

// What a synchronisation shows of its progress. The default one drives the
// application's progress popup.
class SyncProgress {
public:
    virtual ~SyncProgress() = default;
    virtual void open(const std::string& title, bool cancellable) = 0;
    virtual void update(float fraction) = 0;
    virtual void close() = 0;
    virtual bool stopRequested() const = 0;
};

struct CloudLibrary {
    std::string prefix;                 // object key prefix
    std::string label;                  // shown in the progress title
    std::filesystem::path destination;  // local folder
};

class CloudLibraryManager {
public:
    enum class SyncStatus : std::int32_t { Finished = 0, Stopped = 1, ListingFailed = 2, NothingListed = 3 };
    // Finished: the files written by this run, in listing order.
    using SyncResult = std::pair<SyncStatus, std::optional<std::vector<std::filesystem::path>>>;

    // The library of `references` with the connection and folder settings
    // (HostLinkSettings), shown in the application's progress popup.
    static SyncResult SyncLibrary(bool references);
    static SyncResult SyncLibrary(const S3Config& config, const CloudLibrary& library, SyncProgress& progress);

    static CloudLibrary Library(bool references);
    // Synced documents go where the look library reads them: the start-up
    // folders "AiReferences" and "Showlook" (an empty path keeps the setting).
    static void UseLookFolders(const std::filesystem::path& aiReferences, const std::filesystem::path& showlooks);
    // S3 settings from HostLinkSettings, the keys decoded.
    static S3Config ConnectionSettings();

    // Standard alphabet; stops at the first character outside it ("="
    // included) and drops leftover bits.
    static std::string base64_decode(const std::string& text);
};

}  // namespace vxai
