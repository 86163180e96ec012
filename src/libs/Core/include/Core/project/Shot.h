#pragma once
// Shots of the project timeline, their stored versions, match records and
// host-timeline records, with their JSON forms in the project file and the
// lookups the controllers use over versions and records.
//
// Plain values: copyable, comparable, no locks. A shot and its versions are
// used by the thread that holds the project.

#include <Shared/CDLValue.h>
#include <Shared/CMParams.h>
#include <Shared/Rational.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vxai {

// The UUID of the built-in Rec.709 input transform, a new shot's IDT.
inline constexpr char kDefaultShotIDTUUID[] = "BFE35400-B3CB-491B-AADC-EE5D980C1A5D";

// What made a version. Stored as a 32-bit integer; a value read from a file is
// kept as it is, even outside 0..4.
enum eMatchKind : int32_t {
    eMatchUndefined = 0,
    eMatchSnapshot = 1,
    eMatchAutoWhiteBalance = 2,
    eMatchBalance = 3,
    eMatchStyle = 4,
};

// "Undefined", "Snapshot", "Auto White Balance", "Balance", "Style";
// std::out_of_range("Invalid eMatchKind value") for any other value.
std::string_view MatchKindName(eMatchKind kind);

// The match of a shot against a reference, kept so that an analysis whose
// inputs have not changed is found again instead of being run again.
struct ShotHistogramVal {
    std::string refUuid;
    uint64_t shotHash = 0;  // Shot::hash(), possibly with further analysis inputs folded in
    uint64_t refHash = 0;
    float timeStamp = 0.0f;  // normalised position (0..1) of the frame within the shot
    bool fromShotAnalysis = false;
    bool awb = false;

    bool operator==(const ShotHistogramVal&) const = default;  // NaN time stamps never equal
};

// A clip as a host exchange delivered it; texts kept exactly as received.
struct VxxShotInfo {
    std::string tlStart;
    std::string tlEnd;
    std::string in;
    std::string out;

    bool operator==(const VxxShotInfo&) const = default;
};

// A shot's look parameters, held once for every shot that has the same ones:
// a new shot's defaults, and those a project file gives exactly, are one value
// for the whole process, and a copied shot shares its parameters until one
// side changes them (edit() makes the copy). Most shots of a large project
// never leave the defaults, and the parameters are the largest part of a shot.
class ShotLookParams {
public:
    ShotLookParams();  // the defaults
    ShotLookParams(const CMParams& params);

    const CMParams& get() const { return *_params; }
    operator const CMParams&() const { return *_params; }
    const CMParams* operator->() const { return _params.get(); }
    // The parameters to change in place; no other shot sees the change.
    CMParams& edit();

    bool operator==(const ShotLookParams& o) const { return _params == o._params || *_params == *o._params; }
    bool operator==(const CMParams& o) const { return *_params == o; }

private:
    std::shared_ptr<CMParams> _params;

    friend void from_json(const nlohmann::json& j, ShotLookParams& v);
};

// A stored grade of a shot.
struct ShotVersion {
    // Process-wide id counter; versions take consecutive ids as they are made.
    static std::atomic<int64_t> s_nextVersionId;

    CMParams cmParam;
    float cmBlend = 1.0f;
    int32_t selIdx = 0;
    ShotHistogramVal matchInfo;
    std::vector<CDLValue> cdlVariations;  // one, or five for a version with variations
    std::string uuid;                     // a new UUID
    int64_t versionId = 0;                // in memory only
    std::optional<std::string> idt;
    std::optional<std::string> odt;
    std::optional<std::string> sl;
    std::optional<std::string> transferLUT;
    eMatchKind kind = eMatchStyle;
    uint64_t creationTime = 0;  // milliseconds of the monotonic clock (TimeSinceEpoch)

    ShotVersion();  // fresh UUID, next versionId, creation time now

    bool operator==(const ShotVersion&) const = default;  // versionId included
};

class Shot {
public:
    Shot(std::string uuid, std::string name);

    std::string uuid;
    std::string name;
    std::optional<std::string> assetUUID;
    bool offline = false;
    std::optional<std::string> idtUUID = std::string(kDefaultShotIDTUUID);
    CDLValue CDL;
    float anamorphicSqueezeX = 1.0f;
    TimeRange timeRange;  // in memory only: the media range the player opened
    float showLookIntensity = 1.0f;
    std::optional<float> exposure = 0.0f;
    std::optional<Rational> fpsAsRational;
    std::optional<VxxShotInfo> vxxInfo;
    ShotLookParams cmParam;
    bool isSelected = false;
    bool showLookLocked = false;  // saved as "showLookLocked" only when set
    bool gamutEnabled = false;
    float gamutR = 1.0f;
    float gamutG = 1.0f;
    float gamutB = 1.0f;
    int32_t fcpRef = -1;
    std::optional<float> normalizedTime;  // in memory only
    std::optional<float> brightestFrame;
    std::optional<float> darkestFrame;
    std::vector<ShotHistogramVal> frameMostSimilar;
    std::vector<ShotVersion> versions;  // oldest first
    std::optional<std::string> activeVersionIndex;  // uuid of the version last activated

    // A full copy under a new UUID.
    Shot clone() const;

    // Hash of the shot's media state: its UUID, asset, IDT, squeeze and in/out
    // points. The same fields give the same value in every run; the player's
    // media range does not take part (see Shot.cpp).
    uint64_t hash() const;

    // In and out points in microseconds from the start of the asset's media.
    const std::optional<std::pair<int64_t, int64_t>>& getInOut() const { return _inOut; }
    void setInOut(int64_t in, int64_t out) { _inOut = std::make_pair(in, out); }

    nlohmann::json serialize() const;
    // Raises nlohmann's exceptions for a missing required key or a wrong type.
    static std::optional<Shot> deserialize(const nlohmann::json& json);
    // Parses the text first; any failure logs "Error loading shot: bad JSON: {}"
    // and gives nothing.
    static std::optional<Shot> deserialize(const std::string& text);

    // Every saved field and the show-look lock; not activeVersionIndex, and
    // not the memory-only timeRange and normalizedTime (playing a shot does
    // not change the project).
    bool operator==(const Shot& other) const;

private:
    std::optional<std::pair<int64_t, int64_t>> _inOut;

    friend struct ShotFields;
};

void to_json(nlohmann::json& j, const ShotHistogramVal& v);
void from_json(const nlohmann::json& j, ShotHistogramVal& v);
void to_json(nlohmann::json& j, const ShotLookParams& v);
void from_json(const nlohmann::json& j, ShotLookParams& v);
void to_json(nlohmann::json& j, const VxxShotInfo& v);
void from_json(const nlohmann::json& j, VxxShotInfo& v);
// ShotVersion's JSON form: nlohmann::adl_serializer<ShotVersion> below.
// {"in": integer, "out": integer}
void to_json(nlohmann::json& j, const std::pair<int64_t, int64_t>& v);
void from_json(const nlohmann::json& j, std::pair<int64_t, int64_t>& v);

// Lookups over a shot's versions and records: the first match in list order;
// indexes are -1 when nothing matches. All but ShotHasAttachedVersions need a
// shot.
const ShotVersion* GetVersionForUuid(const Shot* shot, const std::string& versionUuid);
// The last version when it has exactly five CDL variations, else null.
const ShotVersion* GetLatestShotVersion(const Shot* shot);
bool ShotHasAttachedVersions(const Shot* shot);
int32_t GetHistogramValForHash(const Shot* shot, const std::string& refUuid, uint64_t shotHash, uint64_t refHash);
int32_t GetHistogramValForRefUUId(const Shot* shot, const std::string& refUuid);
int32_t ShotContainsVersion(const Shot* shot, const ShotHistogramVal& record, bool withVariations);
int32_t ShotContainsSnapShot(const Shot* shot, const ShotVersion& version);
int32_t GetHistogramValForHashWithoutTimeStampCheck(const Shot* shot, uint64_t shotHash, uint64_t refHash);
int32_t GetHistogramValFromPreviousShotMatch(const Shot* shot, const std::string& refUuid, uint64_t shotHash,
                                             uint64_t refHash);

}  // namespace vxai

namespace nlohmann {

// A version is read into one newly constructed ShotVersion (fresh UUID, next
// versionId and creation time for the keys the text leaves out), never into
// a default-constructed one first: each version read takes exactly one id.
template <>
struct adl_serializer<vxai::ShotVersion> {
    static void to_json(json& j, const vxai::ShotVersion& v);
    static vxai::ShotVersion from_json(const json& j);
    static void from_json(const json& j, vxai::ShotVersion& v) { v = from_json(j); }
};

}  // namespace nlohmann
