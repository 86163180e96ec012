#pragma once
// The process's cache of look documents (X01 looks, X02 references) with their
// LUTs and GPU textures, keyed by document UID and tagged with a LUTType.
//
// Loading reads only the XML fields of each document; a document's LUT and
// texture are built on first request, exactly once however many threads ask
// at the same time (the others wait for the result).
//
// Ownership: every lookup hands out shared ownership (std::shared_ptr) of what
// it finds. A texture, LUT or document obtained from the cache stays valid for
// as long as the caller holds it, also while purgeLooks() or
// purgeCachedTextures() run on other threads or after they dropped the item:
// work already running keeps its inputs; the next lookup sees the new state.
// Documents handed out are snapshots (shared_ptr<const X01Doc>); the cache
// replaces a document by a new snapshot when it changes one, never edits one
// that a caller may be reading.
//
// Threads: every member may be called from any thread after construction,
// except getPreparsedDocs() (see there). One mutex guards the two stores for the
// duration of each map access; builds run outside it under per-item guards.

#include "GPU/Texture.h"
#include "Shared/CMParams.h"
#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"
#include "Shared/X01MetaData.h"

#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace vxai {

namespace gpu {
class Context;
}

// The kind under which the cache holds a document.
enum class LUTType : std::uint32_t {
    IDT = 0,
    ShowLook = 1,
    AppSupportIDT = 2,
    AppSupportShowLook = 3,
    ODT = 4,
    GamutLimit = 5,
    CMContrast = 6,
    CMNegativeGamut = 7,
    CMPrintGamut = 8,
    CMPostProcess = 9,
    Utility = 10,
    Last = 11,
};

// The tag that texture labels carry ("IDT", "SHLK", ..., "Unknown LUTType").
const char* LUTTypeLabel(LUTType type);

// ---- Built-in document UIDs (upper-case UUID texts) ---------------------------
// Output transform used when none is chosen.
inline constexpr char kDefaultODTUID[] = "88181F53-F403-41D6-BC80-D199E01D0C62";
inline constexpr char kDefaultIDTUID[] = "BFE35400-B3CB-491B-AADC-EE5D980C1A5D";
// Answers of the automatic input-transform detection.
inline constexpr char kAutomaticIDTRec709[] = "13DACBA2-413C-47E7-A216-D0349E378439";
inline constexpr char kAutomaticIDTRecLOG[] = "70AB42E8-EA7D-4048-AEB0-138004922D76";
// Marker that asks for automatic detection; names no document.
inline constexpr char kAutoIDTUUID[] = "2CD3C542-222C-4DC2-A6FB-59D220E674E2";

// Documents the shared look folder must hold: the identity LUTs (type Utility,
// folder "UtilityX01s") and the three gamut-limit LUTs (type GamutLimit, folder
// "gamut_limit"). The document generator writes them with these UIDs.
inline constexpr char IDENTITY_1D_UID[] = "73C76867-2CAA-480E-847B-B280925FCE81";
inline constexpr char IDENTITY_3D_UID[] = "4D95A188-A493-4BBF-9C04-E10FE5E406CA";
inline constexpr char GAMUT_LIMIT_R_UID[] = "2971BD49-79FA-4487-A0DF-6F8E0719C7CB";
inline constexpr char GAMUT_LIMIT_G_UID[] = "9CD7E73C-32DE-4EED-A9D9-07FB451BA422";
inline constexpr char GAMUT_LIMIT_B_UID[] = "06A3154F-4CA1-4CE8-B8C0-6D90B6158AF3";

inline constexpr char X01_EXTENSION[] = ".x01";
inline constexpr char X02_EXTENSION[] = ".x02";

// The shared look folder (below vxai_app_util_path()) and its sub-folders.
inline constexpr char kLookFolderName[] = "Vexmere_X01s";
inline constexpr char kUtilityFolderName[] = "UtilityX01s";
inline constexpr char kGamutLimitFolderName[] = "gamut_limit";

class LUTCache {
public:
    // One folder to load.
    struct CachedDirectoryEntry {
        std::filesystem::path folder;
        // When not empty, the folder's documents pass through the document
        // upgrade, their files first copied here.
        std::filesystem::path backupFolder;
        LUTType type = LUTType::Utility;

        CachedDirectoryEntry(std::filesystem::path folder_, LUTType type_,
                             std::filesystem::path backupFolder_ = {})
            : folder(std::move(folder_)), backupFolder(std::move(backupFolder_)), type(type_) {}
    };

    // One cached document with its lazily built LUTs and textures.
    class Item {
    public:
        struct State;

        Item(X01Doc&& doc, LUTType type);
        ~Item();
        Item(const Item&) = delete;
        Item& operator=(const Item&) = delete;

        LUTType type() const;
        // The current snapshot of the document.
        std::shared_ptr<const X01Doc> doc() const;
        std::string uid() const;
        std::string name() const;
        // The document's source path; empty when it has none.
        std::filesystem::path url() const;

        // Built on first request (once, other callers wait); null when the
        // document has no such LUT or the texture cannot be made. A build that
        // gave nothing is not retried until the textures are dropped.
        // lut() is the document's transform as one plain table: for a shaped
        // transform (IsTransformShaper) the shaper and table sampled together
        // on a lattice of kPlainTransformSize, what .cube files and other
        // readers of one table need; tex() holds the document's own table,
        // which the colour pipeline applies with its shaper (cmPreProcessTex).
        std::shared_ptr<const X01LUT> lut();
        std::shared_ptr<const gpu::Texture> tex(gpu::Context& ctx);
        std::shared_ptr<const X01LUT> cmPreProcessLUT();
        std::shared_ptr<const gpu::Texture> cmPreProcessTex(gpu::Context& ctx);

        // Drops the two textures (holders keep theirs); the next request builds anew.
        void deleteTextures();

        // For the cache's own sources.
        State& state() const { return *_state; }

    private:
        std::unique_ptr<State> _state;
    };

    // The cache over the startup folders: GetLUTCacheEntries(lookFolder), then
    // the constructor without texture pre-building, then a check that the
    // built-in identity and gamut-limit documents are there. Throws
    // std::runtime_error with a message naming the folder and every missing
    // document: without them no grade can run.
    static std::unique_ptr<LUTCache> CreateForLookFolder(gpu::Context& ctx,
                                                         const std::filesystem::path& lookFolder);

    // Loads every entry's folder in the order given (earlier entries win over
    // later ones for the same UID). A malformed document is skipped with an
    // error line; a missing folder is logged. With cacheTextures, builds every
    // item's texture before returning. `ctx` must outlive the cache.
    LUTCache(gpu::Context& ctx, std::span<const CachedDirectoryEntry> entries, bool cacheTextures);
    ~LUTCache();
    LUTCache(const LUTCache&) = delete;
    LUTCache& operator=(const LUTCache&) = delete;

    // Human-readable names of the built-in documents that are missing, of
    // another type, or without a LUT of the right dimension (1D for the
    // identity 1D, 3D for the others); empty when every one is usable. Builds
    // (and keeps) those five LUTs.
    std::vector<std::string> missingBuiltInDocuments() const;

    // ---- Adding and replacing documents ------------------------------------
    // Adds `doc` as a ShowLook item; an item already under its UID stays.
    void addUnsavedShowLookDoc(X01Doc&& doc);
    // Adds `doc` as an item of `type` (a transform just imported, say); false
    // when an item is already under its UID (that one stays).
    bool addDocument(X01Doc&& doc, LUTType type);
    // Replaces the document of the item under doc's UID (type, LUTs and
    // textures stay); nothing when there is none.
    void updateShowLookDoc(X01Doc&& doc);

    // ---- Item lookups --------------------------------------------------------
    // Null when the UID is not stored or has another type.
    std::shared_ptr<Item> getItemByUIDWeak(const std::string& uid, LUTType type) const;
    // As the weak form, falling back to the identity item (1D for CMContrast,
    // 3D otherwise). Null (after an error line) only when that is missing too,
    // which CreateForLookFolder rules out at start-up.
    std::shared_ptr<Item> getItemByUIDStrong(const std::string& uid, LUTType type) const;
    std::shared_ptr<Item> getDefaultItemForType(LUTType type) const;

    std::shared_ptr<const X01LUT> lutWithUID(const std::string& uid, LUTType type);
    std::shared_ptr<const gpu::Texture> texForLUTWithUID(const std::string& uid, LUTType type);
    std::shared_ptr<const X01LUT> preProcessLUTForLUTWithUID(const std::string& uid, LUTType type);
    std::shared_ptr<const gpu::Texture> preProcessTexForLUTWithUID(const std::string& uid, LUTType type);

    // ---- Document lookups ----------------------------------------------------
    // For ShowLook, a miss falls back to the metadata store: the record's file
    // is read and added.
    std::shared_ptr<const X01Doc> docForLUTWithUID(const std::string& uid, LUTType type);
    std::shared_ptr<const X01Doc> docForLUTWithName(const std::string& name, LUTType type) const;
    std::shared_ptr<const X01Doc> docForLUTWithURL(const std::filesystem::path& url, LUTType type) const;
    std::shared_ptr<const X01Doc> docForLUTWithHash(std::size_t hash, LUTType type) const;
    std::optional<std::string> uidForLUTWithName(const std::string& name, LUTType type) const;
    std::optional<std::string> nameForLUTWithUID(const std::string& uid, LUTType type) const;
    std::vector<std::shared_ptr<const X01Doc>> docsOfType(LUTType type) const;
    // ShowLook documents that carry reference data.
    std::vector<std::shared_ptr<const X01Doc>> neuralLookDocs() const;

    // ---- Built-in LUTs (null when missing or of another type) ---------------
    std::shared_ptr<const gpu::Texture> identityTex1D();
    std::shared_ptr<const gpu::Texture> identityTex3D();
    std::shared_ptr<const gpu::Texture> gamutLimitRTex();
    std::shared_ptr<const gpu::Texture> gamutLimitGTex();
    std::shared_ptr<const gpu::Texture> gamutLimitBTex();
    std::shared_ptr<const X01LUT> gamutLimitRLUT();
    std::shared_ptr<const X01LUT> gamutLimitGLUT();
    std::shared_ptr<const X01LUT> gamutLimitBLUT();

    // ---- Metadata store --------------------------------------------------------
    // The store itself, without locking: the caller must not use it while
    // another thread calls setMetaData or removeMetaData.
    std::unordered_map<std::string, X01MetaData>& getPreparsedDocs();
    const std::unordered_map<std::string, X01MetaData>& getPreparsedDocs() const;
    std::optional<X01MetaData> getMetaData(const std::string& uid) const;
    // Valid until removeMetaData(uid) or the cache's destruction.
    X01MetaData* getMetaDataAsPtr(const std::string& uid);
    void setMetaData(const std::string& uid, const X01MetaData& data);
    bool removeMetaData(const std::string& uid);

    // ---- Maintenance -----------------------------------------------------------
    // Sets the look-building parameters (and album cover) of a stored show look,
    // writing the file when `save` and the document has a source path. False
    // (with a log line) when there is no such show look or writing fails.
    bool updateUserShowlook(const std::string& uid, const CMParams& params,
                            const std::optional<std::vector<std::byte>>& albumCover, bool save);
    // Removes the listed ShowLook items; returns the UIDs removed, in the order given.
    std::vector<std::string> purgeLooks(const std::vector<std::string>& uids);
    // Drops every item's textures; holders keep theirs.
    void purgeCachedTextures();
    // Builds the look texture of every item.
    void cacheAllLUTs();

    std::set<std::string> getLookCategories() const;
    std::set<std::string> getLookTags() const;
    std::set<std::string> getAiRefCategories() const;
    std::set<std::string> getAiRefTags() const;

    // Count of look and pre-process textures built so far (diagnostics).
    std::size_t texturesBuilt() const;

    class Impl;

private:
    std::unique_ptr<Impl> _impl;
};

// An input or output transform document may carry a shaper as its second
// (pre-process) table: a 1D table whose first column maps each channel before
// the 3D table and whose second maps each channel after it.
bool IsTransformShaper(LUTType type, const X01LUT* preProcess);

// The lattice on which a shaped transform is handed out as one plain table.
inline constexpr int kPlainTransformSize = 65;

// The shaped transform (3D `table` between the columns of `shaper`) sampled
// on a plain 3D lattice of `size` points per edge.
X01LUT PlainShapedTransform(const X01LUT& table, const X01LUT& shaper, int size);

// The folders the cache loads from the shared look folder `base`, in load order:
// "UtilityX01s", "gamut_limit", "IDT", "ODT", "chromaloom_negative_gamut",
// "chromaloom_contrast", "chromaloom_print_gamut", "chromaloom_postprocess"
// (those that exist), then the imported transforms "User-IDT" and "User-ODT"
// of the shared application folder, then the per-user "IDTs" and "Creative
// LUTs" folders of the user's application-support folder
// ($XDG_DATA_HOME/Vexmere/...) when they exist. Error text "Path {} does not exist." when `base` does not exist.
[[nodiscard]] tl::expected<std::vector<LUTCache::CachedDirectoryEntry>, std::string> GetLUTCacheEntries(
    const std::filesystem::path& base);

}  // namespace vxai
