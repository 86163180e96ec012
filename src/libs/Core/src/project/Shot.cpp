/*
 * Gives shots and their versions their identity, comparison, hash, JSON form and lookups. The
 * VxaiFields tables tie JSON keys to members, and WriteFields and ReadFields walk them in both
 * directions; Shot::deserialize first builds the shot from its uuid and name, then fills the rest
 * from the table. Look parameters are shared between copies until one is edited, and all untouched
 * ones point to a single default block. The version counter is the other state shared across the
 * process. The lookups scan from the front and give the first match, as an index or a pointer.
 */
#include "Core/project/Shot.h"

#include "Core/project/JsonText.h"

#include <Shared/Hash.h>
#include <Shared/Json.h>
#include <Shared/JsonFields.h>
#include <Util/CityHash.h>
#include <Util/Log.h>
#include <Util/TimeUtils.h>
#include <Util/UUID.h>

#include <cmath>
#include <stdexcept>

namespace vxai {

using nlohmann::json;

// Ids start at 1 in each process. The JSON table of ShotVersion has no row for versionId, so a
// version read back gets a new id.
std::atomic<int64_t> ShotVersion::s_nextVersionId{1};

std::string_view MatchKindName(eMatchKind kind) {
    switch (kind) {
    case eMatchUndefined: return "Undefined";
    case eMatchSnapshot: return "Snapshot";
    case eMatchAutoWhiteBalance: return "Auto White Balance";
    case eMatchBalance: return "Balance";
    case eMatchStyle: return "Style";
    }
    // Reached when the kind holds a number outside the enumerators, which a value cast from JSON
    // can do.
    throw std::out_of_range("Invalid eMatchKind value");
}

// Relaxed order is enough for the counter: the ids only have to differ, and no other memory is
// published through them. When a version is read from JSON, the uuid and time set here stay if
// their keys are absent.
ShotVersion::ShotVersion()
    : uuid(GenerateUUID()),
      versionId(s_nextVersionId.fetch_add(1, std::memory_order_relaxed)),
      creationTime(static_cast<uint64_t>(TimeSinceEpoch())) {}

namespace {
// The static pointer itself holds one reference, so any ShotLookParams sharing this block sees a
// use count of at least 2. That makes edit() copy before it writes, and the defaults stay
// unchanged.
const std::shared_ptr<CMParams>& DefaultLookParams() {
    static const auto defaults = std::make_shared<CMParams>();
    return defaults;
}
// -0 compares equal to 0 but is written as "-0.0".
bool HasNegativeZero(const json& j) {
    if (j.is_number_float()) return j.get<double>() == 0.0 && std::signbit(j.get<double>());
    // Containers are searched to any depth, since one -0 in a nested array is enough to make the
    // written text differ.
    if (j.is_object() || j.is_array())
        for (const auto& v : j)
            if (HasNegativeZero(v)) return true;
    return false;
}
}  // namespace

ShotLookParams::ShotLookParams() : _params(DefaultLookParams()) {}
ShotLookParams::ShotLookParams(const CMParams& params) : _params(std::make_shared<CMParams>(params)) {}
// Copy on write: with two holders the count is 2, so the first to edit gets a block of its own and
// the other keeps the old values. Do not hold the returned reference across a copy of this object,
// because the copy would share the block being written through it.
CMParams& ShotLookParams::edit() {
    if (_params.use_count() > 1) _params = std::make_shared<CMParams>(*_params);
    return *_params;
}

Shot::Shot(std::string uuid_, std::string name_) : uuid(std::move(uuid_)), name(std::move(name_)) {}

// Only the shot's uuid is replaced; the versions keep theirs, so a version uuid can occur in both
// shots. As hash() starts from the shot's uuid, the clone gets a hash of its own.
Shot Shot::clone() const {
    Shot copy = *this;
    copy.uuid = GenerateUUID();
    return copy;
}

// The members are listed by hand, so a new one takes part only when added here. timeRange and
// activeVersionIndex are not compared: shots that differ only there are equal.
bool Shot::operator==(const Shot& o) const {
    return uuid == o.uuid && name == o.name && assetUUID == o.assetUUID && offline == o.offline &&
           idtUUID == o.idtUUID && CDL == o.CDL && anamorphicSqueezeX == o.anamorphicSqueezeX &&
           showLookIntensity == o.showLookIntensity && exposure == o.exposure &&
           fpsAsRational == o.fpsAsRational && vxxInfo == o.vxxInfo && cmParam == o.cmParam &&
           isSelected == o.isSelected && showLookLocked == o.showLookLocked && gamutEnabled == o.gamutEnabled &&
           gamutR == o.gamutR && gamutG == o.gamutG && gamutB == o.gamutB && fcpRef == o.fcpRef &&
           brightestFrame == o.brightestFrame && darkestFrame == o.darkestFrame &&
           frameMostSimilar == o.frameMostSimilar && versions == o.versions && _inOut == o._inOut;
}

namespace {

// An absent text still takes its place in the chain, as 0, so that an asset uuid alone and an IDT
// uuid alone are combined at different steps.
uint64_t HashOptionalText(const std::optional<std::string>& v) { return v ? HashText(*v) : 0; }

// Shot hashes are saved in the histogram records, so the order of denominator and numerator must
// stay, or saved records stop matching.
uint64_t HashRational(const Rational& r) {
    return HashCombine(static_cast<uint64_t>(r.den), static_cast<uint64_t>(r.num));
}

uint64_t HashTimeRange(const TimeRange& r) { return HashCombine(HashRational(r.begin), HashRational(r.end)); }

}  // namespace

// The player stores the range it opened into timeRange, so hashing the live
// range made every record taken before a shot was viewed miss afterwards. The
// range's place in the chain keeps the value of a range never opened (0 to 0),
// so records of shots that had not been played still match.
uint64_t Shot::hash() const {
    uint64_t h = HashText(uuid);
    h = HashCombine(h, HashOptionalText(assetUUID));
    h = HashCombine(h, HashOptionalText(idtUUID));
    h = HashCombine(h, HashValue(anamorphicSqueezeX));
    h = HashCombine(h, HashTimeRange(TimeRange{}));
    // Offsets are added only when set, so a shot without them keeps the value of the shorter
    // chain. Adding a placeholder for the unset case would change the hash of every such shot.
    if (_inOut) {
        h = HashCombine(h, static_cast<uint64_t>(_inOut->first));
        h = HashCombine(h, static_cast<uint64_t>(_inOut->second));
    }
    return h;
}

// ---- JSON ----------------------------------------------------------------------

namespace {

// Hashes and clock readings: any integer (a negative one wraps, as in the writer's form).
constexpr auto ReadWrapping = [](const json& j, uint64_t& v) { ReadWrappingUint64(j, v); };
// Indexes and kinds: a number only; a flag (true for 1) is refused like any other type.
constexpr auto ReadIndex = [](const json& j, int32_t& v) { v = json_detail::ReadInteger<int32_t>(j, false); };

// Takes the row by value and hands back the changed copy, so it can wrap a CodedField inside a
// constexpr table.
template <class C, class M>
constexpr FieldDef<C, M> WrittenWhenSet(FieldDef<C, M> f) {
    f.writtenWhenSet = true;
    return f;
}

}  // namespace

constexpr auto VxaiFields(const ShotHistogramVal*) {
    using R = ShotHistogramVal;
    // The wrapping reader turns -1 into 18446744073709551615, so hashes saved as signed numbers
    // come back with the same bits. A record without "awb" keeps the member's value.
    return std::make_tuple(FileField("refUuid", &R::refUuid),
                           CodedField<R, uint64_t>("shotHash", &R::shotHash, nullptr, ReadWrapping),
                           CodedField<R, uint64_t>("refHash", &R::refHash, nullptr, ReadWrapping),
                           FileField("timeStamp", &R::timeStamp), FileField("fromShotAnalysis", &R::fromShotAnalysis),
                           FileField("awb", &R::awb, FieldAbsent::eKeeps));
}

constexpr auto VxaiFields(const VxxShotInfo*) {
    using R = VxxShotInfo;
    return std::make_tuple(FileField("tlStart", &R::tlStart), FileField("tlEnd", &R::tlEnd), FileField("in", &R::in),
                           FileField("out", &R::out));
}

constexpr auto VxaiFields(const ShotVersion*) {
    using R = ShotVersion;
    // Rows marked eKeeps leave the member as the constructor set it when the key is absent, so a
    // version saved without "uuid" has a newly generated one.
    return std::make_tuple(
        FileField("matchInfo", &R::matchInfo), FileField("cmParam", &R::cmParam), FileField("cmBlend", &R::cmBlend),
        CodedField<R, int32_t>("selIdx", &R::selIdx, nullptr, ReadIndex), FileField("odt", &R::odt),
        FileField("idt", &R::idt), FileField("cdlVariations", &R::cdlVariations),
        CodedField<R, uint64_t>("creationTime", &R::creationTime, nullptr, ReadWrapping, FieldAbsent::eKeeps),
        CodedField<R, eMatchKind>(
            "kind", &R::kind, [](json& j, const eMatchKind& k) { j = static_cast<int32_t>(k); },
            [](const json& j, eMatchKind& k) {
                // The kind is stored as its number. Reading it through ReadIndex refuses true or
                // false, and the cast does not check that the number names an enumerator.
                int32_t v = 0;
                ReadIndex(j, v);
                k = static_cast<eMatchKind>(v);
            },
            FieldAbsent::eKeeps),
        FileField("uuid", &R::uuid, FieldAbsent::eKeeps), FileField("sl", &R::sl, FieldAbsent::eKeeps),
        FileField("transferLUT", &R::transferLUT, FieldAbsent::eKeeps));
}

struct ShotFields {
    using InOut = std::optional<std::pair<int64_t, int64_t>>;

    // "idtUUID": null or an empty text keep the built-in Rec.709 transform.
    static void ReadIdt(const json& j, std::optional<std::string>& idt) {
        if (j.is_null()) return;
        std::string text = json_detail::ReadString(j);
        if (!text.empty()) idt = std::move(text);
    }
    // The optional is read without a test, so this row depends on WrittenWhenSet to be skipped
    // while no range is set. Offsets 1500000 and 4000000 become [1500000, 4000000].
    static void WriteInOut(json& j, const InOut& v) { j = json::array({v->first, v->second}); }
    static void ReadInOut(const json& j, InOut& v) {
        if (!j.is_array())
            throw json::type_error::create(302, "type must be array, but is " + std::string(j.type_name()), &j);
        // at() throws when there are fewer than two elements, and further ones are ignored. Both
        // numbers are read before v is assigned, so a failure leaves it as it was.
        v = std::make_pair(json_detail::ReadInt64(j.at(0)), json_detail::ReadInt64(j.at(1)));
    }

    // Rows in reading order; "uuid" and "name" are read by the constructor.
    static constexpr auto Table() {
        using R = Shot;
        constexpr auto kKeeps = FieldAbsent::eKeeps;
        // A member without a row is not saved; timeRange has none, so the range the player opened
        // does not reach the file.
        return std::make_tuple(
            FileField("uuid", &R::uuid), FileField("name", &R::name), FileField("assetUUID", &R::assetUUID),
            FileField("offline", &R::offline),
            CodedField<R, std::optional<std::string>>("idtUUID", &R::idtUUID, nullptr, ReadIdt, kKeeps),
            CodedField<R, int32_t>("fcpRef", &R::fcpRef, nullptr, ReadIndex, kKeeps),
            WrittenWhenSet(CodedField<R, InOut>("inOut", &R::_inOut, WriteInOut, ReadInOut, kKeeps)),
            FileField("fpsAsRational", &R::fpsAsRational, kKeeps), FileField("exposure", &R::exposure, kKeeps),
            WhenSetField("vxxInfo", &R::vxxInfo), WhenSetField("activeVersionIndex", &R::activeVersionIndex),
            WhenSetField("showLookLocked", &R::showLookLocked), FileField("gamutR", &R::gamutR),
            FileField("gamutG", &R::gamutG), FileField("gamutB", &R::gamutB),
            FileField("gamutEnabled", &R::gamutEnabled), FileField("showLookIntensity", &R::showLookIntensity),
            FileField("CDL", &R::CDL), FileField("anamorphicSqueezeX", &R::anamorphicSqueezeX),
            FileField("isSelected", &R::isSelected), FileField("brightestFrame", &R::brightestFrame),
            FileField("darkestFrame", &R::darkestFrame), FileField("frameMostSimilar", &R::frameMostSimilar),
            FileField("cmParam", &R::cmParam), FileField("versions", &R::versions));
    }
};

constexpr auto VxaiFields(const Shot*) { return ShotFields::Table(); }

// Written as the parameters themselves; read over the ones held, like a member record.
void to_json(json& j, const ShotLookParams& v) { json_detail::Write(j, v.get()); }
void from_json(const json& j, ShotLookParams& v) {
    // Reading goes into a copy, so if it throws, v still holds its old parameters.
    CMParams params = v.get();
    json_detail::ReadInto(j, params);
    // Read over the defaults and equal to them, the parameters are the
    // defaults exactly (the members the form leaves out kept theirs, and -0
    // aside equal numbers are the same numbers): they share them.
    if (v._params == DefaultLookParams() && params == *v._params && !HasNegativeZero(j)) return;
    // This makes a new block instead of writing into the shared one, so other holders of the old
    // parameters see no change.
    v = ShotLookParams(params);
}

VXAI_JSON_FROM_FIELDS(ShotHistogramVal)
VXAI_JSON_FROM_FIELDS(VxxShotInfo)
void to_json(json& j, const std::pair<int64_t, int64_t>& v) { j = json{{"in", v.first}, {"out", v.second}}; }
// This form is an object with "in" and "out", unlike the two-element array ShotFields uses for a
// shot's own range. A missing key throws.
void from_json(const json& j, std::pair<int64_t, int64_t>& v) {
    v = {json_detail::ReadInt64(j.at("in")), json_detail::ReadInt64(j.at("out"))};
}

json Shot::serialize() const {
    json j;
    WriteFields(j, *this);
    return j;
}

// The returned optional is always filled: a missing "uuid" or "name", or a field that cannot be
// read, leaves by exception instead.
std::optional<Shot> Shot::deserialize(const json& j) {
    Shot shot(json_detail::ReadString(j.at("uuid")), json_detail::ReadString(j.at("name")));
    ReadFields(j, shot);
    return shot;
}

std::optional<Shot> Shot::deserialize(const std::string& text) {
    return ReadJsonText<Shot>(text, "shot", [](const json& j) { return deserialize(j); });
}

// ---- Lookups -------------------------------------------------------------------

namespace {
// Gives the lowest matching index, or -1 when nothing matches or the list is empty. With
// duplicates the earliest entry wins.
template <class Items, class Pred>
int32_t FirstIndex(const Items& items, Pred pred) {
    const int32_t count = static_cast<int32_t>(items.size());
    for (int32_t i = 0; i < count; ++i)
        if (pred(items[size_t(i)])) return i;
    return -1;
}
}  // namespace

// The pointer leads into shot->versions and is good only until that list changes. The shot itself
// must not be null.
const ShotVersion* GetVersionForUuid(const Shot* shot, const std::string& versionUuid) {
    const int32_t i = FirstIndex(shot->versions, [&](const ShotVersion& v) { return v.uuid == versionUuid; });
    return i < 0 ? nullptr : &shot->versions[size_t(i)];
}

// Only the last version is looked at. If it does not have exactly 5 variations the answer is null,
// even when an earlier version has them.
const ShotVersion* GetLatestShotVersion(const Shot* shot) {
    if (shot->versions.empty() || shot->versions.back().cdlVariations.size() != 5) return nullptr;
    return &shot->versions.back();
}

// The null test must come first, because GetLatestShotVersion reads through the pointer. The other
// lookups here expect a shot.
bool ShotHasAttachedVersions(const Shot* shot) { return shot && GetLatestShotVersion(shot) != nullptr; }

// The index is into frameMostSimilar. Both hashes must match too, so a record taken before either
// side changed its hash is passed over.
int32_t GetHistogramValForHash(const Shot* shot, const std::string& refUuid, uint64_t shotHash, uint64_t refHash) {
    return FirstIndex(shot->frameMostSimilar, [&](const ShotHistogramVal& r) {
        return r.shotHash == shotHash && r.refHash == refHash && r.refUuid == refUuid;
    });
}

// Hashes are not compared, so the record found may belong to an earlier state of the shot or the
// reference.
int32_t GetHistogramValForRefUUId(const Shot* shot, const std::string& refUuid) {
    return FirstIndex(shot->frameMostSimilar, [&](const ShotHistogramVal& r) { return r.refUuid == refUuid; });
}

// The index is into versions. The count must be exactly 5 or exactly 1, so a version with the same
// match record but the other count is not taken for it.
int32_t ShotContainsVersion(const Shot* shot, const ShotHistogramVal& record, bool withVariations) {
    const size_t wanted = withVariations ? 5 : 1;
    return FirstIndex(shot->versions, [&](const ShotVersion& v) {
        const ShotHistogramVal& m = v.matchInfo;
        return m.refUuid == record.refUuid && m.refHash == record.refHash && m.shotHash == record.shotHash &&
               m.timeStamp == record.timeStamp && m.awb == record.awb && v.cdlVariations.size() == wanted;
    });
}

// Compares what the snapshot holds, not its identity: uuid, versionId and creationTime are
// ignored, so a second snapshot with equal content finds the first.
int32_t ShotContainsSnapShot(const Shot* shot, const ShotVersion& version) {
    return FirstIndex(shot->versions, [&](const ShotVersion& v) {
        return v.matchInfo.timeStamp == version.matchInfo.timeStamp && v.cdlVariations == version.cdlVariations &&
               v.cmBlend == version.cmBlend && v.cmParam == version.cmParam && v.idt == version.idt &&
               v.odt == version.odt;
    });
}

// Unlike GetHistogramValForHash, this searches versions, so its index must not be used on
// frameMostSimilar. The reference uuid is not compared either.
int32_t GetHistogramValForHashWithoutTimeStampCheck(const Shot* shot, uint64_t shotHash, uint64_t refHash) {
    return FirstIndex(shot->versions, [&](const ShotVersion& v) {
        return v.matchInfo.shotHash == shotHash && v.matchInfo.refHash == refHash;
    });
}

// Also an index into versions. Versions whose match record is not marked fromShotAnalysis are
// skipped even if the uuid and both hashes agree.
int32_t GetHistogramValFromPreviousShotMatch(const Shot* shot, const std::string& refUuid, uint64_t shotHash,
                                             uint64_t refHash) {
    return FirstIndex(shot->versions, [&](const ShotVersion& v) {
        const ShotHistogramVal& m = v.matchInfo;
        return m.fromShotAnalysis && m.refUuid == refUuid && m.shotHash == shotHash && m.refHash == refHash;
    });
}

}  // namespace vxai

namespace nlohmann {

void adl_serializer<vxai::ShotVersion>::to_json(json& j, const vxai::ShotVersion& v) { vxai::WriteFields(j, v); }

// Each read constructs a new version and so uses up a versionId, even if ReadFields then throws;
// ids can therefore have gaps.
vxai::ShotVersion adl_serializer<vxai::ShotVersion>::from_json(const json& j) {
    vxai::ShotVersion read;
    vxai::ReadFields(j, read);
    return read;
}

}  // namespace nlohmann
