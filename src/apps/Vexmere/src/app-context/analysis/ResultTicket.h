#pragma once
// The ticket of a piece of background work whose result changes the project:
// the UUID of the project it was started on and a sequence number per kind of
// work. A result that comes back after another project was opened, or after a
// newer request of its kind was started, is stale: the main thread drops it
// (with a log line) instead of applying it to a project it was not made for.
// Issue and check on the main thread; the counters are atomic, so a ticket
// may also be issued from any thread.

#include <cstdint>
#include <string>

namespace vxai {

class ProjectState;

enum class BackgroundWork : int { Match = 0, MostSimilarSearch = 1, ExposureSearch = 2 };

struct ResultTicket {
    std::string projectUuid;
    std::uint64_t sequence = 0;  // 0: not made by background work (always accepted)

    bool operator==(const ResultTicket&) const = default;
};

// A new ticket of `work` for `project`; every earlier ticket of that work is stale from now on.
ResultTicket IssueResultTicket(BackgroundWork work, const ProjectState& project);

// True when `ticket` is the latest of `work` and was issued for `project`;
// else logs that the result `what` was dropped and returns false.
bool AcceptResult(BackgroundWork work, const ResultTicket& ticket, const ProjectState& project, const char* what);

}  // namespace vxai
