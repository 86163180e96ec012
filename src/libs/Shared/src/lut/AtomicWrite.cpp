/*
 * Resolves the target, fills and flushes a temporary beside it and renames that into place; a
 * failing step returns its stage and errno, with the target's old content still there.
 */
#include "lut/AtomicWrite.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vxai::detail {

namespace fs = std::filesystem;

std::optional<WriteFailure> WriteFileAtomically(const fs::path& file, std::string_view content) {
    auto fail = [](WriteStage stage, int err) {
        return std::optional<WriteFailure>(WriteFailure{stage, std::error_code(err, std::generic_category())});
    };
    std::error_code ec;
    fs::path target = file;
    if (fs::is_symlink(file, ec)) {
        auto resolved = fs::weakly_canonical(file, ec);
        if (!ec)
            target = resolved;
    }
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    // For a/look.cube this gives a/.look.cube.tmp-XXXXXX; mkstemp replaces the X's in place, so
    // tmpl then names the real file.
    std::string tmpl = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return fail(WriteStage::eOpen, errno);

    // Keep the permissions of the file being replaced; new files get rw-r--r--.
    struct stat st {};
    // mkstemp creates the file as 0600, so the mode must be set; 07777 drops st_mode's file type
    // bits.
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    (void)::fchmod(fd, mode);

    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(tmpl.c_str());
        return fail(WriteStage::eWrite, err);
    };
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // errno is read before abandon's close and unlink can change it.
            return abandon(errno);
        }
        // A write may take fewer bytes than asked: 4 of 10 leaves 6 for the next turn.
        p += n;
        left -= std::size_t(n);
    }
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        return abandon(errno);
    if (::close(fd) != 0) {
        // Not abandon here: it would close fd a second time.
        const int err = errno;
        ::unlink(tmpl.c_str());
        return fail(WriteStage::eWrite, err);
    }
    if (::rename(tmpl.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        return fail(WriteStage::eWrite, err);
    }
    return std::nullopt;
}

}  // namespace vxai::detail
