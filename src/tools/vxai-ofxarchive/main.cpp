// vxai-ofxarchive: the OFX plug-in's resource archive.
//
//   vxai-ofxarchive pack <archive> <folder>      every file below folder, named by its relative path
//   vxai-ofxarchive list <archive>               the entry names, ascending
//   vxai-ofxarchive extract <archive> <folder>   every entry into folder
//   vxai-ofxarchive generate <folder> [<looks>]  the plug-in's own contents as files (looks: the
//                                                built-in look folder its display transforms come
//                                                from, the build's own when not given)
//
// Exit status 0 on success, 1 on a failure (said on standard error), 2 on a
// wrong command line.

#include "ArchiveContents.h"
#include "FileArchive.h"

#include "Util/CommandLine.h"
#include "Util/FileUtils.h"

#include <filesystem>
#include <iostream>
#include <span>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr vxai::cli::Usage kUsage{
    "vxai-ofxarchive",
    "Packs, lists and extracts the OpenFX plug-in's resource archive (data.bin), and generates the\n"
    "files the build packs into it.",
    "vxai-ofxarchive pack ARCHIVE FOLDER\n"
    "vxai-ofxarchive list ARCHIVE\n"
    "vxai-ofxarchive extract ARCHIVE FOLDER\n"
    "vxai-ofxarchive generate FOLDER [LOOKFOLDER]",
    vxai::cli::Audience::eTesting};

int Usage() { return vxai::cli::UsageError(kUsage); }

int Pack(const std::string& archivePath, const fs::path& folder) {
    FileArchive archive;
    std::error_code ec;
    int count = 0;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        const std::string name = it->path().lexically_relative(folder).generic_string();
        if (!archive.addFile(it->path().string(), name)) {
            std::cerr << "cannot add " << it->path() << " (missing, empty or unreadable)\n";
            return 1;
        }
        ++count;
    }
    if (ec) {
        std::cerr << "cannot list " << folder << ": " << ec.message() << "\n";
        return 1;
    }
    if (!archive.writeArchive(archivePath)) {
        std::cerr << "cannot write the archive " << archivePath << "\n";
        return 1;
    }
    std::cout << "packed " << count << " files into " << archivePath << "\n";
    return 0;
}

// An entry name that stays inside the target folder: relative, no "..".
bool SafeName(const std::string& name) {
    const fs::path p(name);
    if (name.empty() || p.is_absolute()) return false;
    for (const auto& part : p)
        if (part == "..") return false;
    return true;
}

int Extract(const std::string& archivePath, const fs::path& folder) {
    FileArchive archive;
    if (!archive.openArchive(archivePath)) return 1;
    for (const std::string& name : archive.files()) {
        if (!SafeName(name)) {
            std::cerr << "refused the entry \"" << name << "\": it would land outside " << folder << "\n";
            return 1;
        }
        std::vector<char> bytes;
        if (!archive.readFile(name, bytes)) return 1;
        const fs::path target = folder / name;
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        auto written = vxai::WriteFileAtomically(
            target, std::span(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size() - 1));
        if (!written) {
            std::cerr << written.error().describe(target) << "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::cli::CheckArguments(argc, argv, kUsage, {})) return *done;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "pack") return Pack(args[1], args[2]);
    if (args.size() == 3 && args[0] == "extract") return Extract(args[1], args[2]);
    if (args.size() == 2 && args[0] == "list") {
        FileArchive archive;
        if (!archive.openArchive(args[1])) return 1;
        for (const std::string& name : archive.files()) std::cout << name << "\n";
        return 0;
    }
    if ((args.size() == 2 || args.size() == 3) && args[0] == "generate") {
        std::vector<std::string> entries;
        std::string error;
        const fs::path looks = args.size() == 3 ? fs::path(args[2]) : fs::path(VXAI_BUILT_LOOK_FOLDER);
        if (!vxai::ofxarchive::GenerateArchiveContents(args[1], looks, entries, error)) {
            std::cerr << error << "\n";
            return 1;
        }
        std::cout << "wrote " << entries.size() << " files to " << args[1] << "\n";
        return 0;
    }
    return Usage();
}
