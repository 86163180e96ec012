// Where the LUT cache finds its documents, and the start-up check that the
// built-in ones are there.

#include "lutcache/LUTCacheImpl.h"

#include "Util/Filesystem.h"

#include <fmt/format.h>

#include <stdexcept>

namespace vxai {

namespace fs = std::filesystem;

// Builds the list of typed folders a LUTCache is constructed from, then refuses a cache that lacks
// its built-in documents. GetLUTCacheEntries probes three roots in turn (the given base, the
// shared application folder, the per-user support folder) and pairs each sub-folder it finds with
// a LUTType. CreateForLookFolder hands that list to the cache and asks it afterwards what is
// missing, so the scan itself can tolerate absent sub-folders. A missing base ends the scan with
// an error string, which CreateForLookFolder turns into an exception.
tl::expected<std::vector<LUTCache::CachedDirectoryEntry>, std::string> GetLUTCacheEntries(const fs::path& base) {
    if (!exists_noexcept(base)) return tl::make_unexpected(fmt::format("Path {} does not exist.", base.string()));

    struct Folder {
        const char* name;
        LUTType type;
    };
    static constexpr Folder kShared[] = {
        {kUtilityFolderName, LUTType::Utility},
        {kGamutLimitFolderName, LUTType::GamutLimit},
        {"IDT", LUTType::IDT},
        {"ODT", LUTType::ODT},
        {"chromaloom_negative_gamut", LUTType::CMNegativeGamut},
        {"chromaloom_contrast", LUTType::CMContrast},
        {"chromaloom_print_gamut", LUTType::CMPrintGamut},
        {"chromaloom_postprocess", LUTType::CMPostProcess},
    };
    std::vector<LUTCache::CachedDirectoryEntry> entries;
    for (const Folder& f : kShared) {
        fs::path folder = base / f.name;
        // An absent sub-folder is skipped without an error, so an existing but empty base still
        // yields a valid list.
        if (exists_noexcept(folder)) entries.emplace_back(std::move(folder), f.type);
    }
    // Transforms imported from .cube files, in the shared application folder.
    static constexpr Folder kImported[] = {
        {"User-IDT", LUTType::IDT},
        {"User-ODT", LUTType::ODT},
    };
    for (const Folder& f : kImported) {
        fs::path folder = vxai_app_shared_path() / f.name;
        // A type may occur twice in the list: with both `base`/IDT and User-IDT present there are
        // two LUTType::IDT entries, the one below `base` first.
        if (exists_noexcept(folder)) entries.emplace_back(std::move(folder), f.type);
    }
    // The user's own transforms and looks live in the per-user application
    // support folder ("~/Library/Application Support" where the system came
    // from), not below the shared folder.
    static constexpr Folder kPerUser[] = {
        {"IDTs", LUTType::AppSupportIDT},
        {"Creative LUTs", LUTType::AppSupportShowLook},
    };
    const fs::path support = os_app_support_path() / "Vexmere";
    for (const Folder& f : kPerUser) {
        fs::path folder = support / f.name;
        if (exists_noexcept(folder)) entries.emplace_back(std::move(folder), f.type);
    }
    return entries;
}

std::unique_ptr<LUTCache> LUTCache::CreateForLookFolder(gpu::Context& ctx, const fs::path& lookFolder) {
    auto entries = GetLUTCacheEntries(lookFolder);
    if (!entries) throw std::runtime_error(fmt::format("Cannot load the look documents: {}", entries.error()));
    // The span borrows the vector inside `entries`, which stays alive until this function returns.
    auto cache = std::make_unique<LUTCache>(ctx, std::span<const CachedDirectoryEntry>(*entries), false);
    const std::vector<std::string> missing = cache->missingBuiltInDocuments();
    if (!missing.empty()) {
        throw std::runtime_error(fmt::format(
            "The shared look folder {} lacks the built-in documents {} (expected in its sub-folders \"{}\" "
            "and \"{}\"); no image can be graded without them. Reinstall the shared look documents.",
            lookFolder.string(), fmt::join(missing, ", "), kUtilityFolderName, kGamutLimitFolderName));
    }
    return cache;
}

}  // namespace vxai
