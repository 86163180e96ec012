#pragma once
// The movie writers of the render: one shot into one movie, or several shots
// (movies and stills) one after the other into one movie. Both grade every
// frame with the item's pipeline state, crop it to the display aspect (or turn
// it 90 degrees clockwise) and hand it to the media engine's encoder. They
// run on the calling thread and poll the stop callback once per frame.
//
// A movie is written to a temporary file beside its path and only a run that
// reaches the end of its frames moves it into place: a stopped or failed run
// leaves no file behind.

#include "app-context/analysis/FrameScan.h"

#include "MediaEngine/export-frames.h"
#include "Shared/Rational.h"

#include <glm/vec2.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vxai::FrameAnalysis {

struct FrameOutputArgs : FrameProviderArgs {
    std::filesystem::path workFolder;  // the shot's scratch folder; not used by the writer
    std::filesystem::path outputPath;
    Rational frameRate{24, 1};
    ExportFormat format = ExportFormat::H264;
    float aspect = 1.78f;  // frames are centre-cropped to this display aspect
    bool rotate = false;   // turned 90 degrees clockwise instead of cropped
};

// The writer of one shot. The base constructor probes the media and throws
// for media it cannot use.
class ConcurrentFrameOuput : public ConcurrentFrameAnalysis {
public:
    explicit ConcurrentFrameOuput(const FrameOutputArgs& args);
    ~ConcurrentFrameOuput() override = default;

    // True when the movie was finished and moved onto its path. Progress is
    // the frame's share of the shot's range from its in point (0..1).
    bool run() override;

    // The probed stream's frame rate; nothing for a still or an unknown rate.
    std::optional<Rational> streamFrameRate() const;

    // The size of the cropped (or turned) source frames; set before run().
    glm::ivec2 inputSize{0, 0};
    FrameOutputArgs outputArgs;
};

struct CombinedFrameOutputItem {
    std::filesystem::path mediaPath;
    std::optional<std::pair<int64_t, int64_t>> inOut;
    ColorPipelineStateObject cpso;
};

struct CombinedFrameOutputArgs : FrameProviderArgs {
    std::filesystem::path outputPath;
    std::vector<CombinedFrameOutputItem> items;
    Rational frameRate{24, 1};  // also how long a still is held: its whole frames per second
    glm::ivec2 size{1920, 1080};
    ExportFormat format = ExportFormat::H264;
    float aspect = 1.78f;
    bool rotate = false;
};

// The writer of several shots into one movie at one frame rate. A clip whose
// own rate differs is resampled to the movie's rate by its presentation times
// (frames repeated or dropped), so each shot keeps its duration.
class CombinedFrameOutput : public ConcurrentFrameAnalysis {
public:
    explicit CombinedFrameOutput(const CombinedFrameOutputArgs& args);
    ~CombinedFrameOutput() override = default;

    // True when every item was written and the movie moved onto its path.
    // Throws std::runtime_error when the movie file cannot be created.
    bool run() override;

    CombinedFrameOutputArgs combinedArgs;
};

// The grade of one frame, cropped to `aspect` or turned; nothing on failure.
std::optional<gpu::Texture> GradeForExport(gpu::Context& ctx, LUTCache& cache, const ColorPipelineStateObject& cpso,
                                           const gpu::Texture& frame, float aspect, bool rotate);

}  // namespace vxai::FrameAnalysis
