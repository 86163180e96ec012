// Writes and installs the built-in look library (the shared look folder
// "Vexmere_X01s").
//
//   vxai-looklib generate OUTDIR       write every built-in document into OUTDIR
//                                      (replaced as a whole: no stale documents stay)
//   vxai-looklib install SRC [DEST]    copy the generated folder SRC to DEST
//                                      (default: the shared look folder below
//                                      vxai_app_util_path()); adds missing
//                                      documents only, never replaces a file
//   vxai-looklib uid FOLDER NAME       the stable UID of a generated document
//
// Exit status: 0 done, 1 failed, 2 usage error.

#include "LookLibrary.h"

#include "Util/Filesystem.h"

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

int Usage() {
    std::fputs(
        "usage: vxai-looklib generate OUTDIR\n"
        "       vxai-looklib install SRC [DEST]\n"
        "       vxai-looklib uid FOLDER NAME\n",
        stderr);
    return 2;
}

int Generate(const fs::path& out) {
    // Build the new folder beside the old one and swap it in, so that a
    // failed run leaves the previous library whole.
    const fs::path staging = out.parent_path() / (out.filename().string() + ".new");
    std::error_code ec;
    fs::remove_all(staging, ec);
    auto docs = vxai::looklib::GenerateLookLibrary(staging);
    if (!docs) {
        std::fprintf(stderr, "vxai-looklib: %s\n", docs.error().c_str());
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
    fmt::print("wrote {} documents to {}\n", docs->size(), out.string());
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
    fmt::print("look folder {}: {} documents added, {} already there (kept)\n", destination->string(),
               result->copied, result->kept);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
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
