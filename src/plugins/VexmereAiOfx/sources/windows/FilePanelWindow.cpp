/*
 * Shows a folder browser in a plug-in window and hands back the path picked in it, or an empty
 * string. The request's start folder is first turned into one that exists, then its entries are
 * listed. Each frame draws that listing, and a click on a folder replaces both the current folder
 * and the listing. The window itself, its events and its closing belong to RunPluginWindow; the
 * code here supplies the content of one frame.
 */
#include "windows/FilePanelWindow.h"

#include "windows/PluginWindows.h"

#include <imgui_stdlib.h>

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
    // tolower is undefined for negative values, which a plain char holds for non-ASCII bytes where
    // it is signed, hence the cast.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Climbs until a folder exists: with only /a present, /a/b/c gives /a. An empty request starts at
// the current directory, and a relative path with no existing part runs out and gives "/".
fs::path ExistingFolder(fs::path folder) {
    std::error_code ec;
    if (folder.empty()) folder = fs::current_path(ec);
    while (!folder.empty() && !fs::is_directory(folder, ec)) {
        // A root is its own parent, so without this the climb would never end.
        if (folder == folder.parent_path()) break;
        folder = folder.parent_path();
    }
    return folder.empty() ? fs::path("/") : folder;
}

}  // namespace

FilePanelListing ListFolder(const fs::path& folder, const std::vector<std::string>& extensions) {
    FilePanelListing listing;
    std::error_code ec;
    // The error_code forms do not throw: an unreadable folder gives an empty listing, and a
    // failure midway ends the loop with what was found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        // Kept apart from ec, so one entry whose type can't be read does not end the whole
        // listing.
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            listing.folders.push_back(name);
            continue;
        }
        std::string extension = it->path().extension().string();
        // "Shot.JPG" has the extension ".JPG" and is compared as "jpg".
        if (!extension.empty()) extension = Lower(extension.substr(1));
        for (const std::string& allowed : extensions)
            if (Lower(allowed) == extension) {
                listing.files.push_back(name);
                break;
            }
    }
    std::sort(listing.folders.begin(), listing.folders.end());
    std::sort(listing.files.begin(), listing.files.end());
    return listing;
}

std::string ImGuiFilePanel::choose(const FilePanelRequest& request) {
    fs::path folder = ExistingFolder(request.folder);
    std::string name = request.name;
    // Only the suggested name is completed: "look" with "png" first in the list becomes
    // "look.png". A name typed later is taken as it stands.
    if (request.save && !name.empty() && !request.extensions.empty() && fs::path(name).extension().empty())
        name += "." + request.extensions.front();
    FilePanelListing listing = ListFolder(folder, request.extensions);
    std::string result;
    const WindowSpec spec{window_ids::kFilePanel, request.title.c_str(), 640, 440, false,
                          "Error initializing file panel: {}", "Error creating file panel: {}",
                          "Error creating file panel renderer"};
    RunPluginWindow(spec, [&](const FrameInput& input) {
        ImGui::SetWindowSize(ImVec2(640, 440));
        ImGui::TextWrapped("%s", request.title.c_str());
        ImGui::TextDisabled("%s", folder.string().c_str());
        // The move waits until the lists are drawn, because ListFolder's result replaces the very
        // vector being looped over.
        fs::path enter;
        ImGui::BeginChild("##entries", ImVec2(620, request.save ? 300 : 330), true);
        if (folder.has_parent_path() && folder != folder.parent_path() && ImGui::Selectable("[..]"))
            enter = folder.parent_path();
        for (const std::string& sub : listing.folders)
            if (ImGui::Selectable(("[" + sub + "]").c_str())) enter = folder / sub;
        for (const std::string& file : listing.files)
            if (ImGui::Selectable(file.c_str(), name == file)) name = file;
        ImGui::EndChild();
        if (!enter.empty()) {
            folder = enter;
            listing = ListFolder(folder, request.extensions);
        }
        if (request.save) {
            ImGui::PushItemWidth(520);
            ImGui::InputText("Name", &name);
            ImGui::PopItemWidth();
        }
        ImGui::SetCursorPos(ImVec2(470, 400));
        const bool cancel = ImGui::Button("Cancel", ImVec2(70, 0));
        ImGui::SameLine();
        const bool ok = ImGui::Button("OK", ImVec2(70, 0));
        // A name must be a single path component: "sub/a.png" has the filename "a.png", differs
        // from it, and leaves the panel open.
        if ((ok || input.enter) && !name.empty() && fs::path(name).filename() == name) {
            result = (folder / name).string();
            return true;
        }
        return cancel || input.escape;
    });
    return result;
}
