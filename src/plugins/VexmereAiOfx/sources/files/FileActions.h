#pragma once
// The effect's file actions: the LUT export, the X01 look export and import,
// the X02 reference import, a reference from the library or a still image,
// and a new X02 reference from the current frame. They run on the host's
// thread that delivers the button press and block on the file panel and the
// plug-in windows (windows/PluginWindows.h) until the user answers.
//
// What the actions ask the user goes through ActionDialogs: by default the
// plug-in's own windows and ImGui file panel; tests install scripted ones.
//
// The remembered folder ("lastOpenedFolder" of the suite "vexmereai") lives
// in $XDG_CONFIG_HOME/vexmereai/defaults.json, a JSON object written through
// a temporary file and a rename.

#include "PluginParams.h"
#include "RenderParams.h"

#include <string>
#include <vector>

class LibraryWindow;
namespace vxai {
class X01Doc;
}

struct FilePanelRequest {
    bool save = false;
    std::string folder;
    std::string name;
    std::vector<std::string> extensions;
    std::string title;
};

// A modal open or save panel: the chosen path, or empty on cancel.
class FilePanel {
public:
    virtual ~FilePanel() = default;
    virtual std::string choose(const FilePanelRequest& request) = 0;
};

struct X01Metadata {
    std::string name, note, categories, tags;
};

// The questions the file actions ask.
class ActionDialogs {
public:
    virtual ~ActionDialogs() = default;
    virtual std::string filePanel(const FilePanelRequest& request);
    // The X01 export form; true with `out` filled on OK.
    virtual bool exportX01Form(X01Metadata& out);
    // The input profile of a new reference, as a colour-space code.
    virtual void selectIDT(int* idt);
    // The reference picker: a document path, "newRef", or empty.
    virtual void selectReference(std::string& result, LibraryWindow& library);
};

// The dialogs in use; `dialogs` null puts the plug-in's own back.
ActionDialogs& CurrentDialogs();
void SetActionDialogs(ActionDialogs* dialogs);

// The help page's address: "helpAddress" in the defaults file; empty when unset.
std::string HelpAddress();
// Opens the address with xdg-open (an argument vector, no shell); an empty
// address is logged. True when xdg-open took it.
bool OpenHelpPage(const std::string& address);

// The remembered folder; empty when unset.
std::string LastOpenedFolder();
// Stores the parent folder of `path`.
void RememberFolderOf(const std::string& path);

// "<idt>-<print contrast>-<negative>-<print>-<odt>" of the non-empty names
// (one trailing dash dropped), "Untitled" when all are empty, then "-" and
// the size; spaces become "_".
std::string getDefaultFilename(const PluginParams& params, int lutSize);
// The file panel; in save mode an empty name becomes the default name and a
// missing start folder is created first.
std::string getFilename(bool save, const PluginParams& params, int lutSize, const std::string& folder,
                        const std::string& name, const std::vector<std::string>& extensions, const std::string& title);

// The lattice of the snapshot's whole grade at n points per axis (red
// fastest), 3 n^3 floats; empty for n < 2.
std::vector<float> BakeLUT(const PluginParams& params, int lutSize);
// Bakes the grade and saves it as a .cube file where the user chooses. The
// reason, for the user, when nothing could be written; empty when the file
// was written or the user chose none.
std::string exportLUT(const PluginParams& params, int lutSize, const std::string& folder);

// The start folder of the LUT export: the Resolve LUT folder as the desktop
// finds it (the parent of $VXAI_RESOLVE_LUT_DIR, else
// $XDG_DATA_HOME/DaVinciResolve/LUT), then "Vexmere".
std::string ResolveLUTExportFolder();

void exportX01(const PluginParams& params);
bool importX01(PluginParams& params);
bool importX02(PluginParams& params, vxai::X01Doc* doc);
bool importReference(PluginParams& params, vxai::X01Doc* doc, LibraryWindow& window);
bool generateX02FromImage(std::string path, PluginParams& params, vxai::X01Doc* doc);
bool exportX02(PluginParams& params, RenderParams& render, vxai::X01Doc* doc);

// The stage documents of the shared look folder: for every stage whose UID
// has the 8-4-4-4-12 hex form, its path field gets the path of the document
// in the stage's sub-folder that holds that UID (whatever its file name),
// else none. withOutput adds the output transform.
void FillStagePaths(PluginParams& params, bool withOutput);
// The stages (kind and UID, "negative 5D48...") the snapshot names whose
// document FillStagePaths did not find, for the user.
std::vector<std::string> MissingStageDocuments(const PluginParams& params, bool withOutput);
// True for the 8-4-4-4-12 hexadecimal UID form.
bool IsDocumentUid(const std::string& uid);
