/*
 * Carries out the commands of the menus, shortcuts and context menus. An action typically reads
 * the current state from the facade, asks the user through GetPrompter where a file or a
 * confirmation is needed, and hands a request to Post for the application to carry out. Post
 * returns nothing, so an action that uses it cannot tell how its request ended. A cancelled file
 * panel posts nothing. Some work is done on the spot instead, such as writing FCPXML or copying a
 * LUT file. Actions that use Window() or Facade() need the main window to exist.
 */
#include "ui/shell/UIActions.h"

#include "app-context/aireference/NeuralLookHandler.h"
#include "app-context/context/AppSystem.h"
#include "app-context/context/UIState.h"
#include "app-context/events/AnalysisEvents.h"
#include "app-context/events/LookEvents.h"
#include "app-context/events/ProjectEvents.h"
#include "app-context/events/ReferenceEvents.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/general/AppGeneralControl.h"
#include "app-context/hostlinks/LinkUtils.h"
#include "app-context/player/PlayerEvents.h"
#include "app-context/prefs/Preferences.h"
#include "project-state/ProjectState.h"
#include "project-state/fcp/VxaiToFcp.h"
#include "ui/widgets/ApplicationPaths.h"
#include "ui/dialogs/DebugStyleDialog.h"
#include "ui/dialogs/DialogSeams.h"
#include "ui/dialogs/ExportAsLutPopup.h"
#include "ui/dialogs/ImportCubeDialog.h"
#include "ui/dialogs/ImportReferencesPopup.h"
#include "ui/dialogs/RenderExportPopup.h"
#include "ui/shell/MainWindow.h"
#include "ui/widgets/Prompter.h"
#include "ui/widgets/SearchPaths.h"
#include "ui/widgets/UITools.h"

#include "CPUImage/OutputImageFormat.h"
#include "Core/ConcurrencyServices.h"
#include "MediaEngine/media-engine.h"
#include "Shared/X01LUT.h"
#include "Util/Assert.h"
#include "Util/FileUtils.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <system_error>

namespace vxai {

// With a null picture the constructor stops at once and leaves a plain, empty dialog, so callers
// test the picture first, as ShowChart does.
ImagePopup::ImagePopup(const QPixmap& picture, QWidget* parent) : QDialog(parent) {
    if (picture.isNull()) return;
    setModal(true);
    auto* label = new QLabel(this);
    label->setPixmap(picture);
    label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    setLayout(layout);
    resize(picture.size());
    // Removes the help and maximise buttons and asks for a fixed-size frame on Windows. The flags
    // are set before the dialog is shown, because setWindowFlags hides a widget that is already
    // visible.
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMaximizeButtonHint) |
                   Qt::MSWindowsFixedSizeDialogHint);
}

ImagePopup::~ImagePopup() = default;

// Adds the suffix and never replaces one. With ".png", "frame" becomes "frame.png", "frame.PNG"
// stays as it is, and "frame.jpg" becomes "frame.jpg.png". An empty name stays empty, so a
// cancelled panel does not turn into a file called ".png".
QString WithSuffix(const QString& fileName, const QString& suffix, const QStringList& alsoAccepted) {
    if (fileName.isEmpty()) return fileName;
    if (fileName.endsWith(suffix, Qt::CaseInsensitive)) return fileName;
    for (const QString& other : alsoAccepted)
        if (fileName.endsWith(other, Qt::CaseInsensitive)) return fileName;
    return fileName + suffix;
}

// Accepts hexadecimal digits in groups of 8, 4, 4, 4 and 12 joined by hyphens. Braces, slashes and
// dots do not fit the pattern, so a matching id cannot bring further path parts into a file name
// built from it. The expression is compiled once, on the first call.
bool IsUuidShaped(const std::string& text) {
    static const QRegularExpression shape(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$");
    return shape.match(QString::fromStdString(text)).hasMatch();
}

namespace uiactions {

namespace {

namespace fs = std::filesystem;

// The filter and the suffix below belong together: a project is saved with the suffix and later
// looked for with the filter, so a change to one needs the same change to the other.
constexpr const char* kProjectFilter = "Vexmere Ai Projects (*.vx_ai)";
constexpr const char* kProjectSuffix = ".vx_ai";
// What an FCPXML import reads at most.
constexpr std::uintmax_t kMaxFcpxmlBytes = 256u * 1024 * 1024;

// The payload is taken by value and moved into the message, so large contents such as a file's
// text can be handed over without a copy. The target has to fit the request: the same payload type
// can go to different ones, as the MediaPlayerButtonClicked commands show.
template <typename Payload>
void Post(Target target, Payload payload) {
    SendToAppAsync(Message{target, std::move(payload)}, 0);
}

void Implement(const char* name) { Log()->warn("Implement {}", name); }

// Turns the global window pointer into a reference, so that callers need no null check of their
// own. An action that calls it must not run before the main window is made or after it is gone.
MainWindow& Window() {
    MainWindow* window = GetMainWindow();
    VXAI_ASSERT_MSG(window, "mainWindow");
    return *window;
}

// Checked separately from the window, since QtUI can build its main window with a null facade.
const AppToUI& Facade() {
    const AppToUI* facade = Window().getAppToUi();
    VXAI_ASSERT_MSG(facade, "mainWindow");
    return *facade;
}

fs::path ToPath(const QString& text) { return QStringToStdPath(text); }
QString ToText(const fs::path& path) { return QString::fromStdString(to_string(path)); }

// The recent-folder lists keep their newest entry at the back.
QString LastOr(const std::vector<fs::path>& list, const QString& fallback) {
    return list.empty() ? fallback : ToText(list.back());
}

// The folder the project panels open in: the newest recent one, else the
// projects folder in Documents, which is made only then. When that cannot be
// made, a box says why and asks whether to choose another folder: the panel
// then opens in the home folder. Nothing when the user declines.
std::optional<QString> ProjectStartFolder() {
    const auto& recent = Facade().getPreferences().projectOpenDirs;
    if (!recent.empty()) return ToText(recent.back());
    try {
        return GetVexmereProjectFolder().absolutePath();
    } catch (const FolderUnavailable& e) {
        Log()->error("{}", e.what());
        const QString text = QString("Vexmere Ai needs the folder\n%1\nbut %2.\n\nDo you want to choose another folder?")
                                 .arg(e.folder(), QString::fromStdString(e.reason()));
        // Any answer but Yes, closing the box included, counts as declining. The empty optional
        // tells callers to stop, which an empty string could not do clearly, because other panels
        // here are opened with an empty folder name.
        if (GetPrompter().question(&Window(), "Folder not available", text, QMessageBox::Yes | QMessageBox::Cancel,
                                   QMessageBox::Yes) != QMessageBox::Yes)
            return std::nullopt;
        return QDir::homePath();
    }
}

// Runs an action's body; a folder it needs that cannot be made is told in a
// box and ends the action, so the fault never leaves the slot that ran it.
template <typename Body>
void StoppingAtFolderFaults(Body&& body) {
    // Catches folder faults alone. Any other exception passes through; when the action runs from
    // an event handler, GuardedApplication::notify logs it and shows a box.
    try {
        body();
    } catch (const FolderUnavailable& e) {
        ReportFolderUnavailable(e);
    }
}

QString DocumentsFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

// "*{} " for each extension: "Media Files (*.mov *.mp4 )".
QString ExtensionFilter(const char* title, bool imagesOnly) {
    std::string filter = std::string(title) + " (";
    // The list is read at every call and so follows what is registered at that moment; QtUI::exec
    // registers the extensions before it starts the event loop. Each extension has to bring its
    // own dot, as only "*" is put in front. If none passes the test the result is "Media Files
    // ()".
    for (const std::string& extension : MediaEngine::MediaIO::RegisteredExtensions())
        if (!imagesOnly || IsImageHint(extension)) filter += fmt::format("*{} ", extension);
    filter += ")";
    return QString::fromStdString(filter);
}

// An empty result means that no look of that kind is active. The delete, duplicate and edit
// commands stop on it with a warning, while the match commands pass it on in their request.
std::optional<std::string> ActiveLook(bool isReference) {
    return GetActiveLook(&Facade().getUIState(), isReference);
}

std::optional<std::string> ActiveShot() { return Facade().getUIState().timeline.activeShotUuid; }

void PostEdit(EditModifier modifier) { Post(Target_App, uievent::EditModifierRequest{modifier, std::nullopt}); }
void PostTimeline(TimelineModifier modifier) { Post(Target_App, uievent::TimelineModifierRequest{modifier, std::nullopt}); }
void PostGrading(GradingModifier modifier) { Post(Target_App, uievent::GradingModifierRequest{modifier}); }
// An empty `uuid` leaves the choice of the look to the receiver: the main menu's commands send it
// that way, and the context menus name the look they were opened for.
void PostShowlook(ShowlookModification kind, std::optional<std::string> uuid, bool isReference) {
    Post(Target_App, uievent::ShowlookModifierRequest{kind, std::move(uuid), isReference});
}
// The number is cast to ShowWidgetTab without a check, so the literals passed in this file must
// stay in step with that enum.
void PostTab(int tab) { Post(Target_App, uievent::ShowTabRequest{ShowWidgetTab(tab)}); }
void PostDisplayMode(PlayerDisplayMode mode, bool notify) {
    Post(Target_App, uievent::MediaPlayerDisplayModeChanged{mode, notify});
}
// Matching goes to Target_AiRef, whereas PostReferencePaste below goes to Target_App. The two
// requests also list the uuid and the selection in opposite order, which matters because they are
// filled by position.
void PostMatch(const std::optional<std::string>& uuid, SelectionType selection) {
    Post(Target_AiRef, uievent::ReferencesSetAndMatch{uuid, selection});
}
void PostReferencePaste(const std::optional<std::string>& uuid, SelectionType selection) {
    Post(Target_App, uievent::ReferencePasteGrading{selection, uuid});
}

// The confirmation of a look's removal; true unless the answer is No.
bool ConfirmDelete(bool isReference) {
    // `isReference` chooses the noun in the question, so the user sees which of the two kinds of
    // look is about to go.
    const QString text = QObject::tr("Are you sure you want to delete the selected %1?")
                             .arg(isReference ? "reference" : "showlook");
    return GetPrompter().question(nullptr, QObject::tr("Confirm delete"), text,
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::No;
}

// Common to the X01 and X02 exports. The search path gives the folder the panel opens in, and the
// suffix is completed after the choice: "night" is sent as "night.x01". Without a look it returns
// before any panel appears. The file itself is written by the receiver of the request.
void ExportLookDocument(const std::optional<std::string>& lookUuid, const char* title, const char* searchPath,
                        const char* filter, const QString& suffix, const QStringList& alsoAccepted) {
    if (!lookUuid) return;
    MainWindow& window = Window();
    const QString chosen = GetPrompter().saveFileName(&window, QObject::tr(title), GetSearchPath(searchPath).path(),
                                                      QObject::tr(filter));
    if (chosen.isEmpty()) return;
    Post(Target_App, uievent::ShowlookExportRequest{lookUuid, ToPath(WithSuffix(chosen, suffix, alsoAccepted))});
}

// One file from an open panel; empty when cancelled.
std::optional<fs::path> OpenOne(const char* caption, const QString& folder, const char* filter) {
    const QString chosen = GetPrompter().openFileName(&Window(), QObject::tr(caption), folder, QObject::tr(filter));
    if (chosen.isEmpty()) return std::nullopt;
    return ToPath(chosen);
}

// `key` is the entry looked up in group help of help.ini, and `command` is the name of the
// function in this file that opens that page.
struct HelpPage {
    const char* key;
    const char* command;
};
// The keys are repeated as literals in the Help functions further down, and the compiler does not
// compare the two. A new page needs its row here and a function that passes the same key.
constexpr HelpPage kHelpPages[] = {
    {"helpCenter", "HelpVexmereHelpCenter"},  {"onlineHelp", "HelpOnlineHelp"},
    {"tutorials", "HelpTutorials"},           {"rawPlayback", "HelpRAWPlayback"},
    {"demoProject", "HelpOpenDemoProject"},   {"reportProblem", "HelpReportProblem"},
    {"featureRequest", "HelpSendFeatureRequest"}, {"discord", "HelpDiscordServer"},
};

// Looks the page's address up in help.ini and posts it to be opened: "discord" is read as
// "help/discord". The address is never built in, so the file decides where each entry leads.
void OpenHelpPage(const char* key) {
    QString file;
    // On a folder fault the user has already been told in a box and `file` is still empty, so the
    // next line ends the action quietly.
    StoppingAtFolderFaults([&] { file = GetAppConfigFolder().filePath("help.ini"); });
    if (file.isEmpty()) return;
    const QSettings settings(file, QSettings::IniFormat);
    // A missing file, a missing key and a value of blanks all end up as an empty string here and
    // are treated alike, as an address that is not set.
    const QString url = settings.value(QString("help/") + key).toString().trimmed();
    if (url.isEmpty()) {
        Log()->info("No address is set for help page \"{}\" (help.ini, group help)", key);
        // The entry says why nothing opens, and where its address goes.
        GetPrompter().showMessageBox(MessageBoxPars{
            "Help Page Not Set",
            fmt::format("No address is set for this help page.\n"
                        "Add the line \"{}=<address>\" to the group [help] of {}.",
                        key, file.toStdString()),
            1, 0, std::nullopt});
        return;
    }
    Post(Target_App, uievent::OpenUrl{url.toStdString()});
}

// The chart's window is titled, so that a window manager (and a window list)
// names what is open and blocking the main window.
void ShowChart(const char* resource, float factor, const char* title) {
    // A picture that cannot be loaded gives a null pixmap, and the command then does nothing
    // rather than open an empty dialog.
    const QPixmap chart(resource);
    if (chart.isNull()) return;
    // The popup is a local object, so runModal has to block until it is closed. The same holds for
    // every dialog that this file creates on the stack.
    ImagePopup popup(ScalePixmap(factor, chart), nullptr);
    popup.setWindowTitle(QObject::tr(title));
    GetPrompter().runModal(popup);
}

// Sets or clears all the bits of the mask and leaves the others alone. From 5, mask 2 switched on
// gives 7; from 7, mask 4 switched off gives 3. Where nothing changes the value comes back equal,
// which the callers use to skip a message.
std::int32_t WithBits(std::int32_t value, unsigned mask, bool on) {
    const auto bits = static_cast<std::int32_t>(mask);
    return on ? (value | bits) : (value & ~bits);
}

}  // namespace

// ---- File and Edit --------------------------------------------------------------------------------------------

void FileProjectImportMedia() {
    MainWindow& window = Window();
    const Preferences& preferences = Facade().getPreferences();
    // Without a recent import folder the panel gets an empty name, and no folder is created for
    // it.
    const QString folder = preferences.importDirs.empty() ? QString() : ToText(preferences.importDirs.back());
    const QStringList files = GetPrompter().openFileNames(&window, QObject::tr("Import Media"), folder,
                                                         ExtensionFilter("Media Files", false));
    if (files.isEmpty()) return;
    Post(Target_App, uievent::MenuFileImportMedia{QStringListToStdPathVector(files)});
}

// Just picks the file; reading it is left to the receiver. Nothing is posted when the user
// declines another folder or cancels the panel.
void FileProjectOpen() {
    StoppingAtFolderFaults([] {
        const std::optional<QString> folder = ProjectStartFolder();
        if (!folder) return;
        const std::optional<fs::path> file = OpenOne("Open Project", *folder, kProjectFilter);
        if (file) Post(Target_App, uievent::MenuFileOpen{*file});
    });
}

void FileProjectNew() { Post(Target_App, uievent::MenuFileNewProject{}); }

// `onSaved` is never called here. It travels inside the save request, so it is for the receiver to
// run, and on every early return it is dropped.
void FileProjectSaveAs(std::function<void()> onSaved) {
    // A folder fault ends the save like a cancel: `onSaved` (a quit) does not run.
    StoppingAtFolderFaults([&] {
        MainWindow& window = Window();
        const std::optional<QString> folder = ProjectStartFolder();
        if (!folder) return;
        const QString chosen =
            GetPrompter().saveFileName(&window, QObject::tr("Save Project"), *folder, QObject::tr(kProjectFilter));
        if (chosen.isEmpty()) return;
        // The desktop's panel adds no suffix: a bare name would be hidden by
        // the open filter. The panel asked about the name typed; the file
        // written is asked about here when it is another one.
        const QString target = WithSuffix(chosen, kProjectSuffix);
        // Typing "film" gives "film.vx_ai", a name the panel has not asked about, so an existing
        // file is confirmed here. Typing "film.vx_ai" or "film.VX_AI" leaves the name as it was,
        // and the question is skipped. Anything but Yes ends the save with nothing posted.
        if (target != chosen && QFileInfo::exists(target) &&
            GetPrompter().question(&window, QObject::tr("Replace Project"),
                                   QObject::tr("%1 already exists.\nDo you want to replace it?")
                                       .arg(QFileInfo(target).fileName()),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        // The user chose this file and agreed to replace it: no second question
        // about a change on disk.
        Post(Target_App, uievent::MenuFileSaveProject{ToPath(target), std::move(onSaved), true});
    });
}

// An empty project path means the project has no file yet, and the save becomes a Save As with the
// same callback.
void FileProjectSave(std::function<void()> onSaved) {
    const std::string current = Facade().getUIState().projectPath;
    if (current.empty()) {
        FileProjectSaveAs(std::move(onSaved));
        return;
    }
    // Save As adds `true` as a third value because the user has just agreed to replace the file.
    // No such consent was given here, so the field keeps its default.
    Post(Target_App, uievent::MenuFileSaveProject{fs::path(current), std::move(onSaved)});
}

void FileFetchFromFinalCutPro() {
    SpawnMessageBox("How To Fetch From FCP",
                    "Projects and sequences can be directly\ndragged from the Final Cut Pro Library\n"
                    "section into Vexmere Ai.");
}

void FileFetchFromPremiere() { Post(Target_App, uievent::FetchFromPremiere{}); }
void FileFetchFromResolve() { Post(Target_App, uievent::FetchFromResolve{}); }

// Reads the chosen file here and posts its text, not its path. The checks run from cheap to
// costly: the file exists, its size is within the limit, it can be read, and it holds the expected
// declaration.
void FileImportFCPXML() {
    std::optional<fs::path> file = OpenOne("Import fcpxml", QString(), "Final Cut Pro files(*.fcpxml *.fcpxmld)");
    if (!file) return;
    fs::path path = *file;
    std::error_code error;
    // A .fcpxmld document is a folder with the XML inside: choosing "cut.fcpxmld" reads
    // "cut.fcpxmld/Info.fcpxml". If the path cannot be examined, is_directory gives false and the
    // existence test below decides.
    if (fs::is_directory(path, error)) path /= "Info.fcpxml";
    if (!fs::exists(path, error)) {
        Log()->info("Failed to locate {} in function {}", to_string(path), "FileImportFCPXML");
        return;
    }
    // The size is asked before the read, so that an oversized file is never loaded into memory.
    // The limit is 268,435,456 bytes, and a file of exactly that size still passes. The log names
    // a system error in preference to the size, since the size means nothing when the call failed.
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size > kMaxFcpxmlBytes) {
        Log()->warn("FCPXML file {} not read: {}", to_string(path),
                    error ? error.message() : fmt::format("larger than {} bytes", kMaxFcpxmlBytes));
        return;
    }
    std::optional<std::string> text = ReadFileIntoString(to_string(path), true);
    if (!text) return;
    // The text must contain exactly this declaration, with the same letters and spacing; anything
    // else ends the import without a message.
    if (text->find("<!DOCTYPE fcpxml>") == std::string::npos) return;
    Post(Target_App, uievent::ReceiveFromFcp{std::move(*text)});
}

void FileGrabFrameAndMatchFromLiveGrade() { Implement("FileGrabFrameAndMatchFromLiveGrade"); }
void FileGrabFrameFromLiveGrade() { Implement("FileGrabFrameFromLiveGrade"); }
void FileImportIDTFromLUT() { Implement("FileImportIDTFromLUT"); }

// The edit requests carry the modifier and no uuid, so what gets copied, pasted or deleted is
// settled by the receiver.
void EditUndo() { PostEdit(EditModifier::Undo); }
void EditRedo() { PostEdit(EditModifier::Redo); }
void EditCopy() { PostEdit(EditModifier::Copy); }
void EditPaste() { PostEdit(EditModifier::Paste); }
void EditDelete() { PostEdit(EditModifier::Delete); }
void EditSelectAll() { PostEdit(EditModifier::SelectAll); }
void EditDeselectAll() { PostEdit(EditModifier::DeselectAll); }

void EditOpenProjectSettings() {
    MainWindow& window = Window();
    EditProjectSettings(Facade(), &window, std::nullopt);
}

void EditOpenCameraProfiles() { Implement("EditOpenCameraProfiles"); }
void EditMediaRelinking() { Implement("EditMediaRelinking"); }

// ---- Export and Timeline --------------------------------------------------------------------------------------

void ExportPushToFinalCutPro() {
    StoppingAtFolderFaults([] {
        // The file name is appended to this string directly, so the string has to end with a
        // separator.
        const QString folder = DirAsString(GetTempFcpFolder(), true);
        // The bound itself is excluded: the numbers run from 0 to 199999, giving names such as
        // "vxai_export_4711.fcpxml". The random part makes it unlikely that two pushes in a row
        // use the same file.
        const quint32 n = QRandomGenerator::global()->bounded(200000u);
        const QString file = folder + QString("vxai_export_%1.fcpxml").arg(n);
        Post(Target_App, uievent::PushToFCP{ToPath(file)});
    });
}

void ExportPushToResolve(eExportType scope) { Post(Target_App, uievent::PushToResolve{static_cast<std::int32_t>(scope)}); }
void ExportPushToPremiere(eExportType scope) { Post(Target_App, uievent::PushToPremiere{static_cast<std::int32_t>(scope)}); }

// The active shot's media file only supplies the proposed name; the request carries the target
// path alone. With no active shot, or no media path for it, the command ends before the panel
// opens.
void ExportSaveCurrentFrameAsPNG() {
    MainWindow& window = Window();
    const AppToUI& facade = Facade();
    const std::optional<fs::path> media = GetAssetPathFromShotUUID(ActiveShot(), facade.getProjectState());
    if (!media) return;
    const fs::path documents = ToPath(DocumentsFolder());
    // For a shot of "A001.mov" the starting point is "A001.png" in the documents folder, which
    // create_unique_file_name2 then turns into the name shown in the panel.
    const fs::path proposed = create_unique_file_name2(documents / fs::path(media->filename()).replace_extension(".png"));
    const QString chosen = GetPrompter().saveFileName(&window, QObject::tr("Export Frame as .PNG"), ToText(proposed),
                                                      QObject::tr("Png files (*.png)"));
    if (chosen.isEmpty()) return;
    Post(Target_App, uievent::ExportAsPng{ToPath(WithSuffix(chosen, ".png"))});
}

// Unlike the push commands, this one writes the file itself before it returns, and so it can
// report a failure directly.
void ExportToFCPXML() {
    MainWindow& window = Window();
    const AppToUI& facade = Facade();
    const QString chosen = GetPrompter().saveFileName(&window, QObject::tr("Export To FCPXML"), DocumentsFolder(),
                                                      QObject::tr("FCPXML files (*.fcpxml)"));
    if (chosen.isEmpty()) return;
    const fs::path target = ToPath(WithSuffix(chosen, ".fcpxml"));
    // The event is named after the project file: "film.vx_ai" gives "film". A project without a
    // path, or whose file is no longer there, keeps "Untitled".
    std::string eventName = "Untitled";
    std::error_code error;
    if (const std::string& project = facade.getUIState().projectPath;
        !project.empty() && fs::is_regular_file(project, error))
        eventName = to_string(fs::path(project).stem());
    bool written = false;
    std::string reason;
    // There are two ways to fail, a false result and an exception, and both end in the same box.
    // The exception adds its reason after a colon; a plain false leaves `reason` empty, and the
    // sentence ends with a full stop.
    try {
        VxaiToFcp writer(target, eventName);
        written = writer.exportToFile(facade.getProjectState());
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (written) return;
    MessageBoxPars box;
    box.title = "FCPXML Export Failed";
    box.text = "The timeline could not be written to " + to_string(target) + (reason.empty() ? "." : ": " + reason);
    box.icon = 2;
    GetPrompter().showMessageBox(box);
}

void ExportRenderMovie() {
    RenderExportPopup popup(Facade(), nullptr);
    GetPrompter().runModal(popup);
}
void ExportCreateLookDeckPDF() {}
void ExportPushToLiveGrade() {}
void ExportFetchFromFCP() {}

void TimelinePreviousShot() { PostTimeline(TimelineModifier::PreviousShot); }
void TimelineNextShot() { PostTimeline(TimelineModifier::NextShot); }
void TimelinePreviousScene() { PostTimeline(TimelineModifier::PreviousScene); }
void TimelineNextScene() { PostTimeline(TimelineModifier::NextScene); }
void TimelineMergeSceneLeft() { PostTimeline(TimelineModifier::MergeSceneLeft); }
void TimelineMergeSceneRight() { PostTimeline(TimelineModifier::MergeSceneRight); }
void TimelineAddSceneMarker() { PostTimeline(TimelineModifier::AddSceneMarker); }
// The scene to remove is named in the request, whereas the commands that go through PostTimeline
// send no uuid at all.
void TimelineRemoveScene(const std::string& sceneUuid) {
    Post(Target_App, uievent::TimelineModifierRequest{TimelineModifier::RemoveScene, sceneUuid});
}

void TimelineOpenColorTune() { Post(Target_App, uievent::OpenColorTune{std::nullopt, glm::ivec2(480, 270)}); }

// The timeline's copy, paste, match and delete requests pass through here. Requests for the
// selected shots or for all shots send no uuid; those for one shot or for a scene take a shot's
// uuid from the caller. An empty uuid is forwarded unchecked.
void TimelineContextMenuGenericRequest(TimelineContextMenuModifier modifier, const std::optional<std::string>& shotUuid) {
    Post(Target_App, uievent::TimelineContextMenuRequest{modifier, shotUuid});
}

// Copies from the active shot and takes grade and showlook together. GradingCopyGrade and
// GradingCopyShowlook further down each take one of the two, so a copy should be paired with the
// paste command of the same family.
void TimelineCopyGrade() { TimelineContextMenuGenericRequest(TimelineContextMenuModifier::CopyGradeAndShowlook, ActiveShot()); }
void TimelinePasteGrade() {
    TimelineContextMenuGenericRequest(TimelineContextMenuModifier::PasteGradeAndShowlookToSelectedShots, std::nullopt);
}
void TimelineContextMenuCopyGradeAndShowlook(const std::optional<std::string>& shotUuid) {
    TimelineContextMenuGenericRequest(TimelineContextMenuModifier::CopyGradeAndShowlook, shotUuid);
}

// ---- Looks and references -------------------------------------------------------------------------------------

void ReferenceBrowse() { PostTab(3); }
void LooksBrowse() { PostTab(9); }

void LooksClearSelection() { Post(Target_AiRef, uievent::ModifyNeuralLookSelection{std::nullopt}); }

void LooksModifySelection(std::optional<std::string> lookUuid, bool, bool) {
    Post(Target_AiRef, uievent::ModifyNeuralLookSelection{std::move(lookUuid)});
}

// Accepts the two panel values 1 and 2; with any other it logs a warning and leaves selection and
// active look untouched. An empty `lookUuid` is valid and means that no look should be active in
// that panel.
void LooksSelectLook(const std::optional<std::string>& lookUuid, NeuralLookPanelType panel) {
    if (static_cast<int>(panel) != 1 && static_cast<int>(panel) != 2) {
        Log()->warn("Invalid neural look panel type");
        return;
    }
    // The selection is cleared before the new active look is announced. Both messages go to the
    // same target, and they are posted in this order.
    LooksClearSelection();
    Post(Target_AiRef, uievent::ShowLookActiveChanged{lookUuid, panel == NeuralLookPanelType::kReference});
}

// References and showlooks each have an active look of their own, so both panels have to be told.
void LooksDeselectLook() {
    LooksSelectLook(std::nullopt, NeuralLookPanelType::kReference);
    LooksSelectLook(std::nullopt, NeuralLookPanelType::kShowLook);
}

void LooksApplyToSelected(bool isReference) { PostShowlook(ShowlookModification::ApplyToSelected, std::nullopt, isReference); }
void LooksApplyToScene(bool isReference) { PostShowlook(ShowlookModification::ApplyToScene, std::nullopt, isReference); }
void LooksApplyToAllShots(bool isReference) { PostShowlook(ShowlookModification::ApplyToAll, std::nullopt, isReference); }
void LooksApplyDefaultToShot() { PostShowlook(ShowlookModification::ApplyDefaultToShot, std::nullopt, true); }
// One flag chooses between a pair of opposite requests, here and in the scene and all-shots
// versions below. The three of them always send `isReference` as true.
void LooksLockForCurrentShot(bool lock) {
    PostShowlook(lock ? ShowlookModification::LockShot : ShowlookModification::UnlockShot, std::nullopt, true);
}
void LooksLockForCurrentScene(bool lock) {
    PostShowlook(lock ? ShowlookModification::LockScene : ShowlookModification::UnlockScene, std::nullopt, true);
}
void LooksLockForAllShots(bool lock) {
    PostShowlook(lock ? ShowlookModification::LockAll : ShowlookModification::UnlockAll, std::nullopt, true);
}

// The active look is looked up only to see that there is one to delete, so the user is not asked
// about nothing. The request itself leaves the uuid empty, as the other commands on the active
// look do.
void LooksDeleteLook(bool isReference) {
    if (!ActiveLook(isReference)) {
        Log()->warn("No active look in function {}", "LooksDeleteLook");
        return;
    }
    if (ConfirmDelete(isReference)) PostShowlook(ShowlookModification::Remove, std::nullopt, isReference);
}

void LooksDuplicateLook(bool isReference) {
    if (!ActiveLook(isReference)) {
        Log()->warn("No active look in function {}", "LooksDuplicateLook");
        return;
    }
    PostShowlook(ShowlookModification::Duplicate, std::nullopt, isReference);
}

// Sends the uuid it has found, since EditMetaData has no flag to tell references from showlooks.
void LooksEdit(bool isReference) {
    const std::optional<std::string> look = ActiveLook(isReference);
    if (!look) {
        Log()->warn("No active look in function {}", "LooksEdit");
        return;
    }
    Post(Target_App, uievent::EditMetaData{look});
}

// Renaming uses the same metadata request as LooksEdit, fixed to the active reference.
void LooksRenameLook() {
    const std::optional<std::string> look = ActiveLook(true);
    if (!look) {
        Log()->warn("No active look in function {}", "LooksRenameLook");
        return;
    }
    Post(Target_App, uievent::EditMetaData{look});
}

void LooksLockLook() {
    if (!ActiveLook(true)) Log()->warn("No active look in function {}", "LooksLockLook");
}
void LooksUnlockLook() {
    if (!ActiveLook(true)) Log()->warn("No active look in function {}", "LooksUnlockLook");
}
void LooksNewLook() {
    if (!ActiveLook(true)) Log()->warn("No active look in function {}", "LooksNewLook");
}

void LooksImport() {
    MainWindow& window = Window();
    const QStringList files = GetPrompter().openFileNames(&window, QObject::tr("Import Looks"), QString(),
                                                         QObject::tr("Showlook Files (*.x01 *.X01)"));
    if (files.isEmpty()) return;
    // The last value marks the files as showlooks. GradingImportReferences sends the same request
    // with true and the references folder, so flag and folder have to be changed together.
    Post(Target_AiRef, uievent::ShowLookImportRequest{QStringListToStdPathVector(files),
                                                      ToPath(GetSearchPath("UserShowlooks").path()), false});
}

void LooksImport3DLUTs() { Implement("LooksImport3DLUTs"); }

void LooksExportAs3DLUT(bool isReference) { ExportAs3DLUT(ActiveLook(isReference)); }

// The look is checked first because the popup takes a plain uuid, and an empty optional must not
// be dereferenced.
void ExportAs3DLUT(const std::optional<std::string>& lookUuid) {
    if (!lookUuid) return;
    ExportAsLutPopup popup(*lookUuid, &Window());
    GetPrompter().runModal(popup);
}

void ShowlooksExportAsX01() { ExportAsX01(ActiveLook(false)); }
// Serves the menu, which passes the active showlook, and the context menu, which passes the look
// it was opened on. An empty uuid falls through to ExportLookDocument and ends there.
void ExportAsX01(const std::optional<std::string>& lookUuid) {
    ExportLookDocument(lookUuid, "Export X01", "UserShowlooks", "Vexmere Showlooks (*.x01 *.X01)", ".x01", {".X01"});
}
void ReferencesExportAsX02() { ExportAsX02(ActiveLook(true)); }
void ExportAsX02(const std::optional<std::string>& lookUuid) {
    ExportLookDocument(lookUuid, "Export X02", "UserReferences", "Vexmere References (*.x02 *.X02)", ".x02", {".X02"});
}

void ReferencesMatchSelected() { PostMatch(ActiveLook(true), SelectionType::kSelectedShots); }
void ReferencesMatchScene() { PostMatch(ActiveLook(true), SelectionType::kActiveScene); }
void ReferencesMatchAll() { PostMatch(ActiveLook(true), SelectionType::kAllShots); }

// Without a uuid the receiver picks the shot; TimelineContextMenuSetAsMatchReference sends the
// same request with a particular one.
void LooksSetAsReference() { Post(Target_AiRef, uievent::ReferenceCreateFromShot{std::nullopt}); }
void MiscReferenceCreateForCurrentFrame() { Post(Target_AiRef, uievent::ReferenceCreateFromShot{std::nullopt}); }

void ColorTuneSelectPrevious() { Post(Target_App, uievent::ColortuneSelectPrevious{}); }
void ColorTuneSelectNext() { Post(Target_App, uievent::ColortuneSelectNext{}); }
void ColorTunePreviousGroup() { Post(Target_App, uievent::ColortunePreviousGroup{}); }
void ColorTuneNextGroup() { Post(Target_App, uievent::ColortuneNextGroup{}); }
void ChromaloomPopupSelectPrevious() { Post(Target_App, uievent::ChromaloomPopupSelectPrevious{}); }
void ChromaloomPopupSelectNext() { Post(Target_App, uievent::ChromaloomPopupSelectNext{}); }
void ChromaloomPopupPreviousGroup() { Post(Target_App, uievent::ChromaloomPopupPreviousGroup{}); }
void ChromaloomPopupNextGroup() { Post(Target_App, uievent::ChromaloomPopupNextGroup{}); }

// ---- Grading, preview, versions and match control -------------------------------------------------------------

void GradingApplyToAll() { PostGrading(GradingModifier::ApplyToAll); }
void GradingApplyToScene() { PostGrading(GradingModifier::ApplyToScene); }
void GradingApplyToSelected() { PostGrading(GradingModifier::ApplyToSelected); }
void GradingBalanceAll() { PostGrading(GradingModifier::BalanceAll); }
void GradingBalanceScene() { PostGrading(GradingModifier::BalanceScene); }
void GradingBalanceSelected() { PostGrading(GradingModifier::BalanceSelected); }
void GradingAutoBalanceAll() { PostGrading(GradingModifier::AutoBalanceAll); }
void GradingAutoBalanceScene() { PostGrading(GradingModifier::AutoBalanceScene); }
void GradingAutoBalanceSelected() { PostGrading(GradingModifier::AutoBalanceSelected); }
void GradingMatchAll() { PostGrading(GradingModifier::MatchAll); }
void GradingMatchScene() { PostGrading(GradingModifier::MatchScene); }
void GradingMatchSelected() { PostGrading(GradingModifier::MatchSelected); }
void GradingResetAll() { PostGrading(GradingModifier::ResetAll); }
void GradingResetScene() { PostGrading(GradingModifier::ResetScene); }
void GradingResetSelected() { PostGrading(GradingModifier::ResetSelected); }
void GradingShowVersions() { PostGrading(GradingModifier::ShowVersions); }
void GradingCloseVersions() { PostGrading(GradingModifier::CloseVersions); }
void GradingCreateSnapShot() { PostGrading(GradingModifier::CreateSnapShot); }
// Posts a request that the caller has filled in, unchanged. PostGrading, by contrast, sets nothing
// but the modifier.
void RequestGradingModifier(const vxai::uievent::GradingModifierRequest& request) { Post(Target_App, request); }
void GradingSetAsReference() { Implement("GradingSetAsReference"); }

// Takes images and .x02 files from one panel and treats them differently: images need settings
// from a dialog, .x02 files do not. Choosing a.png, b.x02 and c.jpg opens the dialog for a.png and
// c.jpg, and b.x02 travels along in the same request.
void GradingImportReferences() {
    MainWindow& window = Window();
    const AppToUI& facade = Facade();
    const Preferences& preferences = facade.getPreferences();
    const QString folder = LastOr(preferences.referenceDirs, DocumentsFolder());
    // Two semicolons separate the entries of a Qt file filter, so the user can switch between
    // images and .x02 references.
    const QString filters = ExtensionFilter("Image Files", true) + ";;" + QObject::tr("Vexmere References (*.x02 *.X02)");
    const QStringList files = GetPrompter().openFileNames(&window, QObject::tr("Import References"), folder, filters);
    if (files.isEmpty()) return;
    std::vector<fs::path> x02s;
    std::vector<fs::path> images;
    for (const fs::path& path : QStringListToStdPathVector(files)) {
        // The comparison knows just the two spellings ".x02" and ".X02"; every other extension
        // goes to the images.
        const fs::path extension = path.extension();
        (extension == ".x02" || extension == ".X02" ? x02s : images).push_back(path);
    }
    // The panel returned at least one file, so without images there must be .x02 files, and they
    // are imported without a dialog.
    if (images.empty()) {
        Post(Target_AiRef, uievent::ShowLookImportRequest{std::move(x02s),
                                                          ToPath(GetSearchPath("UserReferences").path()), true});
        return;
    }
    // The settings of an image import are asked by the import dialog.
    const std::string& odt = facade.getProjectState().odtUUID;
    // An empty uuid is turned into an empty optional, so that the dialog does not receive a blank
    // string as if it were an id.
    ImportReferencesPopup dialog(images, odt.empty() ? std::nullopt : std::optional(odt), &window, &facade);
    GetPrompter().runModal(dialog);
    // A reference into the dialog, valid because the dialog lives until the function returns.
    const std::optional<ReferenceImportSettings>& settings = dialog.getImportSettings();
    // No settings means no import at all: .x02 files chosen together with the images are not
    // posted either.
    if (!settings) return;
    uievent::ImportReferences request;
    request.params = settings->params;
    request.visibleToOtherProjects = settings->visibleToOtherProjects;
    request.referenceName = settings->name;
    // The folder the user imported from, which the next Import References opens.
    request.importFolder = settings->files.empty() ? ToPath(folder).string() : settings->files.front().parent_path().string();
    request.imageFiles = settings->files;
    // The .x02 files keep their own destination folder inside the image request. The pair stays
    // unset when there are none, so the receiver can tell the two cases apart.
    if (!x02s.empty()) request.x02Import = std::make_pair(std::move(x02s), ToPath(GetSearchPath("UserReferences").path()));
    Post(Target_AiRef, std::move(request));
}

void GradingCopyGrade() { TimelineContextMenuGenericRequest(TimelineContextMenuModifier::CopyGrade, ActiveShot()); }
void GradingCopyShowlook() { TimelineContextMenuGenericRequest(TimelineContextMenuModifier::CopyShowlook, ActiveShot()); }
void GradingPasteGrade() {
    TimelineContextMenuGenericRequest(TimelineContextMenuModifier::PasteCopiedGradeToSelectedShots, std::nullopt);
}
void GradingPasteShowlook() {
    TimelineContextMenuGenericRequest(TimelineContextMenuModifier::PasteShowlookToSelectedShots, std::nullopt);
}

void PreviewPlayPause() { Post(Target_Player, uievent::MediaPlayerTogglePlayPause{}); }
// Stepping by frame goes to the player with codes 2 and 3. Stepping by shot uses the same payload
// type with codes 0 and 1 but goes to the application, so code and target must be changed
// together.
void PreviewPreviousFrame() { Post(Target_Player, uievent::MediaPlayerButtonClicked{2}); }
void PreviewNextFrame() { Post(Target_Player, uievent::MediaPlayerButtonClicked{3}); }
void PreviewPreviousShot() { Post(Target_App, uievent::MediaPlayerButtonClicked{0}); }
void PreviewNextShot() { Post(Target_App, uievent::MediaPlayerButtonClicked{1}); }
void PreviewCreateSnapshot() { Post(Target_App, uievent::CreateSnapshot{}); }
void PreviewToggleLoopVsPlayThrough() { Post(Target_Player, uievent::MediaPlayerToggleLoop{}); }

// The flag asks for the darkest frame when true and for the brightest when false.
void PreviewFrameBrightestFrame() { Post(Target_FrameAnalysis, uievent::FindFrameDarkestBrightest{false}); }
void PreviewFrameDarkestFrame() { Post(Target_FrameAnalysis, uievent::FindFrameDarkestBrightest{true}); }
void PreviewFrameMostSimilarToAiReference() {
    Post(Target_FrameAnalysis, uievent::FindFrameMostSimilarToReference{std::nullopt, std::nullopt});
}

// Each case returns, so the assertion after the switch is reached only by a value outside the
// three listed. Leaving out a default lets the compiler warn when an enumerator is added and not
// handled here.
void PreviewJumpToFrame(JumpToFrame which) {
    switch (which) {
        case JumpToFrame::Brightest: PreviewFrameBrightestFrame(); return;
        case JumpToFrame::Darkest: PreviewFrameDarkestFrame(); return;
        case JumpToFrame::MostSimilar: PreviewFrameMostSimilarToAiReference(); return;
    }
    VXAI_ASSERT_MSG(false, "Unknown Jump Case");
}

void PreviewSingleView(bool notify) { PostDisplayMode(PlayerDisplayMode::kSingle, notify); }
void PreviewReferenceSplitView(bool notify) { PostDisplayMode(PlayerDisplayMode::kSplit, notify); }
void PreviewSideBySideView(bool notify) { PostDisplayMode(PlayerDisplayMode::kSideBySide, notify); }
void PreviewQuadView(bool notify) { PostDisplayMode(PlayerDisplayMode::kQuad, notify); }
// Sets a definite state, while ToggleFullScreen flips whatever state the player is in.
void PreviewFullScreen(bool enable) { Post(Target_Player, uievent::MediaPlayerFullScreenEnabled{enable}); }
void ToggleFullScreen() { Post(Target_Player, uievent::MediaPlayerToggleFullScreen{}); }
void PreviewTestImages(TestImages) { Implement("PreviewTestImages"); }

void VersionsDelete(const std::string& shotUuid, const std::vector<std::string>& versionUuids) {
    Post(Target_App, uievent::DeleteShotVersions{shotUuid, versionUuids});
}

// Copies the LUT file directly instead of posting a request, so the outcome is known here and goes
// to the log.
void VersionExportStyleTransferLut(const std::string& lutId, const std::string& suggestedName) {
    // The id comes from project data: only a UUID names a file of the user LUT folder.
    std::optional<fs::path> source;
    // For an id of the right shape the source is that id plus ".cube" in the resource folder. For
    // any other id `source` stays empty, and no path is ever built from it.
    if (IsUuidShaped(lutId)) source = fs::path(Facade().getUIState().resourcePaths[5]) / (lutId + ".cube");
    std::error_code error;
    // The warning does not end the command: the save panel still opens, and the copy further down
    // decides between success and failure.
    if (!source || !fs::exists(*source, error))
        Log()->warn("Failed to locate: {}", source ? to_string(*source) : lutId);
    MainWindow& window = Window();
    const QString chosen = GetPrompter().saveFileName(&window, QObject::tr("Export as .cube"),
                                                      QDir::homePath() + "/" + QString::fromStdString(suggestedName),
                                                      QObject::tr("LUT Files (*.cube)"));
    if (chosen.isEmpty()) return;
    const fs::path target = ToPath(WithSuffix(chosen, ".cube"));
    // The panel has asked before replacing: a file already there is replaced.
    if (source && fs::copy_file(*source, target, fs::copy_options::overwrite_existing, error) && !error) {
        Log()->info("Export LUT to {}", to_string(target));
        return;
    }
    Log()->error("Failed to export LUT");
}

void MatchControlSelectVersions() { Post(Target_FrameAnalysis, uievent::MatchWithVersions{std::nullopt}); }
void MatchControlApply() { Post(Target_App, uievent::ApplyReferenceToShots{}); }
void MatchControlSelectFrameOrShot(MatchingMode mode) { Post(Target_App, uievent::MatchingModeChange{mode}); }
// This and the two commands below post the same requests as the Grading menu's versions for the
// selected shots, so both entry points behave alike.
void MatchControlBalance() { PostGrading(GradingModifier::BalanceSelected); }
void MatchControlAutoWhiteBalance() { PostGrading(GradingModifier::AutoBalanceSelected); }
void MatchControlMatch() { PostGrading(GradingModifier::MatchSelected); }

// ---- Context menus --------------------------------------------------------------------------------------------

using TCM = TimelineContextMenuModifier;
void TimelineContextMenuMatchOnlyThisShotToReference(const std::optional<std::string>& uuid) {
    TimelineContextMenuGenericRequest(TCM::MatchOnlyThisShotToReference, uuid);
}
void TimelineContextMenuMatchSelectedShotsToReference() {
    TimelineContextMenuGenericRequest(TCM::MatchSelectedShotsToReference, std::nullopt);
}
void TimelineContextMenuMatchSceneToReference(const std::optional<std::string>& uuid) {
    TimelineContextMenuGenericRequest(TCM::MatchSceneToReference, uuid);
}
void TimelineContextMenuMatchAllShotsToReference() {
    TimelineContextMenuGenericRequest(TCM::MatchAllShotsToReference, std::nullopt);
}
void TimelineContextMenuCopyGrade(const std::optional<std::string>& uuid) {
    TimelineContextMenuGenericRequest(TCM::CopyGrade, uuid);
}
void TimelineContextMenuPasteCopiedGradeToSelectedShots() {
    TimelineContextMenuGenericRequest(TCM::PasteCopiedGradeToSelectedShots, std::nullopt);
}
void TimelineContextMenuPasteCopiedGradeToScene(const std::optional<std::string>& uuid) {
    TimelineContextMenuGenericRequest(TCM::PasteCopiedGradeToScene, uuid);
}
void TimelineContextMenuPasteCopiedGradeToAllShots() {
    TimelineContextMenuGenericRequest(TCM::PasteCopiedGradeToAllShots, std::nullopt);
}
void TimelineContextMenuCopyShowlook(const std::optional<std::string>& uuid) {
    TimelineContextMenuGenericRequest(TCM::CopyShowlook, uuid);
}
void TimelineContextMenuPasteShowlookToSelectedShots() {
    TimelineContextMenuGenericRequest(TCM::PasteShowlookToSelectedShots, std::nullopt);
}
void TimelineContextMenuPasteShowlookToScene(const std::optional<std::string>& uuid) {
    TimelineContextMenuGenericRequest(TCM::PasteShowlookToScene, uuid);
}
void TimelineContextMenuPasteShowlookToAllShots() {
    TimelineContextMenuGenericRequest(TCM::PasteShowlookToAllShots, std::nullopt);
}
void TimelineContextMenuPasteReferenceGradeToSelectedShots() {
    TimelineContextMenuGenericRequest(TCM::PasteReferenceGradeToSelectedShots, std::nullopt);
}
void TimelineContextMenuPasteReferenceGradeToScene(const std::optional<std::string>& uuid) {
    TimelineContextMenuGenericRequest(TCM::PasteReferenceGradeToScene, uuid);
}
void TimelineContextMenuPasteReferenceGradeToAllShots() {
    TimelineContextMenuGenericRequest(TCM::PasteReferenceGradeToAllShots, std::nullopt);
}
void TimelineContextMenuDeleteShot(const std::optional<std::string>& uuid) {
    TimelineContextMenuGenericRequest(TCM::DeleteShot, uuid);
}
// Makes a new reference from a shot. ReferencesContextMenuSetAsMatchReference instead sends the
// uuid of a look that already exists.
void TimelineContextMenuSetAsMatchReference(const std::optional<std::string>& uuid) {
    Post(Target_AiRef, uievent::ReferenceCreateFromShot{uuid});
}
void TimelineContextMenuImportCDL() { Implement("TimelineContextMenuImportCDL"); }
// The popup takes a plain uuid, so a missing one ends the command first. MiscExportShotAsLut comes
// through here as well and relies on the same check.
void TimelineContextMenuExportLUT(const std::optional<std::string>& uuid) {
    if (!uuid) return;
    ExportShotAsLutPopup popup(*uuid, &Window());
    GetPrompter().runModal(popup);
}
// Shots and looks share the request OpenUUIDLocation, so the receiver has to find out which kind
// of item the uuid belongs to.
void TimelineContextMenuRevealInFinder(const std::optional<std::string>& uuid) {
    Post(Target_App, uievent::OpenUUIDLocation{uuid});
}
void NeuralLooksContextOpenFileLocation(const std::optional<std::string>& uuid) {
    Post(Target_App, uievent::OpenUUIDLocation{uuid});
}
// Same request as ReferencesMatchSelected, but for the look handed in by the caller, which need
// not be the active one.
void ReferencesContextMenuMatch(const std::optional<std::string>& uuid) { PostMatch(uuid, SelectionType::kSelectedShots); }
void ReferencesContextMenuMatchScene(const std::optional<std::string>& uuid) { PostMatch(uuid, SelectionType::kActiveScene); }
void ReferencesContextMenuMatchAll(const std::optional<std::string>& uuid) { PostMatch(uuid, SelectionType::kAllShots); }
void ReferencesContextMenuSetAsMatchReference(const std::optional<std::string>& uuid) {
    Post(Target_AiRef, uievent::SetNeuralLookAsReference{uuid});
}
void NeuralLooksContextMenuEditMetaData(const std::optional<std::string>& uuid) {
    Post(Target_App, uievent::EditMetaData{uuid});
}
void NeuralLooksContextMenuSetFavourite(const std::optional<std::string>& uuid, bool favourite, bool isReference) {
    Post(Target_AiRef, uievent::SetFavourite{uuid, favourite, isReference});
}
void NeuralLooksContextMenuClone(const std::optional<std::string>& uuid, bool isReference) {
    PostShowlook(ShowlookModification::Duplicate, uuid, isReference);
}
// A missing uuid is refused because LooksDeleteLook uses an empty one to mean the active look: let
// through, it could remove a look other than the one the menu was opened on. The question is asked
// only after this check.
void NeuralLooksContextMenuRemoveFromLibrary(const std::optional<std::string>& uuid, bool isReference) {
    if (!uuid) {
        Log()->warn("Invalid look uuid provided for function {}", "NeuralLooksContextMenuRemoveFromLibrary");
        return;
    }
    if (ConfirmDelete(isReference)) PostShowlook(ShowlookModification::Remove, uuid, isReference);
}
void NeuralLooksContextMenuExportAsCube(const std::optional<std::string>& uuid) { ExportAs3DLUT(uuid); }
void NeuralLooksContextMenuExportAsX01(const std::optional<std::string>& uuid) { ExportAsX01(uuid); }
void NeuralLooksContextMenuExportAsX02(const std::optional<std::string>& uuid) { ExportAsX02(uuid); }
void ReferenceContextMenuApplyToSelected(const std::optional<std::string>& uuid) {
    PostReferencePaste(uuid, SelectionType::kSelectedShots);
}
void ReferenceContextMenuApplyToScene(const std::optional<std::string>& uuid) {
    PostReferencePaste(uuid, SelectionType::kActiveScene);
}
void ReferenceContextMenuApplyToAll(const std::optional<std::string>& uuid) {
    PostReferencePaste(uuid, SelectionType::kAllShots);
}
void NeuralLooksContextSegmentReference(const std::vector<std::string>& uuids) {
    uievent::DinoCalculateClusters request;
    request.uuids = uuids;
    Post(Target_FrameAnalysis, std::move(request));
}
// The uuid is a plain string in these three commands, so the request always names its look and
// does not fall back on the active one.
void ShowlookContextMenuApplySelected(const std::string& uuid) {
    PostShowlook(ShowlookModification::ApplyToSelected, uuid, true);
}
void ShowlookContextMenuApplyScene(const std::string& uuid) { PostShowlook(ShowlookModification::ApplyToScene, uuid, true); }
void ShowlookContextMenuApplyAll(const std::string& uuid) { PostShowlook(ShowlookModification::ApplyToAll, uuid, true); }

// ---- Help, application, view, misc and debug ------------------------------------------------------------------

std::vector<std::string> HelpAddressKeys() {
    std::vector<std::string> keys;
    // The keys come out in table order, so a row added to kHelpPages appears here without any
    // further change.
    for (const HelpPage& page : kHelpPages) keys.emplace_back(page.key);
    return keys;
}

// The guide is part of the program's resources, so unlike the pages below it needs no entry in
// help.ini.
void HelpAiManual() {
    if (!OpenLocalResource(":/assets/Misc/v3_quickguide.pdf")) Log()->warn("The quick start guide could not be opened");
}
void HelpVexmereHelpCenter() { OpenHelpPage("helpCenter"); }
void HelpOnlineHelp() { OpenHelpPage("onlineHelp"); }
void HelpTutorials() { OpenHelpPage("tutorials"); }
void HelpRAWPlayback() { OpenHelpPage("rawPlayback"); }
void HelpOpenDemoProject() { OpenHelpPage("demoProject"); }
void HelpReportProblem() { OpenHelpPage("reportProblem"); }
void HelpSendFeatureRequest() { OpenHelpPage("featureRequest"); }
void HelpDiscordServer() { OpenHelpPage("discord"); }
void HelpShortCuts() { ShowChart(":/assets/Png/help_menu/v3_kb_shortcuts.png", 0.66f, "Keyboard Shortcuts"); }
void HelpPrinterLights() {
    ShowChart(":/assets/Png/help_menu/v3_pl_shortcuts.png", 0.33f, "Printer Lights Shortcuts");
}

void HelpShowConsoleLogInFinder() {
    // The path is worked out on the first call and kept for the rest of the run.
    static const fs::path logFile = vxai_app_log_path() / "vexmere.log";
    Post(Target_App, uievent::OpenFileLocation{logFile});
}

void VexmereAbout() { Post(Target_App, msg::SpawnAboutPopup{}); }
void VexmereQuit() { Post(Target_App, uievent::ExitAppRequest{true}); }
void VexmereCheckForUpdates() { Implement("VexmereCheckForUpdates"); }
void VexmereHide() { Implement("VexmereHide"); }
void VexmerePreferences() { Implement("VexmerePreferences"); }
void VexmereShowAll() { Implement("VexmereShowAll"); }
void VexmereHideOthers() { Implement("VexmereHideOthers"); }

// The numbers are ShowWidgetTab values. QtUI selects tab 5 at start-up, the same one as
// ViewShowMatchReference, so a renumbering has to cover that constant as well.
void ViewShowColorWheels() { PostTab(0); }
void ViewShowPrinterLights() { PostTab(1); }
void ViewShowTessel() { PostTab(2); }
void ViewShowNeuralLooks() { PostTab(3); }
void ViewShowScopes() { PostTab(4); }
void ViewShowMatchReference() { PostTab(5); }
void ViewShowShotSettings() { PostTab(6); }
void ViewShowSnapsShots() { PostTab(7); }
void ViewCycleGrading() { PostTab(8); }
// Two requests in a fixed order, first tab 3 and then tab 0, so the colour wheels are asked for
// last.
void ViewResetTabs() {
    PostTab(3);
    PostTab(0);
}
void ViewResetLayout() { Post(Target_App, uievent::ResetMainWindowLayout{}); }

// The same request as FileProjectOpen, for callers that already know the file, so no panel is
// shown.
void MiscOpenProject(const fs::path& projectFile) { Post(Target_App, uievent::MenuFileOpen{projectFile}); }
void MiscChangeOdt(const std::string& odtUuid) { Post(Target_App, uievent::OdtChanged{odtUuid}); }
void MiscPurgeLooks() { Post(Target_App, msg::PurgeLooks{PurgeStrategy::OverLimit}); }
void MiscExportShotAsLut(const std::optional<std::string>& shotUuid) { TimelineContextMenuExportLUT(shotUuid); }

// Sends the complete new flag value and not the single bit, so the current flags are read first
// and the other bits survive. From 5, switching mask 4 on changes nothing and posts nothing;
// switching it off posts 1.
void DebugChangeReferencePreview(unsigned mask, bool on) {
    const std::int32_t old = Facade().getUIState().neuralLookView.referencePreviewFlags;
    const std::int32_t now = WithBits(old, mask, on);
    if (now != old) Post(Target_App, uievent::ChangeReferencePreviewMode{now});
}

// Works like DebugChangeReferencePreview but on the player's own flags, which are kept apart from
// the reference view's.
void DebugChangePlayerPreview(unsigned mask, bool on) {
    const std::int32_t old = Facade().getUIState().player.previewFlags;
    const std::int32_t now = WithBits(old, mask, on);
    if (now != old) Post(Target_App, uievent::ChangePlayerPreviewMode{now});
}

void DebugListEncoders() {
    Log()->info("===== FFMPEG Encoders =====");
    for (const std::string& name : MediaEngine::MediaIO::list_encoder_codecs()) Log()->info("{}", name);
}

void DebugListDecoders() {
    Log()->info("===== FFMPEG Decoders =====");
    for (const std::string& name : MediaEngine::MediaIO::list_decoder_codecs()) Log()->info("{}", name);
}

void DebugShowRenderExport() {}

void DebugPublishProject() {
    MainWindow& window = Window();
    // Without a recent project folder the panel gets an empty name. ProjectStartFolder would
    // create the projects folder in that case; this command does not.
    const QString folder = LastOr(Facade().getPreferences().projectOpenDirs, QString());
    const QString chosen = GetPrompter().saveFileName(&window, QObject::tr("Publish Project"), folder,
                                                      QObject::tr(kProjectFilter));
    if (chosen.isEmpty()) return;
    Post(Target_App, uievent::MenuDebugPublishProject{ToPath(WithSuffix(chosen, kProjectSuffix))});
}

void DebugShowStyleMenu() {
    const StyleDialogFactory& factory = GetStyleDialogFactory();
    const AppToUI& facade = Facade();
    // The copy serves twice: the dialog starts from it, and afterwards it is the value the edited
    // flag is compared with.
    const Preferences copy = facade.getPreferences();
    // A registered factory takes precedence over the built-in dialog. It may return null, which
    // ends the command on the next line.
    std::unique_ptr<SettingsEditor<Preferences>> dialog =
        factory ? factory(&facade, copy) : std::make_unique<DebugStyleDialog>(facade, copy, nullptr);
    if (!dialog) return;
    GetPrompter().runModal(*dialog);
    // Read before the dialog is destroyed, because the settings belong to it.
    const bool lutExport = dialog->settings().lutExport;
    dialog.reset();
    if (lutExport == copy.lutExport) return;
    // The dialog edits one flag: the preferences may have changed meanwhile
    // (sync times, say), so only that flag goes onto the current ones.
    Preferences current = facade.getPreferences();
    current.lutExport = lutExport;
    Post(Target_App, uievent::PreferencesChanged{std::move(current)});
}

void DebugImportVXX() {
    // The general system reads no file of the request yet: the choice is only logged.
    const std::optional<fs::path> file = OpenOne("Import VXX", QString(), "VXX Files (*.vxx)");
    if (!file) return;
    Log()->info("Import VXX: {}", to_string(*file));
    Post(Target_App, uievent::MenuDebugImportVXX{});
}

// The file is parsed before any dialog opens, so the import dialog always starts with a valid LUT.
// A parse error goes to the log with the full path and to the user with the file name.
void DebugImportCube() {
    const std::optional<fs::path> file = OpenOne("Import LUT from cube", QString(), "Cube Files (*.cube)");
    if (!file) return;
    tl::expected<X01LUT, std::string> lut = X01LUT::ReadCubeFile(*file);
    if (!lut) {
        Log()->error("Failed to parse: {}, reason: {}", to_string(*file), lut.error());
        MessageBoxPars box;
        box.title = "LUT Import Failed";
        box.text = fmt::format("{} is not a readable .cube file: {}", to_string(file->filename()), lut.error());
        box.icon = 2;
        GetPrompter().showMessageBox(box);
        return;
    }
    // Keeps just the name: "/luts/warm.cube" becomes "warm.cube". It has to be set before the next
    // line moves the LUT into the dialog.
    lut->path = to_string(file->filename());
    ImportCubeDialog dialog(std::move(*lut), &Window());
    GetPrompter().runModal(dialog);
}

void SyncLibrary(bool references) { Post(Target_AiRef, uievent::SyncLibrary{references}); }

// Translates the mode into a signed speed for the player: 1 forwards, 0 stopped, -1 backwards. A
// new PlayMode needs its own case, since the default branch is marked as unreachable.
void Play(PlayMode mode) {
    std::int32_t speed = 0;
    switch (mode) {
        case PlayMode::Forward: speed = 1; break;
        case PlayMode::Stop: speed = 0; break;
        case PlayMode::Backward: speed = -1; break;
        default: VXAI_UNREACHABLE();
    }
    Post(Target_Player, uievent::MediaPlayerPlaySpeedChanged{speed});
}

}  // namespace uiactions

}  // namespace vxai
