#pragma once
// The built-in look library: the documents of the shared look folder
// "Vexmere_X01s" that the system knows by UID (identity and gamut-limit LUTs,
// default and automatic input transforms, default output transform), the
// camera and display transforms, and the look-building stage LUTs.
//
// Working space: every input transform produces, and every output transform
// and look-building stage takes, ARRI LogC3 (EI 800) code values with ARRI Wide
// Gamut 3 primaries: the space the grade, the OFX plug-in and the match
// server's colour management all work in.

#include <tl/expected.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace vxai::looklib {

// Sub-folders of the look folder, in the LUT cache's load order.
inline constexpr const char* kSubFolders[] = {"UtilityX01s",
                                              "gamut_limit",
                                              "IDT",
                                              "ODT",
                                              "chromaloom_negative_gamut",
                                              "chromaloom_contrast",
                                              "chromaloom_print_gamut",
                                              "chromaloom_postprocess"};

struct GeneratedDocument {
    std::filesystem::path file;  // relative to the look folder
    std::string name;
    std::string uid;
};

// Writes every document into `folder` (created when missing; documents already
// there under the same file names are replaced). Returns what was written.
[[nodiscard]] tl::expected<std::vector<GeneratedDocument>, std::string> GenerateLookLibrary(
    const std::filesystem::path& folder);

// The files GenerateLookLibrary writes, relative to the look folder.
std::vector<std::filesystem::path> CatalogueFiles();

struct InstallResult {
    int copied = 0;  // documents added to the destination
    int kept = 0;    // documents already there, left untouched
};

// Copies the generated look folder `source` to `destination`: creates it when
// missing, adds each document file it lacks, and never replaces or removes a
// file that is already there (a user's edits and own documents stay).
[[nodiscard]] tl::expected<InstallResult, std::string> InstallLookLibrary(const std::filesystem::path& source,
                                                                          const std::filesystem::path& destination);

// A stable UID for a built-in document that the system does not know by heart:
// derived from its folder and name, so that every build writes the same UID and
// projects that refer to it keep finding it.
std::string StableDocumentUID(const std::string& folder, const std::string& name);

}  // namespace vxai::looklib
