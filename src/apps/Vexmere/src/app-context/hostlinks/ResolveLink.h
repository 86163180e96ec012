#pragma once
// The DaVinci Resolve side of the host links: the link program's command
// lines, reading its replies and the exchange file it writes, and the message
// boxes that report the outcome. Stateless; any thread.

#include "app-context/context/MessageBox.h"
#include "project-state/ProjectSettings.h"

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vxai {

inline constexpr const char* kResolveFetchProblemTitle = "There was a problem communicating with Resolve!";
inline constexpr const char* kResolveFetchSuccess = "Timeline fetch was successful.";

// "-m", "fetch", "-t", the temporary folder.
std::vector<std::string> ResolveFetchArguments(const std::filesystem::path& tmpFolder);

// The fetch reply read: either the box to show (A: no message, B: another
// message, C: no exchange file named) or the exchange file's path.
struct ResolveFetchReply {
    std::optional<MessageBoxPars> box;
    std::filesystem::path exchangeFile;
};
ResolveFetchReply InterpretResolveFetchReply(const std::string& output);

// The exchange file's JSON (one value; text after it is ignored when
// `allowTrailing`), or the information box titled `title` naming the path:
// "could not be opened" or "could not be parsed". Files above 512 MiB are
// refused as unopenable.
tl::expected<nlohmann::json, MessageBoxPars> ReadExchangeFile(const std::filesystem::path& file,
                                                              const std::string& title, bool allowTrailing);

// The push command line: "-m", "push", "-v"; "-f", "-x", "2" unless the
// timeline was fetched from Resolve; "--drx" path "--indices" cdl lut idt odt
// with a custom DRX file; "-t" folder "-c" file name.
std::vector<std::string> ResolvePushArguments(bool currentDocIsResolveSync,
                                              const ProjectSettings::DavinciResolve& settings,
                                              const std::filesystem::path& pushFile);

// Whether the push reply's "Status" is "true" (any case).
bool ResolvePushSucceeded(const std::string& output);
// Box S for a "Status" of "true" (any case), else box F with the reply's
// "Message" or the unknown-problem text.
MessageBoxPars ResolvePushOutcomeBox(const std::string& output);

// Box D: the custom DRX file is gone; "OK" runs `openSettings`.
MessageBoxPars MissingDrxBox(const std::filesystem::path& drx, std::function<void()> openSettings);
// Box Q: how a push from an FCP or Premiere timeline works; "Manual" runs `manual`.
MessageBoxPars ConformQuestionBox(std::function<void()> manual);
// Box F of a fetch: the count of skipped files.
MessageBoxPars SkippedFilesBox(std::uint32_t count);
// One box for the records an import or export had to leave out: "<count>
// <what> could not be read: <notes joined by "; ">" (with "; …" when there
// were more than the notes).
MessageBoxPars CountedFailuresBox(const std::string& title, std::uint32_t count, const std::string& what,
                                  const std::vector<std::string>& notes);

}  // namespace vxai
