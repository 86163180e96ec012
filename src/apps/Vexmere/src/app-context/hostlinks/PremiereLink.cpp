/*
 * Builds the form bodies for the panel's fetch and push requests and turns the outcome of a
 * request into message boxes. The functions only return text or box data; showing a box is left to
 * the caller, and the actions passed in run when their button is chosen.
 */
#include "app-context/hostlinks/PremiereLink.h"

#include "app-context/hostlinks/LinkUtils.h"
#include "app-context/hostlinks/PremiereInstall.h"

#include "Util/Filesystem.h"

#include <fmt/format.h>

namespace vxai {
namespace {

constexpr std::int32_t kInformationIcon = 1;
constexpr std::int32_t kWarningIcon = 2;
constexpr const char* kExtensionHint = "Make sure that the Vexmere Ai extension is installed and open in Premiere Pro.";

}  // namespace

// Encoding the path matters because a bare "&" in a folder name would end the Path value and begin
// another field.
std::string PremiereFetchBody(const std::filesystem::path& exchangeFile) {
    return "Action=getVxx&Return=File&Path=" + FormEncode(to_string(exchangeFile));
}

std::string PremierePushBody(const std::filesystem::path& pushFile) {
    return "Action=setVxx&FilePath=" + FormEncode(to_string(pushFile));
}

std::optional<MessageBoxPars> PremiereErrorBox(PremiereRemoteError kind, const nlohmann::json& reply,
                                               std::function<void()> tryAgain) {
    std::string title, detail, hint;
    // The reply may be null or another non-object, as after a failed setup, so its type is checked
    // before the lookup.
    if (reply.is_object())
        if (auto it = reply.find("msg"); it != reply.end() && it->is_string()) title = it->get<std::string>();
    // The title taken from the reply lasts only for RequestSetupFailed, ApiError and ApiBadParams.
    // The other three kinds with a box overwrite it, so CurlOperation's connection error text is
    // not shown for PremiereNotRunning.
    switch (kind) {
    case PremiereRemoteError::RequestSetupFailed: hint = "Unknown Error"; break;
    case PremiereRemoteError::PremiereNotRunning:
        title = "Premiere Not Running";
        detail = kExtensionHint;
        break;
    case PremiereRemoteError::ApiError: hint = "API Error"; break;
    case PremiereRemoteError::ApiBadParams: hint = "API Bad Params"; break;
    case PremiereRemoteError::NoResponse:
        title = "The Vexmere Ai extension did not respond";
        detail = kExtensionHint;
        break;
    case PremiereRemoteError::NoDataReceived:
        title = "No data received";
        detail = "Extension responded with no data.";
        hint = "Make sure that a sequence is open and selected in Premiere.";
        break;
    // Success and the two missing-install kinds end here without a box; PremiereMissingInstallBox
    // serves the latter.
    default: return std::nullopt;
    }
    // An ApiError without a "msg" thus shows "An unknown error occurred" over the lines "unknown
    // code" and "API Error".
    if (title.empty()) title = "An unknown error occurred";
    if (detail.empty()) detail = "unknown code";
    MessageBoxPars box;
    box.title = std::move(title);
    // Without a hint its line is left out altogether, so no blank line appears.
    box.text = hint.empty() ? fmt::format("{}\rIf this problem persists please contact tintwise.", detail)
                            : fmt::format("{}\r{}\rIf this problem persists please contact tintwise.", detail, hint);
    box.icon = kWarningIcon;
    box.buttonMode = 1;
    box.buttons = std::vector<MessageBoxButton>{
        {"Try Again", std::move(tryAgain)}, {"Report Bug", [] { ReportAProblemClicked(); }}, {"Cancel", [] {}}};
    return box;
}

// The middle button lets the user go on although the check failed; its label follows isFetch, its
// action is the caller's.
MessageBoxPars PremiereMissingInstallBox(bool isFetch, std::function<void()> proceed) {
    MessageBoxPars box;
    box.title = "Premiere Pro Extension / Plug-In missing or needs update!";
    box.text = isFetch ? "An additional install may be required to fetch from Premiere Pro."
                       : "An additional install may be required to push to Premiere Pro.";
    box.icon = kWarningIcon;
    box.buttonMode = 1;
    // Cancel (Escape, the close button) leaves without installing or syncing.
    box.buttons = std::vector<MessageBoxButton>{{"Run Installer", [] { installPremiereIfNotInstalled(); }},
                                                {isFetch ? "Fetch" : "Push", std::move(proceed)},
                                                {"Cancel", [] {}}};
    return box;
}

// Sets no buttons, so the box keeps the defaults of MessageBoxPars.
MessageBoxPars PremierePushFinishedBox() {
    MessageBoxPars box;
    box.title = "Finished";
    box.text = "Vexmere Ai has finished syncing with Premiere!";
    box.icon = kInformationIcon;
    return box;
}

}  // namespace vxai
