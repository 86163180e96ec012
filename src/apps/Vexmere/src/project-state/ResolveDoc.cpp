/*
 * Holds a host application's timeline: it builds the document from a fetched JSON tree or from its
 * saved form, cuts it into scenes and shots, and makes the text that is pushed back to the host.
 * The fetched tree is first kept as text, then read into markers and tracks; scene generation
 * writes the new shot UUIDs into the track items, and later lookups and pushes find a shot's item
 * through them. Copies share the text and the track list, so changes to tracks of a finished
 * document go through editTracks, which separates the list first. Markers belong to one document
 * and point back at it, so they are linked again after a copy.
 */
#include "project-state/ResolveDoc.h"

#include "project-state/ProjectState.h"

#include "project-state/host/GradeSnapshot.h"
#include "project-state/host/Timecode.h"

#include "Core/project/JsonText.h"

#include "Shared/Json.h"
#include "Shared/X01Doc.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"
#include "Util/UUID.h"

#include <algorithm>
#include <stdexcept>

namespace vxai {

using nlohmann::json;

namespace {

// An empty function is replaced here, so sharedAsset can call _prober without a check; calling an
// empty std::function would throw.
AssetProber DefaultProber(AssetProber prober) {
    if (prober) return prober;
    return [](const std::filesystem::path& path) { return AssetStatus::FromFilePath(path); };
}

// Compact: an indented text of a deeply nested document grows with the
// square of its depth.
std::string DumpFetched(const json& j) {
    // The replace handler puts a substitute character where a string is not valid UTF-8; the
    // default handler would throw, and one bad clip name would refuse the whole fetch.
    std::string text = j.dump(-1, ' ', false, json::error_handler_t::replace);
    text.shrink_to_fit();  // kept as long as the document: not the buffer it grew in
    return text;
}

// How many arrays and objects are nested in `j`, itself included.
int Nesting(const json& j) {
    // Asked before the type tests: a compact node holds its value as text, so walking its children
    // would miss the levels inside. For a plain value, {"a":[1]} counts 0 for the number, 1 for
    // the array and 2 for the object.
    if (IsCompactJsonNode(j)) return CompactJsonNesting(j);
    if (!j.is_object() && !j.is_array()) return 0;
    int deepest = 0;
    for (const auto& child : j) deepest = std::max(deepest, Nesting(child));
    return deepest + 1;
}

// Nesting(doc.serialize()), one record at a time: the whole form at once
// would hold every clip's fields beside the document.
int SerializedNesting(const ResolveDoc& doc) {
    int deepest = 2;  // the document and its arrays of markers and tracks
    for (const auto& marker : doc.markers) deepest = std::max(deepest, 2 + Nesting(marker.serialize()));
    for (const auto& track : doc.tracks()) {
        deepest = std::max(deepest, 4);  // the track and its array of items
        // An item lies below four levels: document, track array, track, item array. An item that
        // is itself 3 deep therefore gives 7.
        for (const auto& item : track.items)
            deepest = std::max(deepest, 4 + Nesting(item.serialize(ClipJson::CompactNode)));
    }
    return deepest;
}

// The stored host document, or discarded when it is no JSON or too deep.
json ParseStored(const std::string& text) {
    try {
        return ParseJson(text);
    } catch (const json::exception& e) {
        Log()->warn("json::parse failed, {}", e.what());
        // Discarded rather than null, because the text "null" is valid JSON and parses to a null
        // value; the caller can tell the two apart.
        return json(json::value_t::discarded);
    }
}

}  // namespace

namespace {
// Leaves out the marker's link to its document, which differs between two copies that are
// otherwise equal.
bool SameMarker(const ResolveMarker& a, const ResolveMarker& b) {
    // A non-empty sceneKey stands in for the scene: a marker with scene "A" and no key matches one
    // with scene "B" and key "A". A marker without a scene matches just another without one.
    const auto sceneOf = [](const ResolveMarker& m) {
        return m.scene ? std::optional<std::string>(m.sceneKey.empty() ? *m.scene : m.sceneKey) : std::nullopt;
    };
    return a.key == b.key && a.object == b.object && a.createdInVXS == b.createdInVXS && a.time == b.time &&
           sceneOf(a) == sceneOf(b);
}
}  // namespace

// Copies that share the stored text are settled by the pointer test, without comparing the
// characters. Tracks, the asset cache and the load failures take no part, so a change to track
// items alone leaves two documents equal. Markers are compared in order, and lists of different
// length are unequal.
bool ResolveDoc::operator==(const ResolveDoc& o) const {
    return (_original == o._original || *_original == *o._original) && originalHostAppName == o.originalHostAppName &&
           hostApp == o.hostApp && projectDropFrame == o.projectDropFrame && projectFPS == o.projectFPS &&
           projectName == o.projectName &&
           std::equal(markers.begin(), markers.end(), o.markers.begin(), o.markers.end(), SameMarker);
}

// The text and the track list start as empty objects, not as null pointers, because the other
// methods dereference both without a check.
ResolveDoc::ResolveDoc(AssetProber prober)
    : _prober(DefaultProber(std::move(prober))),
      _original(std::make_shared<const std::string>()),
      _tracks(std::make_shared<std::vector<ResolveTrack>>()) {
    assetStatusCache.max_load_factor(1.0f);
}

// Installs a new string instead of changing the old one, which other documents and the clip texts
// cut from it may still share.
void ResolveDoc::setZippedOriginal(std::string text) { _original = std::make_shared<const std::string>(std::move(text)); }

// Copies the list when another document shares it, so that an edit here does not show there. After
// one document copy the count is 2: the first edit makes a private list, and later edits work in
// place until the next copy. Pointers into the tracks must not be kept across a document copy
// followed by an edit, since they may then point into the other document's list.
std::vector<ResolveTrack>& ResolveDoc::editTracks() {
    if (_tracks.use_count() > 1) _tracks = std::make_shared<std::vector<ResolveTrack>>(*_tracks);
    return *_tracks;
}

// A value's compact text is the same inside its document's compact text and
// on its own, so a clip's text stands in the document right after its key;
// tracks and their clips come in the document's order (keys in byte order),
// each after the one before. A clip whose text is not there (its grade was
// left out of it, or the text was changed) keeps its own; a key that is not
// there ends the search (the texts do not line up), so it reads the
// document's text once at most.
void ResolveDoc::shareClipTexts() {
    const std::string_view whole(*_original);
    size_t from = 0;
    for (auto& track : *_tracks) {
        for (auto& item : track.items) {
            const std::string_view text = item.object;
            if (text.empty()) continue;
            // Dumped with the same settings as the stored text, so that quotes and escapes come
            // out alike; the colon keeps a string value with the same characters from matching.
            const std::string key = json(item.key).dump(-1, ' ', false, json::error_handler_t::replace) + ":";
            const size_t at = whole.find(key, from);
            if (at == std::string_view::npos) return;
            const size_t start = at + key.size();
            // Moves past the key even when the text after it differs, so the next clip is searched
            // from here on. In {"a":{"x":1},"b":2} the key "a": is found at 1, its text starts at
            // 5 and is 7 long, and after a match the search goes on from 12.
            from = start;
            if (whole.compare(start, text.size(), text) != 0) continue;
            item.object = ClipText(_original, start, text.size());
            from = start + text.size();
        }
    }
}

// The list can be shared by several documents and outlive the one that built it, so its tracks
// must not keep a pointer to that document.
void ResolveDoc::detachTracks() {
    for (auto& t : *_tracks) t.setRoot(nullptr);
}

ResolveDoc::ResolveDoc(json&& fetched, AssetProber prober) : ResolveDoc(std::move(prober)) {
    // Must come first: the steps below move tracks out of the tree, while the stored text has to
    // hold the fetch in full, dropped duplicates included.
    setZippedOriginal(DumpFetched(fetched));

    // A host may report one track under two names; keep the first by name.
    if (auto it = fetched.find("Timeline"); it != fetched.end() && it->is_object()) {
        std::vector<std::string> names;
        for (auto t = it->begin(); t != it->end(); ++t) names.push_back(t.key());
        // JSON keys come in byte order, where "V2" stands before "v1"; ignoring case, "v1" comes
        // first and is the one kept if both hold the same track. The stable sort leaves names that
        // differ just in case in byte order.
        std::stable_sort(names.begin(), names.end(),
                         [](const std::string& a, const std::string& b) { return CompareIgnoreCase(a, b) < 0; });
        std::vector<const std::string*> kept;
        // Points into the tree, which stays untouched until the loop is done; moving a value out
        // earlier would spoil the comparisons with the later ones.
        std::vector<const json*> values;
        for (const auto& name : names) {
            const json& value = it->at(name);
            // A null track is dropped without counting as a load failure. If no track is left,
            // "Timeline" becomes null and the track loop further down is skipped.
            if (value.is_null()) continue;
            if (std::any_of(values.begin(), values.end(), [&](const json* v) { return *v == value; })) continue;
            values.push_back(&value);
            kept.push_back(&name);
        }
        // Moved, not copied: a timeline's tree is the largest part of a fetch.
        json taken = json::object();
        for (const std::string* name : kept) taken[*name] = std::move(it->at(*name));
        *it = taken.empty() ? json(nullptr) : std::move(taken);
    }

    // Errors in this block leave the constructor and refuse the whole fetch, unlike a bad marker
    // or track, which is noted and skipped.
    if (auto it = fetched.find("Project Global"); it != fetched.end() && it->is_object()) {
        const json& global = *it;
        if (auto c = global.find("Created By"); c != global.end()) {
            if (!c->is_string()) throw std::runtime_error("\"Created By\" is no text");
            originalHostAppName = c->get<std::string>();
        }
        if (originalHostAppName.empty()) originalHostAppName = "Resolve";
        hostApp = hostAppTypeForName(originalHostAppName);
        if (auto f = global.find("Project FPS"); f != global.end()) {
            if (f->is_string()) {
                try {
                    projectFPS = ParseLeadingDouble(f->get<std::string>());
                } catch (const std::exception&) {
                    throw std::runtime_error("\"Project FPS\" holds no number of 1-1000 fps");
                }
            } else if (f->is_number()) {
                projectFPS = f->get<double>();
            }
            // Stands outside the type branches, so it also checks the value the field already had
            // when the member is neither text nor number. Without the member there is no check.
            if (!IsHostRate(projectFPS))
                throw std::runtime_error(fmt::format("\"Project FPS\" {} is outside 1-1000 fps", projectFPS));
        }
        if (auto n = global.find("Project Name"); n != global.end()) {
            if (!n->is_string()) throw std::runtime_error("\"Project Name\" is no text");
            projectName = n->get<std::string>();
        }
        // Text counts as true when it reads "true" in either case, an integer when it is not 0,
        // and a fraction from a magnitude of 1 up: 0.5 gives false, -1.0 gives true. Other types
        // leave the flag as it is.
        if (auto d = global.find("Project DF"); d != global.end()) {
            if (d->is_string()) projectDropFrame = CompareIgnoreCase(d->get<std::string>(), "true") == 0;
            else if (d->is_number_integer()) projectDropFrame = d->get<int64_t>() != 0;
            else if (d->is_number_float()) projectDropFrame = std::abs(d->get<double>()) >= 1.0;
        }
    }

    if (auto it = fetched.find("Scene Markers"); it != fetched.end() && it->is_object()) {
        markers.clear();
        for (auto m = it->begin(); m != it->end(); ++m) {
            if (!m.value().is_string()) {
                Log()->error("Failure to parse Resolve Marker, reason {}", "marker text is no string");
                noteLoadFailure(fmt::format("marker {}: its text is no string", m.key()));
                continue;
            }
            // A key that names no one frame would put a scene cut at 0.
            if (!NormalizedSMPTEString(m.key())) {
                Log()->error("Failure to parse Resolve Marker, reason {}", "the key is no timecode");
                noteLoadFailure(fmt::format("marker key \"{}\" is no timecode", m.key()));
                continue;
            }
            // A marker that cannot be built is noted and left out, and the rest still load.
            try {
                markers.emplace_back(m.value().get<std::string>(), m.key(), this);
            } catch (const std::exception& e) {
                Log()->error("Failure to parse Resolve Marker, reason {}", e.what());
                noteLoadFailure(fmt::format("marker {}: {}", m.key(), e.what()));
            }
        }
        sortMarkers();
    }

    if (auto it = fetched.find("Timeline"); it != fetched.end() && it->is_object()) {
        for (auto t = it->begin(); t != it->end(); ++t) {
            try {
                _tracks->emplace_back(t.value(), t.key(), this);
            } catch (const std::exception& e) {
                Log()->error("Failure to parse ResolveTrack {}: {}", t.key(), e.what());
                noteLoadFailure(fmt::format("track {}: {}", t.key(), e.what()));
            }
        }
    }
    // This and detachTracks write to the list without editTracks, which is right just here and in
    // Deserialize: the tracks are loaded and no other document shares them yet.
    shareClipTexts();
    detachTracks();
}

// Turns whatever standard exception the constructor throws into an error text, so the caller gets
// a whole document or none.
tl::expected<ResolveDoc, std::string> ResolveDoc::FromFetch(json fetched, AssetProber prober) {
    try {
        ResolveDoc doc(std::move(fetched), std::move(prober));
        // The project file holds the document below its top level, its host
        // items deeper than the fetched file has them: what is taken must save.
        if (1 + SerializedNesting(doc) > kMaxJsonNesting)
            throw std::runtime_error("the timeline is nested too deeply to be kept in a project");
        return doc;
    } catch (const std::exception& e) {
        Log()->error("Fetched timeline refused: {}", e.what());
        return tl::make_unexpected(std::string(e.what()));
    }
}

// Cheap for the large parts: the text and the tracks are shared, while markers and the map of
// asset statuses are copied. skippedFileCount starts at 0, as it belongs to one run of
// generateScenesFromFetch.
ResolveDoc::ResolveDoc(const ResolveDoc& other)
    : originalHostAppName(other.originalHostAppName),
      hostApp(other.hostApp),
      projectDropFrame(other.projectDropFrame),
      projectFPS(other.projectFPS),
      projectName(other.projectName),
      markers(other.markers),
      skippedFileCount(0),
      loadFailures(other.loadFailures),
      loadFailureNotes(other.loadFailureNotes),
      assetStatusCache(other.assetStatusCache),
      _prober(other._prober),
      _original(other._original),
      _tracks(other._tracks) {
    relink();
}

ResolveDoc& ResolveDoc::operator=(const ResolveDoc& other) {
    if (this == &other) return *this;
    _original = other._original;
    originalHostAppName = other.originalHostAppName;
    hostApp = other.hostApp;
    projectDropFrame = other.projectDropFrame;
    projectFPS = other.projectFPS;
    projectName = other.projectName;
    markers = other.markers;
    _tracks = other._tracks;
    loadFailures = other.loadFailures;
    loadFailureNotes = other.loadFailureNotes;
    assetStatusCache = other.assetStatusCache;
    _prober = other._prober;
    // The markers came from the other document and have to point at this one, or they would be
    // left dangling when the other goes away.
    relink();
    return *this;
}

// The count goes on after the list of notes is full, so loadFailures can exceed the number of
// notes. Notes may quote keys from the host, hence the conversion to valid UTF-8.
void ResolveDoc::noteLoadFailure(std::string note) const {
    ++loadFailures;
    if (loadFailureNotes.size() < kMaxLoadFailureNotes) loadFailureNotes.push_back(ToValidUtf8(note));
}

// Covers markers alone: tracks hold no link once detachTracks has run, and setting one would
// change a list that other documents may share.
void ResolveDoc::relink() {
    for (auto& m : markers) m.setRoot(this);
}

void ResolveDoc::updateNodes() { relink(); }

// generateScenesFromFetch uses neighbouring marker times as the ends of its windows, so ascending
// order is a precondition there. Markers at the same time keep their order.
void ResolveDoc::sortMarkers() {
    std::stable_sort(markers.begin(), markers.end(),
                     [](const ResolveMarker& a, const ResolveMarker& b) { return a.time < b.time; });
}

// A JSON error discards the half-built object and gives null, which Deserialize reads as a default
// document.
json ResolveDoc::serialize(ClipJson clip) const {
    try {
        json o = {{"zippedOriginal", zippedOriginal()},
                  {"originalHostAppName", originalHostAppName},
                  {"hostApp", hostAppNameForType(hostApp)},
                  {"projectDropFrame", projectDropFrame},
                  {"projectFPS", projectFPS},
                  {"projectName", projectName},
                  {"markers", json::array()},
                  {"tracks", json::array()}};
        for (const auto& m : markers) o["markers"].push_back(m.serialize());
        for (const auto& t : tracks()) o["tracks"].push_back(t.serialize(clip));
        return o;
    } catch (const json::exception& e) {
        Log()->error("Error saving resolve doc {}", e.what());
        return nullptr;
    }
}

ResolveDoc ResolveDoc::Deserialize(const ProjectState& projectState, const json& value) {
    return Deserialize(&projectState, value);
}

// A missing member keeps its default, and a value that is no object gives a default document. JSON
// errors are not caught here but go to the caller; "tracks" or "markers" that are no arrays raise
// one through get_ref.
ResolveDoc ResolveDoc::Deserialize(const ProjectState* projectState, const json& value, AssetProber prober) {
    ResolveDoc doc(std::move(prober));
    if (!value.is_object()) return doc;
    const auto text = [&](const char* key, std::string& out) {
        if (auto it = value.find(key); it != value.end()) out = json_detail::ReadString(*it);
    };
    if (auto it = value.find("zippedOriginal"); it != value.end())
        doc.setZippedOriginal(json_detail::ReadString(*it));
    text("originalHostAppName", doc.originalHostAppName);
    text("projectName", doc.projectName);
    if (auto it = value.find("hostApp"); it != value.end())
        doc.hostApp = hostAppTypeForName(json_detail::ReadString(*it));
    if (auto it = value.find("projectDropFrame"); it != value.end()) doc.projectDropFrame = json_detail::ReadBool(*it);
    if (auto it = value.find("projectFPS"); it != value.end()) {
        doc.projectFPS = json_detail::ReadDouble(*it);
        // Thrown as a JSON exception so that a caller handles a bad rate the same way as a value
        // of the wrong type.
        if (!IsHostRate(doc.projectFPS))
            throw json::out_of_range::create(406, "projectFPS is outside 1-1000 fps", &*it);
    }
    // Tracks first: a marker finds its scene through the items.
    if (auto it = value.find("tracks"); it != value.end()) {
        for (const auto& t : it->get_ref<const json::array_t&>())
            if (auto track = ResolveTrack::Deserialize(t, &doc)) doc._tracks->push_back(std::move(*track));
    }
    if (auto it = value.find("markers"); it != value.end()) {
        for (const auto& m : it->get_ref<const json::array_t&>())
            if (auto marker = ResolveMarker::Deserialize(projectState, m, &doc)) doc.markers.push_back(std::move(*marker));
    }
    doc.shareClipTexts();
    doc.detachTracks();
    doc.relink();
    return doc;
}

std::string ResolveDoc::hostAppNameForType(const VXXHostApp& type) {
    switch (type) {
        case VXXHostApp::FinalCutPro: return "Final Cut Pro";
        case VXXHostApp::Premiere: return "Premiere";
        default: return "Resolve";
    }
}

// The match is exact, case included, and other names fall back to the default host.
// originalHostAppName keeps the name as it was given, so the fallback does not lose it.
VXXHostApp ResolveDoc::hostAppTypeForName(const std::string& name) {
    if (name == "Final Cut Pro") return VXXHostApp::FinalCutPro;
    if (name == "Premiere") return VXXHostApp::Premiere;
    return VXXHostApp::Resolve;
}

AssetStatus ResolveDoc::queryOrInsertAsset(const std::filesystem::path& path) const { return *sharedAsset(path); }

// Probes a path once and then returns the stored status, whatever it was, so a file that turns up
// later is not noticed through this entry. If the prober throws, nothing is stored and the next
// call tries again. The cache changes inside a const method without a lock, so calls on one
// document must not run in parallel.
std::shared_ptr<const AssetStatus> ResolveDoc::sharedAsset(const std::filesystem::path& path) const {
    auto it = assetStatusCache.find(path);
    if (it == assetStatusCache.end())
        it = assetStatusCache.emplace(path, std::make_shared<const AssetStatus>(_prober(path))).first;
    return it->second;
}

// Gives nothing when no item belongs to the shot, and also when the item's asset has no path.
std::optional<std::filesystem::path> ResolveDoc::mediaPathForShot(const Shot& shot) const {
    const auto item = getItemForShot(shot);
    if (!item) return std::nullopt;
    return item->asset().path;
}

// Both tests are made on an item before the next one is looked at, so an earlier item that matches
// by asset UUID wins over a later one that matches by shot UUID. The result is a copy; changing it
// does not reach the tracks.
std::optional<ResolveItem> ResolveDoc::getItemForShot(const Shot& shot) const {
    for (const auto& track : tracks())
        for (const auto& item : track.items)
            if (item.vxUID == shot.uuid || (shot.assetUUID && item.importedUID == *shot.assetUUID)) return item;
    return std::nullopt;
}

// With firstShotOnly the scene gets a marker just when its first shot has an item; otherwise the
// first shot that has one decides the place. False means that no marker was added.
bool ResolveDoc::createNewMarkerForNewScene(const Scene& scene, bool firstShotOnly) {
    std::optional<ResolveItem> item;
    if (firstShotOnly) {
        if (scene.shots.empty()) return false;
        item = getItemForShot(scene.shots.front());
    } else {
        for (const auto& shot : scene.shots)
            if ((item = getItemForShot(shot))) break;
    }
    if (!item) return false;
    ResolveMarker marker("", item->startTimeString, this);
    marker.setScene(scene);
    marker.createdInVXS = true;
    markers.push_back(std::move(marker));
    sortMarkers();
    return true;
}

// Makes a scene from the items that start between two neighbouring markers. Markers at 10 s and 20
// s give three windows: before 10, 10 to 20, and after 20; without markers everything falls into
// one. The markers must be sorted.
Timeline ResolveDoc::generateScenesFromFetch() {
    skippedFileCount = 0;
    Timeline timeline;
    std::vector<Rational> bounds;
    for (const auto& m : markers) bounds.push_back(m.time);
    // An extra upper bound, so that the items after the last marker get a window too.
    bounds.emplace_back(2147483647, 1);
    Rational lower(-2147483648LL, 1);
    int sceneCount = 0;
    for (const Rational& upper : bounds) {
        std::vector<ResolveItem*> window;
        // Goes through editTracks because vxUID is written to the items below; documents that
        // share the list keep their own values.
        for (auto& track : editTracks()) {
            auto found = track.itemsThatStartBetweenTime(lower, upper);
            window.insert(window.end(), found.begin(), found.end());
        }
        // Set before the empty test, or the next window would reach back over this one.
        lower = upper;
        if (window.empty()) continue;
        // Orders by start time, then items without a track name first, then by name: at the same
        // start, an unnamed track comes before "V1" and "V1" before "V2".
        std::stable_sort(window.begin(), window.end(), [](const ResolveItem* a, const ResolveItem* b) {
            if (a->startTime != b->startTime) return a->startTime < b->startTime;
            if (!a->trackName || !b->trackName) return !a->trackName && b->trackName;
            return *a->trackName < *b->trackName;
        });
        Scene scene;
        scene.uuid = GenerateUUID();
        scene.name = std::to_string(sceneCount + 1);
        scene.shots.reserve(window.size());
        for (ResolveItem* item : window) {
            const int32_t status = item->asset().code;
            if (status == -499 || status == -498) {
                ++skippedFileCount;
                continue;
            }
            // Missing, never probed or unsupported media: no shot, nothing to report.
            if (status == -497 || status == -1 || !item->asset().path) continue;
            const std::string name = item->clipName ? *item->clipName : item->fileName ? *item->fileName : item->filePath;
            Shot shot("", name);
            if (!item->idtUID.empty()) shot.idtUUID = item->idtUID;
            shot.showLookIntensity = static_cast<float>(item->showLookIntensity);
            shot.CDL = item->cdl;
            shot.uuid = GenerateUUID();
            // This is the link getItemForShot follows later. Another run makes new UUIDs and
            // overwrites it, so shots of the earlier run are no longer found this way.
            item->vxUID = shot.uuid;
            if (item->showLookPath) {
                const std::filesystem::path lookPath(*item->showLookPath);
                auto look = X01Doc::fromFile(lookPath, lookPath.parent_path(), false);
                // A look that cannot be read does not cost the shot; it is added without these
                // parameters.
                if (auto* doc = std::get_if<X01Doc>(&look)) shot.cmParam = doc->cmParams();
            }
            // The source range at the clip's own rate, from its first frame on.
            const Rational start = FrameIndexToTimeCode(item->inFrameCount, item->fps);
            // With inFrameCount 48, a rate of 24 and clip times 3 s apart, the shot runs from 2 s
            // to 5 s, stored as 2000000 and 5000000 microseconds.
            const Rational duration = item->clipEndTime - item->clipStartTime;
            const Rational end = start + duration;
            Log()->info(" In frame count:{}, start Time {},  duration {}, Fps: {}", item->inFrameCount,
                        TimeGetSeconds(start), TimeGetSeconds(duration), item->fps);
            shot.setInOut(RationalToMicroseconds(start), RationalToMicroseconds(end));
            const Rational rate = RateAsDecimal(item->fps);
            shot.fpsAsRational = rate;
            scene.shots.push_back(std::move(shot));
        }
        // A window whose items were all left out makes no scene and uses up no number, so scene
        // names run 1, 2, 3 without gaps.
        if (!scene.shots.empty()) {
            ++sceneCount;
            timeline.scenes.push_back(std::move(scene));
        }
    }
    return timeline;
}

// Builds a new document around the stored "Project Global" instead of editing the stored text;
// other members of the fetch are not carried over. The stop request is asked between the steps.
PushDataResult ResolveDoc::generateStringDataForPushingShots(
    const HostExportServices* services, const ProjectState* projectState, const std::vector<std::string>& shotUuids,
    std::optional<std::filesystem::path>& exportDirectory, DeferredOps& deferredOps,
    std::optional<json>& lutExportState, VXXHostApp app, bool autoconform) {
    // Without services or without a callback the answer is no, and the export runs to its end.
    const auto stopRequested = [services] { return services && services->stopRequested && services->stopRequested(); };
    json original = ParseStored(zippedOriginal());
    if (original.is_discarded()) return {PushDataStatus::MissingProjectData, std::nullopt};
    // The end iterator is a mere placeholder for a value that is no object; the next test checks
    // the type first and does not dereference it.
    auto global = original.is_object() ? original.find("Project Global") : original.end();
    if (!original.is_object() || global == original.end() || !global->is_object())
        return {PushDataStatus::MissingProjectData, std::nullopt};
    json document = json::object();
    json pushedGlobal = *global;
    pushedGlobal["Autoconform"] = autoconform ? "True" : "False";
    if (!originalHostAppName.empty()) pushedGlobal["Created By"] = originalHostAppName;
    document["Project Global"] = std::move(pushedGlobal);
    if (stopRequested()) return {PushDataStatus::Stopped, std::nullopt};

    // The document's own markers are replaced by one for the first shot of each scene that has an
    // item. This happens in place, so the former markers are gone even if the push is stopped
    // later. Without a project the list stays empty and "VXS Markers" is left out.
    markers.clear();
    if (projectState)
        for (const auto& scene : projectState->timeline.scenes) createNewMarkerForNewScene(scene, true);
    json markerDict = json::object();
    for (const auto& m : markers) m.exportToMarkersDict(projectState, markerDict);
    if (!markerDict.empty()) document["VXS Markers"] = std::move(markerDict);
    if (stopRequested()) return {PushDataStatus::Stopped, std::nullopt};

    json timeline = json::object();
    for (const auto& t : tracks())
        t.exportShots(services, projectState, shotUuids, timeline, exportDirectory, deferredOps, lutExportState, app);
    if (!timeline.empty()) document["Timeline"] = std::move(timeline);
    // Asked once more after the tracks, so that an export stopped on the way is not returned as
    // Ok.
    if (stopRequested()) return {PushDataStatus::Stopped, std::nullopt};

    std::string text = document.dump(2, ' ', false, json::error_handler_t::replace);
    if (text.empty()) return {PushDataStatus::EmptyDocument, std::nullopt};
    return {PushDataStatus::Ok, std::move(text)};
}

}  // namespace vxai
