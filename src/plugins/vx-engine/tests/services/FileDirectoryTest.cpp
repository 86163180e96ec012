#include "VXEngine/VXFileDirectory.h"

#include "Shared/X01CompressedLUT.h"
#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"
#include "Util/Base64.h"
#include "Util/Compression.h"
#include "Util/ScopedDirInTemp.h"
#include "Util/UUID.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <set>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A look document of `uid` with a 2^3 table; `size` written in place of 2
// gives a payload of the wrong size.
fs::path WriteTableLook(const fs::path& folder, const std::string& file, const std::string& name,
                        const std::string& uid, int size = 2) {
    fs::create_directories(folder);
    const X01LUT table(3, 2);
    X01Doc doc;
    doc.name = name;
    doc.uid = uid;
    doc.lookLUT.value = X01CompressedLUT(table.entries.cbegin(), table.entries.cend(), 3, 2, CompressionAlgorithm::LZ4);
    doc.lookLUT.value->size = size;
    doc.lookLUT.loaded = true;
    const fs::path path = folder / file;
    EXPECT_TRUE(doc.tryExportToFile(path));
    return path;
}

// Only what can be used is listed, and promptly: a FIFO named like a document
// (or a link to one) never blocks the listing, which runs under the
// directory's lock; a document whose LUT does not decode to its size, or a
// transform whose shaper does not, is left out, so that of two documents of
// one UID the sound one is found.
TEST(VXFileDirectory, ListsOnlyRegularFilesWithUsableTables) {
    ScopedDirInTemp root;
    const fs::path idt = root.path() / VXResourceIDT;
    fs::create_directories(idt);
    const std::string fifo = (idt / "pipe.x01").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(idt / "pipe.x01", idt / "link.x01");
    const std::string broken = "<XL_ND>3</XL_ND><XL_S>9</XL_S><XL_C>3</XL_C><XL_LD>AAAA</XL_LD>";
    std::ofstream(idt / "a.x01") << "<?xml version=\"1.0\"?>\n<x01Doc><NAME>Dup A (broken)</NAME><UID>" << kA
                                  << "</UID><XLK3>" << broken << "</XLK3></x01Doc>\n";
    WriteTableLook(idt, "b.x01", "Dup B (sound)", kA);
    WriteTableLook(idt, "c.x01", "Wrong size", GenerateUUID(), 3);
    std::string shaped = [&] {
        std::ifstream in(WriteTableLook(idt, "d.x01", "Broken shaper", kB));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    shaped.insert(shaped.rfind("</x01Doc>"),
                  "<XPLK3><XL_ND>1</XL_ND><XL_S>1024</XL_S><XL_C>1</XL_C><XL_LD>AAAA</XL_LD></XPLK3>");
    std::ofstream(idt / "d.x01") << shaped;

    VXFileDirectory directory(root.path());
    auto listing = std::async(std::launch::async, [&] { return directory.X01ForResourcePath(VXResourceIDT); });
    bool prompt = true;
    // A listing stuck in the FIFO's open is let go by a writer, so that the
    // test ends either way.
    for (int i = 0; i < 20 && listing.wait_for(std::chrono::seconds(i == 0 ? 10 : 1)) != std::future_status::ready;
         ++i) {
        prompt = false;
        if (const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
    }
    ASSERT_TRUE(prompt) << "the listing waited on a FIFO";
    const auto list = listing.get();
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0]->name(), "Dup B (sound)");
    EXPECT_EQ(directory.X01WithUIDString(kA, VXResourceIDT)->URL(), idt / "b.x01");
    EXPECT_FALSE(directory.X01WithUIDString(kB, VXResourceIDT));
}

// The listing tells sound payloads from broken ones without decoding the
// tables (by the sizes LZ4 frames and xz indexes state, deflate through a
// window): each codec's sound 9^3 payload is listed, and none of the broken
// ones (cut, two tables end to end, a NaN in a deflate table). An xz stream
// with other bytes behind it reads as the decoder reads it: listed.
TEST(VXFileDirectory, ListsDocumentsWhosePayloadsDecodeToTheirTables) {
    ScopedDirInTemp root;
    const fs::path idt = root.path() / VXResourceIDT;
    fs::create_directories(idt);
    const X01LUT table(3, 9);
    const std::vector<glm::vec3> rgb = table.rgbData();
    std::vector<std::byte> raw(rgb.size() * sizeof(glm::vec3));
    std::memcpy(raw.data(), rgb.data(), raw.size());
    std::vector<std::byte> nan = raw;
    const float bad = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(nan.data() + 40 * 12 + 4, &bad, sizeof bad);
    const auto packed = [&](CompressionAlgorithm alg, const std::vector<std::byte>& bytes) {
        return *compress(alg, bytes);
    };
    const auto twice = [](std::vector<std::byte> b) {
        const std::size_t n = b.size();
        b.insert(b.end(), b.begin(), b.begin() + std::ptrdiff_t(n));
        return b;
    };
    const auto cut = [](std::vector<std::byte> b, std::size_t n) {
        b.erase(b.end() - std::ptrdiff_t(std::min(n, b.size())), b.end());
        return b;
    };
    const auto lz4 = packed(CompressionAlgorithm::LZ4, raw), xz = packed(CompressionAlgorithm::LZMA, raw),
               deflate = packed(CompressionAlgorithm::Deflate, raw);
    std::vector<std::byte> xzTail = xz;
    for (char c : std::string("tail")) xzTail.push_back(std::byte(c));
    struct Case {
        const char* name;
        int code;
        std::vector<std::byte> payload;
        bool listed;
    } cases[] = {
        {"lz4", 1, lz4, true},
        {"lz4 twice", 1, twice(lz4), false},
        {"lz4 cut", 1, cut(lz4, 6), false},
        {"xz", 3, xz, true},
        {"xz twice", 3, twice(xz), false},
        {"xz cut", 3, cut(xz, 12), false},
        {"xz and other bytes", 3, xzTail, true},
        {"deflate", 4, deflate, true},
        {"deflate cut", 4, cut(deflate, 8), false},
        {"deflate twice", 4, packed(CompressionAlgorithm::Deflate, twice(raw)), false},
        {"deflate nan", 4, packed(CompressionAlgorithm::Deflate, nan), false},
    };
    std::set<std::string> expected;
    for (const Case& c : cases) {
        std::ofstream(idt / (std::string(c.name) + ".x01"))
            << "<?xml version=\"1.0\"?>\n<x01Doc><NAME>" << c.name << "</NAME><UID>" << GenerateUUID()
            << "</UID><XLK3><XL_ND>3</XL_ND><XL_S>9</XL_S><XL_C>" << c.code << "</XL_C><XL_LD>"
            << base64encode(c.payload) << "</XL_LD></XLK3></x01Doc>\n";
        if (c.listed) expected.insert(c.name);
    }
    VXFileDirectory directory(root.path());
    std::set<std::string> listed;
    for (const auto& file : *directory.X01ForResourcePath(VXResourceIDT)) listed.insert(file->name());
    EXPECT_EQ(listed, expected);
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
