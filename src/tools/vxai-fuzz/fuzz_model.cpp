// The look models' files: one shipped model at a time replaced by a mutation
// of itself in a copy of the resource folder, then every model loaded as the
// framework loads them. Only the shipped bytes may load.

#include "Fuzz.h"

#include <Prismind/PrismindWrapper.h>


#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (const auto done = vxai::fuzz::CheckFuzzArguments(argc, argv)) return *done;
    // The build's resource folder, whose "Prismind" holds the shipped models.
    const char* resources = std::getenv("VXAI_RESOURCE_DIR");
    if (!resources || !*resources) {
        std::fputs("fuzz_model: VXAI_RESOURCE_DIR names no resource folder\n", stderr);
        return 1;
    }
    const fs::path root = fs::temp_directory_path() / ("vxai-fuzz-model-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::create_directories(root / "Prismind");
    std::vector<fs::path> files;
    vxai::fuzz::Target target{"fuzz_model", {}, {std::string("\x08\x01", 2), std::string("\x12\x00", 2), "Gemm"},
                              1 << 24, nullptr, nullptr};
    for (const auto& entry : fs::directory_iterator(fs::path(resources) / "Prismind", ec)) {
        const fs::path copy = root / "Prismind" / entry.path().filename();
        fs::copy_file(entry.path(), copy, fs::copy_options::overwrite_existing, ec);
        if (entry.path().extension() != ".onnx") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        files.push_back(copy);
        target.seeds.push_back(s.str());
    }
    ::setenv("VXAI_RESOURCE_DIR", root.c_str(), 1);
    target.read = [&](const std::string& bytes) {
        // The seed the input was made from is the longest one it starts like;
        // the mutation takes that model's place, the others stay intact.
        std::size_t slot = 0, best = 0;
        for (std::size_t i = 0; i < target.seeds.size(); ++i) {
            const std::string& seed = target.seeds[i];
            std::size_t same = 0;
            while (same < seed.size() && same < bytes.size() && seed[same] == bytes[same]) ++same;
            if (same > best) best = same, slot = i;
        }
        std::ofstream(files[slot], std::ios::binary | std::ios::trunc) << bytes;
        vxai::prismind::PrismindWrapper wrapper;
        const bool loaded = wrapper.initializeModels();
        std::ofstream(files[slot], std::ios::binary | std::ios::trunc) << target.seeds[slot];
        if (loaded && bytes != target.seeds[slot])
            throw std::runtime_error("a changed model file " + files[slot].string() + " was loaded");
        if (!loaded && bytes == target.seeds[slot])
            throw std::runtime_error("the shipped models do not load: " + wrapper.lastError());
        return loaded;
    };
    const int status = vxai::fuzz::RunFuzz(argc, argv, target);
    fs::remove_all(root, ec);
    return status;
}
