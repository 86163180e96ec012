#pragma once
// The background work of the frame-analysis controller: the AI match of shots
// to a reference, the darkest/brightest and most-similar frame searches and
// the clustering of library references. Each entry point copies what it needs
// on the main thread and hands one task to the process-wide thread pool; the
// only answers are messages to the general system (and the LUT files of a
// match). Every task contains its own failures: nothing it runs can end the
// process or reach the pool thread's top.

#include "app-context/grading/GradingParams.h"
#include "app-context/events/AnalysisEvents.h"

#include "CPUImage/CPUImage.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vxai {

class AppContext;
class LUTCache;
namespace gpu {
class Context;
}

// The options of one AI match.
struct MultiMatchInput {
    bool analyseShots = false;  // look for each shot's frame most similar to the reference first
    bool withVersions = false;  // the solver's four version passes too
    bool useShotPosition = true;
    bool balance = false;
    bool awb = false;  // white-balance model instead of the style matcher
    bool lutExport = false;
    std::string refUuid;
    std::string processTitle;
    ShotVersionKind versionKind = eMatchStyle;
};

namespace FrameAnalysis {

// The models behind the match and the clustering. The program's run on the
// machine-learning runtime; tests and benchmarks may put stand-ins in place.
// Any call may throw: the tasks contain it per shot or per item.
class AnalysisModels {
public:
    virtual ~AnalysisModels() = default;

    struct Graded {
        std::unique_ptr<CPUImage> image;  // null: the model gave no image
        std::optional<std::string> lut;   // the model's .cube text, when asked for and given
    };

    virtual Graded whiteBalance(const CPUImage& target, bool wantLut) = 0;
    // Null image when the style or the target could not be set or the transfer failed.
    virtual Graded transferStyle(int matchingModel, const CPUImage& style, const CPUImage& target, bool wantLut) = 0;

    // The reference encoder; one per cluster run.
    class Encoder {
    public:
        virtual ~Encoder() = default;
        virtual std::optional<std::string> encodeImage(const CPUImage& image) = 0;
        virtual std::optional<std::string> similarityMatch(const std::string& first, const std::string& all) = 0;
    };
    virtual std::unique_ptr<Encoder> createEncoder() = 0;
};

std::shared_ptr<AnalysisModels> GetAnalysisModels();
// Null puts the machine-learning models back.
void SetAnalysisModels(std::shared_ptr<AnalysisModels> models);

// Starts the darkest/brightest search over a shot's media. The answer names `shotUuid`.
void StartDarkestBrightestSearch(gpu::Context* context, bool darkest, const std::filesystem::path& mediaPath,
                                 const std::optional<std::pair<int64_t, int64_t>>& inOut,
                                 const std::string& shotUuid);

// Starts the search for the frame most similar to a reference (empty UUIDs:
// the current shot, the current reference).
void StartMostSimilarSearch(AppContext* context, const std::optional<std::string>& shotUuid,
                            const std::optional<std::string>& refUuid);

// Starts the clustering of the listed library references.
void StartClusterCalculation(LUTCache* cache, gpu::Context* context, const std::vector<std::string>& uuids);

}  // namespace FrameAnalysis

// Starts the AI match of the listed shots to the reference of `input`.
void MatchShotsWithReference(AppContext* context, const MultiMatchInput& input,
                             const std::vector<std::string>& shotUuids,
                             const std::optional<MatchingRegionParams>& region);

}  // namespace vxai
