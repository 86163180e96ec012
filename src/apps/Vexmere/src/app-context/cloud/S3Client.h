#pragma once
// A small client of the S3 object-store API: ListObjectsV2 with continuation
// and GetObject into a file. Requests are signed with AWS Signature V4 by
// libcurl; TLS certificates are always verified. The keys are never logged.
//
// One client may be used by one thread at a time; separate clients are
// independent.

#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vxai {

struct S3Config {
    // Scheme, host and port of a path-style endpoint ("http://127.0.0.1:4568");
    // empty: https://<bucket>.s3.<region>.amazonaws.com (virtual-host style).
    std::string endpoint;
    std::string bucket;
    std::string region;
    std::string accessKeyId;
    std::string secretAccessKey;
};

struct S3Object {
    std::string key;
    std::optional<std::uint64_t> size;  // absent when the listing gave no usable <Size>
};

struct S3ListPage {
    std::vector<S3Object> objects;
    std::optional<std::string> nextContinuationToken;  // present while the listing is truncated
};

class S3Client {
public:
    explicit S3Client(S3Config config);

    // One page of the keys starting with `prefix`, in the store's key order.
    [[nodiscard]] tl::expected<S3ListPage, std::string> listObjectsV2(
        const std::string& prefix, const std::optional<std::string>& continuationToken) const;

    // Every page, following the continuation tokens (at most 10,000 pages).
    [[nodiscard]] tl::expected<std::vector<S3Object>, std::string> listAllObjects(const std::string& prefix) const;

    // Downloads the object into a temporary file beside `target` and renames
    // it over `target` once the whole body arrived: the byte count must equal
    // the response's Content-Length (when the response has one) and, when
    // given, `expectedSize`. On any failure nothing is left at `target` or
    // beside it.
    [[nodiscard]] tl::expected<std::uint64_t, std::string> getObjectToFile(
        const std::string& key, const std::filesystem::path& target,
        std::optional<std::uint64_t> expectedSize = std::nullopt) const;

    // The request URL of an object key or of the bucket (empty key), with the
    // key's path segments percent-encoded.
    std::string objectUrl(const std::string& key) const;

private:
    S3Config _config;
};

}  // namespace vxai
