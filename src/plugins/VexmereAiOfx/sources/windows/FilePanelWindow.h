#pragma once
// The plug-in's open and save panel as a plug-in window (PluginWindows.h):
// the folders and the files of the allowed extensions of one folder, a name
// field when saving, OK and Cancel (Enter and Escape). A start folder that
// does not exist shows its nearest existing parent.

#include "files/FileActions.h"

#include <filesystem>
#include <string>
#include <vector>

class ImGuiFilePanel final : public FilePanel {
public:
    std::string choose(const FilePanelRequest& request) override;
};

// The entries the panel lists in `folder`: sub-folders first, then files
// whose extension (without the dot, case-insensitive) is allowed; names only,
// sorted; hidden entries left out.
struct FilePanelListing {
    std::vector<std::string> folders;
    std::vector<std::string> files;
};
FilePanelListing ListFolder(const std::filesystem::path& folder, const std::vector<std::string>& extensions);
