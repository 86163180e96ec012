#include "Util/TimeUtils.h"

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace vxai {

int64_t TimeSinceEpoch() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string FormattedDateTime(const long& time) {
    // localtime() returns a pointer into one static buffer shared by every
    // thread; the log and the UI call this concurrently, so use the _r form
    // with our own buffer.
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    if (!localtime_r(&t, &local)) return {};
    char text[50];
    const std::size_t length = std::strftime(text, sizeof text, "%b %d, %Y at %I:%M %p", &local);
    return std::string(text, length);  // 0 when it did not fit: empty
}

std::pair<int64_t, int64_t> GetTimeInfo(const fs::path& p) {
    if (!fs::exists(p) || fs::is_directory(p)) return {0, 0};
    struct statx info{};
    if (::statx(AT_FDCWD, p.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return {0, 0};
    const int64_t modified = info.stx_mtime.tv_sec;
    // Not every filesystem records a birth time (older tmpfs, some network
    // filesystems); the modification time stands in, never 0, so that a
    // "created" column shows a plausible date.
    const int64_t created = (info.stx_mask & STATX_BTIME) ? int64_t(info.stx_btime.tv_sec) : modified;
    return {created, modified};
}

}  // namespace vxai
