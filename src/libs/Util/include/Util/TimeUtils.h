#pragma once
// Clock readings, date texts and file time stamps. Stateless and thread-safe.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

namespace vxai {

// Milliseconds of the steady (monotonic) clock since its own starting point,
// not since the Unix epoch: only differences between readings mean anything.
int64_t TimeSinceEpoch();

// `time` (seconds since the Unix epoch) as local time in the form
// "Mar 05, 2024 at 02:07 PM" (month name and AM/PM of the current C locale);
// empty when the time cannot be converted. Safe to call from many threads.
std::string FormattedDateTime(const long& time);

// The creation (birth) time and the last modification time of a file, in
// seconds since the Unix epoch, links followed. A filesystem that keeps no
// birth time gives the modification time in its place. A missing path, a
// folder, or an unreadable status gives (0, 0); a status that cannot be read
// for a reason other than absence raises std::filesystem::filesystem_error
// from the existence test.
std::pair<int64_t, int64_t> GetTimeInfo(const std::filesystem::path& p);

}  // namespace vxai
