/*
 * Edits an FCPXML tree in memory so that clips carry the effect with a shot's grade. The calls
 * build on each other: begin makes the tree, addResources settles the effect's resource id,
 * applyGrade then runs once per shot, and text or save prints the result. Clips are found through
 * an index that the first applyGrade builds and later ones keep current. That index holds raw
 * pointers into the tree, so begin and addResources drop it.
 */
#include "project-state/fcp/FcpWriter.h"

#include "project-state/fcp/FcpMedia.h"

#include "Util/FileUtils.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"

#include <fmt/format.h>

#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vxai {
namespace {

bool NameIs(const tinyxml2::XMLElement* e, const char* name) { return std::strcmp(e->Name(), name) == 0; }

// A missing attribute counts as no match, which also keeps a null pointer away from strcmp.
bool AttrIs(const tinyxml2::XMLElement* e, const char* name, const char* value) {
    const char* v = e->Attribute(name);
    return v && std::strcmp(v, value) == 0;
}

// Visits in document order, a parent before its children, and calls `visit` a second time with
// false once the children are done. Clip numbers depend on this order.
void Walk(tinyxml2::XMLElement* e, const std::function<void(tinyxml2::XMLElement*, bool)>& visit) {
    visit(e, true);
    for (auto* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) Walk(c, visit);
    visit(e, false);
}

// Looks only at direct children and goes by the filter's name, not its ref, which applyGrade
// rewrites anyway.
tinyxml2::XMLElement* FindEffectFilter(tinyxml2::XMLElement* clip) {
    for (auto* f = clip->FirstChildElement("filter-video"); f; f = f->NextSiblingElement("filter-video"))
        if (AttrIs(f, "name", kFcpEffectName)) return f;
    return nullptr;
}

}  // namespace

tl::expected<void, std::string> FcpWriterDoc::begin(const std::optional<std::string>& storedText) {
    // The index points into the old tree, which the next line destroys.
    _clips.reset();
    _doc = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    _root = nullptr;
    _stored = storedText.has_value();
    if (_stored) {
        if (_doc->Parse(storedText->c_str(), storedText->size()) != tinyxml2::XML_SUCCESS) {
            const std::string error = fmt::format("Invalid XML file, error code {}", _doc->ErrorName());
            Log()->error("{}", error);
            return tl::make_unexpected(error);
        }
        _root = _doc->FirstChildElement("fcpxml");
        if (!_root) return tl::make_unexpected(std::string("Invalid fcpxml format!"));
        return {};
    }
    _doc->InsertEndChild(_doc->NewDeclaration(R"(xml version="1.0" encoding="UTF-8" standalone="yes")"));
    // An unknown node is printed as a markup declaration, which yields the doctype line. It has to
    // be inserted between the declaration and the root to appear there.
    _doc->InsertEndChild(_doc->NewUnknown("DOCTYPE fcpxml"));
    _root = _doc->NewElement("fcpxml");
    _root->SetAttribute("version", "1.10");
    _doc->InsertEndChild(_root);
    return {};
}

std::optional<std::string> FcpWriterDoc::newResourceId() {
    // Ids are only ever added, so every number below the last one handed out is taken.
    for (; _nextIdNumber <= 999999; ++_nextIdNumber) {
        std::string id = fmt::format("r{}", _nextIdNumber);
        // The insert both tests and reserves the id. With r1 and r3 taken, the first call gives r2
        // and the next gives r4.
        if (_usedIds.insert(id).second) return id;
    }
    Log()->error("No free resource id left in the fcpxml");
    return std::nullopt;
}

bool FcpWriterDoc::addResources(const std::vector<FcpAssetRef>& assets) {
    tinyxml2::XMLElement* resources = _root->FirstChildElement("resources");
    if (!resources) {
        resources = _doc->NewElement("resources");
        // Resources go first because clipList counts a clip only if its asset came earlier in the
        // document.
        _root->InsertFirstChild(resources);
    }
    // Ids of every resource kind are collected, not just those of assets, so that a new id cannot
    // clash with another resource's.
    for (auto* e = resources->FirstChildElement(); e; e = e->NextSiblingElement())
        if (const char* id = e->Attribute("id")) _usedIds.insert(id);
    for (auto* e = resources->FirstChildElement("effect"); e; e = e->NextSiblingElement("effect"))
        if (AttrIs(e, "uid", kFcpEffectUID)) _effectId = e->Attribute("id") ? e->Attribute("id") : "";
    std::unordered_set<std::string> assetUids;
    for (auto* e = resources->FirstChildElement("asset"); e; e = e->NextSiblingElement("asset"))
        if (const char* uid = e->Attribute("uid")) assetUids.insert(uid);
    // New asset resources may give clips their asset: the clips are counted again.
    _clips.reset();
    for (const auto& asset : assets) {
        // The insert also filters repeats within `assets` itself: the second entry with the same
        // UUID is skipped.
        if (!assetUids.insert(asset.uuid).second) continue;
        const auto id = newResourceId();
        if (!id) return false;
        auto* element = _doc->NewElement("asset");
        element->SetAttribute("name", to_string(asset.path.stem()).c_str());
        element->SetAttribute("id", id->c_str());
        element->SetAttribute("uid", asset.uuid.c_str());
        auto* media = _doc->NewElement("media-rep");
        media->SetAttribute("kind", "original-media");
        media->SetAttribute("src", FileURLForPath(asset.path).c_str());
        // The empty text child makes tinyxml2 print a separate end tag instead of a self-closing
        // element.
        media->SetText("");
        element->InsertEndChild(media);
        resources->InsertEndChild(element);
    }
    if (!_effectId) {
        _effectId = newResourceId();
        if (!_effectId) return false;
        Log()->info("Added effect with name {}", *_effectId);
        auto* effect = _doc->NewElement("effect");
        effect->SetAttribute("name", kFcpEffectName);
        effect->SetAttribute("uid", kFcpEffectUID);
        effect->SetAttribute("id", _effectId->c_str());
        effect->SetText("");
        resources->InsertEndChild(effect);
    }
    return true;
}

void FcpWriterDoc::addEvent(const std::string& name) {
    if (_stored) return;
    auto* event = _doc->NewElement("event");
    event->SetAttribute("name", name.c_str());
    _root->InsertEndChild(event);
}

// The result depends on document order, and a shot's fcpRef is an index into it. Changing what
// counts as a clip here shifts those indexes against the reader's.
std::vector<tinyxml2::XMLElement*> FcpWriterDoc::clipList() const {
    // The reader's numbering: clips that begin inside an open project and
    // sequence and refer to an asset resource seen before them; a new project
    // or sequence starts the list again.
    std::vector<tinyxml2::XMLElement*> clips;
    std::set<std::string> assetIds;
    bool project = false, sequence = false;
    Walk(_root, [&](tinyxml2::XMLElement* e, bool entering) {
        if (!entering) return;
        if (NameIs(e, "asset")) {
            // Empty ids are not recorded, so a clip without a ref, looked up below as an empty
            // text, finds nothing.
            if (const char* id = e->Attribute("id"); id && *id) assetIds.insert(id);
        } else if (NameIs(e, "project")) {
            project = true;
            sequence = false;
            clips.clear();
        } else if (NameIs(e, "sequence")) {
            // A sequence that comes before any project, such as one among the resources, does not
            // start a list.
            if (project) {
                sequence = true;
                clips.clear();
            }
        } else if ((NameIs(e, "asset-clip") || NameIs(e, "video")) && project && sequence) {
            const char* ref = e->Attribute("ref");
            // A clip whose ref names another kind of resource, such as an effect, gets no number.
            if (assetIds.count(ref ? ref : "")) clips.push_back(e);
        }
    });
    return clips;
}

// First takes the clip out of the index under its old UUIDs, then reads its parameters afresh.
// Each UUID in shotUuidsOfClip has an entry in byShotUuid, which is why the lookup below needs no
// check.
void FcpWriterDoc::indexShotUuids(size_t index) {
    ClipIndex& c = *_clips;
    for (const std::string& uuid : c.shotUuidsOfClip[index]) {
        auto it = c.byShotUuid.find(uuid);
        it->second.erase(index);
        // applyGrade takes the first element of any set it finds, so no empty set may stay behind.
        if (it->second.empty()) c.byShotUuid.erase(it);
    }
    c.shotUuidsOfClip[index].clear();
    auto* filter = FindEffectFilter(c.clips[index]);
    if (!filter) return;
    for (auto* p = filter->FirstChildElement("param"); p; p = p->NextSiblingElement("param")) {
        const char* value = p->Attribute("value");
        if (!value || !AttrIs(p, "name", FCP_PARAM_NAMES[1])) continue;
        // A UUID repeated within one filter is listed once. Listed twice, its second removal would
        // look for an entry already erased.
        if (c.byShotUuid[value].insert(index).second) c.shotUuidsOfClip[index].emplace_back(value);
    }
}

// A UUID match wins over `fcpRef`: if clip 5 carries the shot's UUID and fcpRef is 2, clip 5 gets
// the grade.
bool FcpWriterDoc::applyGrade(const FcpGradeValues& values, int fcpRef) {
    // Grades add only filters and parameters, which neither make nor hide a
    // clip: the clips are counted once, and the shot UUIDs their effects
    // carry are kept up to date for the clip each grade changes.
    if (!_clips) {
        _clips.emplace();
        _clips->clips = clipList();
        // indexShotUuids writes into these slots by index, so they must exist before the loop.
        _clips->shotUuidsOfClip.resize(_clips->clips.size());
        for (size_t i = 0; i < _clips->clips.size(); ++i) indexShotUuids(i);
    }
    const auto& clips = _clips->clips;
    std::optional<size_t> index;
    if (!values.shotUuid.empty()) {
        // The first clip in the list whose effect carries the shot's UUID.
        if (auto it = _clips->byShotUuid.find(values.shotUuid); it != _clips->byShotUuid.end())
            index = *it->second.begin();
    }
    if (!index) {
        if (fcpRef == -1) {
            Log()->warn("Non existing fcp index");
            return false;
        }
        // With 3 clips, 0 to 2 are valid and 3 is refused.
        if (fcpRef < 0 || static_cast<size_t>(fcpRef) >= clips.size()) {
            Log()->warn("'video' or 'asset-clip' elem not found: {}", fcpRef);
            return false;
        }
        index = static_cast<size_t>(fcpRef);
    }
    tinyxml2::XMLElement* clip = clips[*index];
    tinyxml2::XMLElement* filter = FindEffectFilter(clip);
    if (!filter) {
        filter = _doc->NewElement("filter-video");
        filter->SetAttribute("name", kFcpEffectName);
        clip->InsertEndChild(filter);
    }
    // The ref is set on an existing filter too, so it always names the effect found or made by
    // addResources, which must have run before.
    filter->SetAttribute("ref", _effectId.value_or("").c_str());
    // The first parameter of each name, found in one pass over the filter.
    std::unordered_map<std::string_view, tinyxml2::XMLElement*> params;
    for (auto* p = filter->FirstChildElement("param"); p; p = p->NextSiblingElement("param"))
        if (const char* name = p->Attribute("name")) params.emplace(name, p);
    for (int id : kFcpParamWriteOrder) {
        const char* name = FCP_PARAM_NAMES[static_cast<size_t>(id)];
        // A name not yet in the filter gets a null slot, filled just below. The keys are views of
        // name texts, which stay valid because the loop never changes an existing name.
        tinyxml2::XMLElement*& param = params[name];
        if (!param) {
            param = _doc->NewElement("param");
            param->SetAttribute("name", name);
            filter->InsertEndChild(param);
        }
        // Must be read before the key is set. Only a parameter that had no key gets an empty text;
        // others keep their content.
        const bool hadKey = param->Attribute("key") != nullptr;
        param->SetAttribute("key", FcpParamKey(id).c_str());
        param->SetAttribute("value", FcpParamText(values, id).c_str());
        if (!hadKey) param->SetText("");
    }
    // FCPXML wants filters before a clip's metadata.
    int children = 0;
    tinyxml2::XMLElement* metadata = nullptr;
    for (auto* c = clip->FirstChildElement(); c; c = c->NextSiblingElement()) {
        ++children;
        if (!metadata && NameIs(c, "metadata")) metadata = c;
    }
    // A new filter was appended last. From note, metadata, filter the preceding sibling is note,
    // so the filter moves to give note, filter, metadata. Inserting a node already in the tree
    // moves it rather than copying it.
    if (children >= 2 && metadata) {
        auto* before = metadata->PreviousSiblingElement();
        if (!before) {
            clip->InsertFirstChild(filter);
        } else if (before != filter) {
            clip->InsertAfterChild(before, filter);
        }
    }
    // The shot UUID just written may have replaced another. If clip 2 carried A and now carries B,
    // a later shot A must no longer find it.
    indexShotUuids(*index);
    return true;
}

namespace {

// CStrSize counts the terminating null, which is cut off here. The view points into the printer's
// buffer, so the printer must outlive it.
std::string_view Printed(const tinyxml2::XMLPrinter& printer) {
    return {printer.CStr(), static_cast<size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0)};
}

}  // namespace

std::string FcpWriterDoc::text() const {
    tinyxml2::XMLPrinter printer(nullptr, false);
    _doc->Print(&printer);
    return std::string(Printed(printer));
}

tl::expected<void, std::string> FcpWriterDoc::save(const std::filesystem::path& path) const {
    // Straight from the printer's buffer: the text of a long timeline is tens of megabytes.
    tinyxml2::XMLPrinter printer(nullptr, false);
    _doc->Print(&printer);
    // The view is used while `printer` is still in scope, so the text is not copied into a string
    // first.
    if (!WriteFileAtomically(path, Printed(printer))) return tl::make_unexpected(std::string("Failed to open file!"));
    return {};
}

}  // namespace vxai
