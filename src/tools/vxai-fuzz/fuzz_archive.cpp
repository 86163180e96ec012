// The OpenFX plug-in's resource archive: opened from a file, every entry
// read, and each entry's .cube text loaded as the plug-in loads it.

#include "Fuzz.h"

#include "FileArchive.h"
#include "LUTLoader.h"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An archive the plug-in's own writer makes of the given entries.
std::string Archive(const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& entries) {
    FileArchive archive;
    for (const auto& [name, text] : entries) {
        const fs::path source = folder / "entry";
        // The unnamed stream is closed at the end of this statement, so the text is in the file
        // before addFile gets its path.
        std::ofstream(source, std::ios::binary) << text;
        // An empty result stands for failure; main tests for it before the run.
        if (!archive.addFile(source.string(), name)) return {};
    }
    const fs::path file = folder / "seed.bin";
    if (!archive.writeArchive(file.string())) return {};
    return ReadAll(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::fuzz::CheckFuzzArguments(argc, argv)) return *done;
    const fs::path folder = fs::temp_directory_path() / fmt::format("vxai-fuzz-archive-{}", ::getpid());
    fs::create_directories(folder);
    // Two points per axis make 2 * 2 * 2 = 8 rows.
    const std::string cube = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    const std::string ramp = "LUT_1D_SIZE 3\nLUT_1D_INPUT_RANGE 0 2\n0 0 0\n0.5 0.5 0.5\n1 1 1\n";
    // The reader below captures this path by reference, and RunFuzz's copy of the target still
    // refers to it, so it must live until RunFuzz returns.
    const fs::path input = folder / "input.bin";
    vxai::fuzz::Target target{
        "fuzz_archive",
        {Archive(folder, {{"a.cube", cube}}), Archive(folder, {{"Looks/b.cube", ramp}, {"c.cube", cube}, {"d", "x"}})},
        {".cube", std::string(4, '\0'), std::string("\x08\x01\x00\x00", 4), std::string("\x10\x02\x00\x00", 4)},
        1 << 20,
        [&](const std::string& bytes) {
            // Each input replaces the one before, and the stream is closed before the archive is
            // opened.
            std::ofstream(input, std::ios::binary | std::ios::trunc) << bytes;
            FileArchive archive;
            if (!archive.openArchive(input.string())) return false;
            bool lut = false;
            for (const std::string& name : archive.files()) {
                std::vector<char> data;
                (void)archive.readFile(name, data);
                LUTLoader loader;
                // The load stands before the ||, so every entry is loaded even after one has
                // succeeded; one loaded entry is enough for the input to count as taken.
                lut = loader.load(&archive, name) || lut;
            }
            archive.closeArchive();
            return lut;
        },
        nullptr,  // fixtures are .cube files, not archives
    };
    // RunFuzz only refuses an empty list of seeds, not empty seeds, so a failed write is reported
    // here with its folder.
    if (target.seeds[0].empty() || target.seeds[1].empty()) {
        fmt::print(stderr, "fuzz_archive: the seed archives cannot be written in {}\n", folder.string());
        return 1;
    }
    const int status = vxai::fuzz::RunFuzz(argc, argv, target);
    // A failed removal is ignored and leaves the run's status as it is.
    std::error_code ec;
    fs::remove_all(folder, ec);
    return status;
}
