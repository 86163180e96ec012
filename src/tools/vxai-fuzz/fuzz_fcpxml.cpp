// FCPXML through the desktop's doors: the import (a project from the text,
// the text kept as its stored FCPXML), the start times `vxai-project summary`
// prints, the export that writes every shot's grade into the stored text, and
// the import of what the export wrote, which must keep the shots.

#include "Fuzz.h"

#include "project-state/ProjectState.h"
#include "project-state/fcp/VxaiToFcp.h"

#include <Util/FileUtils.h>
#include <Util/Filesystem.h>

#include <fmt/format.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxReadBack = std::size_t{1} << 20;

std::string Document(int clips, const std::string& inside) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.10\">\n<resources>\n"
        "<format id=\"r1\" frameDuration=\"1001/24000s\" width=\"320\" height=\"180\"/>\n"
        "<asset id=\"r2\" name=\"A\" uid=\"UID-A\" start=\"0s\" duration=\"3600s\" hasVideo=\"1\" format=\"r1\">\n"
        "<media-rep kind=\"original-media\" src=\"file:///nonexistent/A%20clip.mov\"/>\n</asset>\n"
        "<effect id=\"r3\" name=\"VX Engine\" uid=\"~/Effects.localized/Vexmere Ai/VX Engine/VX Engine.moef\"/>\n"
        "</resources>\n<library><event name=\"E\"><project name=\"P\"><sequence format=\"r1\">\n<spine>\n";
    for (int i = 0; i < clips; ++i)
        text += fmt::format("<asset-clip ref=\"r2\" name=\"c{}\" offset=\"{}s\" start=\"{}/24000s\" "
                            "duration=\"1001/24000s\">{}</asset-clip>\n",
                            i, i, 1001 * i, i == 0 ? inside : "");
    return text + "</spine>\n</sequence></project></event></library>\n</fcpxml>\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::fuzz::CheckFuzzArguments(argc, argv)) return *done;
    const vxai::fuzz::ScratchFolder scratch("fuzz_fcpxml");
    const fs::path out = scratch.path() / "exported.fcpxml";
    vxai::fuzz::Target target{
        "fuzz_fcpxml",
        {Document(3, ""),
         Document(2, "<filter-video ref=\"r3\" name=\"VX Engine\"><param name=\"shot_uid\" "
                     "value=\"11111111-2222-4333-8444-555555555555\"/><param name=\"shot_sat\" value=\"1.5\"/>"
                     "</filter-video><metadata><md key=\"k\" value=\"v\"/></metadata>")},
        {"<asset-clip ref=\"r2\" offset=\"0s\" duration=\"1s\"/>", "<video ref=\"r2\"/>", "<project>",
         "<sequence>", "<spine>", "</spine>", "shot_uid", "filter-video", "VX Engine", "1001/24000s", "-1s",
         "&amp;", "<![CDATA[", "]]>"},
        1 << 20,
        [&](const std::string& text) {
            auto imported = vxai::ImportFcpxml(text);
            if (!imported) return false;
            const vxai::ProjectState& project = imported->project;
            (void)project.shotStartTimes({vxai::Rational(3600, 1), vxai::Rational(1, 1)});
            vxai::VxaiToFcp writer(out, "fuzz");
            if (!writer.exportToFile(project)) throw std::runtime_error("the export of an imported text failed");
            const auto written = vxai::ReadFileIntoString(vxai::to_string(out), true);
            if (!written) throw std::runtime_error("the exported text cannot be read");
            // Each clip's grade takes some 7 kB: the read-back is kept to
            // exports of the size of the inputs (the 1,200-clip seed's is 9 MB).
            if (written->size() > kMaxReadBack) return true;
            auto again = vxai::ImportFcpxml(*written);
            std::size_t shots = 0, shotsAgain = 0;
            for (const auto& scene : project.timeline.scenes) shots += scene.shots.size();
            if (again)
                for (const auto& scene : again->project.timeline.scenes) shotsAgain += scene.shots.size();
            if (shotsAgain != shots)
                throw std::runtime_error(fmt::format("{} shots exported, {} read back", shots, shotsAgain));
            return true;
        },
        // Found FCPXML texts (and the exports kept beside them) as they are.
        [](const fs::path& file, const std::string& bytes) -> std::optional<std::string> {
            if (file.extension() == ".fcpxml") return bytes;
            return std::nullopt;
        },
    };
    return vxai::fuzz::RunFuzz(argc, argv, target);
}
