/*
 * Translates downsample choices between list position, enum value and label, and gives Frame its
 * move operations. Both tables share one order, so a position found in one is valid in the other,
 * and they must be changed together. Moving a Frame also empties the source's colour space name,
 * texture and audio.
 */
#include <MediaEngine/media-engine-interface.h>

#include <CPUImage/CPUImage.h>

namespace vxai::MediaEngine {

namespace {
constexpr Downsample kLevels[] = {Downsample::eNone, Downsample::eHalf, Downsample::eQuarter, Downsample::eEighth,
                                  Downsample::eSixteenth};
// "Eigth" is the settings' stored label; keep it.
constexpr std::string_view kLabels[] = {"None", "Half", "Quarter", "Eigth", "Sixteenth"};
}  // namespace

Downsample DownsampleFromIndex(int index) {
    // Anything outside 0 to 4 means no downsampling, which also keeps the table access in bounds.
    if (index < 0 || index > 4) return Downsample::eNone;
    return kLevels[index];
}

int IndexFromDownsample(Downsample value) {
    for (int i = 0; i < 5; ++i)
        if (kLevels[i] == value) return i;
    // A value missing from the table becomes index 0, labelled "None".
    return 0;
}

std::string_view DownsampleLabel(Downsample value) {
    return kLabels[IndexFromDownsample(value)];
}

Frame::Frame() = default;
Frame::~Frame() = default;

Frame::Frame(Frame&& other) noexcept
    : time(other.time),
      sample_aspect_ratio(other.sample_aspect_ratio),
      color_model(other.color_model),
      color_space(std::move(other.color_space)),
      image(std::move(other.image)),
      texture(std::move(other.texture)),
      audio(std::move(other.audio)) {
    other.color_space.clear();
    // A moved-from optional still reports a value, so it is reset explicitly.
    other.texture.reset();
    other.audio.clear();
}

Frame& Frame::operator=(Frame&& other) noexcept {
    // Without this test, self-assignment would clear the frame's own members.
    if (this == &other) return *this;
    time = other.time;
    sample_aspect_ratio = other.sample_aspect_ratio;
    color_model = other.color_model;
    color_space = std::move(other.color_space);
    other.color_space.clear();
    image = std::move(other.image);
    if (other.texture) {
        texture = std::move(other.texture);
        other.texture.reset();
    } else {
        texture.reset();
    }
    audio = std::move(other.audio);
    other.audio.clear();
    return *this;
}

MediaEngineBase::~MediaEngineBase() = default;

}  // namespace vxai::MediaEngine
