/*
 * Asks the user for files, reads or writes looks and references through LUTLoader, and bakes a
 * grade into a LUT. Each question passes through CurrentDialogs, and an empty path means the user
 * cancelled. Reference imports share a path: the document fills a PluginParams, FillStagePaths
 * turns its stage UIDs into files, applyReference grades the picture, and the result goes into
 * ImageContainer under the reference's UID. The stage paths have to be filled before the grading,
 * which loads its LUTs from them. State kept between calls is the installed dialogs pointer, the
 * stage folder index behind its mutex, and the defaults file on disk.
 */
#include "files/FileActions.h"

#include "Image.h"
#include "LUTLoader.h"
#include "PixelKernel.h"
#include "PluginLog.h"
#include "ReferenceGrading.h"
#include "library/LibraryWindow.h"
#include "match/MatchImagePrep.h"
#include "windows/FilePanelWindow.h"
#include "windows/PluginWindows.h"

#include "Shared/X01Doc.h"
#include "Util/Base64.h"
#include "Util/FileUtils.h"

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>
#include <nlohmann/json.hpp>

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cctype>
#include <mutex>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;

// The environment of the host process, handed to posix_spawn so that the browser launcher inherits
// the desktop session's variables.
extern char** environ;

namespace {

// Not owned: whoever installs dialogs keeps them alive until null or another object is installed.
// Null selects the built-in ones.
ActionDialogs* g_dialogs = nullptr;

// An unset variable and an empty one both come back as an empty string, so callers need one test
// for their fallback.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// With XDG_CONFIG_HOME unset and HOME=/home/u this gives /home/u/.config/vexmereai/defaults.json.
// The variables are read again on each call.
fs::path DefaultsFile() {
    std::string config = Env("XDG_CONFIG_HOME");
    if (config.empty()) config = Env("HOME") + "/.config";
    return fs::path(config) / "vexmereai" / "defaults.json";  // the suite of g_productName
}

// Callers get an object in every case: a file that is absent, malformed or holds another JSON type
// reads as one without keys.
nlohmann::json ReadDefaults() {
    std::ifstream in(DefaultsFile(), std::ios::binary);
    if (!in) return nlohmann::json::object();
    // The false argument turns parse exceptions off. Bad text then yields a discarded value, which
    // fails the is_object test below.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    return j.is_object() ? j : nlohmann::json::object();
}

std::string DocumentsFolder() {
    const std::string docs = Env("XDG_DOCUMENTS_DIR");
    return docs.empty() ? Env("HOME") + "/Documents" : docs;
}

// The cached picture of a reference, flipped, as 16-bit RGBA.
void CacheReferencePng(const std::string& uid, const std::vector<std::byte>& png) {
    std::vector<std::uint8_t> bytes(png.size());
    std::memcpy(bytes.data(), png.data(), png.size());
    ImageContainer::getInstance().addImage(uid, bytes, true);
}

// The X02 take-over shared by the X02 import and a library pick.
bool TakeOverX02(const std::string& path, PluginParams& params, vxai::X01Doc* doc) {
    // The import fills refUid and refImageData, which the following steps use to cache the
    // picture, so it has to come first.
    const bool ok = LUTLoader::importX02(path, params, doc);
    if (ok) params.refFilePath = path;
    CacheReferencePng(params.refUid, vxai::base64decode(params.refImageData));
    // Runs before applyReference because the grade loads its stage LUTs from these paths. The
    // output transform is left out, and the output colour space is set directly below.
    FillStagePaths(params, false);
    params.testOVLut = params.testOVOverlay = params.testSatRamp = params.testLightRamp = params.testToneMap = false;
    params.outputColourSpace = 100;
    params.showRefOverlay = false;
    // Switched on just for the grading below and off again before returning, so the flag does not
    // stay set in the caller's parameters.
    params.useRefTransforms = true;
    const auto cached = ImageContainer::getInstance().getImage(params.refUid);
    if (cached->getImageSize() != 0) {
        // The cached picture has four interleaved channels, hence the 4. An empty result means
        // that a LUT failed to load, and the ungraded picture cached above then stays in place.
        const std::vector<std::uint16_t> graded =
            applyReference(params, cached->getWidth(), cached->getHeight(), cached->samples(), 4, true, false);
        if (graded.empty()) {
            // Said, not hidden: the overlay then shows the reference ungraded.
            glLog::GetLogger()->error("Unable to grade the reference picture of {}: a LUT of its grade could not be loaded",
                                      path);
        } else {
            // The graded samples go into a copy of the cached picture, which brings its width and
            // height along, and the copy is stored under the same UID. The pixels already have the
            // cached orientation, so the last addImage argument is false here where
            // CacheReferencePng passes true.
            auto replaced = std::make_shared<Image>(*cached);
            replaced->replaceImage(graded);
            std::vector<std::uint8_t> bytes(replaced->getImageData(),
                                            replaced->getImageData() + replaced->getImageSize());
            ImageContainer::getInstance().addImage(replaced->getWidth(), replaced->getHeight(), std::move(bytes),
                                                   params.refUid, false);
        }
    }
    params.useRefTransforms = false;
    return ok;
}

// The neutral snapshot a still image is graded with.
PluginParams NeutralReferenceSnapshot() {
    // The stages are switched on while their amounts keep the PluginParams defaults, apart from
    // the values set here. A blend of 0 holds during the grading of the still;
    // generateX02FromImage changes it to 1 and disables it before the document is written.
    PluginParams p;
    p.gamutLimitR = p.gamutLimitG = p.gamutLimitB = 1.0f;
    p.printerLightEnabled = p.liftEnabled = p.gammaEnabled = p.gainEnabled = true;
    p.cmyAmount = 1.0f;
    p.cmyEnabled = p.pushPullLightEnabled = p.temperatureEnabled = p.saturationEnabled = true;
    p.negativeEnabled = p.printContrastEnabled = p.printEnabled = p.crunchEnabled = true;
    p.postProcessEnabled = false;
    p.globalBlend = 0.0f;
    p.globalBlendEnabled = true;
    return p;
}

// A float resample of an interleaved picture of any channel count (Lanczos 3).
std::vector<float> ResizeFloat(const std::vector<float>& pixels, int width, int height, int channels, int newWidth,
                               int newHeight) {
    const OIIO::ImageSpec spec(width, height, channels, OIIO::TypeDesc::FLOAT);
    // The buffer wraps the caller's memory without copying it. The cast is needed for the
    // constructor's pointer type, and resize only reads from the source.
    const OIIO::ImageBuf source(spec, const_cast<float*>(pixels.data()));
    OIIO::ImageBuf target(OIIO::ImageSpec(newWidth, newHeight, channels, OIIO::TypeDesc::FLOAT));
    std::vector<float> out(std::size_t(newWidth) * newHeight * channels, 0.0f);
    // At an unchanged size the samples are returned as they are, so no filter softens them. An
    // empty vector is kept for a failed resize.
    if (width == newWidth && height == newHeight) return pixels;
    if (!OIIO::ImageBufAlgo::resize(target, source, "lanczos3")) return {};
    target.get_pixels(OIIO::ROI::All(), OIIO::TypeDesc::FLOAT, out.data());
    return out;
}

// Only the filter of the open panel. importReference sends any extension other than x02 or X02 to
// the image reader.
const char* const kImageExtensions[] = {"png", "tiff", "tif", "jpg", "jpeg", "webp", "exr"};

}  // namespace

std::string ActionDialogs::filePanel(const FilePanelRequest& request) {
    ImGuiFilePanel panel;
    return panel.choose(request);
}

bool ActionDialogs::exportX01Form(X01Metadata& out) { return showExportX01Form(out); }

void ActionDialogs::selectIDT(int* idt) { showIDTSelection(idt); }

void ActionDialogs::selectReference(std::string& result, LibraryWindow& library) {
    showReferenceSelection(result, library);
}

ActionDialogs& CurrentDialogs() {
    // Built on first use and kept for the life of the process, so the returned reference stays
    // valid for the built-in dialogs.
    static ActionDialogs plugin;
    return g_dialogs ? *g_dialogs : plugin;
}

void SetActionDialogs(ActionDialogs* dialogs) { g_dialogs = dialogs; }

std::string HelpAddress() {
    // A missing key and a value that is not a string both count as unset, as in LastOpenedFolder.
    const nlohmann::json j = ReadDefaults();
    const auto it = j.find("helpAddress");
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool OpenHelpPage(const std::string& address) {
    auto log = glLog::GetLogger();
    if (address.empty()) {
        log->warn("Show Help: no help address is set (\"helpAddress\" in the plug-in's defaults)");
        return false;
    }
    // xdg-open may run the browser in the foreground: a shell starts it in
    // the background and returns at once, so the host's thread never waits
    // for the browser. The address stays one argument ("$1"), never shell text.
    std::string shell = "/bin/sh", flag = "-c", name = "sh", argument = address;
    std::string command = "xdg-open \"$1\" </dev/null >/dev/null 2>&1 &";
    // After -c and the command text, the shell takes the next argument as $0 and the one after it
    // as $1, so "sh" is needed in front of the address. The strings are mutable locals because
    // posix_spawn wants char* entries.
    char* argv[] = {shell.data(), flag.data(), command.data(), name.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, shell.c_str(), nullptr, nullptr, argv, environ) != 0) {
        log->error("Show Help: unable to start xdg-open");
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait, which is then repeated. Waiting also reaps the child, so no
    // zombie process is left in the host.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // This is the exit status of the shell, which by then has put xdg-open in the background.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string LastOpenedFolder() {
    const nlohmann::json j = ReadDefaults();
    const auto it = j.find("lastOpenedFolder");
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void RememberFolderOf(const std::string& path) {
    // The whole object is read and written back with one key changed, so other settings such as
    // helpAddress survive.
    nlohmann::json j = ReadDefaults();
    j["lastOpenedFolder"] = fs::path(path).parent_path().string();
    std::error_code ec;
    // The error code keeps this from throwing. If the folder could not be made, the write below
    // fails and logs the reason.
    fs::create_directories(DefaultsFile().parent_path(), ec);
    if (auto written = vxai::WriteFileAtomically(DefaultsFile(), j.dump(2)); !written)
        glLog::GetLogger()->error("Unable to store the last opened folder: {}",
                                  written.error().describe(DefaultsFile()));
}

std::string getDefaultFilename(const PluginParams& params, int lutSize) {
    // With idtName "A", printName "B C", the other names empty and size 33, the loop builds "A-B
    // C-", the trailing dash is dropped, the size makes it "A-B C-33", and the result is
    // "A-B_C-33".
    std::string name;
    for (const std::string* part : {&params.idtName, &params.printContrastName, &params.negativeName, &params.printName})
        if (!part->empty()) name += *part + "-";
    name += params.odtName;
    if (!name.empty() && name.back() == '-') name.pop_back();
    if (name.empty()) name = "Untitled";
    name += "-" + std::to_string(lutSize);
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
}

std::string getFilename(bool save, const PluginParams& params, int lutSize, const std::string& folder,
                        const std::string& name, const std::vector<std::string>& extensions, const std::string& title) {
    FilePanelRequest request{save, folder, name, extensions, title};
    // The size reaches the user only through this default name. An X01 export passes 1, so leaving
    // the form's name empty suggests a name ending in "-1". In open mode the size and params are
    // not used.
    if (save && request.name.empty()) request.name = getDefaultFilename(params, lutSize);
    if (save && !folder.empty()) {
        std::error_code ec;
        // A failure to create the folder is not reported here; the panel is shown all the same.
        if (!fs::exists(folder, ec)) fs::create_directories(folder, ec);
    }
    return CurrentDialogs().filePanel(request);
}

std::vector<float> BakeLUT(const PluginParams& params, int lutSize) {
    // At least two points are needed because the step below divides by lutSize - 1. The upper
    // limit is the largest 3D size LUTLoader declares.
    if (lutSize < 2 || lutSize > int(LUTLoader::kMaxSize3D)) return {};
    const std::size_t n = std::size_t(lutSize);
    RenderParams block;
    // Turns the snapshot into the block that processPixel reads. This is where a LUT of the grade
    // that cannot be loaded ends the bake with an empty result.
    if (!preprocessParams(params, 1, 1, block)) return {};
    std::vector<float> out(3 * n * n * n);
    const float step = float(lutSize - 1);
    const int zero = 0;
    for (std::size_t i = 0; i < n * n * n; ++i) {
        // Red changes fastest and blue slowest. For n = 33 and i = 1124, i % 33 is 2, (i / 33) %
        // 33 is 34 % 33 = 1 and i / 1089 is 1, so the input is (2/32, 1/32, 1/32). The last index
        // gives 1.0 on each axis.
        const rgba in{float(i % n) / step, float((i / n) % n) / step, float(i / (n * n)) / step, 1.0f};
        const rgba c = processPixel(in, block, zero, zero, zero, zero, Rational{}, Rational{}, true, false, false);
        out[3 * i] = c.r;
        out[3 * i + 1] = c.g;
        out[3 * i + 2] = c.b;
    }
    return out;
}

std::string exportLUT(const PluginParams& params, int lutSize, const std::string& folder) {
    // Baked before the panel opens, so a grade that cannot be baked is reported before the user is
    // asked for a file name.
    const std::vector<float> lattice = BakeLUT(params, lutSize);
    if (lattice.empty()) {
        // Never a .cube that silently lacks a stage.
        glLog::GetLogger()->error("Export LUT failed: a LUT of the grade could not be loaded; nothing was written");
        return "Export LUT failed: a LUT of the grade could not be loaded; nothing was written.";
    }
    const std::string path = getFilename(true, params, lutSize, folder, "", {"cube"},
                                         "Specify a .cube file to save current settings as a 3D LUT to");
    if (path.empty()) {
        glLog::GetLogger()->warn("Export LUT: Bad filename");
        // A cancelled panel returns the same empty text as a finished export, so the caller shows
        // no error for it.
        return {};
    }
    if (!LUTLoader::save(path, lattice, std::uint32_t(lutSize), LUT_3D)) {
        glLog::GetLogger()->error("Export LUT failed: cannot write {}", path);
        return "Export LUT failed: cannot write " + path + ".";
    }
    return {};
}

std::string ResolveLUTExportFolder() {
    const std::string resolve = Env("VXAI_RESOLVE_LUT_DIR");
    fs::path base;
    if (!resolve.empty()) {
        base = fs::path(resolve);
        // A trailing slash leaves the path without a file name, and parent_path would then strip
        // only the slash. Both "/a/LUT" and "/a/LUT/" thus end at "/a", and the result is
        // "/a/Vexmere".
        if (!base.has_filename()) base = base.parent_path();
        base = base.parent_path();
    } else {
        std::string data = Env("XDG_DATA_HOME");
        if (data.empty()) data = Env("HOME") + "/.local/share";
        base = fs::path(data) / "DaVinciResolve" / "LUT";
    }
    return (base / "Vexmere").string();
}

bool IsDocumentUid(const std::string& uid) {
    // Static, so the pattern is compiled once. regex_match has to cover the whole text, so a UID
    // with a prefix, a suffix or a path around it is refused.
    static const std::regex form("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
    return std::regex_match(uid, form);
}

namespace {

// One row ties a stage's sub-folder and its user-facing word to the two PluginParams members
// involved, so that filling paths and listing missing documents run over the same table.
struct StageField {
    const char* folder;  // under the shared look folder
    const char* what;    // for the user
    std::string PluginParams::*uid;
    std::string PluginParams::*file;
};
// The input and output transforms keep their UID in idtName and odtName; the other stages have a
// Uid member of their own. Both loops recognise the output row by its odtFile member, not by its
// position, so rows can be reordered.
constexpr StageField kStageFields[] = {
    {"IDT", "input transform", &PluginParams::idtName, &PluginParams::idtFile},
    {"chromaloom_negative_gamut", "negative", &PluginParams::negativeUid, &PluginParams::negativeFile},
    {"chromaloom_contrast", "print contrast", &PluginParams::printContrastUid, &PluginParams::printContrastFile},
    {"chromaloom_print_gamut", "print", &PluginParams::printUid, &PluginParams::printFile},
    {"chromaloom_postprocess", "post-process", &PluginParams::postProcessUid, &PluginParams::postProcessFile},
    {"ODT", "output transform", &PluginParams::odtName, &PluginParams::odtFile},
};

std::string Upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The look documents of a stage folder by the UID they hold (the library
// names its files by their display names), read again once the folder's
// entries change.
struct StageFolderIndex {
    // The folder's modification time, which changes when entries are added, removed or renamed but
    // not when a file is rewritten in place.
    fs::file_time_type written;
    std::map<std::string, std::string> byUid;  // upper-case UID -> path
};
// Guards g_stageIndex and is held during a folder scan, so a second lookup waits for the scan
// instead of repeating it.
std::mutex g_stageIndexMutex;
std::map<std::string, StageFolderIndex> g_stageIndex;

std::string StageDocumentByUid(const std::string& folder, const std::string& uid) {
    std::error_code ec;
    // Taken before the scan, so a document added while the scan runs gives the folder a newer time
    // and the next lookup reads it again. A folder that does not exist sets the error and finds
    // nothing.
    const fs::file_time_type written = fs::last_write_time(folder, ec);
    if (ec) return {};
    std::lock_guard lock(g_stageIndexMutex);
    StageFolderIndex& index = g_stageIndex[folder];
    // An index without documents is read again on each lookup, whatever the folder's time says.
    if (index.byUid.empty() || index.written != written) {
        index = StageFolderIndex{written, {}};
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string extension = it->path().extension().string();
            if (Upper(extension) != ".X01" || !it->is_regular_file(ec)) continue;
            auto read = vxai::X01Doc::fromFile(it->path(), {}, true);
            // Files that do not parse or hold no UID are passed over. emplace keeps the first
            // entry, so when two files hold the same UID, the one the directory lists first is
            // used.
            if (const auto* doc = std::get_if<vxai::X01Doc>(&read); doc && !doc->uid.empty())
                index.byUid.emplace(Upper(doc->uid), it->path().string());
        }
    }
    const auto found = index.byUid.find(Upper(uid));
    return found == index.byUid.end() ? std::string() : found->second;
}

}  // namespace

void FillStagePaths(PluginParams& params, bool withOutput) {
    const std::string shared = getX02Path(SharedX01s);
    for (const StageField& s : kStageFields) {
        // The output row is skipped entirely without withOutput, and odtFile keeps its value.
        if (!withOutput && s.file == &PluginParams::odtFile) continue;
        const std::string& uid = params.*(s.uid);
        if (uid.empty()) continue;
        // A UID of another form is logged and its stage skipped, with the path field left as it
        // was.
        if (!IsDocumentUid(uid)) {
            glLog::GetLogger()->warn("Ignoring a stage document that is no UID: {}", uid);
            continue;
        }
        // Without the stage's document the path is cleared, never left as an
        // earlier reference's.
        params.*(s.file) = StageDocumentByUid(shared + "/" + s.folder, uid);
        if ((params.*(s.file)).empty())
            glLog::GetLogger()->warn("The {} document {} is not in {}/{}", s.what, uid, shared, s.folder);
    }
}

std::vector<std::string> MissingStageDocuments(const PluginParams& params, bool withOutput) {
    std::vector<std::string> missing;
    for (const StageField& s : kStageFields) {
        if (!withOutput && s.file == &PluginParams::odtFile) continue;
        // Only compares fields and does not look at the disk, so FillStagePaths has to run first
        // with the same withOutput.
        if (!(params.*(s.uid)).empty() && (params.*(s.file)).empty())
            missing.push_back(std::string(s.what) + " " + params.*(s.uid));
    }
    return missing;
}

void exportX01(const PluginParams& params) {
    std::string folder = LastOpenedFolder();
    if (folder.empty()) folder = DocumentsFolder();
    X01Metadata meta;
    // The form comes before the panel because the name entered there is the suggested file name.
    // Cancelling either one writes nothing.
    if (!CurrentDialogs().exportX01Form(meta)) return;
    const std::string path = getFilename(true, params, 1, folder, meta.name, {"x01"},
                                         "Specify an .x01 file to save current settings to");
    if (path.empty()) return;
    LUTLoader::exportX01(path, params, meta.name, meta.note, meta.categories, meta.tags);
    RememberFolderOf(path);
}

bool importX01(PluginParams& params) {
    // Starts in the user's look folder, not in the remembered one, although the chosen folder is
    // remembered afterwards.
    const std::string path = getFilename(false, params, 1, getX02Path(UserShowlooks), "", {"x01"},
                                         "Specify an .x01 file to load current settings fom");
    if (path.empty()) return false;
    const bool ok = LUTLoader::importX01(path, params);
    // Remembered once a file is chosen, even when loading it fails, so the next panel that starts
    // from the remembered folder opens there.
    RememberFolderOf(path);
    return ok;
}

bool importX02(PluginParams& params, vxai::X01Doc* doc) {
    const std::string path = getFilename(false, params, 1, LastOpenedFolder(), "", {"x02"},
                                         "Specify an .x02 file to load as a match reference");
    if (path.empty()) return false;
    const bool ok = TakeOverX02(path, params, doc);
    RememberFolderOf(path);
    return ok;
}

bool importReference(PluginParams& params, vxai::X01Doc* doc, LibraryWindow& window) {
    std::string path;
    CurrentDialogs().selectReference(path, window);
    if (path.empty()) return false;
    // The picker returns this word in place of a path when the user wants a new reference from a
    // still. Any other text is taken as the document's path.
    if (path == "newRef")
        path = getFilename(false, params, 1, LastOpenedFolder(), "",
                           std::vector<std::string>(std::begin(kImageExtensions), std::end(kImageExtensions)),
                           "Specify an image file to load as a match reference");
    if (path.empty()) return false;
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string extension = path.substr(dot + 1);
    // A still that cannot be read or made into a reference loads nothing:
    // the loaded reference and the user's look stay as they were.
    const bool result = extension == "x02" || extension == "X02" ? TakeOverX02(path, params, doc)
                                                                 : generateX02FromImage(path, params, doc);
    RememberFolderOf(path);
    return result;
}

bool generateX02FromImage(std::string path, PluginParams& params, vxai::X01Doc* doc) {
    auto log = glLog::GetLogger();
    log->info("Generating X02 from image: {}", path);
    // The dialog gets the address of this value, which stands if it is left unchanged.
    int idt = 1250;
    CurrentDialogs().selectIDT(&idt);
    auto in = OIIO::ImageInput::open(path);
    if (!in) {
        log->error("[oiio] Could not read the image file: {}", path);
        log->error("[oiio] Error: {}", OIIO::geterror());
        return false;
    }
    const OIIO::ImageSpec& spec = in->spec();
    const int width = spec.width, height = spec.height, channels = spec.nchannels;
    log->info("Reading in image with size: {}x{}x{}", width, height, channels);
    // Checked before the buffer is sized. The largest picture let through, 16384 x 16384 with 16
    // channels, comes to 2^32 floats or 16 GiB.
    if (width <= 0 || height <= 0 || channels <= 0 || width > 16384 || height > 16384 || channels > 16) {
        log->error("[oiio] Failed to read image: {}", path);
        log->error("[oiio] Error: {}", "unsupported image size");
        return false;
    }
    std::vector<float> pixels(std::size_t(width) * height * channels);
    if (!in->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, pixels.data())) {
        log->error("[oiio] Failed to read image: {}", path);
        log->error("[oiio] Error: {}", in->geterror());
        return false;
    }
    in->close();
    // The kernel grades at most four channels.
    const int used = std::min(channels, 4);
    if (used != channels) {
        std::vector<float> packed(std::size_t(width) * height * used);
        // Samples are interleaved, so pixel p starts at p * channels in the source and at p * used
        // in the packed copy. With five channels, pixel 2 moves from sample 10 to sample 8 and the
        // fifth channel is dropped.
        for (std::size_t p = 0; p < std::size_t(width) * height; ++p)
            for (int c = 0; c < used; ++c) packed[p * used + c] = pixels[p * channels + c];
        pixels.swap(packed);
    }
    std::uint32_t newWidth = 0, newHeight = 0;
    calcRefSize(std::uint32_t(width), std::uint32_t(height), newWidth, newHeight, 1920, 1080);
    log->info("Resizing image to fit: {}x{} to {}x{}", width, height, newWidth, newHeight);
    const std::vector<float> resized = ResizeFloat(pixels, width, height, used, int(newWidth), int(newHeight));
    if (resized.empty()) {
        log->error("[oiio] Failed to read image: {}", path);
        log->error("[oiio] Error: {}", "resizing failed");
        return false;
    }
    // Everything up to the export works on this local snapshot, so an early return leaves the
    // caller's params untouched.
    PluginParams snapshot = NeutralReferenceSnapshot();
    snapshot.inputColourSpace = idt;
    snapshot.outputColourSpace = 100;
    log->info("[x02] Applying IDT");
    const std::vector<std::uint16_t> graded =
        applyReference(snapshot, newWidth, newHeight, resized.data(), used, false, false);
    if (graded.empty()) {
        log->error("Unable to grade the still: a LUT of its input transform could not be loaded");
        return false;
    }
    // Set after the grading on purpose: the still was graded with a blend of 0, while the stored
    // reference carries a disabled blend of 1.
    snapshot.globalBlendEnabled = false;
    snapshot.globalBlend = 1.0f;
    std::vector<std::uint16_t> rgba(std::size_t(newWidth) * newHeight * 4);
    std::uint16_t* padded = rgba.data();
    // The PNG and the cache work with four channels, while the graded still has one to four, so it
    // is widened first.
    padToRGBA(newWidth, newHeight, std::uint32_t(used), graded.data(), padded);
    const std::vector<std::uint8_t> png = Image(newWidth, newHeight, padded).encodePNG();
    std::vector<std::byte> pngBytes(png.size());
    std::memcpy(pngBytes.data(), png.data(), png.size());
    snapshot.refName = fs::path(path).stem().string();
    vxai::X01Doc made;
    // Written into a local document, so a failed export leaves the caller's doc as it was. The
    // caller's doc may be null.
    if (!LUTLoader::exportX02(snapshot, vxai::base64encode(pngBytes), &made)) return false;
    if (doc) *doc = made;
    params = snapshot;
    ImageContainer::getInstance().addImage(snapshot.refUid, png, true);
    return true;
}

bool exportX02(PluginParams& params, RenderParams& render, vxai::X01Doc* doc) {
    // Both captures and their size have to be set by the caller, and both pictures must have
    // captureWidth x captureHeight pixels, since that one size is used to read each of them.
    if (!render.unprocessedCapture || !render.processedCapture || render.captureWidth <= 0 ||
        render.captureHeight <= 0) {
        glLog::GetLogger()->warn("Create Reference: no frame rendered yet");
        return false;
    }
    const auto w = std::uint32_t(render.captureWidth), h = std::uint32_t(render.captureHeight);
    // The document stores the unprocessed frame, from which the look can be graded again. The
    // processed frame goes only into the cache, for display.
    const std::vector<std::uint8_t> png = Image(w, h, render.unprocessedCapture).encodePNG();
    std::vector<std::byte> pngBytes(png.size());
    std::memcpy(pngBytes.data(), png.data(), png.size());
    const bool ok = LUTLoader::exportX02(params, vxai::base64encode(pngBytes), doc);
    if (ok) {
        const auto* first = reinterpret_cast<const std::uint8_t*>(render.processedCapture);
        // Eight bytes per pixel: four channels of 16 bits. A 1920 x 1080 capture takes 16,588,800
        // bytes.
        std::vector<std::uint8_t> bytes(first, first + std::size_t(w) * h * 8);
        ImageContainer::getInstance().addImage(w, h, std::move(bytes), params.refUid, true);
    }
    return ok;
}
