/*
 * Covers the folder listings, the ancestor test and the small helpers that create, remove, name
 * and split paths. The ListingTest fixture builds a folder with files, links and a socket, and the
 * listings run on it; the other tests make their own temporary folders. Names turns results into
 * paths relative to that folder, and Sorted removes the dependence on directory order. Much of the
 * checking is about which calls follow links, and which return false or nothing where others
 * throw.
 */
#include "Util/Filesystem.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// An existing file is overwritten. The parent folder must exist, as a stream that fails to open
// reports nothing here.
void Touch(const fs::path& p, const std::string& content = "x") { std::ofstream(p) << content; }

// lexically_relative works on the text alone and resolves no links, so a file reached through
// link-to-sub keeps that name in the result.
std::vector<std::string> Names(const std::vector<fs::path>& paths, const fs::path& base) {
    std::vector<std::string> names;
    for (const auto& p : paths) names.push_back(p.lexically_relative(base).string());
    return names;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// A folder with one of every kind of entry the listings must tell apart:
//   a.txt b.png  sub/ (c.txt, deeper/d.png)  socket  broken-link  link-to-sub  link-to-file
class ListingTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = vxai::testing::MakeTempDir("listing");
        Touch(dir / "a.txt");
        Touch(dir / "b.png");
        fs::create_directories(dir / "sub" / "deeper");
        Touch(dir / "sub" / "c.txt");
        Touch(dir / "sub" / "deeper" / "d.png");
        // "missing" is never created, so this link stays broken.
        fs::create_symlink(dir / "missing", dir / "broken-link");
        fs::create_directory_symlink(dir / "sub", dir / "link-to-sub");
        fs::create_symlink(dir / "a.txt", dir / "link-to-file");
        MakeSocket(dir / "socket");
    }
    // GoogleTest calls TearDown even after a fatal failure in SetUp, when the socket may not have
    // been opened; -1 marks that case.
    void TearDown() override {
        if (socketFd >= 0) close(socketFd);
    }
    // The ASSERT macros return from the function they stand in, so it has to return void. A
    // failure here also keeps the test body from running.
    void MakeSocket(const fs::path& p) {
        socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socketFd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path is a short fixed array. The strict comparison leaves room for the final zero
        // that strcpy writes; a very long temporary path fails here instead of running past the
        // array.
        ASSERT_LT(p.string().size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, p.c_str());
        // Binding is what creates the entry in the folder.
        ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    fs::path dir;
    int socketFd = -1;
};

TEST_F(ListingTest, FlatListingTakesEveryNonFolderEntry) {
    // What counts is the type after following links: link-to-sub leads to a folder and is left
    // out, while the broken link and the socket are no folders and stay in.
    EXPECT_EQ(Sorted(Names(vxai::list_files_in_directory(dir, {}), dir)),
              (std::vector<std::string>{"a.txt", "b.png", "broken-link", "link-to-file", "socket"}));
    auto png = [](const fs::path& p) { return p.extension() == ".png"; };
    EXPECT_EQ(Names(vxai::list_files_in_directory(dir, png), dir), (std::vector<std::string>{"b.png"}));
    // A missing folder, or a file in its place, gives an empty list and no exception.
    EXPECT_TRUE(vxai::list_files_in_directory(dir / "missing", {}).empty());
    EXPECT_TRUE(vxai::list_files_in_directory(dir / "a.txt", {}).empty());
}

TEST_F(ListingTest, RecursiveListingTakesRegularFilesOwnFolderFirst) {
    // Unlike the flat listing this one takes regular files only, so the socket and the broken link
    // drop out. Three files of the folder itself plus two below each of sub and link-to-sub make
    // seven.
    std::vector<std::string> names = Names(vxai::list_files_in_directory_recurisve(dir, {}), dir);
    // The folder's own files (listing order is the platform's), then each
    // sub-folder's, depth first; link-to-sub is listed like a folder.
    ASSERT_EQ(names.size(), 7u) << ::testing::PrintToString(names);
    EXPECT_EQ(Sorted({names.begin(), names.begin() + 3}),
              (std::vector<std::string>{"a.txt", "b.png", "link-to-file"}));
    EXPECT_EQ(Sorted({names.begin() + 3, names.end()}),
              (std::vector<std::string>{"link-to-sub/c.txt", "link-to-sub/deeper/d.png", "sub/c.txt",
                                        "sub/deeper/d.png"}));
    for (std::string prefix : {"sub/", "link-to-sub/"}) {
        auto first = std::find_if(names.begin(), names.end(), [&](auto& n) { return n.rfind(prefix, 0) == 0; });
        // The iterator is dereferenced next, so a prefix that was not found must end the test
        // here.
        ASSERT_NE(first, names.end());
        EXPECT_EQ(*first, prefix + "c.txt") << "a folder's own files come before its sub-folders'";
    }
    auto png = [](const fs::path& p) { return p.extension() == ".png"; };
    EXPECT_EQ(Sorted(Names(vxai::list_files_in_directory_recurisve(dir, png), dir)),
              (std::vector<std::string>{"b.png", "link-to-sub/deeper/d.png", "sub/deeper/d.png"}));
    EXPECT_TRUE(vxai::list_files_in_directory_recurisve(dir / "missing", {}).empty());
    EXPECT_TRUE(vxai::list_files_in_directory_recurisve(dir / "a.txt", {}).empty());
}

TEST(FilesystemTest, RecursiveListingEndsOnLinkLoops) {
    const fs::path dir = vxai::testing::MakeTempDir("loop");
    fs::create_directories(dir / "x" / "y");
    Touch(dir / "top.txt");
    Touch(dir / "x" / "y" / "leaf.txt");
    fs::create_directory_symlink(dir, dir / "x" / "y" / "back-to-top");
    // Both links lead back to a folder that contains them, so following them blindly would give
    // x/self/self and so on without end. In the fixture above, sub is listed again through
    // link-to-sub; a rule that skipped every folder seen before would therefore break that test.
    fs::create_directory_symlink(dir / "x", dir / "x" / "self");
    EXPECT_EQ(Sorted(Names(vxai::list_files_in_directory_recurisve(dir, {}), dir)),
              (std::vector<std::string>{"top.txt", "x/y/leaf.txt"}));
}

TEST(FilesystemTest, IsAncestor) {
    const fs::path dir = vxai::testing::MakeTempDir("ancestor");
    const fs::path outside = vxai::testing::MakeTempDir("outside");
    fs::create_directories(dir / "a" / "b");
    Touch(dir / "a" / "b" / "f.txt");
    Touch(dir / "file");
    fs::create_directory_symlink(outside, dir / "a" / "escape");
    fs::create_directory_symlink(dir / "a" / "b", outside / "into-b");

    struct Case {
        fs::path ancestor, descendant;
        bool expected;
    };
    // Both paths are compared after links and ".." are resolved, so the spelling does not decide.
    // The last two rows have a missing descendant and still give false: an ancestor that is no
    // folder settles the answer first.
    const Case cases[] = {
        {dir, dir / "a", true},
        {dir, dir / "a" / "b" / "f.txt", true},
        {dir / "a", dir / "a", false},  // not its own ancestor
        {dir / "a" / "b", dir / "a", false},
        {"/", dir / "a" / "b", true},
        {"/", "/", false},
        {dir, dir / "a" / "escape", false},  // resolves outside
        {dir / "a", outside / "into-b", true},  // resolves inside
        {dir / "a" / ".." / "a", dir / "a" / "b", true},
        {dir / "file", dir / "does-not-exist", false},  // a file is nobody's ancestor
        {dir / "missing", dir / "does-not-exist", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vxai::is_ancestor(c.ancestor, c.descendant), c.expected) << c.ancestor << " / " << c.descendant;
    // With a real folder as ancestor the descendant has to be resolved, and a missing one throws.
    EXPECT_THROW(vxai::is_ancestor(dir, dir / "does-not-exist"), fs::filesystem_error);
}

TEST(FilesystemTest, CreateAndRemoveHelpers) {
    const fs::path dir = vxai::testing::MakeTempDir("helpers");
    Touch(dir / "file", "keep me");
    fs::create_directory(dir / "folder");
    Touch(dir / "folder" / "inner");

    // create_folder answers whether a folder is there afterwards: false for a file in the way,
    // true for an existing folder. It makes one level only and throws when the parent is missing.
    EXPECT_FALSE(vxai::create_folder(dir / "file"));
    EXPECT_TRUE(fs::is_regular_file(dir / "file"));
    EXPECT_TRUE(vxai::create_folder(dir / "folder"));
    EXPECT_TRUE(vxai::create_folder(dir / "new"));
    EXPECT_TRUE(fs::is_directory(dir / "new"));
    EXPECT_THROW(vxai::create_folder(dir / "no" / "parent"), fs::filesystem_error);

    EXPECT_TRUE(vxai::create_folders(dir / "x" / "y" / "z"));
    // create_folders answers whether it made something, so the second call gives false although
    // the folder exists. A file in the way throws here, where create_folder returns false.
    EXPECT_FALSE(vxai::create_folders(dir / "x" / "y" / "z"));
    EXPECT_THROW(vxai::create_folders(dir / "file"), fs::filesystem_error);

    EXPECT_TRUE(vxai::is_file(dir / "file"));
    EXPECT_FALSE(vxai::is_file(dir / "folder"));
    EXPECT_TRUE(vxai::is_folder(dir / "folder"));
    EXPECT_FALSE(vxai::is_folder(dir / "file"));
    EXPECT_FALSE(vxai::is_file(dir / "missing"));

    // Each remove helper refuses the other kind of entry and returns false for a missing one,
    // without an exception.
    EXPECT_FALSE(vxai::remove_folder(dir / "file"));
    EXPECT_TRUE(fs::exists(dir / "file"));
    EXPECT_FALSE(vxai::remove_folder(dir / "missing"));
    // The folder still holds "inner", so its content goes with it.
    EXPECT_TRUE(vxai::remove_folder(dir / "folder"));
    EXPECT_FALSE(fs::exists(dir / "folder"));

    fs::create_symlink(dir / "file", dir / "link");
    EXPECT_TRUE(vxai::remove_file(dir / "link"));
    // symlink_status looks at the link itself, where a plain exists would follow it to the target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
    EXPECT_TRUE(fs::exists(dir / "file")) << "the link is removed, not its target";
    EXPECT_FALSE(vxai::remove_file(dir / "x"));
    EXPECT_TRUE(fs::exists(dir / "x"));
    EXPECT_FALSE(vxai::remove_file(dir / "missing"));
    EXPECT_TRUE(vxai::remove_file(dir / "file"));
    EXPECT_FALSE(fs::exists(dir / "file"));
}

TEST(FilesystemTest, UniqueFileNames) {
    const fs::path dir = vxai::testing::MakeTempDir("unique");
    for (const char* name : {"x.png", "x_1.png", "a.b.txt", "photo", "photo_1", "photo_2"}) Touch(dir / name);
    struct Case {
        const char* in;
        const char* out;
    };
    // The number goes before the last extension and is the first one free: x.png and x_1.png are
    // taken, so x_2.png follows. A name without an extension gets it at the end.
    const Case cases[] = {
        {"free.png", "free.png"}, {"x.png", "x_2.png"}, {"a.b.txt", "a.b_1.txt"}, {"photo", "photo_3"},
    };
    for (const Case& c : cases) EXPECT_EQ(vxai::create_unique_file_name2(dir / c.in), dir / c.out) << c.in;
}

TEST(FilesystemTest, NoexceptHelpers) {
    struct PartCase {
        fs::path in;
        std::optional<fs::path> parent, name;
    };
    // nullopt stands where the standard functions return an empty path. A trailing slash leaves no
    // file name, and "/" is its own parent.
    const PartCase cases[] = {
        {"/a/b.txt", fs::path("/a"), fs::path("b.txt")},
        {"dir/", fs::path("dir"), std::nullopt},
        {"single", std::nullopt, fs::path("single")},
        {"/", fs::path("/"), std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const PartCase& c : cases) {
        EXPECT_EQ(vxai::parent_path_noexcept(c.in), c.parent) << c.in;
        EXPECT_EQ(vxai::filename_noexcept(c.in), c.name) << c.in;
    }
    const fs::path dir = vxai::testing::MakeTempDir("noexcept");
    Touch(dir / "file");
    EXPECT_TRUE(vxai::exists_noexcept(dir / "file"));
    EXPECT_TRUE(vxai::exists_noexcept(dir));
    EXPECT_FALSE(vxai::exists_noexcept(dir / "missing"));
    // A path that goes through a plain file counts as missing.
    EXPECT_FALSE(vxai::exists_noexcept(dir / "file" / "below-a-file"));
    EXPECT_FALSE(vxai::exists_noexcept(std::string(5000, 'n')));  // name too long: an error, not a throw
    // C3 BC is the UTF-8 form of one accented letter; its bytes and the space must come through
    // unchanged.
    EXPECT_EQ(vxai::to_string(fs::path("/tmp/Gr\xC3\xBCn Look/a.x01")), "/tmp/Gr\xC3\xBCn Look/a.x01");
}

}  // namespace
