/*
 * Helpers over std::filesystem for testing ancestry, listing, creating and removing entries, and
 * picking unused names. Most use the throwing overloads, so failures such as denied access surface
 * as exceptions; the functions ending in _noexcept turn them into an empty result or false.
 */
#include "Util/Filesystem.h"


namespace fs = std::filesystem;

namespace vxai {

// Strict test: a folder is not its own ancestor, because the walk starts at the parent. Both paths
// are made canonical so that links and ".." cannot hide a match, which means a missing descendant
// throws.
bool is_ancestor(const fs::path& ancestor, const fs::path& descendant) {
    if (!fs::is_directory(ancestor)) return false;
    const fs::path root = fs::canonical(ancestor);
    fs::path current = fs::canonical(descendant);
    while (true) {
        fs::path parent = current.parent_path();
        // The root is its own parent, so without this check the walk would never end.
        if (current == current.root_path() || parent == current) return false;
        current = std::move(parent);
        if (current == root) return true;
    }
}

std::vector<fs::path> list_files_in_directory(const fs::path& folder,
                                              const std::function<bool(const fs::path&)>& filter) {
    std::vector<fs::path> files;
    if (!fs::is_directory(folder)) return files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        // Skips folders and links to folders, but keeps sockets and devices, which the recursive
        // listing leaves out.
        if (entry.is_directory()) continue;
        if (!filter || filter(entry.path())) files.push_back(entry.path());
    }
    return files;
}

namespace {

// `chain` holds the canonical form of the folders being listed, from the top
// down to this one: a link that points back up the tree would otherwise
// recurse until the stack ends. A link to a folder elsewhere is still listed
// wherever it appears.
void ListRecursive(const fs::path& folder, const std::function<bool(const fs::path&)>& filter,
                   std::vector<fs::path>& chain, std::vector<fs::path>& files) {
    std::error_code ec;
    fs::path canonical = fs::canonical(folder, ec);
    // The path as given stands in when it cannot be resolved.
    if (ec) canonical = folder;
    for (const fs::path& above : chain)
        if (above == canonical) return;
    chain.push_back(canonical);
    // Subfolders wait until the loop is over, so a folder's own files come first and its directory
    // handle is closed before descending.
    std::vector<fs::path> folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        fs::file_status status = entry.status();
        if (fs::is_directory(status))
            folders.push_back(entry.path());
        else if (fs::is_regular_file(status) && (!filter || filter(entry.path())))
            files.push_back(entry.path());
    }
    for (const fs::path& sub : folders) ListRecursive(sub, filter, chain, files);
    // Only folders on the current path may block a visit, so siblings can reach this one again.
    chain.pop_back();
}

}  // namespace

// The filter sees regular files only and cannot prune a subfolder.
std::vector<fs::path> list_files_in_directory_recurisve(
    const fs::path& folder, const std::function<bool(const fs::path&)>& filter) {
    std::vector<fs::path> files;
    if (!fs::is_directory(folder)) return files;
    std::vector<fs::path> chain;
    ListRecursive(folder, filter, chain, files);
    return files;
}

// Makes one level only, so a missing parent throws. An existing folder counts as success.
bool create_folder(const fs::path& p) {
    fs::file_status status = fs::status(p);
    if (fs::is_regular_file(status)) return false;
    if (fs::is_directory(status)) return true;
    return fs::create_directory(p);
}

// True only if something was created, so an existing folder gives false, unlike create_folder.
bool create_folders(const fs::path& p) { return fs::create_directories(p); }

bool is_file(const fs::path& p) { return fs::is_regular_file(p); }

bool is_folder(const fs::path& p) { return fs::is_directory(p); }

bool remove_folder(const fs::path& p) {
    if (!fs::is_directory(p)) return false;
    // For a link to a folder, this removes the link and leaves its target.
    fs::remove_all(p);
    return true;
}

bool remove_file(const fs::path& p) {
    if (!fs::is_regular_file(p)) return false;
    return fs::remove(p);
}

// Numbers go before the last extension: a taken "a.tar.gz" becomes "a.tar_1.gz". Nothing is
// created, so the name is not reserved.
fs::path create_unique_file_name2(const fs::path& p) {
    if (!fs::exists(p)) return p;
    const fs::path folder = p.parent_path();
    const std::string stem = p.stem().string();
    const std::string extension = p.extension().string();
    for (unsigned long long n = 1;; ++n) {
        fs::path candidate = folder / (stem + "_" + std::to_string(n) + extension);
        if (!fs::exists(candidate)) return candidate;
    }
}

// A bare "a.txt" has no parent and gives nullopt. The catch matters because an exception leaving a
// noexcept function ends the program.
std::optional<fs::path> parent_path_noexcept(const fs::path& p) noexcept {
    try {
        fs::path parent = p.parent_path();
        if (parent.empty()) return std::nullopt;
        return parent;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<fs::path> filename_noexcept(const fs::path& p) noexcept {
    try {
        fs::path name = p.filename();
        // A path ending in a slash has an empty filename.
        if (name.empty()) return std::nullopt;
        return name;
    } catch (...) {
        return std::nullopt;
    }
}

bool exists_noexcept(const fs::path& p) noexcept {
    std::error_code ec;
    bool exists = fs::exists(p, ec);
    // An error also gives false, so false does not prove absence.
    return !ec && exists;
}

std::string to_string(const fs::path& p) { return p.native(); }

}  // namespace vxai
