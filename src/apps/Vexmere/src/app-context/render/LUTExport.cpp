/*
 * Works out where the IDT, look and ODT cube files of a shot belong and queues an operation that
 * writes them. AdvancedExportLUTsToParentDirectory creates the folders and returns the paths at
 * once; the files appear only when the queued operation runs. The push document links the shots of
 * a push: its maps from id to path let WriteOnce skip a file that an earlier operation has
 * handled. The operations refer to the cache, the GPU context and the document without owning
 * them, so all three must outlive the queue.
 */
#include "app-context/render/LUTExport.h"

#include "Core/ExportLUT.h"
#include "Core/LUTCache.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"

#include <fmt/format.h>

#include <system_error>

namespace vxai {

namespace fs = std::filesystem;

namespace {

// The order is fixed by the uses of folders[0] to folders[2] below. The names are also the keys of
// the document's maps, so they must match the map member of the three CubeFile constants.
constexpr const char* kFolders[3] = {"IDTs", "Show Looks", "ODTs"};

// Holds all three keys with empty strings, unlike a normal result, which leaves out the key of a
// path that could not be formed.
nlohmann::json EmptyPaths() {
    return {{"IDT Path", ""}, {"LUT Path", ""}, {"ODT Path", ""}};
}

// The file below `folder`, or empty when the name would leave it.
fs::path FileIn(const fs::path& folder, const std::string& name) {
    if (name.empty()) return {};
    const fs::path file = folder / name;
    // A name with a separator changes the parent: "a/b.cube" has the parent folder/a and is
    // refused.
    if (file.parent_path() != folder || file.filename() != name) return {};
    return file;
}

// The shared pointer keeps the LUT alive while its file is written.
std::shared_ptr<const X01LUT> DocumentLUT(LUTCache& cache, const std::string& uid, LUTType type) {
    auto item = cache.getItemByUIDWeak(uid, type);
    return item ? item->lut() : nullptr;
}

struct CubeFile {
    const char* map;    // the push document's map
    const char* what;   // "IDT LUT", "Show Look", "ODT LUT"
    const char* short_; // "IDT", "Show Look", "ODT"
};

// True when the push still needs the file `id` at `path`.
bool Needed(nlohmann::json& pushDocument, const CubeFile& kind, const std::string& id, const fs::path& path) {
    if (path.empty() || id.empty()) return false;
    // Indexing creates the map on first use, which is why the document is not const. Only the id
    // is compared, not the path.
    nlohmann::json& entries = pushDocument[kind.map];
    if (!entries.is_object()) entries = nlohmann::json::object();
    return !entries.contains(id);
}

void WriteOnce(nlohmann::json& pushDocument, const CubeFile& kind, const std::string& id, const fs::path& path,
               const X01LUT* lut) {
    if (!lut || !Needed(pushDocument, kind, id, path)) return;
    // Recorded before the write, so a file that fails is logged once and not tried again for the
    // next shot with the same id.
    pushDocument[kind.map][id] = to_string(path);
    Log()->info("Exporting {} to {}", kind.what, to_string(path));
    // Failure can come as a result or as an exception. Both end in a warning, so the remaining
    // files of the shot are still written.
    try {
        if (auto written = lut->writeCubeFile(path, ""); !written)
            Log()->warn("ERR: unable to write {} to URL {}", kind.short_, to_string(path));
    } catch (const std::exception&) {
        Log()->warn("ERR: unable to write {} to URL {}", kind.short_, to_string(path));
    }
}

constexpr CubeFile kIDT{"IDTs", "IDT LUT", "IDT"};
constexpr CubeFile kLook{"Show Looks", "Show Look", "Show Look"};
constexpr CubeFile kODT{"ODTs", "ODT LUT", "ODT"};

}  // namespace

std::string SafeFileNameComponent(const std::string& text) {
    std::string out;
    for (char c : text) {
        // A plain char may be signed, and bytes from 0x80 up would then compare as less than 0x20.
        // The cast keeps them, so UTF-8 names survive, while "A/B" becomes "A_B".
        const auto u = static_cast<unsigned char>(c);
        out.push_back(c == '/' || c == '\\' || u < 0x20 || u == 0x7f ? '_' : c);
    }
    // Names made only of dots can mean the folder itself or its parent; ".." becomes "_..".
    if (!out.empty() && out.find_first_not_of('.') == std::string::npos) out.insert(out.begin(), '_');
    return out;
}

nlohmann::json AdvancedExportLUTsToParentDirectory(LUTCache& cache, gpu::Context& gpu, const Shot& shot,
                                                   const ProjectState& project, DeferredOps& exportOps,
                                                   std::optional<fs::path>& parentFolder,
                                                   std::optional<nlohmann::json>& pushDocument) {
    // Null, not EmptyPaths(), so a missing folder or document can be told from a shot without
    // files.
    if (!parentFolder || !pushDocument) {
        Log()->warn("ERR: bailing, prereq not met, {}", "AdvancedExportLUTsToParentDirectory");
        return nullptr;
    }
    std::error_code ec;
    // Creating a folder that already exists returns false, so existence is tested first; otherwise
    // each later shot would fail here.
    if (!fs::exists(*parentFolder, ec) && !fs::create_directories(*parentFolder, ec)) {
        Log()->warn("ERR: unable to create LUT directory!");
        return EmptyPaths();
    }
    fs::path folders[3];
    for (int i = 0; i < 3; ++i) {
        folders[i] = *parentFolder / kFolders[i];
        if (!fs::exists(folders[i], ec) && !fs::create_directory(folders[i], ec)) {
            Log()->warn("ERR: unable to create sub-directory {}", to_string(folders[i]));
            return EmptyPaths();
        }
    }
    for (const char* map : kFolders)
        if (!pushDocument->contains(map)) (*pushDocument)[map] = nlohmann::json::object();

    // Both ids are required: if either is missing, the look is not exported either.
    if (!shot.idtUUID || project.odtUUID.empty()) return EmptyPaths();
    const std::string idt = *shot.idtUUID;
    const std::string odt = project.odtUUID;
    const std::string idtName = cache.nameForLUTWithUID(idt, LUTType::IDT).value_or("");
    const std::string odtName = cache.nameForLUTWithUID(odt, LUTType::ODT).value_or("");
    // The look is baked with its own global flag and the shot's intensity;
    // the lock on the look plays no part in what the file holds. The file is
    // named after everything baked into it, so that shots of one look at
    // different intensities get a file each.
    CMParams look = shot.cmParam;
    look.global = static_cast<double>(shot.showLookIntensity);
    // The hash must be taken after the intensity is put into global, or shots that differ only in
    // intensity would share one key and one file.
    const std::string lookKey = std::to_string(look.hash());

    // Names come from documents that may have been imported or synced:
    // they must stay single file names inside their folders.
    const fs::path idtPath =
        idtName.empty() ? fs::path() : FileIn(folders[0], SafeFileNameComponent(fmt::format("{}_{}.cube", idtName, idt)));
    const fs::path lookPath = FileIn(folders[1], SafeFileNameComponent(lookKey + ".cube"));
    const fs::path odtPath =
        odtName.empty() ? fs::path() : FileIn(folders[2], SafeFileNameComponent(fmt::format("{}_{}.cube", odtName, odt)));

    nlohmann::json result = nlohmann::json::object();
    if (!idtPath.empty()) result["IDT Path"] = to_string(idtPath);
    if (!lookPath.empty()) result["LUT Path"] = to_string(lookPath);
    if (!odtPath.empty()) result["ODT Path"] = to_string(odtPath);

    // Without a list of operations the caller gets the paths and nothing is written.
    if (exportOps) {
        // Points into the caller's optional, which must not be reset or moved before the
        // operations have run.
        nlohmann::json* document = &*pushDocument;
        exportOps->push_back([&cache, &gpu, document, idt, odt, lookKey, look, idtPath, lookPath, odtPath,
                              name = shot.name] {
            Log()->debug("exportOp: {}", name);
            // Looked up when the operation runs, not when it is queued. An id the cache no longer
            // knows gives null, and WriteOnce skips it.
            const auto idtLUT = DocumentLUT(cache, idt, LUTType::IDT);
            const auto odtLUT = DocumentLUT(cache, odt, LUTType::ODT);
            std::optional<X01LUT> lookLUT;
            // Tested ahead of WriteOnce so that a look shared by several shots is generated only
            // for the first of them.
            if (Needed(*document, kLook, lookKey, lookPath)) lookLUT = GenerateCMParamsLUT(gpu, cache, 65, look);
            WriteOnce(*document, kIDT, idt, idtPath, idtLUT.get());
            WriteOnce(*document, kLook, lookKey, lookPath, lookLUT ? &*lookLUT : nullptr);
            WriteOnce(*document, kODT, odt, odtPath, odtLUT.get());
        });
    }
    return result;
}

}  // namespace vxai
