// .cube text through every reader of it: the shared reader with the
// conversion onto 0..1 (the application's import, look documents' legacy
// payloads) and its reading in stretches of texts of 4 MB and more, the
// GPU-side table and the OpenFX plug-in's loader.

#include "Fuzz.h"

#include "LUTLoader.h"
#include "Shared/VVCubeLUT.h"
#include "Shared/X01LUT.h"

#include <fmt/format.h>

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

std::string Table(const char* header, int dims, int size) {
    std::string text = header;
    text += fmt::format("LUT_{}D_SIZE {}\n", dims, size);
    const int count = dims == 3 ? size * size * size : size;
    for (int i = 0; i < count; ++i) {
        const float r = float(i % size) / float(size - 1), g = float(i / size % size) / float(size - 1);
        text += fmt::format("{:.6f} {:.6f} {:.6f}\n", r * r, dims == 3 ? g : r, 0.5f * r + 0.25f);
    }
    return text;
}

// The text size from which the reader reads in stretches on several threads.
constexpr std::size_t kStretchedFrom = std::size_t{4} << 20;

std::string Padding(std::size_t bytes) {
    const std::string line = "# padding\n";
    std::string out;
    out.reserve(bytes + line.size());
    while (out.size() < bytes) out += line;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::fuzz::CheckFuzzArguments(argc, argv)) return *done;
    vxai::fuzz::Target target{
        "fuzz_cube",
        {Table("TITLE \"warm\"\n", 3, 2), Table("# a comment\r\nLUT_3D_INPUT_RANGE -0.25 2\n", 3, 3),
         Table("DOMAIN_MIN 0 0.1 0\nDOMAIN_MAX 2 1 1\n", 3, 2), Table("LUT_1D_INPUT_RANGE 0 2\n", 1, 5),
         Table("", 1, 16)},
        {"LUT_3D_SIZE", "LUT_1D_SIZE", "DOMAIN_MIN", "DOMAIN_MAX", "LUT_1D_INPUT_RANGE", "LUT_3D_INPUT_RANGE",
         "TITLE", "#", "1e6", "1000000", "129", "0.05"},
        1 << 20,
        [](const std::string& text) {
            auto cube = vxai::ReadCubeLUTText(text);
            // One text in four again past the size read in stretches on several
            // threads, with comment lines before it and at a line end near its
            // middle: the same table or a refusal too.
            if (std::hash<std::string>{}(text) % 4 == 0) {
                std::string stretched = Padding(kStretchedFrom / 2);
                const auto middle = text.find('\n', text.size() / 2);
                const std::size_t cut = middle == std::string::npos ? 0 : middle + 1;
                stretched += text.substr(0, cut) + Padding(kStretchedFrom / 2) + text.substr(cut);
                const auto again = vxai::ReadCubeLUTText(stretched);
                if (again.has_value() != cube.has_value() ||
                    (cube && (again->table.entries != cube->table.entries || again->table.size != cube->table.size ||
                              again->table.title != cube->table.title || again->domainMin != cube->domainMin ||
                              again->domainMax != cube->domainMax)))
                    throw std::runtime_error("a text read in stretches gives another table than read at once");
            }
            if (cube) {
                std::vector<std::string> notes;
                (void)cube->onUnitDomain(&notes);
                (void)cube->apply(glm::vec3(0.5f));
            }
            const auto* begin = reinterpret_cast<const std::byte*>(text.data());
            (void)vxai::VVCubeLUT::initCubeLUTFromData(std::vector<std::byte>(begin, begin + text.size()), "uid",
                                                       "title", std::nullopt);
            // The plug-in's loader reads up to the first zero byte. (An empty
            // text is its own test's case.)
            if (!text.empty()) {
                std::vector<char> bytes(text.begin(), text.end());
                LUTLoader loader;
                (void)loader.load(bytes);
            }
            return cube.has_value();
        },
        [](const std::filesystem::path& file, const std::string& bytes) -> std::optional<std::string> {
            if (file.extension() == ".cube") return bytes;
            return std::nullopt;
        },
    };
    return vxai::fuzz::RunFuzz(argc, argv, target);
}
