// The start-up scan of the look folders, against xmllint's reading of the
// same test-made files.

#include "UiHarness.h"

#include "ui/library/PreParseReferenceFolders.h"

#include "Shared/X01Doc.h"
#include "VxaiTesting/TestEnvironment.h"
#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

using namespace vxai::testing;
namespace fs = std::filesystem;

namespace {

// Returns the UID that the file carries, which the tests later use as the key into the scan's
// table. Without a `uid` argument the document keeps the one it has of its own; passing one lets
// two files share a UID.
std::string WriteLook(const fs::path& file, const std::string& name, const std::string& uid = {}) {
    vxai::X01Doc doc;
    doc.name = name;
    if (!uid.empty()) doc.uid = uid;
    if (file.extension() == ".x02" || file.extension() == ".X02") doc.refText = "{}";
    doc.exportToFile(file);
    return doc.uid;
}

// Comparing sets of bare names keeps the checks independent of the order in which the folder is
// read.
std::set<std::string> FileNames(const std::vector<fs::path>& files) {
    std::set<std::string> names;
    for (const fs::path& f : files) names.insert(f.filename().string());
    return names;
}

// The UIDs that xmllint reads from the ".x01" files directly inside `dir`.
std::set<std::string> XmllintUids(const fs::path& dir) {
    // `-maxdepth 1` leaves out "sub/D.x01" and `-iname` takes in "B.X01". find runs the echo only
    // after an xmllint that succeeded, so the broken file adds no UID; the echo puts each UID on a
    // line of its own, and blank lines are skipped below.
    const auto r = RunCommand("find '" + dir.string() +
                              "' -maxdepth 1 -type f -iname '*.x01' -exec xmllint --xpath 'string(//UID)' {} \\; "
                              "-exec echo \\; 2>/dev/null");
    std::set<std::string> uids;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) uids.insert(line);
    return uids;
}

// Two folders with one case each: A and B differ in the case of their extension, C is a reference,
// D lies one level too deep, E cannot be parsed, and Mine.x01 repeats the UID of A.
class FolderScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiApplication();
        root = MakeTempDir("scan");
        library = root / "Showlook";
        user = root / "UserShowlooks";
        fs::create_directories(library / "sub");
        fs::create_directories(user);
        a = WriteLook(library / "A.x01", "Alpha");
        b = WriteLook(library / "B.X01", "Beta");
        c = WriteLook(library / "C.x02", "Gamma");
        WriteLook(library / "sub" / "D.x01", "Delta");
        // The UID element is never closed, so no XML parser accepts the file. The temporary stream
        // closes at the end of the statement, which puts the text on disk before a scan.
        std::ofstream(user / "E.x01") << "<x01Doc><UID>broken";
        // Passing `a` makes this a second document with Alpha's UID, so `shared` equals `a`.
        shared = WriteLook(user / "Mine.x01", "My copy of Alpha", a);
        f = WriteLook(user / "F.x01", "Foxtrot");
    }

    QDir dir(const fs::path& p) const { return QDir(QString::fromStdString(p.string())); }

    fs::path root, library, user;
    std::string a, b, c, shared, f;
};

TEST_F(FolderScanTest, ListsOnlyTheFolderItselfWithoutRegardToCase) {
    EXPECT_EQ(FileNames(vxai::GetX01FilesFromPath(dir(library), false)), (std::set<std::string>{"A.x01", "B.X01"}));
    EXPECT_EQ(FileNames(vxai::GetX01FilesFromPath(dir(library), true)), std::set<std::string>{"C.x02"});
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(vxai::GetX01FilesFromPath(dir(root / "missing"), false).empty());
    for (const fs::path& file : vxai::GetX01FilesFromPath(dir(library), false)) EXPECT_EQ(file.parent_path(), library);
}

TEST_F(FolderScanTest, TheTableHoldsEveryReadableDocumentByUid) {
    // The capture has to exist before the scan, or the warning about E.x01 would be missed.
    LogCapture log;
    const auto table = vxai::PreParseLookFolders(dir(library), dir(user), false);
    // The union counts a UID found in both folders once: {A, B} from the library and {A, F} from
    // the user make 3.
    std::set<std::string> expected = XmllintUids(library);
    const std::set<std::string> fromUser = XmllintUids(user);
    expected.insert(fromUser.begin(), fromUser.end());
    ASSERT_EQ(expected.size(), 3u);  // A (in both), B, F; E does not read
    std::set<std::string> keys;
    for (const auto& [uid, meta] : table) {
        keys.insert(uid);
        EXPECT_EQ(meta.uid, uid);
        EXPECT_EQ(meta.loadState, 1) << uid;
    }
    EXPECT_EQ(keys, expected);
    EXPECT_FALSE(table.at(b).isUserLook);
    EXPECT_TRUE(table.at(f).isUserLook);
    EXPECT_EQ(table.at(b).name, "Beta");
    // The user's copy wins over the library's, and says so.
    EXPECT_EQ(table.at(a).name, "My copy of Alpha");
    EXPECT_TRUE(table.at(a).isUserLook);
    // The unreadable file is named in a warning, not dropped silently.
    EXPECT_NE(log.text().find("E.x01"), std::string::npos);
}

TEST_F(FolderScanTest, TheDuplicateResolvesTheSameWayEveryRun) {
    // A winner that hung on timing or reading order could pass one run by luck, so the scan is
    // repeated; the run number in the message tells when it first differed.
    for (int run = 0; run < 20; ++run) {
        const auto table = vxai::PreParseLookFolders(dir(library), dir(user), false);
        ASSERT_EQ(table.size(), 3u) << run;
        ASSERT_EQ(table.at(a).path, user / "Mine.x01") << run;
    }
}

TEST_F(FolderScanTest, MissingFoldersAndReferences) {
    const auto onlyLibrary = vxai::PreParseLookFolders(dir(library), dir(root / "missing"), false);
    EXPECT_EQ(onlyLibrary.size(), 2u);
    // Without the user's folder nothing overrides the library, so A's UID leads to Alpha again.
    EXPECT_EQ(onlyLibrary.at(a).name, "Alpha");
    EXPECT_TRUE(vxai::PreParseLookFolders(std::nullopt, std::nullopt, false).empty());
    // With the flag set only the ".x02" files count, which leaves C alone.
    const auto references = vxai::PreParseLookFolders(dir(library), dir(user), true);
    ASSERT_EQ(references.size(), 1u);
    EXPECT_EQ(references.at(c).name, "Gamma");
}

TEST(FolderScanRegisteredTest, AnUnregisteredFolderIsNotTheWorkingFolder) {
    UiApplication();
    // A look in the working folder must not be found through a name that is not registered.
    const fs::path work = MakeTempDir("cwd");
    WriteLook(work / "Stray.x01", "Stray");
    // The working folder belongs to the whole process, so it is put back straight after the scan
    // and before the checks.
    const fs::path previous = fs::current_path();
    fs::current_path(work);
    const auto table = vxai::PreParseReferenceFolders(false);
    fs::current_path(previous);
    for (const auto& [uid, meta] : table) EXPECT_NE(meta.name, "Stray");
}

}  // namespace
