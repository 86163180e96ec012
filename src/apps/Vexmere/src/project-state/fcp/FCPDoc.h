#pragma once
// Reading FCPXML into plain records.
//
// FCPDoc parses the text with tinyxml2 and lets an FcpToVxai visitor walk the
// first top-level <fcpxml> element. The visitor looks every element name up in
// two callback tables (element begins / ends) and fills FcpParseState: the
// asset and effect resources, the open project's sequence and its clips with
// the values of the system's effect parameters (FcpParams.h). Elements it does
// not know are walked through, so it takes what it knows from anywhere.
//
// Clip numbering: clips are "asset-clip" and "video" elements that begin
// while a project and a sequence are open and whose "ref" names a recorded
// asset, in the order they begin (nested ones included). VxaiToFcp counts the
// same elements, so a clip's index means the same clip on both sides.
//
// Malformed input never ends the process: a parameter value that is no
// number, a "param" without "value", a "media-rep" outside an asset or an
// unbalanced clip element is logged, counted in failures() and skipped.
//
// One visitor serves one document; it is used on one thread.

#include "project-state/fcp/FcpParams.h"

#include <tinyxml2.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vxai {

class ProjectState;

enum class FcpXmlState : int {
    eUndefined = 0,
    eFcpxml = 1,
    eResources = 2,
    eFormat = 3,
    eAsset = 4,
    eMediaRep = 5,
    eEffect = 6,
    eLibrary = 7,
    eEvent = 8,
    eProject = 9,
    eSequence = 10,
    eSpine = 11,
    eAssetClip = 12,
    eVideo = 13,
    eFilterVideo = 14,
    eParam = 15,
};
std::optional<FcpXmlState> StringToFcpXmlState(const std::string& name);

struct FcpMediaRep {
    std::string sig;
    std::string src;
    bool supported = false;  // IsSupportedMediaFile of src as written
};

struct FcpAsset {
    std::string id, name, uid, start, duration, format;
    std::optional<FcpMediaRep> media;
};

struct FcpEffect {
    std::string id, name, uid, src;
};

struct FcpClip : FcpGradeValues {
    std::string name, ref, offset, start, duration;
    std::optional<std::string> assetUid;  // set when the asset has usable media
};

struct FcpSequence {
    std::string name;
    std::vector<FcpClip> clips;
};

struct FcpProject {
    std::string name;
    std::optional<FcpSequence> sequence;
};

using FcpCallback = std::function<void(const tinyxml2::XMLElement&)>;

inline constexpr int kFcpNoClip = -65535;

struct FcpParseState {
    std::unordered_map<std::string, FcpCallback> enterCallbacks;
    std::unordered_map<std::string, FcpCallback> exitCallbacks;
    std::unordered_map<std::string, int> parameterIds;
    std::vector<FcpAsset> assets;
    std::vector<FcpEffect> effects;
    std::optional<FcpProject> project;
    // i >= 0: clip i with usable media; -(i + 1): clip i without; kFcpNoClip: none.
    std::deque<int> clipStack{kFcpNoClip};
    int currentClip = kFcpNoClip;
    // Index of the recorded asset whose element is open, -1 inside a dropped one.
    std::optional<int> openAsset;
    int failures = 0;
    // What the first kMaxFailureNotes refused records were ("clip \"A\": ...").
    std::vector<std::string> failureNotes;
    static constexpr size_t kMaxFailureNotes = 8;
    // Counts a refused record and keeps its note while there is room.
    void noteFailure(std::string note);
};

class FcpToVxai : public tinyxml2::XMLVisitor {
public:
    FcpToVxai();
    ~FcpToVxai() override;
    FcpToVxai(const FcpToVxai&) = delete;
    FcpToVxai& operator=(const FcpToVxai&) = delete;

    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* first) override;
    bool VisitExit(const tinyxml2::XMLElement& element) override;

    std::optional<FcpCallback> enterCallbackForTag(const std::string& name) const;
    std::optional<FcpCallback> exitCallbackForTag(const std::string& name) const;

    const FcpParseState& state() const { return *_state; }
    // Values refused while reading (bad numbers, misplaced elements), and
    // clips getProjectState leaves out for times beyond +-2^53 us.
    int failures() const { return _state->failures; }
    const std::vector<std::string>& failureNotes() const { return _state->failureNotes; }

    // The project the records describe (FcpProject.cpp); empty without a
    // project, a sequence, an asset or a clip. `text` becomes its stored FCPXML.
    std::optional<ProjectState> getProjectState(const std::optional<std::string>& text) const;

private:
    void onAsset(const tinyxml2::XMLElement& e);
    void onAssetEnd(const tinyxml2::XMLElement& e);
    void onEffect(const tinyxml2::XMLElement& e);
    void onMedia(const tinyxml2::XMLElement& e);
    void onProject(const tinyxml2::XMLElement& e);
    void onSequence(const tinyxml2::XMLElement& e);
    void onClipBegin(const tinyxml2::XMLElement& e);
    void onClipEnd(const tinyxml2::XMLElement& e);
    void onParam(const tinyxml2::XMLElement& e);
    template <class Resource>
    bool IsRepeated(const std::vector<Resource>& recorded, const std::string& id, const char* kind);

    std::unique_ptr<FcpParseState> _state;
};

class FCPDoc {
public:
    explicit FCPDoc(tinyxml2::XMLVisitor* visitor) : _visitor(visitor) {}

    // True for well-formed XML with a top-level <fcpxml> (visited when a
    // visitor is bound). Errors are logged.
    bool open(const char* text);
    bool open(const std::filesystem::path& path);
    bool parseInternal(tinyxml2::XMLDocument& document);

private:
    tinyxml2::XMLVisitor* _visitor;
};

// Files above this size are refused before they are read.
inline constexpr std::uintmax_t kFcpMaxFileSize = 512u * 1024u * 1024u;

}  // namespace vxai
