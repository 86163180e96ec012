// Writes and installs the built-in look library (the shared look folder
// "Vexmere_X01s").
//
//   vxai-looklib generate OUTDIR       write every built-in document (and the
//                                      balance reference) into OUTDIR
//                                      (replaced as a whole: no stale documents stay;
//                                      only a folder this command wrote is replaced)
//   vxai-looklib install SRC [DEST]    copy the generated folder SRC to DEST
//                                      (default: the shared look folder below
//                                      vxai_app_util_path()); adds missing
//                                      documents only, never replaces a file
//   vxai-looklib uid FOLDER NAME       the stable UID of a generated document
//
// Exit status: 0 done, 1 failed, 2 usage error.

#include "BalanceReference.h"
#include "LookLibrary.h"

#include "Util/CommandLine.h"
#include "Util/FileUtils.h"
#include "Util/Filesystem.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr vxai::cli::Usage kUsage{
    "vxai-looklib",
    "Makes the built-in look library (generate), installs it as the shared look folder without\n"
    "replacing documents already there (install), or prints a document's stable UID (uid).",
    "vxai-looklib generate OUTDIR\n"
    "vxai-looklib install SRC [DEST]\n"
    "vxai-looklib uid FOLDER NAME"};

int Usage() { return vxai::cli::UsageError(kUsage); }

// Marks a folder as written by `generate`, which replaces only such folders:
// pointed at a user's look folder by mistake, it refuses instead of deleting.
constexpr char kMarkerName[] = ".generated-by-vxai-looklib";

// A folder `generate` may replace: one it marked, or (written before the
// marker existed) one that holds nothing but files of the catalogue.
bool IsGeneratedFolder(const fs::path& out) {
    std::error_code ec;
    if (fs::exists(out / kMarkerName, ec)) return true;
    const auto known = vxai::looklib::CatalogueFiles();
    for (auto it = fs::recursive_directory_iterator(out, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_directory(ec)) continue;
        const fs::path rel = fs::relative(it->path(), out, ec);
        if (std::find(known.begin(), known.end(), rel) == known.end()) return false;
    }
    return !ec;
}

int Generate(const fs::path& out) {
    std::error_code ec;
    if (fs::exists(out, ec) && !IsGeneratedFolder(out)) {
        std::fprintf(stderr, "vxai-looklib: %s exists and was not written by this tool; not replacing it\n",
                     out.c_str());
        return 1;
    }
    // Build the new folder beside the old one and swap it in, so that a
    // failed run leaves the previous library whole.
    const fs::path staging = out.parent_path() / (out.filename().string() + ".new");
    fs::remove_all(staging, ec);
    auto docs = vxai::looklib::GenerateLookLibrary(staging);
    if (!docs) {
        std::fprintf(stderr, "vxai-looklib: %s\n", docs.error().c_str());
        fs::remove_all(staging, ec);
        return 1;
    }
    if (auto balance = vxai::looklib::WriteBalanceReference(staging); !balance) {
        std::fprintf(stderr, "vxai-looklib: %s\n", balance.error().c_str());
        fs::remove_all(staging, ec);
        return 1;
    }
    if (!vxai::WriteToFile(std::string("written by vxai-looklib generate\n"), staging / kMarkerName)) {
        std::fprintf(stderr, "vxai-looklib: cannot write to %s\n", staging.c_str());
        fs::remove_all(staging, ec);
        return 1;
    }
    fs::remove_all(out, ec);
    if (ec) {
        std::fprintf(stderr, "vxai-looklib: cannot remove %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    fs::rename(staging, out, ec);
    if (ec) {
        std::fprintf(stderr, "vxai-looklib: cannot move %s to %s: %s\n", staging.c_str(), out.c_str(),
                     ec.message().c_str());
        return 1;
    }
    fmt::print("wrote {} documents and the balance reference to {}\n", docs->size(), out.string());
    return 0;
}

int Install(const fs::path& source, std::optional<fs::path> destination) {
    try {
        if (!destination) destination = vxai::vxai_app_util_path() / "Vexmere_X01s";
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vxai-looklib: no shared folder: %s\n", e.what());
        return 1;
    }
    auto result = vxai::looklib::InstallLookLibrary(source, *destination);
    if (!result) {
        std::fprintf(stderr, "vxai-looklib: %s\n", result.error().c_str());
        return 1;
    }
    fmt::print("look folder {}: {} documents added, {} already there (kept)\n", destination->string(), result->copied,
               result->kept);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::cli::CheckArguments(argc, argv, kUsage, {})) return *done;
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "generate" && argc == 3) return Generate(fs::absolute(argv[2]));
    if (command == "install" && (argc == 3 || argc == 4))
        return Install(argv[2], argc == 4 ? std::optional<fs::path>(argv[3]) : std::nullopt);
    if (command == "uid" && argc == 4) {
        fmt::print("{}\n", vxai::looklib::StableDocumentUID(argv[2], argv[3]));
        return 0;
    }
    return Usage();
}
