#pragma once
// A media file of the project and the result of probing it.
//
// The status is never stored: it is worked out again, by opening the file
// through the media facade, whenever an asset is made, read from a project
// file, or moved to another path. Probing runs on the caller's thread. An
// asset is a plain value without locks.

#include <MediaEngine/media-engine-interface.h>
#include <Shared/Rational.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace vxai {

// Status codes; every negative code marks a file that cannot be used.
inline constexpr int32_t kAssetUnsupportedFormat = -500;  // extension not registered with the media facade
inline constexpr int32_t kAssetOpenFailed = -499;         // not opened, only the fallback media, or no stream 0
inline constexpr int32_t kAssetProbeError = -498;         // the media facade raised a run-time error
inline constexpr int32_t kAssetMissing = -497;            // not an existing regular file
inline constexpr int32_t kAssetStill = 0;
inline constexpr int32_t kAssetMovie = 1;

// In and out points in microseconds from the start of the media, as shots hold them.
using InOutUs = std::optional<std::pair<int64_t, int64_t>>;

struct AssetStatus {
    int32_t code = kAssetMissing;
    std::string uuid;  // a new UUID per successful probe; empty after a failed one
    std::optional<MediaEngine::StreamData> streamData;
    std::optional<std::filesystem::path> path;
    // For a file that cannot be used: why, in the media reader's words when it
    // gave them; empty otherwise.
    std::string reason;

    // Still or movie is decided by the extension (IsImageHint), not the stream.
    static AssetStatus FromFilePath(const std::filesystem::path& path);

    bool isSupported() const { return code >= 0; }

    // A still: 0 to 1 s whatever the argument. Otherwise the stream's start to
    // start + duration (empty without both); with in/out, the times at those
    // offsets from the stream's start, limited to the stream.
    std::optional<TimeRange> getTimeRange(const InOutUs& inOut) const;
    // 1/1 for a still; else the stream's rate when probed.
    std::optional<Rational> getFrameRate() const;

    // Code, UUID and path; the stream data is not compared.
    bool operator==(const AssetStatus& o) const { return code == o.code && uuid == o.uuid && path == o.path; }
};

class Asset {
public:
    // Probes `path` at once.
    Asset(std::string uuid, std::filesystem::path path);

    // With `canonical`, the path is first made weakly canonical; empty when
    // that fails.
    static std::optional<Asset> make(std::string uuid, std::filesystem::path path, bool canonical);

    const std::string& getUuid() const { return _uuid; }
    void setUuid(std::string uuid) { _uuid = std::move(uuid); }
    std::filesystem::path getPath() const { return _path; }
    // Moves the asset to another file and probes that file.
    void setPath(std::filesystem::path path);
    std::optional<std::string> getDetectedIdt() const { return _detectedIdt; }
    void setDetectedIdt(std::string idt) { _detectedIdt = std::move(idt); }
    bool isImageHint() const { return _isImageHint; }
    const std::optional<AssetStatus>& status() const { return _status; }

    bool isValid() const { return _status && _status->code >= 0; }
    bool isImage() const { return _status && _status->code == kAssetStill; }
    // Empty for an unusable file. Every asset made here holds a status.
    std::optional<TimeRange> getTimeRange(const InOutUs& inOut) const;
    // Empty for an unusable file or without stream data; a still with stream
    // data reports its stream's rate.
    std::optional<Rational> getFrameRate() const;

    // {"path", "uuid", "isImageHint", "autoIdt"}; the status is not written.
    nlohmann::json serialize() const;
    // Every key optional; probes the file read. A wrong type logs
    // "Error loading asset {}: {}" and gives nothing.
    static std::optional<Asset> deserialize(const nlohmann::json& json);
    static std::optional<Asset> deserialize(const std::string& text);

    bool operator==(const Asset& o) const = default;

private:
    Asset() = default;
    friend void from_json(const nlohmann::json& j, Asset& a);

    std::filesystem::path _path;
    std::string _uuid;
    std::optional<AssetStatus> _status;
    std::optional<std::string> _detectedIdt;
    bool _isImageHint = false;
};

void to_json(nlohmann::json& j, const Asset& a);
// Reads the keys into `a` without probing.
void from_json(const nlohmann::json& j, Asset& a);

}  // namespace vxai
