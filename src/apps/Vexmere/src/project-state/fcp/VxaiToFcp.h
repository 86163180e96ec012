#pragma once
// Writes a project's grades as FCPXML (see FcpWriter.h for the document):
// the stored FCPXML text of an imported project, changed as little as
// possible, or a new version 1.10 document with the project's media.
//
// A shot whose clip cannot be found is logged and counted; the other shots
// of its scene are still written. One writer serves one export.

#include "project-state/fcp/FcpWriter.h"
#include "project-state/ProjectState.h"

#include "Shared/Rational.h"

#include <tl/expected.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace vxai {

class VxaiToFcp : public ProjectVisitor {
public:
    VxaiToFcp(std::filesystem::path outputPath, std::string eventName);
    ~VxaiToFcp() override;

    // True when the file was written (also when some shots had no clip: see
    // unmatchedShotCount); false for stored text that is not FCPXML or a file
    // that could not be written.
    bool exportToFile(const ProjectState& project);
    int unmatchedShotCount() const { return _unmatched; }

    bool beginProject(const ProjectState& project) override;
    bool endProject(const ProjectState& project) override;
    bool beginTimeline(const Timeline& timeline) override;
    bool endTimeline(const Timeline&) override { return true; }
    bool beginScene(const Scene&) override { return true; }
    bool endScene(const Scene&) override { return true; }
    bool beginShot(const Shot& shot) override;
    bool endShot(const Shot&) override { return true; }

private:
    std::filesystem::path _outputPath;
    std::string _eventName;
    FcpWriterDoc _doc;
    const ProjectState* _project = nullptr;
    int _unmatched = 0;
};

// The project an FCPXML text makes (FcpToVxai::getProjectState, the text
// kept as its stored FCPXML) and how many values and clips the reader
// refused; an error text for a text that is no FCPXML or holds no sequence
// with clips of usable media.
struct FcpImport {
    ProjectState project;
    int refused = 0;
    std::vector<std::string> refusedNotes;  // what the first refused records were
};
tl::expected<FcpImport, std::string> ImportFcpxml(const std::string& text);

// The effect parameters of a shot's grade.
FcpGradeValues FcpGradeValuesForShot(const Shot& shot);

// Basic properties of a media file for the movie render.
struct FileProps {
    Rational duration{1, 1};  // seconds; 1/1 when the stream has none
    Rational start{0, 1};     // seconds
    Rational frameRate{1, 1};
    std::pair<int32_t, int32_t> size{0, 0};
    bool isImage = false;
};
std::optional<FileProps> ReadPropsFromFile(const std::filesystem::path& path,
                                           const std::optional<std::pair<long long, long long>>& range);

}  // namespace vxai
