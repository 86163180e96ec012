/*
 * Lists the look documents in resource folders and finds them by UUID, path or category. A
 * resource folder is read on the first request that names it, and its list is then kept in
 * _resources; files added by the user are kept in _known under their UUID, and _mutex guards both.
 * Lookups that take no resource path read no folder and see just the lists already loaded. Where
 * both kinds are searched, resources win over user files.
 */
#include "VXEngine/VXFileDirectory.h"

#include "Shared/TransformShaper.h"
#include "Shared/X01CompressedLUT.h"
#include "Shared/X01Doc.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"
#include "Util/UUID.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <variant>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vxai::vxengine {

namespace fs = std::filesystem;

namespace {

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The casts matter because tolower is undefined for negative char values, which bytes
        // outside ASCII can have.
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

// Accepts 32 hex digits with dashes at positions 8, 13, 18 and 23, and returns them in upper case,
// so texts that differ only in case become the same key. A form in braces has 38 characters and is
// refused.
std::optional<std::string> CanonicalUUID(const std::string& text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const auto c = static_cast<unsigned char>(out[i]);
        if (dash ? c != '-' : !std::isxdigit(c)) {
            return std::nullopt;
        }
        out[i] = static_cast<char>(std::toupper(c));
    }
    return out;
}

VXFile::VXFile(fs::path url)
    : _name(url.stem().string()), _uid(GenerateUUID()), _url(std::move(url)) {}

VXFile::VXFile(fs::path url, std::string name, const std::optional<std::string>& uid,
               std::optional<std::set<std::string>> categories)
    : _name(std::move(name)), _url(std::move(url)), _categories(std::move(categories)) {
    auto canonical = uid ? CanonicalUUID(*uid) : std::nullopt;
    // A missing or malformed UUID is replaced by a generated one, so such a file gets a different
    // UID each time it is built.
    _uid = canonical ? std::move(*canonical) : GenerateUUID();
}

VXFileDirectory& VXFileDirectory::sharedDirectory() {
    static VXFileDirectory directory(resourcesURL());
    return directory;
}

fs::path VXFileDirectory::resourcesURL() {
    try {
        return vxai_app_util_path() / "Vexmere_X01s";
    } catch (const std::exception& e) {
        Log()->error("ERR: the shared look folder is not available: {}", e.what());
        // An empty root makes each resource list come out empty instead of failing.
        return {};
    }
}

fs::path VXFileDirectory::applicationURL() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        // Splits PATH at its colons: "/a::/b" gives "/a", an empty entry that is skipped, and
        // "/b". Without a further colon, the whole rest is the last folder.
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (folder.empty()) {
            continue;
        }
        const fs::path candidate = fs::path(folder) / "VexmereV3";
        std::error_code ec;
        // The error_code overload turns a missing or unreadable folder into false instead of an
        // exception, and the search goes on.
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return kDefaultApplicationPath;
}

bool IsLookDocumentPath(const fs::path& path) {
    // The comparison is case-sensitive, so a name ending in ".X01" does not count.
    return path.extension() == ".x01";
}

// Picks the tables to use from a document. The result points into doc, which must outlive it and
// keep its LUT fields unchanged. An empty problem with a null table means that the document has no
// such LUT, which is not an error.
LookTables TablesOf(X01Doc& doc, bool preProcess) {
    LookTables t;
    const bool builder = preProcess && doc.madeWithChromaloom;
    auto& field = builder ? doc.preProcessLUT : doc.lookLUT;
    if (!field.value) {
        // Loaded without a value means that a LUT was present but could not be decoded.
        if (field.loaded) t.problem = "its LUT does not decode to its size";
        return t;
    }
    t.table = &*field.value;
    // A shaper is looked for only beside a three-dimensional look table; a pre-process table is
    // used alone.
    if (builder || t.table->numDimensions != 3) return t;
    auto& second = doc.preProcessLUT;
    if (second.loaded && !second.value) {
        t.problem = "its second table (a transform's shaper) does not decode to its size";
        // Withholds the good main table too, so that it is not applied without the shaper it came
        // with.
        t.table = nullptr;
    } else if (second.value && IsShaperShape(second.value->numDimensions, second.value->size)) {
        // A second table of another shape is left out without being reported as a problem.
        t.shaper = &*second.value;
    }
    return t;
}

X01CompressedLUT CompressedOnly(X01CompressedLUT payload) {
    // Swapping with an empty temporary releases the memory, whereas clear() would keep the
    // capacity. The payload is taken by value, so a caller's own copy keeps its data unless it was
    // moved in.
    std::vector<glm::vec3>().swap(payload.data);
    return payload;
}

namespace {

// The largest document file the listing reads (the document reader's own bound).
constexpr std::uintmax_t kMaxDocumentFileBytes = std::uintmax_t{512} << 20;

// A regular file's bytes (a link followed), through a descriptor opened
// without blocking: a FIFO or a device named like a document is refused at
// once instead of stalling the open. None for anything else.
std::optional<std::string> ReadRegularFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat st {};
    // Checks the open descriptor rather than the path, so the file checked is the very file read
    // even if the name is replaced meanwhile. A size of exactly 512 MiB still passes.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uintmax_t>(st.st_size) <= kMaxDocumentFileBytes) {
        std::string text(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            // A read interrupted by a signal is repeated, not taken as the end.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        // Cuts the text to what arrived: a file that shrank from 100 to 60 bytes after fstat gives
        // 60 bytes, not 40 trailing zeros.
        text.resize(done);
        bytes = std::move(text);
    }
    ::close(fd);
    return bytes;
}

}  // namespace

std::vector<VXFileRef> VXFileDirectory::X01ForDirectory(const fs::path& folder, bool preProcess) {
    std::vector<VXFileRef> files;
    if (folder.empty()) {
        return files;
    }
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that is missing or cannot be opened gives an empty list, not an error.
    if (ec) {
        return files;
    }
    // Incrementing with ec reports a failure instead of throwing, and the files gathered so far
    // are still sorted and returned.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            break;
        }
        const fs::path& path = it->path();
        const std::string leaf = path.filename().string();
        // Hidden files are skipped before anything is opened.
        if (leaf.empty() || leaf.front() == '.' || !IsLookDocumentPath(path)) {
            continue;
        }
        const auto bytes = ReadRegularFile(path);
        if (!bytes) {
            Log()->error("ERR: {} is not a regular file: not listed", path.string());
            continue;
        }
        // A look whose LUT cannot be used is not offered. Its tables are
        // checked, not held: by the sizes their payloads state, else decoded
        // through a small window, one document at a time.
        auto doc = X01Doc::fromData(bytes->data(), bytes->size(), X01Dialect::eEffect, X01LUTRead::eChecked);
        if (!doc) {
            continue;
        }
        if (const LookTables tables = TablesOf(*doc, preProcess); !tables.problem.empty()) {
            Log()->error("ERR: {} is not listed: {}", path.string(), tables.problem);
            continue;
        }
        std::set<std::string> categories(doc->categories.begin(), doc->categories.end());
        files.push_back(std::make_shared<const VXFile>(path, doc->name, doc->uid, std::move(categories)));
    }
    // Directory order is unspecified, so the sort gives the list its order; names that differ only
    // in case keep the order in which they were read.
    std::stable_sort(files.begin(), files.end(),
                     [](const VXFileRef& a, const VXFileRef& b) { return LessIgnoringCase(a->name(), b->name()); });
    return files;
}

VXFileDirectory::VXFileDirectory(fs::path resourcesRoot) : _root(std::move(resourcesRoot)) {}

// Loads the list ahead of use; the result is dropped because the filled cache is what counts.
void VXFileDirectory::addResourcesAtPath(const std::string& resourcePath) {
    (void)X01ForResourcePath(resourcePath);
}

VXFileList VXFileDirectory::X01ForResourcePath(const std::string& resourcePath) {
    // Held while the folder is read, so a second caller waits and gets the same list rather than
    // reading again. An empty list is cached too, so documents added to the folder later do not
    // appear.
    std::lock_guard lock(_mutex);
    auto& list = _resources[resourcePath];
    if (!list) {
        // Only the VXResourceCMShowLooks folder has its documents checked for their pre-process
        // table.
        list = std::make_shared<const std::vector<VXFileRef>>(X01ForDirectory(
            _root.empty() ? fs::path() : _root / resourcePath, resourcePath == VXResourceCMShowLooks));
    }
    return list;
}

VXFileRef VXFileDirectory::X01WithUIDString(const std::string& uuid, const std::string& resourcePath) {
    const auto canonical = CanonicalUUID(uuid);
    if (!canonical) {
        return nullptr;
    }
    // The shared pointer returned here may not last through the loop; the list stays alive because
    // _resources keeps it and nothing here removes it.
    for (const auto& file : *X01ForResourcePath(resourcePath)) {
        if (file->UID() == *canonical) {
            return file;
        }
    }
    return nullptr;
}

void VXFileDirectory::addUserFile(const VXFileRef& file) {
    if (!file || file->UID().empty()) {
        return;
    }
    std::lock_guard lock(_mutex);
    auto& set = _known[file->UID()];
    // Different files may share a UID, so each UID has a set, and only a file equal to one already
    // in it is left out.
    if (std::none_of(set.begin(), set.end(), [&](const VXFileRef& f) { return *f == *file; })) {
        set.push_back(file);
    }
}

// The caller must hold _mutex and pass a canonical UUID, since the comparison is exact.
VXFileRef VXFileDirectory::resourceWithUUIDLocked(const std::string& uuid) const {
    for (const auto& [path, list] : _resources) {
        for (const auto& file : *list) {
            if (file->UID() == uuid) {
                return file;
            }
        }
    }
    return nullptr;
}

VXFileRef VXFileDirectory::resourceWithUUIDString(const std::string& uuid) {
    const auto canonical = CanonicalUUID(uuid);
    if (!canonical) {
        return nullptr;
    }
    std::lock_guard lock(_mutex);
    return resourceWithUUIDLocked(*canonical);
}

VXFileRef VXFileDirectory::userFileWithUUIDString(const std::string& uuid) {
    const auto canonical = CanonicalUUID(uuid);
    if (!canonical) {
        return nullptr;
    }
    std::lock_guard lock(_mutex);
    // Resources and user files are searched under one lock, so both are seen in the same state.
    if (auto file = resourceWithUUIDLocked(*canonical)) {
        return file;
    }
    const auto it = _known.find(*canonical);
    // Among user files that share the UUID, the first one added wins.
    return it == _known.end() || it->second.empty() ? nullptr : it->second.front();
}

// Tries the named folder first, reading it if needed, then the other loaded resources, and user
// files last.
VXFileRef VXFileDirectory::preferredFileWithUUIDString(const std::string& uuid, const std::string& resourcePath) {
    if (auto file = X01WithUIDString(uuid, resourcePath)) {
        return file;
    }
    return userFileWithUUIDString(uuid);
}

VXFileRef VXFileDirectory::preferredFileWithUUIDString(const std::string& uuid) {
    if (auto file = resourceWithUUIDString(uuid)) {
        return file;
    }
    return userFileWithUUIDString(uuid);
}

std::vector<std::string> VXFileDirectory::categoriesForX01ForResourcePath(const std::string& resourcePath) {
    std::set<std::string> all;
    for (const auto& file : *X01ForResourcePath(resourcePath)) {
        if (file->categories()) {
            all.insert(file->categories()->begin(), file->categories()->end());
        }
    }
    std::vector<std::string> sorted(all.begin(), all.end());
    // The set drops exact duplicates but keeps "Film" and "film" apart. Both compare equal here,
    // so the stable sort leaves them in byte order, "Film" first.
    std::stable_sort(sorted.begin(), sorted.end(), LessIgnoringCase);
    return sorted;
}

std::vector<VXFileRef> VXFileDirectory::X01ForCategory(const std::string& category, const std::string& resourcePath) {
    std::vector<VXFileRef> out;
    for (const auto& file : *X01ForResourcePath(resourcePath)) {
        // A file without a category set matches no category.
        if (file->categories() && file->categories()->count(category) != 0) {
            out.push_back(file);
        }
    }
    return out;
}

VXFileRef VXFileDirectory::resourceWithURL(const fs::path& url) {
    std::lock_guard lock(_mutex);
    for (const auto& [path, list] : _resources) {
        for (const auto& file : *list) {
            // Paths are compared by their elements, not resolved on disk: "a/./b" does not match
            // "a/b", nor does a link match its target.
            if (file->URL() == url) {
                return file;
            }
        }
    }
    return nullptr;
}

VXFileRef VXFileDirectory::userFileWithURL(const fs::path& url) {
    std::lock_guard lock(_mutex);
    for (const auto& [uid, set] : _known) {
        for (const auto& file : set) {
            if (file->URL() == url) {
                return file;
            }
        }
    }
    return nullptr;
}

VXFileRef VXFileDirectory::preferredFileWithURL(const fs::path& url) {
    if (auto file = resourceWithURL(url)) {
        return file;
    }
    return userFileWithURL(url);
}

}  // namespace vxai::vxengine
