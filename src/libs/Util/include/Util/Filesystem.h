#pragma once
// The system's folders and small filesystem helpers with fixed answers for the
// awkward cases (missing paths, files where folders are expected, links).
//
// Folders on Linux (every program of the system reaches the same paths):
//   shared application folder  $VXAI_SHARED_DIR, else $XDG_DATA_HOME/VexmereAi
//   Application Support        $XDG_DATA_HOME   (default ~/.local/share)
//   Caches                     $XDG_CACHE_HOME  (default ~/.cache)
//   configuration              $XDG_CONFIG_HOME (default ~/.config)
// A leading "~" in any of these variables stands for $HOME. An XDG variable
// that is empty or relative is ignored, as the XDG base-directory rules say.
// Tests point all of them at a temporary folder.
//
// Everything here keeps no state and may be called from any thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vxai {

// ---- Platform folders (never created here) --------------------------------

// The folder that holds the shared application folder by default: the
// per-user data folder ($XDG_DATA_HOME or ~/.local/share).
std::filesystem::path os_app_shared_path();
// The user's Application Support folder ($XDG_DATA_HOME or ~/.local/share);
// empty when neither the variable nor a home folder is known.
std::filesystem::path os_app_support_path();
// The user's Caches folder ($XDG_CACHE_HOME or ~/.cache); empty as above.
std::filesystem::path os_app_local_path();
// The user's configuration folder ($XDG_CONFIG_HOME or ~/.config); empty as above.
std::filesystem::path os_app_config_path();

// ---- Application folders (created with missing parents when absent) --------
// A refusal by the filesystem raises std::filesystem::filesystem_error; a
// folder that still does not exist afterwards raises std::runtime_error. A
// folder made by another thread or process in the meantime is accepted.

std::filesystem::path vxai_app_shared_path();    // shared application folder
std::filesystem::path vxai_app_log_path();       // shared folder / "Logs"
std::filesystem::path vxai_app_util_path();      // shared folder / "vxai-shared"
std::filesystem::path vxai_app_per_user_path();  // Application Support / "VexmereAi"

// "~" becomes $HOME and "~/x" becomes $HOME/x; anything else ("~user/x"
// included) is returned unchanged, as is everything when HOME is unset.
std::string expand_tilde(const std::string& path);

// ---- Helpers -----------------------------------------------------------------
// Unless named noexcept, these use the standard status test, which raises
// std::filesystem::filesystem_error when a status cannot be read for a reason
// other than absence.

// True only for a proper ancestor after both paths are made canonical (links
// resolved); a folder is not its own ancestor. False at once when `ancestor`
// is not an existing folder. A missing `descendant` raises.
bool is_ancestor(const std::filesystem::path& ancestor, const std::filesystem::path& descendant);

// Every entry of `folder` that is not a folder (links followed): regular
// files, special files and broken links, in listing order (not sorted), kept
// when `filter` is empty or returns true. A missing folder or a file gives
// an empty list.
std::vector<std::filesystem::path> list_files_in_directory(
    const std::filesystem::path& folder, const std::function<bool(const std::filesystem::path&)>& filter);

// The regular files of `folder` (kept by `filter` as above), then those of
// each sub-folder in the order found, depth first. Links to folders are
// followed, except a link back to a folder that is being listed (a loop).
// Special files and broken links are skipped.
std::vector<std::filesystem::path> list_files_in_directory_recurisve(
    const std::filesystem::path& folder, const std::function<bool(const std::filesystem::path&)>& filter);

// False when `p` is a regular file (left alone); true when it is a folder;
// otherwise creates the one folder (its parent must exist) and returns true
// when it was created.
bool create_folder(const std::filesystem::path& p);
// Creates `p` with all missing parents: true when anything was created, false
// when it already was a folder. A non-folder of that name raises.
bool create_folders(const std::filesystem::path& p);
bool is_file(const std::filesystem::path& p);    // regular file, links followed
bool is_folder(const std::filesystem::path& p);  // folder, links followed
// Removes an existing folder with its whole content; false (nothing removed)
// for a file or a missing path.
bool remove_folder(const std::filesystem::path& p);
// Removes `p` when its status is a regular file (a link is removed, not its
// target); false otherwise.
bool remove_file(const std::filesystem::path& p);

// `p` when nothing exists there, else the first free folder/stem_N.ext for
// N = 1, 2, ...: a taken "a.b.txt" gives "a.b_1.txt", a taken "photo" "photo_1".
std::filesystem::path create_unique_file_name2(const std::filesystem::path& p);

// Parent path / file-name part; empty when that part is empty ("a" has no
// parent, "dir/" no file name) or anything raises.
std::optional<std::filesystem::path> parent_path_noexcept(const std::filesystem::path& p) noexcept;
std::optional<std::filesystem::path> filename_noexcept(const std::filesystem::path& p) noexcept;
// True when the status can be read and says the path exists; false on any error.
bool exists_noexcept(const std::filesystem::path& p) noexcept;

// The path's native text (UTF-8 on this system), unchanged.
std::string to_string(const std::filesystem::path& p);

}  // namespace vxai
