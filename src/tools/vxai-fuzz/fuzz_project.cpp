// The desktop's files of its own and the hosts': project files (read, start
// times, written and read again, which must give the same project), the
// effect hosts' fetched timelines (".vxx", as Resolve's program and
// Premiere's panel write them) and the preferences file. An input names its
// reader on its first line ("vx_ai", "vxx resolve", "vxx premiere", "prefs");
// any other input is read as a project file.

#include "Fuzz.h"

#include "app-context/hostlinks/HostLinks.h"
#include "app-context/hostlinks/PremiereLink.h"
#include "app-context/hostlinks/ResolveLink.h"
#include "app-context/prefs/Preferences.h"
#include "project-state/ProjectState.h"

#include <Util/FileUtils.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// Two shots share one asset, and the second has its own in and out points, so the seed holds both
// a shared reference and a trimmed shot. The heading line is put in front of the saved text.
std::string Project() {
    vxai::ProjectState project;
    const std::string asset = "7D1B2B8C-3C55-4E0B-9B8F-2D1C0E4A6F10";
    project.assets.emplace(asset, vxai::Asset(asset, "/nonexistent/a.mov"));
    vxai::Shot one("0A3C2E4F-1B2D-4C6E-8A0B-1C2D3E4F5A6B", "one"), two("1B3C2E4F-1B2D-4C6E-8A0B-1C2D3E4F5A6B", "two");
    one.assetUUID = two.assetUUID = asset;
    two.setInOut(500'000, 1'500'000);
    project.appendSceneWithNewShots({one, two});
    return "vx_ai\n" + vxai::to_string(project);
}

// The host goes only into the heading; the document below it is the same for both. It has one clip
// on one track and one scene marker inside that clip's time.
std::string Vxx(const char* host) {
    nlohmann::json clip = {{"File Path", "/nonexistent/a.mov"}, {"Timeline In", "01:00:00:00"},
                           {"Timeline Out", "01:00:01:00"}, {"FPS", "25"}, {"In", "00:00:00:00"},
                           {"Out", "00:00:01:00"}, {"In Frame Count", 0}, {"Clip Name", "a"}};
    nlohmann::json doc = {{"Project Global", {{"Created By", "Resolve"}, {"Project FPS", "25"}, {"Project Name", "R"}}},
                          {"Timeline", {{"Video 1", {{"0001", clip}}}}},
                          {"Scene Markers", {{"1:00:00:12", "second"}}}};
    return std::string("vxx ") + host + "\n" + doc.dump();
}

// The stream is a temporary that closes at the end of the statement, so a reader called next finds
// the complete file. Opening it replaces what an earlier input left there.
void Write(const fs::path& file, std::string_view bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Returns false for a text that is no project and throws if an accepted one does not survive
// saving. The two saved texts are compared with each other, not with the input, which may be
// written differently and mean the same.
bool ReadProject(const std::string& text) {
    auto project = vxai::ProjectState::deserialize(text, "fuzz");
    if (!project) return false;
    // The start times are computed only to run that code over the project; their values are not
    // checked.
    const auto starts = project->shotStartTimes({vxai::Rational(3600, 1), vxai::Rational(1, 1)});
    const std::string saved = vxai::to_string(*project);
    auto again = vxai::ProjectState::deserialize(saved, "fuzz");
    if (!again || vxai::to_string(*again) != saved) throw std::runtime_error("a saved project reads back otherwise");
    (void)starts;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::fuzz::CheckFuzzArguments(argc, argv)) return *done;
    const vxai::fuzz::ScratchFolder scratch("fuzz_project");
    const fs::path& dir = scratch.path();
    vxai::fuzz::Target target{
        "fuzz_project",
        {Project(), Vxx("resolve"), Vxx("premiere"),
         "prefs\n{\"lastGeometry\": {\"x\": 10, \"y\": 10, \"z\": 800, \"w\": 600}, \"showMaximized\": true}"},
        {"\"shots\"", "\"scenes\"", "\"assets\"", "\"uuid\"", "null", "[]", "{}", "1e308", "-1", "\"Timeline\"",
         "\"Video 1\"", "01:00:00:00", "\"FPS\"", "\"lastGeometry\"", "\\u0000", "\"\\ud800\""},
        1 << 20,
        [&](const std::string& input) {
            const auto eol = input.find('\n');
            // Without a line break the heading is empty and the body is the whole input. So
            // "prefs" alone is read as a project file, while "prefs" and a line break gives the
            // preferences reader an empty body.
            const std::string head = input.substr(0, eol == std::string::npos ? 0 : eol);
            const std::string_view body =
                eol == std::string::npos ? std::string_view(input) : std::string_view(input).substr(eol + 1);
            if (head == "vxx resolve" || head == "vxx premiere") {
                const bool premiere = head == "vxx premiere";
                const fs::path file = dir / "fetched.vxx";
                // The exchange reader takes a path, so the body has to be on disk first.
                Write(file, body);
                auto exchange = vxai::ReadExchangeFile(file, "fuzz", premiere);
                if (!exchange) return false;
                // The exchange is handed over here and must not be used afterwards; the same goes
                // for the scenes moved into the project below.
                auto doc = vxai::ResolveDoc::FromFetch(std::move(*exchange));
                if (!doc) return false;
                (void)vxai::RefusedRecordsBox(*doc, "fuzz");
                vxai::msg::ResolveDocCompleted done = vxai::ScenesFromFetchedDocument(
                    *doc, premiere ? vxai::VXXHostApp::Premiere : vxai::VXXHostApp::Resolve);
                vxai::ProjectState project;
                vxai::InstallFetchedTimeline(project, std::move(done));
                // A fetched timeline goes through the same save and read as a project file, so a
                // timeline that installs but does not save stably throws too.
                return ReadProject(vxai::to_string(project));
            }
            if (head == "prefs") {
                const fs::path file = dir / "in.prefs", saved = dir / "out.prefs";
                Write(file, body);
                const vxai::Preferences prefs = vxai::loadPreferences(file);
                // Loading reports no refusal here, so any body counts as read and only a failed
                // save throws. The result goes to a second file, apart from the input.
                if (!vxai::savePreferences(prefs, saved)) throw std::runtime_error("preferences not written");
                return true;
            }
            // With an unknown heading the first line belongs to the project text and is passed
            // along; only the "vx_ai" line is cut off.
            return ReadProject(std::string(head == "vx_ai" ? body : std::string_view(input)));
        },
        // Found project files as they are.
        [](const fs::path& file, const std::string& bytes) -> std::optional<std::string> {
            // Needs no heading, since a text without a known one is read whole as a project.
            if (file.extension() == ".vx_ai") return bytes;
            // The extension does not tell which host wrote the file, so each found one gets the
            // Resolve heading.
            if (file.extension() == ".vxx") return "vxx resolve\n" + bytes;
            if (file.extension() == ".prefs") return "prefs\n" + bytes;
            return std::nullopt;
        },
    };
    return vxai::fuzz::RunFuzz(argc, argv, target);
}
