#pragma once
// The Premiere Pro side of the host links: the request bodies sent to the
// panel and the message boxes that report failures. Stateless; any thread.

#include "app-context/context/MessageBox.h"
#include "app-context/hostlinks/PremiereRequests.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vxai {

inline constexpr const char* kPremiereFetchProblemTitle = "There was a problem communicating with Premiere!";

// "Action=getVxx&Return=File&Path=<path>" and "Action=setVxx&FilePath=<path>",
// the path percent-encoded so that it stays one form value.
std::string PremiereFetchBody(const std::filesystem::path& exchangeFile);
std::string PremierePushBody(const std::filesystem::path& pushFile);

// The box of a failed request (kinds 1 to 6), with "Try Again" running
// `tryAgain`, "Report Bug" and "Cancel"; none for the other kinds. A "msg"
// that is not text is ignored.
std::optional<MessageBoxPars> PremiereErrorBox(PremiereRemoteError kind, const nlohmann::json& reply,
                                               std::function<void()> tryAgain);

// The missing-install box: "Run Installer", then "Fetch" or "Push" running `proceed`, then "Cancel".
MessageBoxPars PremiereMissingInstallBox(bool isFetch, std::function<void()> proceed);

// The success box of a push.
MessageBoxPars PremierePushFinishedBox();

}  // namespace vxai
