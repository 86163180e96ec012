/*
 * Copies missing files of one cloud library into a local folder. The settings supply the
 * connection and the library's prefix, label and destination; SyncLibrary then lists the prefix,
 * filters the keys down to usable names and fetches them one after another through a single
 * S3Client. A failed listing ends the run, while a failed download is logged and the run goes on.
 * Progress goes through the SyncProgress interface, opened once for the listing and again for the
 * transfers.
 */
#include "app-context/cloud/CloudLibraryManager.h"

#include "app-context/hostlinks/HostLinkSettings.h"

#include "Util/Filesystem.h"
#include "Util/Log.h"

namespace vxai {
namespace {

// The local file name of an object: the key after its last '/' or '\'.
std::string NameOfKey(const std::string& key) {
    // "Assets/looks/a.cube" gives "a.cube"; a key ending in a separator gives an empty name, which
    // IsPlainName then refuses.
    const std::size_t cut = key.find_last_of("/\\");
    return cut == std::string::npos ? key : key.substr(cut + 1);
}

// A name that stays inside the destination folder.
bool IsPlainName(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

}  // namespace

std::string CloudLibraryManager::base64_decode(const std::string& text) {
    auto value = [](char ch) -> int {
        if (ch >= 'A' && ch <= 'Z') return ch - 'A';
        if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
        if (ch >= '0' && ch <= '9') return ch - '0' + 52;
        if (ch == '+') return 62;
        if (ch == '/') return 63;
        return -1;
    };
    std::string out;
    // Holds the bits not yet written out, `count` of them. "TWE=" gives 19, 22 and 4: after 22
    // there are 12 bits, the top 8 make 77 ('M') and 4 stay; after 4 there are 10, the top 8 make
    // 97 ('a') and 2 stay. "=" ends the loop and those 2 are lost.
    unsigned int bits = 0;
    int count = 0;
    for (char ch : text) {
        const int v = value(ch);
        if (v < 0) break;
        bits = (bits << 6) | static_cast<unsigned int>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

void CloudLibraryManager::UseLookFolders(const std::filesystem::path& aiReferences,
                                         const std::filesystem::path& showlooks) {
    // Changes a copy of the whole settings and stores it back, so the settings not named here keep
    // their values.
    auto settings = HostLinkSettings::Get();
    if (!aiReferences.empty()) settings.cloudReferencesDir = aiReferences;
    if (!showlooks.empty()) settings.cloudShowlooksDir = showlooks;
    HostLinkSettings::Set(settings);
}

CloudLibrary CloudLibraryManager::Library(bool references) {
    const auto settings = HostLinkSettings::Get();
    if (references) return {"Assets/vxai-references", "Ai Reference", settings.cloudReferencesDir};
    return {"Assets/vxai-showlooks", "Showlook", settings.cloudShowlooksDir};
}

S3Config CloudLibraryManager::ConnectionSettings() {
    const auto settings = HostLinkSettings::Get();
    return S3Config{settings.cloudEndpoint, settings.cloudBucket, settings.cloudRegion,
                    base64_decode(settings.cloudAccessKeyBase64), base64_decode(settings.cloudSecretKeyBase64)};
}

CloudLibraryManager::SyncResult CloudLibraryManager::SyncLibrary(const S3Config& config, const CloudLibrary& library,
                                                                 SyncProgress& progress) {
    progress.open("Connecting to Cloud Library…", false);
    const S3Client client(config);
    auto listing = client.listAllObjects(library.prefix);
    // Closed before the result is looked at, so the popup is gone on the failure path too.
    progress.close();
    if (!listing) {
        Log()->warn("Cloud library listing of {} failed: {}", library.prefix, listing.error());
        return {SyncStatus::ListingFailed, std::nullopt};
    }
    // The library folder's own marker object (a key ending in "/") and any
    // other key without a usable name are not files.
    std::vector<const S3Object*> files;
    for (const auto& object : *listing) {
        const std::string name = NameOfKey(object.key);
        if (IsPlainName(name)) files.push_back(&object);
    }
    if (files.empty()) return {SyncStatus::NothingListed, std::nullopt};

    progress.open(fmt::format("Synching {} files from Cloud Library…", library.label), true);
    Log()->debug("Number of objects: {}", files.size());
    std::error_code ec;
    std::filesystem::create_directories(library.destination, ec);
    // Only logged: without the folder, each download fails on its own and is logged there.
    if (ec) Log()->warn("Can't create the cloud library folder {}: {}", to_string(library.destination), ec.message());

    std::vector<std::filesystem::path> written;
    std::size_t handled = 0;
    for (const S3Object* object : files) {
        // Checked between files only, so a running download completes first. Files already fetched
        // stay on disk, though the result does not list them.
        if (progress.stopRequested()) {
            progress.close();
            return {SyncStatus::Stopped, std::nullopt};
        }
        const std::filesystem::path target = library.destination / NameOfKey(object->key);
        // A symbolic link whose target is gone counts as present; otherwise the rename that ends a
        // download would replace the link.
        if (!exists_noexcept(target) && !std::filesystem::is_symlink(target, ec)) {
            Log()->info("Downloading {} at {}", object->key, to_string(target));
            auto fetched = client.getObjectToFile(object->key, target, object->size);
            if (fetched)
                written.push_back(target);
            else
                Log()->warn("Failed to download file: {} : {}", object->key, fetched.error());
        }
        // Skipped and failed files count too, so the bar reaches 1 at the last file.
        ++handled;
        progress.update(static_cast<float>(handled) / static_cast<float>(files.size()));
    }
    progress.close();
    Log()->info("Updated {} files", written.size());
    return {SyncStatus::Finished, std::move(written)};
}

}  // namespace vxai
