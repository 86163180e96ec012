/*
 * Lists a bucket and downloads its objects over libcurl. Both requests take a fresh easy handle, a
 * URL from objectUrl and the shared options of PrepareSigned, then add their own write callback:
 * listings collect in a bounded memory buffer that is parsed as XML, objects stream into a
 * temporary file. Failures come back as text in the expected's error.
 */
#include "app-context/cloud/S3Client.h"

#include "app-context/hostlinks/CurlEasy.h"

#include "Util/Filesystem.h"
#include "Util/Log.h"

#include <tinyxml2.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace vxai {
namespace {

// SHA-256 of an empty body: every request here sends none.
constexpr const char* kEmptyPayloadSha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// Limits one page, not the whole listing, because each listObjectsV2 call starts with an empty
// buffer.
constexpr std::size_t kMaxListingBytes = 16 * 1024 * 1024;
// Ends a listing whose server keeps handing out new tokens.
constexpr int kMaxListPages = 10000;
constexpr long kConnectTimeoutSeconds = 30;
// A transfer slower than 1 byte/s for 60 s is given up.
constexpr long kLowSpeedTimeSeconds = 60;

using curl::Escape;
using curl::Slist;

// Everything a signed request shares. The header list must outlive the transfer.
Slist PrepareSigned(CURL* c, const S3Config& config, const std::string& url) {
    // libcurl copies string options, so `url` here and the local `scope` below need not live until
    // the transfer.
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // The signature covers host and path, so a redirected request would need a new one. A listing
    // sees the redirect as a status other than 200.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which would be a hazard in a process with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kLowSpeedTimeSeconds);
    const std::string scope = "aws:amz:" + config.region + ":s3";
    curl_easy_setopt(c, CURLOPT_AWS_SIGV4, scope.c_str());
    curl_easy_setopt(c, CURLOPT_USERNAME, config.accessKeyId.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, config.secretAccessKey.c_str());
    curl_slist* headers = curl_slist_append(nullptr, (std::string("x-amz-content-sha256: ") + kEmptyPayloadSha256).c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    // The handle stores only the list's pointer, so the caller has to hold the returned Slist in a
    // local until curl_easy_perform has returned.
    return Slist(headers);
}

struct BoundedBuffer {
    std::string data;
    bool overflow = false;
};

// libcurl write callback: any return value other than the bytes offered aborts the transfer with a
// write error. `overflow` tells the caller that the limit was the cause. A chunk that would pass
// the limit is dropped whole.
std::size_t AppendBounded(char* ptr, std::size_t size, std::size_t count, void* user) {
    auto* buffer = static_cast<BoundedBuffer*>(user);
    const std::size_t n = size * count;
    if (buffer->data.size() + n > kMaxListingBytes) {
        buffer->overflow = true;
        return 0;  // aborts the transfer
    }
    buffer->data.append(ptr, n);
    return n;
}

struct FileSink {
    std::FILE* file = nullptr;
    std::uint64_t written = 0;
    bool failed = false;
};

// Same contract as AppendBounded. `failed` separates a disk error from a network error, and
// `written` is the count later held against the expected sizes.
std::size_t WriteToSink(char* ptr, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<FileSink*>(user);
    const std::size_t n = size * count;
    if (std::fwrite(ptr, 1, n, sink->file) != n) {
        sink->failed = true;
        return 0;
    }
    sink->written += n;
    return n;
}

// Joins the code and message of an S3 error document: AccessDenied and "Access Denied" give
// "AccessDenied: Access Denied". If one is missing the other stands alone; a body that is no such
// document gives an empty string.
std::string ErrorMessageFromXml(const std::string& body) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(body.data(), body.size()) != tinyxml2::XML_SUCCESS) return {};
    const auto* error = doc.FirstChildElement("Error");
    if (!error) return {};
    const auto* code = error->FirstChildElement("Code");
    const auto* message = error->FirstChildElement("Message");
    std::string out = code && code->GetText() ? code->GetText() : "";
    if (message && message->GetText()) out += std::string(out.empty() ? "" : ": ") + message->GetText();
    return out;
}

// Gives "HTTP status 403 (AccessDenied: Access Denied)", or just "HTTP status 403" when the body
// explains nothing.
std::string HttpFailure(long status, const std::string& body) {
    std::string detail = ErrorMessageFromXml(body);
    return detail.empty() ? fmt::format("HTTP status {}", status) : fmt::format("HTTP status {} ({})", status, detail);
}

}  // namespace

// libcurl's global setup has to come before the first easy handle, and the requests of this class
// create theirs after construction.
S3Client::S3Client(S3Config config) : _config(std::move(config)) { curl::GlobalInitOnce(); }

std::string S3Client::objectUrl(const std::string& key) const {
    auto handle = curl::MakeEasy();
    std::string path;
    std::size_t start = 0;
    // Escapes segment by segment so that the slashes stay separators: "a b/c" becomes "a%20b/c". A
    // key ending in "/" gets one more round with an empty segment, which keeps the final slash; an
    // empty key skips the loop.
    while (start <= key.size() && !key.empty()) {
        const std::size_t slash = key.find('/', start);
        const std::string segment = key.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        path += handle ? Escape(handle.get(), segment) : segment;
        if (slash == std::string::npos) break;
        path += '/';
        start = slash + 1;
    }
    if (_config.endpoint.empty())
        return "https://" + _config.bucket + ".s3." + _config.region + ".amazonaws.com/" + path;
    // Trailing slashes are cut so that the "/" added below does not double up, since the path is
    // part of what is signed.
    std::string base = _config.endpoint;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/" + _config.bucket + "/" + path;
}

tl::expected<S3ListPage, std::string> S3Client::listObjectsV2(
    const std::string& prefix, const std::optional<std::string>& continuationToken) const {
    auto handle = curl::MakeEasy();
    if (!handle) return tl::unexpected(std::string("Error initializing libcurl"));
    CURL* c = handle.get();
    // Query parameters in byte order and encoded as the signature's canonical
    // form wants them, so the signed and the sent query are the same text.
    std::string query;
    if (continuationToken) query += "continuation-token=" + Escape(c, *continuationToken) + "&";
    query += "list-type=2&prefix=" + Escape(c, prefix);
    const std::string url = objectUrl("") + "?" + query;
    Slist headers = PrepareSigned(c, _config, url);
    BoundedBuffer body;
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &AppendBounded);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(c);
    // Tested before `code`, because the aborted transfer also reports a write error and would hide
    // the real reason.
    if (body.overflow) return tl::unexpected(fmt::format("listing larger than {} bytes", kMaxListingBytes));
    if (code != CURLE_OK) return tl::unexpected(std::string(curl_easy_strerror(code)));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // CURLOPT_FAILONERROR is not set for listings, so the body of an error response is there for
    // HttpFailure to read.
    if (status != 200) return tl::unexpected(HttpFailure(status, body.data));

    tinyxml2::XMLDocument doc;
    if (doc.Parse(body.data.data(), body.data.size()) != tinyxml2::XML_SUCCESS)
        return tl::unexpected(std::string("listing is not XML: ") + doc.ErrorStr());
    const auto* root = doc.FirstChildElement("ListBucketResult");
    if (!root) return tl::unexpected(std::string("listing has no ListBucketResult"));
    S3ListPage page;
    for (const auto* item = root->FirstChildElement("Contents"); item; item = item->NextSiblingElement("Contents")) {
        const auto* key = item->FirstChildElement("Key");
        // An entry without key text can't be fetched, so it is left out of the page.
        if (!key || !key->GetText()) continue;
        S3Object object{key->GetText(), std::nullopt};
        if (const auto* size = item->FirstChildElement("Size"); size && size->GetText()) {
            const char* s = size->GetText();
            const char* end = s + std::strlen(s);
            std::uint64_t value = 0;
            const auto parsed = std::from_chars(s, end, value);
            // The number has to fill the whole text: "120" is taken, while "12x" stops early and
            // "-1" does not parse as unsigned. The size then stays absent and the download skips
            // that check.
            if (parsed.ec == std::errc() && parsed.ptr == end) object.size = value;
        }
        page.objects.push_back(std::move(object));
    }
    const auto* truncated = root->FirstChildElement("IsTruncated");
    const bool isTruncated = truncated && truncated->GetText() && std::strcmp(truncated->GetText(), "true") == 0;
    if (isTruncated) {
        const auto* next = root->FirstChildElement("NextContinuationToken");
        // An error rather than a page without a token, which listAllObjects would take for the end
        // of the listing.
        if (!next || !next->GetText() || !*next->GetText())
            return tl::unexpected(std::string("truncated listing without a continuation token"));
        page.nextContinuationToken = next->GetText();
    }
    return page;
}

// Collects the pages in memory and returns them only when the last one has arrived; a failure on a
// later page discards the earlier ones.
tl::expected<std::vector<S3Object>, std::string> S3Client::listAllObjects(const std::string& prefix) const {
    std::vector<S3Object> all;
    std::optional<std::string> token;
    for (int page = 0; page < kMaxListPages; ++page) {
        auto result = listObjectsV2(prefix, token);
        if (!result) return tl::unexpected(result.error());
        all.insert(all.end(), std::make_move_iterator(result->objects.begin()),
                   std::make_move_iterator(result->objects.end()));
        if (!result->nextContinuationToken) return all;
        // The same token twice would fetch the same page again and again. On the first page
        // `token` is absent and so can't equal a present one.
        if (token == result->nextContinuationToken)
            return tl::unexpected(std::string("listing repeats its continuation token"));
        token = std::move(result->nextContinuationToken);
    }
    return tl::unexpected(fmt::format("listing longer than {} pages", kMaxListPages));
}

tl::expected<std::uint64_t, std::string> S3Client::getObjectToFile(const std::string& key,
                                                                    const std::filesystem::path& target,
                                                                    std::optional<std::uint64_t> expectedSize) const {
    auto handle = curl::MakeEasy();
    if (!handle) return tl::unexpected(std::string("Error initializing libcurl"));
    CURL* c = handle.get();

    // The temporary file sits in the target's own folder because a rename can't cross file
    // systems. For "a.cube" the pattern is ".a.cube.part-XXXXXX", and mkstemp replaces the six X
    // in place with a unique ending.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".part-XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return tl::unexpected(fmt::format("can't create a file beside {}: {}", to_string(target), std::strerror(errno)));
    const std::filesystem::path temporary = pattern;
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        std::filesystem::remove(temporary);
        return tl::unexpected(fmt::format("can't open {}", pattern));
    }
    // Common exit for failures from here on: closes the file if it is still open, deletes the
    // temporary one and passes the reason on. `file` is null once closed, so it is never closed
    // twice.
    auto discard = [&](std::string why) {
        if (file) std::fclose(file);
        file = nullptr;
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        return tl::unexpected(std::move(why));
    };

    const std::string url = objectUrl(key);
    Slist headers = PrepareSigned(c, _config, url);
    FileSink sink{file};
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteToSink);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    // Turns a status of 400 or more into a libcurl error, so the server's error text is not saved
    // as the object.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    const CURLcode code = curl_easy_perform(c);
    // Comes first because a refused write also makes `code` an error, with a less useful text.
    if (sink.failed) return discard(fmt::format("writing {} failed: {}", pattern, std::strerror(errno)));
    if (code != CURLE_OK) return discard(std::string(curl_easy_strerror(code)));
    curl_off_t contentLength = -1;
    curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &contentLength);
    // Without Content-Length (a chunked response) the bytes received are
    // checked against the listing alone.
    if (contentLength >= 0 && static_cast<std::uint64_t>(contentLength) != sink.written)
        return discard(fmt::format("received {} of {} bytes", sink.written, contentLength));
    if (expectedSize && *expectedSize != sink.written)
        return discard(fmt::format("received {} bytes, the listing said {}", sink.written, *expectedSize));
    // The data is forced to disk before the rename, so that after a crash the final name does not
    // stand for a file whose content was never stored.
    const bool flushed = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    if (!flushed || !closed) return discard(fmt::format("closing {} failed: {}", pattern, std::strerror(errno)));
    std::error_code ec;
    // Replaces a file already at `target` in one step; other readers see the old content or the
    // complete new one.
    std::filesystem::rename(temporary, target, ec);
    if (ec) return discard(fmt::format("renaming to {} failed: {}", to_string(target), ec.message()));
    return sink.written;
}

}  // namespace vxai
