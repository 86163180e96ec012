/*
 * Checks that a write replaces a file completely or leaves its old content, and that reads return
 * the exact bytes or an empty result. Each test works in its own temporary folder, writes through
 * WriteToFile or WriteFileAtomically, and verifies with plain streams (Slurp) so that an error in
 * the library's reader cannot hide one in its writer. Entries then lists the folder to show that
 * no temporary file stayed behind. Failures are provoked with missing folders, link loops,
 * /dev/full, permissions and a file-size limit, and threads test that readers see whole files.
 */
#include "VxaiTesting/TestHelpers.h"

#include "Util/FileUtils.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>

#include <atomic>
#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The conversion to std::byte keeps the bit pattern even where char is signed: '\xff' becomes
// 0xff. The output needs its full size first, as transform does not grow it.
std::vector<std::byte> Bytes(const std::string& s) {
    std::vector<std::byte> out(s.size());
    std::transform(s.begin(), s.end(), out.begin(), [](char c) { return std::byte(c); });
    return out;
}

// A file that cannot be opened also reads as "", so this alone does not tell a missing file from
// an empty one.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Directory order is unspecified, hence the sort. Hidden names are listed too, so a leftover
// temporary file shows up even if its name starts with a dot.
std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileUtilsTest, WriteThenReadRoundTrips) {
    const fs::path dir = vxai::testing::MakeTempDir("roundtrip");
    std::string binary;
    // As 131 is odd, each run of 256 steps yields every byte value once, zeros and line ends
    // included. The length, 196615, is no multiple of 65536, so reading in blocks of a power of
    // two ends on a partial block.
    for (int i = 0; i < 3 * 65536 + 7; ++i) binary.push_back(static_cast<char>((i * 131) & 0xff));
    struct Case {
        std::string name;
        std::string content;
    };
    // The row with zero bytes needs its explicit length of 4, since a plain literal would end at
    // the first zero. The 250-character name plus ".span" is exactly 255, which leaves no room to
    // form a temporary name by adding a suffix.
    const Case cases[] = {
        {"empty", ""},
        {"text", "line one\nline two\r\n"},
        {"zeros and high bytes", std::string("\0\xff\0\x80", 4)},
        {"large binary", binary},
        {std::string(250, 'n'), "a name near NAME_MAX (255 with \".span\")"},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / c.name).string();
        ASSERT_TRUE(vxai::WriteToFile(c.content, path)) << c.name;
        EXPECT_EQ(Slurp(path), c.content) << c.name;
        EXPECT_EQ(vxai::ReadFileIntoString(path, true), c.content) << c.name;
        EXPECT_EQ(vxai::ReadFileIntoString(path, false), c.content) << c.name;
        auto bytes = vxai::ReadFileIntoByteVector(path);
        ASSERT_TRUE(bytes.has_value()) << c.name;  // an empty file is an empty vector, not a failure
        EXPECT_EQ(*bytes, Bytes(c.content)) << c.name;
        // The vector from Bytes lives until the end of this full expression, so the span stays
        // valid during the write.
        ASSERT_TRUE(vxai::WriteToFile(std::span<const std::byte>(Bytes(c.content)), path + ".span"));
        EXPECT_EQ(Slurp(path + ".span"), c.content) << c.name;
    }
    // A shorter write replaces all of a longer file; an empty span empties it.
    const std::string path = (dir / "shrinking").string();
    ASSERT_TRUE(vxai::WriteToFile(binary, path));
    ASSERT_TRUE(vxai::WriteToFile(std::string("short"), path));
    EXPECT_EQ(Slurp(path), "short");
    ASSERT_TRUE(vxai::WriteToFile(std::span<const std::byte>(), path));
    EXPECT_EQ(fs::file_size(path), 0u);
    // Five cases with two files each, plus "shrinking", make 11 entries.
    EXPECT_EQ(Entries(dir).size(), 2 * std::size(cases) + 1) << "no temporary files left behind";
}

TEST(FileUtilsTest, WritesKeepModesAndFollowLinks) {
    const fs::path dir = vxai::testing::MakeTempDir("modes");
    // The mask belongs to the process and may differ between sessions. With 022 the result is
    // fixed, 0666 without 022 being 0644, and the old mask is put back after the write.
    const mode_t oldMask = umask(022);
    ASSERT_TRUE(vxai::WriteToFile(std::string("new"), (dir / "new").string()));
    umask(oldMask);
    EXPECT_EQ(fs::status(dir / "new").permissions(), fs::perms(0644)) << "a new file gets 0666 minus umask";

    std::ofstream(dir / "script") << "old";
    // 0750 differs from what a new file would get under a usual mask, so losing the old mode in
    // the replacement would show.
    fs::permissions(dir / "script", fs::perms(0750));
    ASSERT_TRUE(vxai::WriteToFile(std::string("replaced"), (dir / "script").string()));
    EXPECT_EQ(fs::status(dir / "script").permissions(), fs::perms(0750));
    EXPECT_EQ(Slurp(dir / "script"), "replaced");

    fs::create_directory(dir / "real");
    std::ofstream(dir / "real" / "target") << "before";
    // A relative link target counts from the link's own folder, not from the working directory:
    // this one means real/target below dir.
    fs::create_symlink("real/target", dir / "link");
    // The target does not exist yet; writing through the link has to create it there.
    fs::create_symlink(dir / "real" / "created-through-link", dir / "dangling");
    ASSERT_TRUE(vxai::WriteToFile(std::string("after"), (dir / "link").string()));
    ASSERT_TRUE(vxai::WriteToFile(std::string("made"), (dir / "dangling").string()));
    // Renaming a new file onto the link's own path would have turned the link into a regular file.
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(Slurp(dir / "real" / "target"), "after");
    EXPECT_EQ(Slurp(dir / "real" / "created-through-link"), "made");
}

TEST(FileUtilsTest, FailedWritesReportFalseAndLeaveNothingBehind) {
    const fs::path dir = vxai::testing::MakeTempDir("failures");
    fs::create_directory(dir / "a-folder");
    // A missing parent folder is an error and is not created, as the listing at the end confirms.
    EXPECT_FALSE(vxai::WriteToFile(std::string("x"), (dir / "missing-folder" / "f").string()));
    EXPECT_FALSE(vxai::WriteToFile(std::string("x"), (dir / "a-folder").string()));
    EXPECT_FALSE(vxai::WriteToFile(std::string("x"), ""));
    EXPECT_TRUE(fs::is_directory(dir / "a-folder"));
    // /dev/full accepts the open and refuses every byte (ENOSPC).
    EXPECT_FALSE(vxai::WriteToFile(std::string(10000, 'x'), "/dev/full"));
    // One byte may sit in a buffer until it is flushed, so the error of that late step has to be
    // reported as well.
    EXPECT_FALSE(vxai::WriteToFile(std::string("x"), "/dev/full"));
    // Character devices accept a write, an empty one included, although they cannot be replaced
    // like a regular file.
    EXPECT_TRUE(vxai::WriteToFile(std::string(), "/dev/null"));
    EXPECT_TRUE(vxai::WriteToFile(std::string("x"), "/dev/null"));
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"a-folder"}));
}

// The expected form names the step that failed, with the system's reason.
TEST(FileUtilsTest, WriteFileAtomicallySaysWhichStageFailed) {
    const fs::path dir = vxai::testing::MakeTempDir("stages");
    fs::create_directory(dir / "a-folder");
    // The link names itself, so following it never arrives at a file.
    fs::create_symlink("loop", dir / "loop");
    struct Case {
        fs::path file;
        vxai::WriteStage stage;
        std::errc error;
    };
    // The rows separate the stages. A missing parent gets past resolving, since a target need not
    // exist, and fails at the temporary file; a folder or a link loop already fails while the path
    // is resolved.
    const Case cases[] = {
        {dir / "missing-folder" / "f", vxai::WriteStage::eCreateTemp, std::errc::no_such_file_or_directory},
        {dir / "a-folder", vxai::WriteStage::eResolve, std::errc::is_a_directory},
        {dir / "loop", vxai::WriteStage::eResolve, std::errc::too_many_symbolic_link_levels},
        {"/dev/full", vxai::WriteStage::eWrite, std::errc::no_space_on_device},
    };
    for (const Case& c : cases) {
        const auto written = vxai::WriteFileAtomically(c.file, std::string_view("x"));
        // This stops the test on an unexpected success, because error() has a meaning only for a
        // failed write.
        ASSERT_FALSE(written) << c.file;
        EXPECT_EQ(written.error().stage, c.stage) << c.file;
        EXPECT_EQ(written.error().error, c.error) << c.file;
    }
    const auto failed = vxai::WriteFileAtomically(dir / "missing-folder" / "f", std::string_view("x"));
    // The message takes the file's name from the argument of describe(), so the caller passes the
    // same path again.
    EXPECT_EQ(failed.error().describe(dir / "missing-folder" / "f"),
              "cannot create a temporary file for " + (dir / "missing-folder" / "f").string() +
                  ": No such file or directory");
    EXPECT_TRUE(vxai::WriteFileAtomically(dir / "ok", std::string_view("fine")));
    EXPECT_EQ(Slurp(dir / "ok"), "fine");
}

TEST(FileUtilsTest, AReadOnlyFolderRefusesTheWrite) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const fs::path dir = vxai::testing::MakeTempDir("readonly");
    std::ofstream(dir / "f") << "old";
    // Without write permission on the folder no entry can be added or renamed in it. The file "f"
    // itself stays writable, so this also shows that the write does not fall back to changing it
    // in place.
    fs::permissions(dir, fs::perms(0555));
    EXPECT_FALSE(vxai::WriteToFile(std::string("new"), (dir / "f").string()));
    // Write permission is returned so that the folder's entries can be deleted afterwards.
    fs::permissions(dir, fs::perms(0755));
    EXPECT_EQ(Slurp(dir / "f"), "old");
}

// A write that fails half-way (here: the file-size limit, which binds root
// too) reports false and leaves the old content whole.
TEST(FileUtilsTest, AWriteFailingHalfWayKeepsTheOldContent) {
    const fs::path dir = vxai::testing::MakeTempDir("halfway");
    const std::string path = (dir / "doc.x01").string();
    ASSERT_TRUE(vxai::WriteToFile(std::string(1000, 'o'), path));
    // The limit and the ignored signal apply to a whole process, so they are set in a child and
    // leave the test program alone.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 4096 bytes is far below the 100000 to be written, so the write starts well and fails on
        // the way.
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        // By default SIGXFSZ kills the process at the limit. Ignored, it lets the write call
        // return an error that the library can report.
        signal(SIGXFSZ, SIG_IGN);
        // _exit skips the exit handlers and stream buffers copied from the parent, which would
        // otherwise run or print twice. Status 0 means that the write reported failure, as it
        // should.
        _exit(vxai::WriteToFile(std::string(100000, 'n'), path) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status, so this must hold before WEXITSTATUS is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was reported as success";
    EXPECT_EQ(Slurp(path), std::string(1000, 'o'));
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"doc.x01"}));
}

// Content made while it is written: its parts in order make the file; content
// that fails part way, or whose parts cannot be written (/dev/full), is a
// failed write that keeps the old bytes and leaves no temporary file.
TEST(FileUtilsTest, ContentMadeWhileWrittenIsAllOrNothing) {
    const fs::path dir = vxai::testing::MakeTempDir("content");
    const fs::path path = dir / "doc.x01";
    ASSERT_TRUE(vxai::WriteToFile(std::string("old"), path.string()));
    // Builds a content function that hands over "0,", "1," and so on, and stops as soon as a part
    // is refused. With fail set it delivers all its parts and only then returns false.
    const auto parts = [](int count, bool fail) {
        return [count, fail](const std::function<bool(std::span<const std::byte>)>& write) {
            for (int i = 0; i < count; ++i) {
                // The text lives for one pass of the loop, so write must be done with the bytes
                // when it returns.
                const std::string part = std::to_string(i) + ",";
                if (!write(std::as_bytes(std::span<const char>(part.data(), part.size())))) return false;
            }
            return !fail;
        };
    };
    // All of "0,1,2," is delivered before the function reports failure, so the new bytes were
    // accepted and still must not replace "old".
    const auto failed = vxai::WriteFileAtomically(path, vxai::FileContent(parts(3, true)));
    ASSERT_FALSE(failed);
    // A failure of the content function counts as the write stage, like a failure of the disk.
    EXPECT_EQ(failed.error().stage, vxai::WriteStage::eWrite);
    EXPECT_EQ(Slurp(path.string()), "old");
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"doc.x01"}));
    EXPECT_FALSE(vxai::WriteFileAtomically("/dev/full", vxai::FileContent(parts(3, false))));
    ASSERT_TRUE(vxai::WriteFileAtomically(path, vxai::FileContent(parts(4, false))));
    EXPECT_EQ(Slurp(path.string()), "0,1,2,3,");
}

// Readers never see a mixture of two writes or a half-written file.
TEST(FileUtilsTest, ConcurrentWritersAndReadersSeeWholeFiles) {
    const fs::path dir = vxai::testing::MakeTempDir("concurrent");
    const std::string path = (dir / "shared.bin").string();
    constexpr std::size_t kSize = 256 * 1024;
    ASSERT_TRUE(vxai::WriteToFile(std::string(kSize, 'a'), path));
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, failedWrites{0}, reads{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 4; ++w) {
        threads.emplace_back([&, w] {
            // Each writer fills the file with one letter, "b" to "e", so a mixture of two writes
            // shows as more than one byte value.
            const std::string content(kSize, static_cast<char>('b' + w));
            for (int i = 0; i < 20; ++i)
                if (!vxai::WriteToFile(content, path)) ++failedWrites;
        });
    }
    std::thread reader([&] {
        while (!done) {
            auto bytes = vxai::ReadFileIntoByteVector(path);
            // A failed read is skipped and not counted; the check on reads below keeps the test
            // from passing when none succeeded.
            if (!bytes) continue;
            ++reads;
            // The size is compared first, and a difference ends the condition, so front() is not
            // called on an empty vector. A whole file has 262144 equal bytes.
            if (bytes->size() != kSize ||
                std::count(bytes->begin(), bytes->end(), bytes->front()) != static_cast<long>(kSize))
                ++torn;
        }
    });
    // The order matters: the reader loops until done is set, so joining it earlier would hang, and
    // setting done before the writers finish would end the reading too soon.
    for (auto& t : threads) t.join();
    done = true;
    reader.join();
    EXPECT_EQ(failedWrites, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"shared.bin"}));
}

TEST(FileUtilsTest, ReadFailuresAreLoggedAndEmpty) {
    const fs::path dir = vxai::testing::MakeTempDir("reads");
    vxai::testing::LogCapture log(spdlog::level::warn);
    EXPECT_FALSE(vxai::ReadFileIntoString(dir.string(), true).has_value());
    EXPECT_FALSE(vxai::ReadFileIntoString((dir / "missing").string(), false).has_value());
    EXPECT_FALSE(vxai::ReadFileIntoByteVector(dir.string()).has_value());
    EXPECT_FALSE(vxai::ReadFileIntoByteVector((dir / "missing").string()).has_value());
    const auto lines = log.lines();
    // Four failed reads must give exactly one line each. The test stops here on another count,
    // because the lines are indexed next.
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    // rfind with position 0 tests for a prefix only. The reason after it comes from the system and
    // is left open.
    EXPECT_EQ(lines[0].rfind("error: Can't get file size for " + dir.string() + ", reason: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("error: Can't get file size for " + (dir / "missing").string() + ", reason: ", 0), 0u)
        << lines[1];
    EXPECT_EQ(lines[2].rfind("error: Can't get file size for " + dir.string(), 0), 0u) << lines[2];
}

}  // namespace
