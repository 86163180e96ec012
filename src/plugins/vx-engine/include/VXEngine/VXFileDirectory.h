#pragma once
// The process-wide index of look documents by UUID: the sub-folders of the
// shared look folder (each listed once, on its first request, never
// refreshed) and the user files registered at run time. A document of the
// shared folder wins over a user file with the same UUID or path.
//
// UUIDs are compared as upper-case canonical texts; a text that is no valid
// UUID matches nothing. One lock guards both maps; the first listing of a
// sub-folder runs under it. Returned lists are immutable snapshots.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vxai {
class X01CompressedLUT;
class X01Doc;
}  // namespace vxai

namespace vxai::vxengine {

// Resource paths: the sub-folders of the shared look folder by role.
inline constexpr const char* VXResourceGamutLimit = "gamut_limit";
inline constexpr const char* VXResourceIDT = "IDT";
inline constexpr const char* VXResourceCMShowLooks = "Show_Looks";
inline constexpr const char* VXResourceCMNegativeGamut = "chromaloom_negative_gamut";
inline constexpr const char* VXResourceCMContrast = "chromaloom_contrast";
inline constexpr const char* VXResourceCMPrint = "chromaloom_print_gamut";
inline constexpr const char* VXResourceCMPostProcess = "chromaloom_postprocess";
inline constexpr const char* VXResourceODT = "ODT";

// The canonical upper-case form of a UUID text; none for a text that is no UUID.
[[nodiscard]] std::optional<std::string> CanonicalUUID(const std::string& text);

// One look document, never changed after creation.
class VXFile {
public:
    // Name from the file name without extension, a random UID, no categories.
    explicit VXFile(std::filesystem::path url);
    // An absent or malformed UID is replaced by a random one.
    VXFile(std::filesystem::path url, std::string name, const std::optional<std::string>& uid,
           std::optional<std::set<std::string>> categories);

    const std::string& name() const { return _name; }
    const std::string& UID() const { return _uid; }
    const std::filesystem::path& URL() const { return _url; }
    const std::optional<std::set<std::string>>& categories() const { return _categories; }

    // Equal UIDs and equal URLs.
    bool operator==(const VXFile& other) const { return _uid == other._uid && _url == other._url; }

private:
    std::string _name;
    std::string _uid;
    std::filesystem::path _url;
    std::optional<std::set<std::string>> _categories;
};

using VXFileRef = std::shared_ptr<const VXFile>;
using VXFileList = std::shared_ptr<const std::vector<VXFileRef>>;

// Whether the path names a look document by its extension: exactly ".x01".
// The one test of both plug-ins: what the menus list and the service loads
// is what the resource cache reads as a look document (a "*.X01" would take
// its .cube path and fail at render).
[[nodiscard]] bool IsLookDocumentPath(const std::filesystem::path& path);

// The tables that a user of a look document takes, from a document read in
// full (the reader drops a table element whose payload does not decode to
// its size): the look builder's pre-process table when `preProcess` and the
// document was made with the look builder, else the main table; with a 3D
// main table, a transform's shaper (Shared/TransformShaper.h). No table
// when the document holds none (a show look of parameters alone). `problem`
// says why the document cannot be used: a table element that did not decode,
// a shaper's included (without it the 3D table is half of the transform).
struct LookTables {
    X01CompressedLUT* table = nullptr;  // into the document
    X01CompressedLUT* shaper = nullptr;
    std::string problem;
};
[[nodiscard]] LookTables TablesOf(X01Doc& doc, bool preProcess);
// A payload without its decoded entries (their memory given back): what a
// store of tables keeps until it decodes the table where it is used.
[[nodiscard]] X01CompressedLUT CompressedOnly(X01CompressedLUT payload);

class VXFileDirectory {
public:
    // The process-wide directory over resourcesURL().
    static VXFileDirectory& sharedDirectory();
    // vxai_app_util_path() / "Vexmere_X01s"; empty when the shared folder cannot be made.
    static std::filesystem::path resourcesURL();
    // Where the desktop application is: the first executable "VexmereV3" on
    // PATH, else kDefaultApplicationPath. resourcesURL() does not depend on it.
    static std::filesystem::path applicationURL();
    static constexpr const char* kDefaultApplicationPath = "/usr/bin/VexmereV3";
    // The look documents directly inside a folder (hidden entries skipped, no
    // descent, IsLookDocumentPath only), sorted by name ignoring case: regular
    // files only (a link followed; a FIFO or device never blocks the listing,
    // whose descriptor is opened without blocking), and only documents whose
    // tables can be used (TablesOf over a read with X01LUTRead::eChecked, with
    // `preProcess` for show looks; the reason is logged). Empty when the
    // folder cannot be listed.
    static std::vector<VXFileRef> X01ForDirectory(const std::filesystem::path& folder, bool preProcess = false);

    // A directory over another shared look folder (tests).
    explicit VXFileDirectory(std::filesystem::path resourcesRoot);

    void addResourcesAtPath(const std::string& resourcePath);
    // The sub-folder's list, listed on its first request (also when empty).
    VXFileList X01ForResourcePath(const std::string& resourcePath);
    VXFileRef X01WithUIDString(const std::string& uuid, const std::string& resourcePath);

    void addUserFile(const VXFileRef& file);
    // First file with the UUID in any sub-folder listed so far.
    VXFileRef resourceWithUUIDString(const std::string& uuid);
    bool isResourceUUIDString(const std::string& uuid) { return resourceWithUUIDString(uuid) != nullptr; }
    // As resourceWithUUIDString, else a user file with the UUID.
    VXFileRef userFileWithUUIDString(const std::string& uuid);
    VXFileRef preferredFileWithUUIDString(const std::string& uuid, const std::string& resourcePath);
    VXFileRef preferredFileWithUUIDString(const std::string& uuid);
    bool hasFileWithUUIDString(const std::string& uuid) { return preferredFileWithUUIDString(uuid) != nullptr; }

    // The sub-folder's categories, sorted ignoring case.
    std::vector<std::string> categoriesForX01ForResourcePath(const std::string& resourcePath);
    std::vector<VXFileRef> X01ForCategory(const std::string& category, const std::string& resourcePath);

    VXFileRef resourceWithURL(const std::filesystem::path& url);
    VXFileRef userFileWithURL(const std::filesystem::path& url);
    VXFileRef preferredFileWithURL(const std::filesystem::path& url);

private:
    VXFileRef resourceWithUUIDLocked(const std::string& uuid) const;

    std::filesystem::path _root;
    std::mutex _mutex;
    std::map<std::string, VXFileList> _resources;
    std::map<std::string, std::vector<VXFileRef>> _known;
};

}  // namespace vxai::vxengine
