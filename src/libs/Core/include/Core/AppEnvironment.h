#pragma once
// Where a program finds its resources (kernel manifest, colour configuration,
// machine-learning scripts and models, the shared version file, the Resolve
// link program), so that one build runs unchanged installed and from the
// build tree.
//
// The resource folder is, in this order:
//   1. $VXAI_RESOURCE_DIR when set ("~" expanded);
//   2. share/vexmere beside the running executable's bin folder (an install
//      tree, and the build tree, whose programs live in <build>/bin);
//   3. the build tree's resource folder, fixed when the program was built
//      (plug-ins loaded by a host whose executable lies elsewhere).
// Developer builds (CMake option VXAI_DEVELOPER_BUILD) fall back to the source
// tree as a last step; other builds report the resource as absent.
//
// All functions keep no state and may be called from any thread.

#include <filesystem>
#include <optional>
#include <string>

namespace vxai {

// The resource folder (steps 1 to 3 above), or empty when none is found.
std::optional<std::filesystem::path> GetResourceDir();

// The named file or folder (a plain name with its extension, no sub-folder)
// in the resource folder, or empty when it is not there.
std::optional<std::filesystem::path> GetResourcePath(const char* name);

// share/vexmere beside `executable`'s folder when that folder is named "bin";
// empty without a log line for an executable anywhere else. With
// `checkExistence`, a missing share/vexmere is logged (recoverable assertion)
// and gives empty.
std::optional<std::filesystem::path> GetResourceBaseDir(const std::string& executable, bool checkExistence);

// The resource folder `subDir`: GetResourcePath(subDir), else the base folder's
// `subDir` when it exists, else (developer builds) the source tree's `subDir`,
// returned even when missing, after an error line.
std::optional<std::filesystem::path> GetResourceSubDir(const std::string& executable, bool checkExistence,
                                                       const std::string& subDir);

// "shared_version.json" among the resources; in developer builds the source
// tree's src/apps/Vexmere/assets/Misc/shared_version.json, whose absence ends
// the process. Other builds give empty (after an error line) when it is absent.
std::optional<std::filesystem::path> GetSharedVersionPath(const std::string& executable, bool checkExistence);

// The Resolve link program Quayline_compiled/quayline_x86_64/quayline among the
// resources (returned from the resource folder without testing the file); in
// developer builds the source tree's copy, whose absence ends the process.
// Other builds give empty (after an error line) when it is absent.
std::optional<std::filesystem::path> GetQuaylinePath(const std::string& executable, bool checkExistence);

}  // namespace vxai
