#include "VXEngine/VXFileDirectory.h"

#include "Shared/X01Doc.h"
#include "Util/ScopedDirInTemp.h"
#include "Util/UUID.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

namespace vxai::vxengine {
namespace {

namespace fs = std::filesystem;

fs::path WriteLook(const fs::path& folder, const std::string& file, const std::string& name,
                   const std::string& uid, std::vector<std::string> categories = {}) {
    fs::create_directories(folder);
    X01Doc doc;
    doc.name = name;
    doc.uid = uid;
    doc.categories = std::move(categories);
    const fs::path path = folder / file;
    EXPECT_TRUE(doc.tryExportToFile(path));
    return path;
}

const std::string kA = "2971BD49-79FA-4487-A0DF-6F8E0719C7CB";
const std::string kB = "9CD7E73C-32DE-4EED-A9D9-07FB451BA422";

TEST(VXFileDirectory, ListsOneSubFolderOnceSortedByName) {
    ScopedDirInTemp root;
    const fs::path looks = root.path() / VXResourceCMShowLooks;
    WriteLook(looks, "b.x01", "beta", kA, {"Warm", "film"});
    WriteLook(looks, "a.x01", "Alpha", kB, {"cool"});
    // Documents by content but not by extension: the resource cache would take
    // them for .cube files, so no menu offers them.
    WriteLook(looks, "upper.X01", "Upper", GenerateUUID());
    WriteLook(looks, "other.look", "Other", GenerateUUID());
    WriteLook(looks, ".hidden.x01", "Hidden", GenerateUUID());
    std::ofstream(looks / "junk.x01") << "not a look";
    fs::create_directories(looks / "sub");
    WriteLook(looks / "sub", "deep.x01", "Deep", GenerateUUID());

    VXFileDirectory directory(root.path());
    const auto list = directory.X01ForResourcePath(VXResourceCMShowLooks);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0]->name(), "Alpha");
    EXPECT_EQ((*list)[1]->name(), "beta");
    EXPECT_EQ((*list)[1]->URL(), looks / "b.x01");
    // Lower-case UUID texts find the upper-case UID.
    std::string lower = kA;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(directory.X01WithUIDString(lower, VXResourceCMShowLooks), (*list)[1]);
    EXPECT_EQ(directory.categoriesForX01ForResourcePath(VXResourceCMShowLooks),
              (std::vector<std::string>{"cool", "film", "Warm"}));
    EXPECT_EQ(directory.X01ForCategory("film", VXResourceCMShowLooks).size(), 1u);

    // Never refreshed: a later file is not seen; the list is the same snapshot.
    WriteLook(looks, "c.x01", "Gamma", GenerateUUID());
    EXPECT_EQ(directory.X01ForResourcePath(VXResourceCMShowLooks), list);
    // A missing folder stays empty after it is made.
    EXPECT_TRUE(directory.X01ForResourcePath(VXResourceODT)->empty());
    WriteLook(root.path() / VXResourceODT, "o.x01", "Out", GenerateUUID());
    EXPECT_TRUE(directory.X01ForResourcePath(VXResourceODT)->empty());
}

TEST(VXFileDirectory, MalformedUIDIsNeverFound) {
    ScopedDirInTemp root;
    WriteLook(root.path() / VXResourceIDT, "bad.x01", "Bad", "not-a-uuid");
    VXFileDirectory directory(root.path());
    const auto list = directory.X01ForResourcePath(VXResourceIDT);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_TRUE(CanonicalUUID((*list)[0]->UID()));  // a random UID was given
    for (const char* text : {"not-a-uuid", "", "2971BD49-79FA-4487-A0DF-6F8E0719C7C", "2971BD49+79FA-4487-A0DF-6F8E0719C7CB"}) {
        EXPECT_FALSE(directory.X01WithUIDString(text, VXResourceIDT)) << text;
        EXPECT_FALSE(directory.hasFileWithUUIDString(text)) << text;
    }
}

TEST(VXFileDirectory, SharedFilesWinOverUserFiles) {
    ScopedDirInTemp root;
    const fs::path shared = WriteLook(root.path() / VXResourceCMNegativeGamut, "n.x01", "Neg", kA);
    VXFileDirectory directory(root.path());
    auto userSame = std::make_shared<const VXFile>(root.path() / "user.x01", "User", kA, std::nullopt);
    auto userOther = std::make_shared<const VXFile>(root.path() / "other.x01", "Other", kB, std::nullopt);
    auto userOtherCopy = std::make_shared<const VXFile>(root.path() / "other.x01", "Copy", kB, std::nullopt);
    auto userOtherPath = std::make_shared<const VXFile>(root.path() / "other2.x01", "Other2", kB, std::nullopt);
    directory.addUserFile(userSame);
    directory.addUserFile(userOther);
    directory.addUserFile(userOtherCopy);  // equal record: not added twice
    directory.addUserFile(userOtherPath);  // same UID, other URL: a different record
    directory.addUserFile(nullptr);

    // Before the sub-folder is listed, only the user file is known.
    EXPECT_EQ(directory.userFileWithUUIDString(kA), userSame);
    directory.addResourcesAtPath(VXResourceCMNegativeGamut);
    const auto sharedFile = directory.X01WithUIDString(kA, VXResourceCMNegativeGamut);
    ASSERT_TRUE(sharedFile);
    EXPECT_EQ(directory.userFileWithUUIDString(kA), sharedFile);
    EXPECT_EQ(directory.preferredFileWithUUIDString(kA), sharedFile);
    // A file of any listed sub-folder serves another stage's path too.
    EXPECT_EQ(directory.preferredFileWithUUIDString(kA, VXResourceCMContrast), sharedFile);
    EXPECT_TRUE(directory.isResourceUUIDString(kA));
    EXPECT_FALSE(directory.isResourceUUIDString(kB));
    EXPECT_EQ(directory.userFileWithUUIDString(kB), userOther);
    EXPECT_EQ(directory.preferredFileWithURL(shared), sharedFile);
    EXPECT_EQ(directory.userFileWithURL(root.path() / "other2.x01"), userOtherPath);
    EXPECT_FALSE(directory.preferredFileWithURL(root.path() / "nowhere.x01"));

    EXPECT_TRUE(*userOther == *userOtherCopy);
    EXPECT_FALSE(*userOther == *userOtherPath);
    VXFile fromURL(root.path() / "My Look.x01");
    EXPECT_EQ(fromURL.name(), "My Look");
    EXPECT_TRUE(CanonicalUUID(fromURL.UID()));
    EXPECT_FALSE(fromURL.categories());
}

TEST(VXFileDirectory, SharedDirectoryIsUnderTheSharedFolder) {
    const fs::path url = VXFileDirectory::resourcesURL();
    EXPECT_EQ(url.filename(), "Vexmere_X01s");
    EXPECT_EQ(url.parent_path().filename(), "vxai-shared");
    EXPECT_EQ(&VXFileDirectory::sharedDirectory(), &VXFileDirectory::sharedDirectory());
}

// Documents whose texts the desktop would refuse are listed: the plug-ins
// read "yes" flags, an empty INTENT and unparsable numbers.
TEST(VXFileDirectory, ListsDocumentsWithLenientTexts) {
    ScopedDirInTemp root;
    const fs::path looks = root.path() / VXResourceCMShowLooks;
    fs::create_directories(looks);
    std::ofstream(looks / "lenient.x01")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<x01Doc><MWCM>yes</MWCM><NAME>Lenient</NAME><UID>" << kA
        << "</UID><INTENT></INTENT><SAT_F>T</SAT_F><CRNCH>abc</CRNCH><XLK3><XL_ND>3</XL_ND></XLK3></x01Doc>\n";
    VXFileDirectory directory(root.path());
    const auto list = directory.X01ForResourcePath(VXResourceCMShowLooks);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0]->name(), "Lenient");
    EXPECT_EQ(directory.X01WithUIDString(kA, VXResourceCMShowLooks), (*list)[0]);
}

TEST(VXFileDirectory, ApplicationURLFromThePath) {
    ScopedDirInTemp bin;
    const char* saved = std::getenv("PATH");
    const std::string old = saved ? saved : "";
    const fs::path program = bin.path() / "VexmereV3";
    std::ofstream(program) << "#!/bin/sh\n";
    setenv("PATH", ("/nonexistent:" + bin.path().string()).c_str(), 1);
    EXPECT_EQ(VXFileDirectory::applicationURL(), fs::path(VXFileDirectory::kDefaultApplicationPath));  // not executable
    fs::permissions(program, fs::perms::owner_all);
    EXPECT_EQ(VXFileDirectory::applicationURL(), program);
    setenv("PATH", old.c_str(), 1);
}

}  // namespace
}  // namespace vxai::vxengine
