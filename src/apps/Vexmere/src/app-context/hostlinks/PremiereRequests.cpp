/*
 * Posts a form body to the Premiere panel on this machine and sorts the outcome into a
 * PremiereRemoteError with a JSON payload. CurlOperation blocks its caller while libcurl calls
 * back to collect the reply and to ask the stop query. Transfer, HTTP status and JSON are judged
 * in that order, and the first failure decides the kind.
 */
#include "app-context/hostlinks/PremiereRequests.h"

#include "app-context/hostlinks/CurlEasy.h"
#include "app-context/hostlinks/HostLinkSettings.h"

#include "Shared/Json.h"
#include "Util/Log.h"
#include "Util/StringUtils.h"


namespace vxai {
namespace {

// A non-zero return makes libcurl abort the transfer. CurlOperation then reports
// PremiereNotRunning, as for other transfer failures, so the kind alone doesn't reveal a stop.
int ProgressCallback(void* clientData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* stop = static_cast<const StopQuery*>(clientData);
    if (stop && *stop && (*stop)()) {
        Log()->info("cancelling curl operation");
        return 1;
    }
    return 0;
}

}  // namespace

std::string PremierePanelUrl() {
    return "http://127.0.0.1:" + std::to_string(HostLinkSettings::Get().premierePanelPort) + "/";
}

// Replies are bounded like exchange files; a longer one ends the transfer.
constexpr std::size_t kMaxReplyBytes = 512u * 1024 * 1024;

std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* buffer) {
    auto& body = *static_cast<std::string*>(buffer);
    // Taking fewer bytes than offered makes libcurl fail the transfer, and the part already
    // collected is not returned.
    if (body.size() + size * count > kMaxReplyBytes) return 0;
    body.append(data, size * count);
    return size * count;
}

// Gives empty text when no curl handle can be made.
std::string FormEncode(const std::string& text) {
    auto c = curl::MakeEasy();
    return c ? curl::Escape(c.get(), text) : std::string();
}

PremiereResult CurlOperation(const std::string& postData, const std::string& url) {
    return CurlOperation(postData, url, StopQuery{});
}

PremiereResult CurlOperation(const std::string& postData, const std::string& url, const StopQuery& stop,
                             long timeoutSeconds) {
    auto handle = curl::MakeEasy();
    if (!handle) {
        Log()->error("Error initializing libcurl");
        return {PremiereRemoteError::RequestSetupFailed, nullptr};
    }
    std::string body;
    CURL* c = handle.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
    // A redirect is not followed; its 3xx status is reported as NoResponse below.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<StopQuery*>(&stop));
    // libcurl calls the progress function only when this is 0; without it the stop query would
    // never be asked.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(postData.size()));
    // libcurl keeps the pointer and doesn't copy the data, so postData must live until the
    // transfer ends. The size set before it makes the length independent of a NUL byte.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, postData.c_str());
    Log()->info("Curl postData: {}", postData);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, timeoutSeconds);

    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) {
        const char* text = curl_easy_strerror(code);
        Log()->error("err {} at curl_easy_perform for {}", text, url);
        return {PremiereRemoteError::PremiereNotRunning,
                nlohmann::json{{"msg", fmt::format("Failed with connection error: {}", text)}}};
    }
    // The cut at 400 bytes can split a multi-byte character, so the shortened text is made valid
    // UTF-8 again.
    Log()->info("Curl response: {}", body.size() > 400 ? ToValidUtf8(body.substr(0, 400)) + "..." : body);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)
        return {PremiereRemoteError::NoResponse, nlohmann::json{{"msg", fmt::format("Failed with http error: {}", status)}}};
    nlohmann::json parsed;
    try {
        parsed = ParseJson(body);
    } catch (const nlohmann::json::exception& e) {
        Log()->error("failed to parse json: {}", e.what());
        return {PremiereRemoteError::NoDataReceived, nlohmann::json{{"msg", "Failed with json parse error"}}};
    }
    // NoError says only that status 200 and parsable JSON arrived; an error the panel describes
    // inside the JSON is not examined here.
    return {PremiereRemoteError::NoError, std::move(parsed)};
}

}  // namespace vxai
