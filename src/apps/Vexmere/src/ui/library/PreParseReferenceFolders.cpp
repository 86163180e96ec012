/*
 * Turns folders of look documents into one table of metadata keyed by UID.
 * PreParseReferenceFolders picks the two folders for the kind, and PreParseLookFolders lists their
 * files, gives each file a slot, has pool threads fill the slots and merges them on the calling
 * thread. The threads share no table and need no lock, since each task touches its own slot. For
 * show looks, one further document is added after the merge.
 */
#include "ui/library/PreParseReferenceFolders.h"

#include "app-context/aireference/LookLibrary.h"
#include "app-context/context/Startup.h"
#include "project-state/ProjectIntegrity.h"
#include "ui/widgets/SearchPaths.h"

#include "Shared/X01Doc.h"
#include "Util/Log.h"

#include <QRunnable>
#include <QThreadPool>

#include <system_error>
#include <variant>

namespace vxai {

namespace fs = std::filesystem;

std::vector<fs::path> GetX01FilesFromPath(const QDir& dir, bool x02) {
    const QStringList names =
        dir.entryList(QStringList{x02 ? QStringLiteral("*.x02") : QStringLiteral("*.x01")}, QDir::Files, QDir::NoSort);
    std::vector<fs::path> files;
    files.reserve(static_cast<std::size_t>(names.size()));
    // entryList returns bare names, so each is joined to the folder as the QDir holds it; a
    // relative QDir gives relative paths.
    const fs::path folder(dir.path().toStdString());
    for (const QString& name : names) files.push_back(folder / name.toStdString());
    return files;
}

namespace {

// The file and folder flag are set before the parse. Afterwards either metaData is filled or error
// holds the reason; the merge tests metaData alone.
struct ParsedLook {
    fs::path file;
    bool isUserFolder = false;
    std::optional<X01MetaData> metaData;
    std::string error;
};

// Reads one document into its own slot; the parsed are merged in list order
// once every task is done, so the outcome does not depend on thread timing.
class ParseX01 final : public QRunnable {
public:
    // The slot is borrowed: it must stay at the same address until run has returned.
    explicit ParseX01(ParsedLook* slot) : _slot(slot) {}

    void run() override {
        // Library looks are read relative to their folder; the user's own looks without a base.
        const fs::path base = _slot->isUserFolder ? fs::path() : _slot->file.parent_path();
        // A failed read can come back as a string or as an exception; both end up as the string
        // alternative, so the code below has a single error path.
        std::variant<X01Doc, std::string> read = std::string();
        try {
            read = X01Doc::fromFile(_slot->file, base, true);
        } catch (const std::exception& e) {
            read = std::string(e.what());
        }
        if (auto* doc = std::get_if<X01Doc>(&read)) {
            X01MetaData meta = CreateMetaDataFromDoc(*doc, _slot->isUserFolder);
            meta.loadState = 1;
            _slot->metaData = std::move(meta);
        } else {
            _slot->error = std::get<std::string>(read);
        }
    }

private:
    ParsedLook* _slot;
};

}  // namespace

std::unordered_map<std::string, X01MetaData> PreParseLookFolders(const std::optional<QDir>& defaultFolder,
                                                                 const std::optional<QDir>& userFolder,
                                                                 bool isReference) {
    std::vector<ParsedLook> parsed;
    // The default folder goes first, because the merge lets later entries replace earlier ones. If
    // both folders hold UID "a", the user's record is merged second and stays.
    for (const auto& [folder, isUser] : {std::pair{&defaultFolder, false}, std::pair{&userFolder, true}}) {
        if (!*folder || !(*folder)->exists()) continue;
        for (fs::path& file : GetX01FilesFromPath(**folder, isReference))
            parsed.push_back(ParsedLook{std::move(file), isUser, std::nullopt, {}});
    }

    QThreadPool pool;
    // Tasks start only when the list is complete, as a further push_back could move the slots they
    // point to. The pool deletes each task after its run, and waitForDone(-1) waits without a time
    // limit, so the slots may be read afterwards.
    for (ParsedLook& slot : parsed) pool.start(new ParseX01(&slot), 0);
    pool.waitForDone(-1);

    std::unordered_map<std::string, X01MetaData> table;
    table.max_load_factor(1.0f);
    for (ParsedLook& slot : parsed) {
        if (!slot.metaData) {
            Log()->warn("Skipping unreadable look document {}: {}", slot.file.string(), slot.error);
            continue;
        }
        // The UID is copied because the record it belongs to is moved into the table below.
        std::string uid = slot.metaData->uid;
        if (table.contains(uid))
            Log()->warn("Look {} in {} replaces the one read before from {}", uid, slot.file.string(),
                        table.at(uid).path.string());
        table.insert_or_assign(std::move(uid), std::move(*slot.metaData));
    }
    return table;
}

namespace {

// The built-in balance reference, installed with the shared look folder in a
// sub-folder of its own: added to the show looks unless a look folder holds
// a document of its UID already.
void AddBalanceReference(std::unordered_map<std::string, X01MetaData>& table) {
    if (table.contains(kBalanceReferenceUUID)) return;
    ParsedLook slot;
    try {
        slot.file = SharedLookFolder() / "Balance" / "Balance Reference.x01";
    } catch (const std::exception& e) {
        Log()->warn("The balance reference cannot be looked for: {}", e.what());
        return;
    }
    std::error_code ec;
    // With an error code the check does not throw; a path that cannot be examined counts as
    // missing.
    if (!fs::exists(slot.file, ec)) {
        Log()->warn("The balance reference is not installed ({} is missing)", slot.file.string());
        return;
    }
    // Runs directly on the calling thread, so the local slot is enough. isUserFolder is still
    // false, so the document is read relative to its own folder.
    ParseX01(&slot).run();
    // The UID is checked before the insert, so the record is never filed under a key that differs
    // from its own uid.
    if (!slot.metaData || slot.metaData->uid != kBalanceReferenceUUID) {
        Log()->warn("The balance reference {} cannot be used: {}", slot.file.string(),
                    slot.metaData ? "it has another UID" : slot.error);
        return;
    }
    table.emplace(kBalanceReferenceUUID, std::move(*slot.metaData));
}

}  // namespace

std::unordered_map<std::string, X01MetaData> PreParseReferenceFolders(bool isReference) {
    auto folder = [](const char* name) -> std::optional<QDir> {
        const auto& folders = GetSearchFolders();
        if (auto it = folders.find(QString::fromUtf8(name)); it != folders.end()) return it->second;
        Log()->warn("Look folder \"{}\" is not registered; not scanned", name);
        // An empty optional makes PreParseLookFolders skip this folder and still scan the other; a
        // default QDir would mean the working folder.
        return std::nullopt;
    };
    if (isReference) return PreParseLookFolders(folder("AiReferences"), folder("UserReferences"), true);
    auto looks = PreParseLookFolders(folder("Showlook"), folder("UserShowlooks"), false);
    AddBalanceReference(looks);
    return looks;
}

}  // namespace vxai
