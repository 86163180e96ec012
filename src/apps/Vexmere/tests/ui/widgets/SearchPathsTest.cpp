// The named search paths and the application folders, on fresh private folders.

#include "UiHarness.h"

#include "app-context/context/Startup.h"
#include "ui/widgets/ApplicationPaths.h"
#include "ui/widgets/SearchPaths.h"

#include "VxaiTesting/TestEnvironment.h"
#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace vxai::testing;
namespace fs = std::filesystem;

namespace {

// Paths are handed to Qt as UTF-8 text, because QString::fromStdString decodes its input that way.
// The folder functions return QDir, so expected paths go through here before they are compared.
QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

// Every root of the folder functions points into one new folder.
class FreshFolders {
public:
    // Each environment value is built from root, so root has to be set first. The folder functions
    // are then steered by these four variables alone, which keeps a test out of the real account.
    FreshFolders()
        : root(MakeTempDir("folders")),
          shared("VXAI_SHARED_DIR", (root / "shared").string()),
          data("XDG_DATA_HOME", (root / "data").string()),
          home("HOME", (root / "home").string()),
          tmp("TMPDIR", (root / "tmp").string()) {
        // Only home and tmp exist at the start. The shared and data folders are left out on
        // purpose, so a test can see that the code under test makes them.
        fs::create_directories(root / "home");
        fs::create_directories(root / "tmp");
    }
    // Must stay declared above the ScopedEnv members: C++ initialises members in declaration
    // order, whatever the order of the initialiser list, and their values read root.
    fs::path root;

private:
    ScopedEnv shared, data, home, tmp;
};

TEST(SearchPathsTest, FreshFoldersAreMadeAndEveryNameIsLoggedOnce) {
    UiHarness ui;
    FreshFolders fresh;
    fs::create_directories(vxai::SharedLookFolder());
    vxai::SearchPathTable table;
    // The capture has to exist before the registration call, since the count below relies on the
    // lines written during that call.
    LogCapture log;
    vxai::RegisterSearchPaths(table, QCoreApplication::applicationFilePath().toStdString());
    // Both outcomes count, a registered name and one whose path was not found. The total therefore
    // shows that each name leaves one line even when its folder is absent on the machine.
    int lines = 0;
    for (const std::string& line : log.lines())
        if (line.find("Registered lookup: ") != std::string::npos || line.find("Path not found: ") != std::string::npos)
            ++lines;
    EXPECT_EQ(lines, 12);
    // Registration makes these folders as well as naming them, starting from a shared folder that
    // the fixture did not create.
    for (const char* name : {"User-showlooks", "User-references", "User-lut", "vxai-showlooks", "vxai-references"})
        EXPECT_TRUE(fs::is_directory(fresh.root / "shared" / name)) << name;
    // The lookup name and the folder name differ here: UserLUTs leads to User-lut. Renaming one
    // does not rename the other.
    EXPECT_EQ(table.get("UserLUTs").path(), Q(fresh.root / "shared" / "User-lut"));
    // The build ships the resource folders and the version file.
    EXPECT_TRUE(QFile::exists(table.get("Misc").filePath("media_unsupported.png")));
    // This entry is a file held in a QDir, so path() is already the whole file name. The entries
    // around it are folders and need filePath() to reach something inside.
    EXPECT_TRUE(QFile::exists(table.get("SharedVersion").path()));
    EXPECT_TRUE(QFile::exists(table.get("OIIO").filePath("config.ocio")));
}

TEST(SearchPathsTest, RegistrationAndLookupCases) {
    UiHarness ui;
    const fs::path dir = MakeTempDir("paths");
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    std::ofstream(dir / "file.txt") << "x";
    vxai::SearchPathTable table;
    LogCapture log;
    // The last argument demands a directory. With it false a plain file is accepted too, as the
    // File cases below show.
    EXPECT_TRUE(table.registerPath("Name", QDir(Q(dir / "a")), true));
    EXPECT_TRUE(log.has("info: Registered lookup: Name with: " + (dir / "a").string()));
    // A duplicate keeps the first.
    EXPECT_FALSE(table.registerPath("Name", QDir(Q(dir / "b")), true));
    EXPECT_TRUE(log.has("warning: Duplicate lookup: Name"));
    EXPECT_EQ(table.get("Name").path(), Q(dir / "a"));
    // A file under a name that must be a directory; accepted without that requirement.
    EXPECT_FALSE(table.registerPath("File", QDir(Q(dir / "file.txt")), true));
    EXPECT_TRUE(log.has("warning: Path not found: " + (dir / "file.txt").string()));
    EXPECT_TRUE(table.registerPath("File", QDir(Q(dir / "file.txt")), false));
    // Dropping the directory requirement does not drop the need to exist: a path with nothing
    // behind it is still refused.
    EXPECT_FALSE(table.registerPath("Missing", QDir(Q(dir / "none")), false));
    // Letter case counts; an unknown name gives the working directory.
    for (const char* name : {"name", "Unknown"}) {
        // A failed lookup gives a usable QDir with the path "." and a warning, not an error. A
        // caller cannot tell a misspelt name from the result's type, only from the path or the
        // log.
        EXPECT_EQ(table.get(name).path(), ".") << name;
        EXPECT_TRUE(log.has(std::string("warning: Lookup not found: ") + name));
    }
    // Name and File remain. The duplicate, the refused file, the missing path and the two failed
    // lookups added nothing.
    EXPECT_EQ(table.entries().size(), 2u);
}

TEST(ApplicationFoldersTest, EachFolderIsMadeOnFirstUseAndFoundAgain) {
    UiHarness ui;
    FreshFolders fresh;
    const fs::path shared = fresh.root / "shared";
    // The folder name ends in the effective user id, so user 1000 gets Vexmere-1000 and two users
    // sharing one temporary directory do not collide.
    const fs::path temp = fresh.root / "tmp" / ("Vexmere-" + std::to_string(geteuid()));
    const fs::path documents = fresh.root / "home" / "Documents";
    struct Case {
        const char* name;
        std::function<QDir()> get;
        fs::path expected;
    };
    // The rows run in order on one set of folders, so later rows find parents that earlier ones
    // made. GetAppConfigFolder is the row that lies under XDG_DATA_HOME and not under the shared
    // folder.
    const Case cases[] = {
        {"GetAppDataFolder", vxai::GetAppDataFolder, shared},
        {"GetUserLookFolder", vxai::GetUserLookFolder, shared / "User-showlooks"},
        {"GetDefaultLookFolder", vxai::GetDefaultLookFolder, shared / "vxai-showlooks"},
        {"GetDefaultAiRefFolder", vxai::GetDefaultAiRefFolder, shared / "vxai-references"},
        {"GetUserReferenceFolder", vxai::GetUserReferenceFolder, shared / "User-references"},
        {"GetUserLutFolder", vxai::GetUserLutFolder, shared / "User-lut"},
        {"GetUserDrxFolder", vxai::GetUserDrxFolder, shared / "User-drx"},
        {"GetAppConfigFolder", vxai::GetAppConfigFolder, fresh.root / "data" / "VexmereAi"},
        {"GetImportedOdtFolder", vxai::GetImportedOdtFolder, shared / "User-ODT"},
        {"GetImportedIdtFolder", vxai::GetImportedIdtFolder, shared / "User-IDT"},
        {"GetTempFolder", vxai::GetTempFolder, temp},
        {"GetTempFcpFolder", vxai::GetTempFcpFolder, temp / "user_fcp"},
        // Documents is missing on a fresh account: it is made with the folder.
        {"GetVexmereProjectFolder", vxai::GetVexmereProjectFolder, documents / "VexmereAi"},
    };
    for (const Case& c : cases) {
        // The first call is the one that may create the folder. The second call below meets an
        // existing folder and must give the same path without throwing.
        const QDir first = c.get();
        EXPECT_EQ(first.path(), Q(c.expected)) << c.name;
        EXPECT_TRUE(fs::is_directory(c.expected)) << c.name;
        EXPECT_EQ(c.get().path(), first.path()) << c.name;
    }
    // The temporary folder is the user's alone.
    struct stat st {};
    // Runs after the loop because GetTempFolder has made the folder there. lstat describes the
    // entry itself, so a symbolic link would not pass on its target's mode. The assertion stops
    // the test before a zeroed st could be read as a result.
    ASSERT_EQ(lstat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(ApplicationFoldersTest, DocumentFolderIsNeverMadeAndDirAsStringKeepsThePath) {
    UiHarness ui;
    FreshFolders fresh;
    EXPECT_EQ(vxai::GetDocumentFolder().path(), Q(fresh.root / "home" / "Documents"));
    // Asking for the document folder leaves the disk alone, unlike GetVexmereProjectFolder, which
    // makes Documents on the way to its own folder.
    EXPECT_FALSE(fs::exists(fresh.root / "home" / "Documents"));
    // The flag decides whether a closing slash is added. The paths need not exist, and the
    // relative one below stays relative.
    EXPECT_EQ(vxai::DirAsString(QDir("/a/b"), true), "/a/b/");
    EXPECT_EQ(vxai::DirAsString(QDir("/a/b"), false), "/a/b");
    EXPECT_EQ(vxai::DirAsString(QDir("rel/dir"), false), "rel/dir");
}

TEST(ApplicationFoldersTest, AFolderThatCannotBeMadeIsNamedInABox) {
    UiHarness ui;
    FreshFolders fresh;
    // The parent has to be there first, because an ofstream does not create directories and would
    // silently write nothing.
    fs::create_directories(fresh.root / "shared");
    // A regular file now occupies the name, so no directory can be made there, whatever rights the
    // user running the test has.
    std::ofstream(fresh.root / "shared" / "User-lut") << "not a folder";
    try {
        vxai::GetUserLutFolder();
        // Reached only if nothing was thrown. FAIL also returns from the test, so the box checks
        // below are skipped in that case.
        FAIL() << "no error";
    } catch (const vxai::FolderUnavailable& e) {
        EXPECT_EQ(e.folder(), Q(fresh.root / "shared" / "User-lut"));
        vxai::ReportFolderUnavailable(e);
    }
    // An assertion and not an expectation, since the lines below index the first box.
    ASSERT_EQ(ui.prompter().boxes().size(), 1u);
    EXPECT_NE(ui.prompter().boxes()[0].text.find((fresh.root / "shared" / "User-lut").string()), std::string::npos);
    EXPECT_EQ(ui.prompter().boxes()[0].icon, 3);
}

TEST(ApplicationFoldersTest, ATemporaryFolderOfAnotherKindIsRefused) {
    UiHarness ui;
    FreshFolders fresh;
    const fs::path temp = fresh.root / "tmp" / ("Vexmere-" + std::to_string(geteuid()));
    const fs::path elsewhere = MakeTempDir("elsewhere");
    // The link leads to a real directory, so a check that follows links would accept it. The
    // refusal shows that the entry itself is examined.
    fs::create_directory_symlink(elsewhere, temp);  // a link planted at the name
    EXPECT_THROW(vxai::GetTempFolder(), vxai::FolderUnavailable);
    // Removes the link and leaves its target, which frees the name for a real directory.
    fs::remove(temp);
    fs::create_directory(temp);
    // Set explicitly because create_directory is subject to the process umask and might give
    // narrower rights. A directory of the user's own with wide rights is repaired, from 0777 to
    // 0700, whereas the link above was refused.
    fs::permissions(temp, fs::perms::all);  // open to everyone: closed again
    EXPECT_EQ(vxai::GetTempFolder().path(), Q(temp));
    EXPECT_EQ(fs::status(temp).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
