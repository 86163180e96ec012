#include "project-state/fcp/VxaiToFcp.h"

#include "project-state/fcp/FCPDoc.h"
#include "project-state/fcp/FcpMedia.h"
#include "project-state/host/Timecode.h"

#include "CPUImage/OutputImageFormat.h"
#include "Core/LUTCache.h"
#include "MediaEngine/media-engine.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"
#include "Util/StringUtils.h"
#include "Util/UUID.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace vxai {

VxaiToFcp::VxaiToFcp(std::filesystem::path outputPath, std::string eventName)
    : _outputPath(std::move(outputPath)), _eventName(std::move(eventName)) {}

VxaiToFcp::~VxaiToFcp() = default;

bool VxaiToFcp::exportToFile(const ProjectState& project) {
    _project = &project;
    _unmatched = 0;
    if (auto ok = _doc.begin(project.fcpxml); !ok) return false;
    try {
        project.accept(this);
    } catch (const std::runtime_error& e) {
        Log()->error("failed to push to fcp: {}", e.what());
        return false;
    }
    if (_unmatched > 0) Log()->warn("{} shots have no clip in the fcpxml and carry no grade there", _unmatched);
    return true;
}

bool VxaiToFcp::beginProject(const ProjectState& project) {
    std::vector<FcpAssetRef> assets;
    for (const auto& [uuid, asset] : project.assets) assets.push_back({asset.getUuid(), asset.getPath()});
    if (!_doc.addResources(assets)) throw std::runtime_error("No free resource id");
    return true;
}

bool VxaiToFcp::beginTimeline(const Timeline&) {
    _doc.addEvent(_eventName);
    return true;
}

FcpGradeValues FcpGradeValuesForShot(const Shot& shot) {
    FcpGradeValues v;
    v.shotUuid = shot.uuid;
    v.gamutR = shot.gamutR;
    v.gamutG = shot.gamutG;
    v.gamutB = shot.gamutB;
    v.lift = shot.CDL.liftValue.displayRGB();
    v.gamma = shot.CDL.gammaValue.displayRGB();
    v.gain = shot.CDL.gainValue.displayRGB();
    v.cdl = shot.CDL;
    // The look's grade as the desktop applies it: the stages baked into one.
    v.sop = SOPValue::fromCDLValue(bakeCDL(shot.cmParam));
    v.cmParams = shot.cmParam;
    v.lookIntensity = shot.showLookIntensity;
    v.idtLut = shot.idtUUID;
    v.odtLut = std::string(kDefaultODTUID);
    return v;
}

bool VxaiToFcp::beginShot(const Shot& shot) {
    // A shot without its clip is counted; the rest of the scene still goes.
    if (!_doc.applyGrade(FcpGradeValuesForShot(shot), shot.fcpRef)) ++_unmatched;
    return true;
}

bool VxaiToFcp::endProject(const ProjectState&) {
    if (auto ok = _doc.save(_outputPath); !ok) throw std::runtime_error(ok.error());
    return true;
}

namespace {

// An asset's uid is kept as the document gives it (a push back finds the
// asset by it) when it is text the project file can hold: valid UTF-8 without
// control characters, and not overlong.
bool IsAssetUid(const std::string& text) {
    if (text.size() > 256 || ToValidUtf8(text) != text) return false;
    return std::none_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

}  // namespace

std::optional<ProjectState> FcpToVxai::getProjectState(const std::optional<std::string>& text) const {
    const FcpParseState& s = *_state;
    if (!s.project || !s.project->sequence || s.assets.empty() || s.project->sequence->clips.empty())
        return std::nullopt;
    ProjectState project;
    // Clips name their asset by its id; the optional uid attribute (the one
    // this program writes) becomes the asset's UUID when it is text a project
    // can hold and no other asset of other media has taken it, else the asset
    // gets a UUID of its own. Every text from the document is checked before it enters the
    // project: the project file holds nothing it could not write.
    std::unordered_map<std::string, std::string> assetUuids;  // by asset id
    std::unordered_map<std::string, Rational> assetStarts;    // by asset id
    for (const FcpAsset& recorded : s.assets) {
        if (!recorded.media) {
            Log()->warn("Asset {} names no media and is left out", recorded.id);
            continue;
        }
        const std::filesystem::path media = DecodeFcpFileURL(recorded.media->src);
        if (ToValidUtf8(media.native()) != media.native()) {
            Log()->error("Asset {} is left out: its media path is not valid UTF-8", ToValidUtf8(recorded.id));
            _state->noteFailure(fmt::format("asset \"{}\": its media path is not valid UTF-8",
                                            ToValidUtf8(recorded.name)));
            continue;
        }
        std::string uuid = recorded.uid;
        if (!uuid.empty() && !IsAssetUid(uuid)) {
            Log()->warn("Asset {} has a uid that is no text a project can hold; it gets a UUID and keeps its media",
                        ToValidUtf8(recorded.id));
            uuid.clear();
        }
        if (const Asset* taken = project.findAssetByUUID(uuid); taken && taken->getPath() != media)
            uuid.clear();
        if (uuid.empty()) uuid = GenerateUUID();
        auto asset = Asset::make(uuid, media, true);
        if (!asset || !IsSupportedMediaFile(asset->getPath())) continue;
        assetUuids[recorded.id] = uuid;
        assetStarts[recorded.id] = FcpTimeToRational(recorded.start).value_or(Rational(0, 1));
        project.assets.emplace(uuid, std::move(*asset));
    }
    Scene scene = project.timeline.createScene();
    std::set<std::string> uuids;
    const auto& clips = s.project->sequence->clips;
    for (size_t i = 0; i < clips.size(); ++i) {
        const FcpClip& clip = clips[i];
        const auto assetUuid = assetUuids.find(clip.ref);
        if (!clip.assetUid || assetUuid == assetUuids.end()) continue;
        // A clip copied in Final Cut Pro carries its original's UUID: the copy gets a new one.
        std::string uuid = ValidateUUID(clip.shotUuid) && !uuids.count(clip.shotUuid) ? clip.shotUuid : GenerateUUID();
        uuids.insert(uuid);
        Shot shot(uuid, ToValidUtf8(clip.name));
        shot.assetUUID = assetUuid->second;
        shot.idtUUID = clip.idtLut ? ToValidUtf8(*clip.idtLut) : std::string(kFcpDefaultIDTUID);
        shot.CDL = clip.cdl;
        shot.CDL.liftValue.set(clip.lift);
        shot.CDL.gammaValue.set(clip.gamma);
        shot.CDL.gainValue.set(clip.gain);
        shot.cmParam = clip.cmParams;
        shot.showLookIntensity = clip.lookIntensity;
        shot.gamutR = clip.gamutR;
        shot.gamutG = clip.gamutG;
        shot.gamutB = clip.gamutB;
        if (!clip.duration.empty() && !clip.offset.empty()) {
            const auto start = FcpTimeToRational(clip.start);
            const auto duration = FcpTimeToRational(clip.duration);
            if (start && duration) {
                // Exact: 86486400/24000 s - 86400000/24000 s is 3.6 s, not 3.5999999.
                const Rational in = *start - assetStarts[clip.ref];
                const Rational out = in + *duration;
                if (!IsHostTime(*start) || !IsHostTime(*duration) || !IsHostTime(in) || !IsHostTime(out)) {
                    Log()->error("Clip {} is left out: its times are out of range", ToValidUtf8(clip.name));
                    _state->noteFailure(
                        fmt::format("clip \"{}\": its times are out of range", ToValidUtf8(clip.name)));
                    continue;
                }
                // Both ends within 2^53 us: the sum cannot overflow.
                const int64_t inUs = RationalToMicroseconds(in);
                shot.setInOut(inUs, inUs + RationalToMicroseconds(*duration));
            }
        }
        shot.fcpRef = static_cast<int32_t>(i);
        scene.shots.push_back(std::move(shot));
    }
    project.timeline.insertScene(std::move(scene), 0);
    project.currentDocIsFCPXML = true;
    project.fcpxmlOriginalUuids = GetAllShotUuids(project.timeline);
    // Stored in the project file: a stray byte of the document must not make it unsavable.
    if (text) project.fcpxml = ToValidUtf8(*text);
    return project;
}

tl::expected<FcpImport, std::string> ImportFcpxml(const std::string& text) {
    FcpToVxai reader;
    if (!FCPDoc(&reader).open(text.c_str())) return tl::make_unexpected(std::string("The text is no FCPXML document"));
    std::optional<ProjectState> project = reader.getProjectState(text);
    if (!project) return tl::make_unexpected(std::string("The FCPXML holds no sequence with clips of usable media"));
    return FcpImport{std::move(*project), reader.failures(), reader.failureNotes()};
}

std::optional<FileProps> ReadPropsFromFile(const std::filesystem::path& path,
                                           const std::optional<std::pair<long long, long long>>& range) {
    MediaEngine::RangeUs rangeUs;
    if (range) rangeUs = std::make_pair(static_cast<int64_t>(range->first), static_cast<int64_t>(range->second));
    const auto data = MediaEngine::ReadStreamData(path, rangeUs, false, nullptr);
    if (!data) {
        Log()->error("No stream data for video url: {}", to_string(path));
        return std::nullopt;
    }
    FileProps props;
    if (data->duration) {
        props.duration = *data->duration;
        props.frameRate = data->frame_rate;
    }
    if (data->start_time) props.start = *data->start_time;
    props.size = {data->size.x, data->size.y};
    props.isImage = IsImageHint(path);
    return props;
}

}  // namespace vxai
