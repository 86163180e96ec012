#pragma once
// The records of a host timeline document (ResolveDoc.h): tracks of clips
// (items) and scene markers, each with a back pointer to its document and a
// UUID made when the record is made (never saved).
//
// Records are built from a fetched host timeline (".vxx" JSON, the
// constructors taking JSON) or read from the project file (Deserialize). In
// the project file a track is {"trackName", "items"}, an item the 18 keys of
// its field table and a marker {"object", "key", "createdInVXS", "time"} plus
// "sceneUuid" when it names a scene. Bad records are logged, counted by the
// document and left out; they never end the process.
//
// Records are used with their document, by one thread at a time.

#include "project-state/host/HostExport.h"
#include "project-state/Timeline.h"

#include "Core/project/Asset.h"

#include "Shared/CDLValue.h"
#include "Shared/GamutLimitValue.h"
#include "Shared/Rational.h"

#include <nlohmann/json.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxai {

class ProjectState;
class ResolveDoc;
class ResolveTrack;

class ResolveChild {
public:
    ResolveChild();
    explicit ResolveChild(const ResolveDoc* root);
    ResolveChild(const ResolveChild&) = default;
    ResolveChild& operator=(const ResolveChild&) = default;
    ResolveChild(ResolveChild&&) noexcept = default;
    ResolveChild& operator=(ResolveChild&&) noexcept = default;
    virtual ~ResolveChild() = default;

    virtual void setRoot(const ResolveDoc* root) { _root = root; }
    // The owning document; a record without one is a programming error (fatal).
    const ResolveDoc& root() const;
    const std::string& getUUID() const { return uuid; }

    const ResolveDoc* _root = nullptr;
    std::string uuid;
};

// A clip's compact JSON text. An item of a fetched document holds it as the
// part of the document's own text where it stands (ResolveDoc::shareClipTexts),
// so that a fetch does not keep every clip's text twice; any other text is
// held on its own. Copies share the text.
class ClipText {
public:
    ClipText() = default;
    ClipText(std::string text);
    // The `size` bytes of *whole from `at` on.
    ClipText(std::shared_ptr<const std::string> whole, size_t at, size_t size);

    std::string_view view() const { return _view; }
    operator std::string_view() const { return _view; }
    bool empty() const { return _view.empty(); }
    void clear() { *this = ClipText(); }
    bool operator==(const ClipText& o) const { return _view == o._view; }

private:
    std::shared_ptr<const std::string> _text;
    std::string_view _view;
};

class ResolveItem : public ResolveChild {
public:
    explicit ResolveItem(const ResolveDoc* root);
    // From a fetched clip object; throws std::runtime_error("Invalid json state!")
    // for a clip that is no object or an empty key, and the JSON library's or
    // the number readers' exceptions for members of the wrong kind.
    ResolveItem(const nlohmann::json& clip, const std::string& key, const ResolveTrack& track);

    nlohmann::json serialize(ClipJson clip = ClipJson::Value) const;
    static std::optional<ResolveItem> Deserialize(const nlohmann::json& object, const ResolveDoc* doc);

    // Both timeline texts are valid timecode texts.
    bool IsTimelineValid() const;
    // Throws std::runtime_error for a rate outside 1-1000 fps or a time (or
    // the source range from "In Frame Count") beyond +-2^53 us: both readers
    // refuse such a clip.
    void CheckTimes() const;

    void exportToTrackDict(const HostExportServices* services, const ProjectState* project,
                           nlohmann::json& trackDict, std::optional<std::filesystem::path>& exportDirectory,
                           DeferredOps& deferredOps, std::optional<nlohmann::json>& lutExportState,
                           VXXHostApp hostApp) const;

    // The clip's fetched JSON without "Vexmere Ai", as compact text (empty
    // for none): written to the project file as the JSON value it holds.
    ClipText object;
    std::string key;
    std::optional<std::string> trackUuid;
    std::optional<std::string> trackName;
    bool dropFrame = false;
    double fps = 25.0;
    std::string importedUID;
    std::string projectName;
    std::string vxUID;
    std::string idtUID;
    std::string showLookUID;
    std::optional<std::string> showLookPath;
    CDLValue cdl = CDLValue::identity();
    GamutLimitValue gamutLimit;
    double showLookIntensity = 1.0;
    // The clip's timeline and source texts as fetched.
    VxxShotInfo vxxInfo;
    // The times of vxxInfo's texts (tlStart, tlEnd, in, out) at the project rate.
    std::array<Rational, 4> vxxTimes{};
    std::string startTimeString;
    Rational startTime;
    Rational endTime;
    Rational clipStartTime;
    Rational clipEndTime;
    std::string resolveFormat;
    bool isImageSequence = false;
    int32_t tag = 0;
    std::string filePath;
    std::optional<std::string> fileName;
    std::optional<std::string> clipName;
    // The probe of the clip's media, shared with every item naming the same
    // file; none for an item read from a project file.
    std::shared_ptr<const AssetStatus> assetStatus;
    // The probe, or a missing file's status when there is none.
    const AssetStatus& asset() const;
    int64_t inFrameCount = 0;
};

class ResolveTrack : public ResolveChild {
public:
    explicit ResolveTrack(const ResolveDoc* root);
    // From a fetched track object (clip key -> clip object); clips that fail
    // are logged ("Failure to parse ResolveItem"), counted and left out. A
    // value that is neither an object nor null throws std::runtime_error.
    ResolveTrack(const nlohmann::json& track, const std::string& name, const ResolveDoc* root);

    void setRoot(const ResolveDoc* root) override;

    nlohmann::json serialize(ClipJson clip = ClipJson::Value) const;
    static std::optional<ResolveTrack> Deserialize(const nlohmann::json& object, const ResolveDoc* doc);

    // Items whose startTime t satisfies from <= t < to, in track order. The
    // pointers stay valid while the item list is not changed.
    std::vector<const ResolveItem*> itemsThatStartBetweenTime(const Rational& from, const Rational& to) const;
    std::vector<ResolveItem*> itemsThatStartBetweenTime(const Rational& from, const Rational& to);

    // Adds {trackName: {key: clip, ...}} (null when no item was exported) to
    // `timeline`; an empty shotUuids list pushes every item.
    void exportShots(const HostExportServices* services, const ProjectState* project,
                     const std::vector<std::string>& shotUuids, nlohmann::json& timeline,
                     std::optional<std::filesystem::path>& exportDirectory, DeferredOps& deferredOps,
                     std::optional<nlohmann::json>& lutExportState, VXXHostApp hostApp) const;

    std::string trackName;
    std::vector<ResolveItem> items;
};

class ResolveMarker : public ResolveChild {
public:
    // `time` is the key's time at the document's project rate, the same
    // conversion the items' timeline texts get.
    ResolveMarker(std::string object, std::string key, const ResolveDoc* root);

    nlohmann::json serialize() const;
    // A marker keeps its scene across a save and a load: scenes get new UUIDs
    // at every load, so a saved "sceneUuid" that names no scene is matched to
    // the scene whose first shot's host item starts at the marker's key. The
    // saved text is written again unchanged, so a re-save is identical.
    static std::optional<ResolveMarker> Deserialize(const ProjectState* project, const nlohmann::json& object,
                                                    const ResolveDoc* doc);

    // Adds {key: {"Color": "Sky", "Duration": "1", "Name": "!Scene N", "Note": ""}}.
    void exportToMarkersDict(const ProjectState* project, nlohmann::json& markers) const;

    void setScene(const Scene& s);

    std::string object;
    std::string key;
    bool createdInVXS = false;
    Rational time;
    // The UUID of the scene the marker opens, in the project it belongs to.
    std::optional<std::string> scene;
    // The "sceneUuid" text written for `scene`.
    std::string sceneKey;
};

}  // namespace vxai
