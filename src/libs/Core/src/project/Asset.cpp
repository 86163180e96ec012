/*
 * Probes media files and keeps the outcome beside each asset's path, uuid and image hint.
 * AssetStatus::FromFilePath does the probing and reports a failed probe as a status code; the
 * Asset constructor, setPath and deserialize run it again so that the status follows the path.
 * Time range and frame rate are then answered from the stored stream data without opening the file
 * again. The JSON form goes through AssetJson and leaves the status out, so loading an asset
 * probes its file anew.
 */
#include "Core/project/Asset.h"

#include <Shared/JsonFields.h>

#include <CPUImage/OutputImageFormat.h>
#include <MediaEngine/media-engine.h>
#include <Util/Assert.h>
#include <Util/Filesystem.h>
#include <Util/Log.h>
#include <Util/UUID.h>

#include <cmath>
#include <mutex>
#include <stdexcept>

namespace vxai {

using nlohmann::json;
namespace fs = std::filesystem;

// Each failed check returns at once with its own code. The uuid, stream data and path are filled
// in only after reading has started, so a failed status carries none of them.
AssetStatus AssetStatus::FromFilePath(const fs::path& path) {
    AssetStatus status;
    try {
        if (!is_file(path)) return status;  // kAssetMissing
    } catch (const fs::filesystem_error&) {
        return status;
    }
    // Registration logs a line per call; once per process is enough here.
    static std::once_flag registered;
    // Whatever the media facade throws is this file's probe error: nothing
    // leaves the constructor (on import, that would be out of a message handler).
    const auto failed = [&](const char* reason) {
        Log()->warn("Failed to obtain media paremeters for file: {}, reason: {}", to_string(path), reason);
        // A throw can come after the status was filled, for instance from stop_reading, so the
        // half-built values are dropped before the error code is set.
        status = AssetStatus{};
        status.code = kAssetProbeError;
        status.reason = reason;
    };
    try {
        // If the registration throws, the flag stays unset and the next probe tries it again.
        std::call_once(registered, [] { MediaEngine::MediaIO::RegisterExtensions(); });
        if (!MediaEngine::MediaIO::IsFormatSupported(path)) {
            status.code = kAssetUnsupportedFormat;
            return status;
        }
        auto media = MediaEngine::MediaIO::create(path, std::nullopt, false, true);  // its data only
        if (!media || media->isFallback() || !media->start_reading(0, nullptr, TexelFormat::A2BGR10)) {
            status.code = kAssetOpenFailed;
            if (!media) status.reason = media.error();
            else status.reason = media->failureReason();
            return status;
        }
        status.code = IsImageHint(path) ? kAssetStill : kAssetMovie;
        // This uuid is made anew on each successful probe and is separate from the asset's own
        // uuid, which a new probe leaves alone.
        status.uuid = GenerateUUID();
        status.streamData = media->last_queried_stream_data();
        status.path = path;
        media->stop_reading();
    } catch (const std::exception& e) {
        failed(e.what());
    } catch (...) {
        failed("unknown exception");
    }
    return status;
}

// The offsets are microseconds counted from the start of the stream, not absolute times. A still
// has the range 0 to 1 whatever offsets are given.
std::optional<TimeRange> AssetStatus::getTimeRange(const InOutUs& inOut) const {
    if (code == kAssetStill) return TimeRange{Rational(0, 1), Rational(1, 1)};
    if (!streamData || !streamData->start_time || !streamData->duration) return std::nullopt;
    const Rational start = *streamData->start_time;
    const TimeRange stream{start, start + *streamData->duration};
    if (!inOut) return stream;
    // A stream that reports no length has no interior: every offset is its start
    // (dividing by its length would give NaN or infinite fractions).
    const double seconds = streamData->duration->toDouble();
    if (!(seconds > 0.0) || !std::isfinite(seconds)) return TimeRange{stream.begin, stream.begin};
    // For a 20 s stream, offsets of 5,000,000 and 10,000,000 give the fractions 0.25 and 0.5.
    // Nothing is clamped here: an offset past the end gives a fraction above 1.
    const double fIn = (double(inOut->first) / 1'000'000.0) / seconds;
    const double fOut = (double(inOut->second) / 1'000'000.0) / seconds;
    return TimeRange{stream.getTime(fIn), stream.getTime(fOut)};
}

std::optional<Rational> AssetStatus::getFrameRate() const {
    if (code == kAssetStill) return Rational(1, 1);
    if (streamData) return streamData->frame_rate;
    return std::nullopt;
}

// Members are initialised in the order the class declares them, so _path must be declared ahead of
// _status and _isImageHint, which both read it.
Asset::Asset(std::string uuid, fs::path path)
    : _path(std::move(path)),
      _uuid(std::move(uuid)),
      _status(AssetStatus::FromFilePath(_path)),
      _isImageHint(IsImageHint(_path)) {}

// Empty only when the path cannot be resolved. A missing or unreadable file still gives an asset,
// and its status code tells what went wrong.
std::optional<Asset> Asset::make(std::string uuid, fs::path path, bool canonical) {
    if (canonical) {
        std::error_code ec;
        fs::path resolved = fs::weakly_canonical(path, ec);
        if (ec) return std::nullopt;
        path = std::move(resolved);
    }
    return Asset(std::move(uuid), std::move(path));
}

void Asset::setPath(fs::path path) {
    _path = std::move(path);
    _status = AssetStatus::FromFilePath(_path);
}

std::optional<TimeRange> Asset::getTimeRange(const InOutUs& inOut) const {
    VXAI_ASSERT_MSG(_status != std::nullopt, "Invalid Asset Status");
    // Codes below zero mean there is no usable media, so no range is worked out.
    if (_status->code < 0) return std::nullopt;
    return _status->getTimeRange(inOut);
}

std::optional<Rational> Asset::getFrameRate() const {
    VXAI_ASSERT_MSG(_status != std::nullopt, "Invalid Asset Status");
    if (_status->code < 0 || !_status->streamData) return std::nullopt;
    // This is the stream's own rate, for stills too, whereas AssetStatus::getFrameRate answers 1/1
    // for a still.
    return _status->streamData->frame_rate;
}

namespace {
// Reads the path as UTF-8 text and writes it back the same way.
struct AssetJson {
    std::string path, uuid;
    bool isImageHint = false;
    std::optional<std::string> autoIdt;
};
constexpr auto VxaiFields(const AssetJson*) {
    constexpr auto kKeeps = FieldAbsent::eKeeps;
    return std::make_tuple(FileField("path", &AssetJson::path, kKeeps), FileField("uuid", &AssetJson::uuid, kKeeps),
                           FileField("isImageHint", &AssetJson::isImageHint, kKeeps),
                           FileField("autoIdt", &AssetJson::autoIdt, kKeeps));
}
}  // namespace

void to_json(json& j, const Asset& a) {
    // The values are matched to AssetJson by position, so their order must follow its declaration.
    const AssetJson form{to_string(a.getPath()), a.getUuid(), a.isImageHint(), a.getDetectedIdt()};
    WriteFields(j, form);
}

// Not an object: nothing is read, the asset keeps its empty members.
void from_json(const json& j, Asset& a) {
    if (!j.is_object()) return;
    // Starting from the asset's present values lets a key absent from the JSON leave its member
    // unchanged.
    AssetJson form{to_string(a._path), a._uuid, a._isImageHint, a._detectedIdt};
    ReadFields(j, form);
    a._path = form.path;
    a._uuid = std::move(form.uuid);
    a._isImageHint = form.isImageHint;
    a._detectedIdt = std::move(form.autoIdt);
}

json Asset::serialize() const {
    try {
        return json(*this);
    } catch (const json::exception& e) {
        Log()->error("Error saving asset {}: {}", to_string(_path), e.what());
        // The result is a JSON null, so a caller can tell a failed save with is_null().
        return nullptr;
    }
}

std::optional<Asset> Asset::deserialize(const json& j) {
    try {
        Asset asset;
        from_json(j, asset);
        // The probe needs the path just read, so it comes after from_json. A value that is not an
        // object still yields an asset, with the status of an empty path.
        asset._status = AssetStatus::FromFilePath(asset._path);
        return asset;
    } catch (const std::exception& e) {
        // The key is tested first because operator[] on a const json must not be given a missing
        // key.
        const auto name = j.is_object() && j.contains("name") && j["name"].is_string()
                              ? j["name"].get<std::string>()
                              : std::string("???");
        Log()->error("Error loading asset {}: {}", name, e.what());
        return std::nullopt;
    } catch (...) {
        Log()->error("Unknown error loading asset");
        return std::nullopt;
    }
}

std::optional<Asset> Asset::deserialize(const std::string& text) {
    return ReadJsonText<Asset>(text, "asset", [](const json& j) { return deserialize(j); });
}

}  // namespace vxai
