#pragma once
// Building the FCPXML that carries a project's grades back to Final Cut Pro.
//
// Either the stored FCPXML text of an imported project is parsed again and
// changed as little as possible (missing resources added, the "VX Engine"
// effect put on every graded clip with its parameters), or a new version 1.10
// document is made with the project's media as asset resources, the effect
// resource and one empty event.
//
// A clip is found by the shot UUID its effect already carries ("shot_uid"),
// else by its index among the clips the FCPXML reader numbers (see FCPDoc.h),
// so both sides agree on which clip a shot belongs to.
//
// One writer serves one document on one thread.

#include "project-state/fcp/FcpParams.h"

#include <tinyxml2.h>
#include <tl/expected.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace vxai {

struct FcpAssetRef {
    std::string uuid;
    std::filesystem::path path;
};

class FcpWriterDoc {
public:
    // Parses `storedText`, or starts a new document without it. An error text
    // for text that is not well-formed XML or has no <fcpxml> root.
    [[nodiscard]] tl::expected<void, std::string> begin(const std::optional<std::string>& storedText);

    // Adds an asset resource per asset whose UUID no asset resource has yet,
    // and the effect resource when there is none. False when resource ids ran out.
    bool addResources(const std::vector<FcpAssetRef>& assets);
    // A new document's event; stored documents keep theirs.
    void addEvent(const std::string& name);
    // Puts the effect on the shot's clip and writes every parameter; false
    // (with a warning) when the shot has no clip.
    bool applyGrade(const FcpGradeValues& values, int fcpRef);

    // The indented document text.
    std::string text() const;
    // Writes the text through a temporary file that is renamed over `path`.
    [[nodiscard]] tl::expected<void, std::string> save(const std::filesystem::path& path) const;

    const std::optional<std::string>& effectId() const { return _effectId; }

private:
    std::optional<std::string> newResourceId();
    std::vector<tinyxml2::XMLElement*> clipList() const;
    // Files clip `index` under the shot UUIDs its effect carries now.
    void indexShotUuids(size_t index);

    // The clips of clipList(), and where in it each shot UUID that an effect
    // carries stands.
    struct ClipIndex {
        std::vector<tinyxml2::XMLElement*> clips;
        std::unordered_map<std::string, std::set<size_t>> byShotUuid;
        std::vector<std::vector<std::string>> shotUuidsOfClip;
    };

    std::unique_ptr<tinyxml2::XMLDocument> _doc;
    tinyxml2::XMLElement* _root = nullptr;
    bool _stored = false;
    std::set<std::string> _usedIds;
    std::optional<std::string> _effectId;
    int _nextIdNumber = 1;
    std::optional<ClipIndex> _clips;  // made by the first grade after the resources
};

}  // namespace vxai
