// The video-host effect's own input: its grade record as JSON (the
// arbitrary-data text hosts keep in projects), its resource directories in
// their binary and JSON forms, and a look folder as the effect lists it. An
// input's first byte says which ('r' record, 'd' binary directory, 'j'
// directory JSON, anything else a look document in a folder). What reads is
// written again and must read back the same.

#include "Fuzz.h"

#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"
#include "VXEngine/VXFileDirectory.h"
#include "VXEntry/VXx.h"


#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds the binary form of a two-entry directory, used behind the 'd' seed and, read back and
// converted, behind the 'j' seed. The second name ends in a two-byte UTF-8 letter, so byte length
// and letter count differ in the seeds.
std::string Directory() {
    VXx::ResourceDirectory directory;
    directory.add("0A3C2E4F-1B2D-4C6E-8A0B-1C2D3E4F5A6B", "Warm", "/looks/warm.x01");
    directory.add("1B3C2E4F-1B2D-4C6E-8A0B-1C2D3E4F5A6B", "Cool \xC3\xA9", "/looks/cool.x01");
    // The buffer gets its full size from bytes() before the write. A refused write gives an empty
    // text, which leaves the 'd' seed as its selector byte alone.
    std::string bytes(directory.bytes(), '\0');
    if (!directory.write(bytes.data(), bytes.size())) bytes.clear();
    return bytes;
}

// Packs a small three-dimensional table of size 2 with Deflate. The size passed to the compressed
// form has to match that of the table whose entries it takes.
std::string Look() {
    vxai::X01LUT lut(3, 2);
    vxai::X01Doc doc;
    doc.name = "fuzz";
    doc.uid = "0A3C2E4F-1B2D-4C6E-8A0B-1C2D3E4F5A6B";
    doc.lookLUT.value = vxai::X01CompressedLUT(lut.entries.cbegin(), lut.entries.cend(), 3, 2,
                                               vxai::CompressionAlgorithm::Deflate);
    return doc.exportToString();
}

// Throws instead of returning false, because false is the reader's answer for input it merely
// refuses. A value that was accepted and then changed on the way through is a failure.
void ReadsBack(bool same, const char* what) {
    if (!same) throw std::runtime_error(std::string(what) + " written does not read back the same");
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::fuzz::CheckFuzzArguments(argc, argv)) return *done;
    const vxai::fuzz::ScratchFolder scratch("fuzz_effect");
    const fs::path& folder = scratch.path();
    VXx::ResourceDirectory seedDirectory;
    (void)seedDirectory.read(Directory().data(), Directory().size());
    vxai::fuzz::Target target{
        "fuzz_effect",
        {"r{\"pm\": 0.5, \"cs\": 1, \"gain\": {\"r\": 1.5, \"g\": 1e39, \"b\": -1}, \"uid\": "
         "\"0A3C2E4F-1B2D-4C6E-8A0B-1C2D3E4F5A6B\"}",
         "d" + Directory(), "j" + VXx::to_json(seedDirectory), "x" + Look()},
        {"\"pm\"", "\"cs\"", "\"gain\"", "\"lift\"", "null", "1e39", "-0", "NaN", std::string(1, '\0'), "2", "1",
         "0A3C2E4F-1B2D-4C6E-8A0B-1C2D3E4F5A6B", "<XLK3>", "<x01Doc>"},
        1 << 20,
        [&](const std::string& input) {
            // substr(1) throws on an empty text, so that case leaves first. An input of one byte
            // goes on with an empty body.
            if (input.empty()) return false;
            const std::string body = input.substr(1);
            switch (input[0]) {
                case 'r': {
                    VXx::Parameters record;
                    if (!VXx::from_json(body, record)) return false;
                    // The first written text is the reference, not the body: the body may space or
                    // order its members differently and still hold the same record.
                    const std::string text = VXx::to_json(record);
                    VXx::Parameters again;
                    ReadsBack(VXx::from_json(text, again) && VXx::to_json(again) == text, "a record");
                    return true;
                }
                case 'd':
                case 'j': {
                    VXx::ResourceDirectory directory;
                    const bool read = input[0] == 'd' ? directory.read(body.data(), body.size())
                                                      : VXx::from_json(body, directory);
                    // The iterator walks the raw body whatever the selector was, and before a
                    // refused directory returns, so it also meets JSON text and damaged bytes. The
                    // loop stops at the end or at the first entry next() does not take.
                    for (VXx::ResourceDirectoryIterator it(body.data(), body.size()); !it.done() && it.next();) {
                    }
                    if (!read) return false;
                    std::string bytes(directory.bytes(), '\0');
                    VXx::ResourceDirectory again;
                    // The order matters: write() fills the buffer that again.read() then takes,
                    // and the comparisons run only if both succeeded.
                    ReadsBack(directory.write(bytes.data(), bytes.size()) && again.read(bytes.data(), bytes.size()) &&
                                  again.uuids() == directory.uuids() &&
                                  VXx::to_json(again) == VXx::to_json(directory),
                              "a resource directory");
                    return true;
                }
                default: {
                    // The temporary stream closes at the end of this statement, so the whole file
                    // is on disk before the folder is listed. Truncation keeps the tail of a
                    // longer earlier input out of it.
                    std::ofstream(folder / "look.x01", std::ios::binary | std::ios::trunc) << body;
                    const auto files = vxai::vxengine::VXFileDirectory::X01ForDirectory(folder);
                    // The sizes are dropped; the loop only makes each listed file give its name
                    // and UID.
                    for (const auto& file : files) (void)(file->name().size() + file->UID().size());
                    return !files.empty();
                }
            }
        },
        // Found look documents go into the folder.
        [](const fs::path& found, const std::string& bytes) -> std::optional<std::string> {
            // The added 'x' is none of the three selectors, so the bytes reach the default case.
            if (found.extension() == ".x01") return "x" + bytes;
            return std::nullopt;
        },
    };
    return vxai::fuzz::RunFuzz(argc, argv, target);
}
