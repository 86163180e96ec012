#pragma once
// The values that cross the media engine's boundary and the abstract engine that
// every decoder implements. Times are exact rationals in seconds everywhere; only
// the engines convert them to and from a stream's integer timestamps.
//
// An engine (and the MediaIO that owns it) is used by one thread at a time; nothing
// here is locked.

#include <CPUImage/CPUImage.h>
#include <GPU/Context.h>
#include <GPU/Texture.h>
#include <GPU/texel_format.h>
#include <Shared/Rational.h>

#include <glm/vec2.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

struct AVBufferRef;

namespace vxai::MediaEngine {

// One bit per reduced decoding level; engines that offer levels match against it.
enum class Downsample : uint32_t {
    eNone = 0,
    eHalf = 1,
    eQuarter = 2,
    eEighth = 4,
    eSixteenth = 8,
};

// Settings list index (0..4, in the order above) to value and back. Indices and
// values outside the table (a damaged settings file) map to full resolution / 0.
Downsample DownsampleFromIndex(int index);
int IndexFromDownsample(Downsample value);
// The settings labels: "None", "Half", "Quarter", "Eigth", "Sixteenth".
std::string_view DownsampleLabel(Downsample value);

// How frame indices become SMPTE timecode.
enum class DropFrameMode : int32_t {
    eNever = 0,
    eAlways = 1,
    eAuto = 2,  // drop-frame exactly at 30000/1001 and 60000/1001
};

using Metadata = std::unordered_map<std::string, std::string>;

// Properties of one stream. The string views point into FFmpeg's static tables
// (valid for the life of the process); empty when unknown.
struct StreamData {
    Rational time_base{0, 1};
    std::optional<Rational> start_time;
    std::optional<Rational> duration;
    std::optional<Rational> sample_aspect_ratio;  // only when its numerator is positive
    Metadata metadata;
    Rational frame_rate{0, 1};
    std::string_view codec_name;
    std::string_view codec_long_name;
    glm::ivec2 size{0, 0};
    std::string_view pix_fmt_name;
    std::string_view color_primaries_name;
    std::string_view color_trc_name;
    std::string_view color_space_name;
    std::string_view color_range_name;
    std::string_view chroma_location_name;
    int32_t sample_rate = 0;
    int32_t channels = 0;
    int64_t nb_frames = 0;  // the container's count, 0 when unknown
    bool hw_decoded = false;
    int32_t sw_pix_fmt = -1;
    int32_t hw_pix_fmt = -1;
};

// One decoded frame. A video frame carries `image` or `texture`; an audio frame
// only `audio` (interleaved signed 16-bit samples).
struct Frame {
    Rational time{0, 1};
    Rational sample_aspect_ratio{1, 1};
    int32_t color_model = 0;  // 0 RGB, 1 luma/chroma, 2 fewer than two components
    std::string color_space;
    std::unique_ptr<CPUImage> image;
    std::optional<gpu::Texture> texture;
    std::vector<uint8_t> audio;

    Frame();
    Frame(Frame&& other) noexcept;
    Frame& operator=(Frame&& other) noexcept;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    ~Frame();
};

struct NoFrame {
    bool operator==(const NoFrame&) const = default;
};
struct EndOfStream {
    bool operator==(const EndOfStream&) const = default;
};
struct Unknown {
    bool operator==(const Unknown&) const = default;
};
// The next frame follows `time` (the last delivered frame, or a seek target).
struct After {
    Rational time;
};
// A frame of exactly `time` is decoded and waits to be delivered.
struct At {
    Rational time;
};
using ExpectedNextFrame = std::variant<NoFrame, EndOfStream, Unknown, After, At>;

struct MediaEngineDescriptor {
    std::filesystem::path path;
    std::optional<std::pair<int64_t, int64_t>> range_us;  // first and last time, microseconds
    bool hw_decoding = false;
    gpu::Context* gpu_context = nullptr;  // not owned
    bool is_still = false;
    Downsample downsample = Downsample::eNone;
    bool apply_downsample = false;
    // A reader of one frame or of the stream's data only (a probe, a
    // thumbnail): its decoder runs two slice threads and no frame threads.
    // Frame threads (one per core) each hold a copy of the decoder's state and
    // frames of their own, and only hold back the first frame.
    bool one_frame = false;
};

// The abstract engine. Lifecycle: open -> optional stream_data_with_probing ->
// start_reading -> read_next_frame / seek_to ... -> stop_reading or start_reading again.
class MediaEngineBase {
public:
    virtual ~MediaEngineBase();

    virtual bool open(const MediaEngineDescriptor& descriptor) = 0;
    virtual std::string_view url() const = 0;
    virtual std::string getTypeName() const = 0;
    // The largest size frames are delivered in; empty = native size.
    virtual void set_read_frame_size(const std::optional<glm::ivec2>& size) = 0;
    // Without target: the next frame (empty at the end or on error). With a target
    // timestamp: positions on the frame covering it and delivers nothing.
    virtual std::optional<Frame> read_next_frame(std::optional<int64_t> target = std::nullopt) = 0;
    virtual std::optional<int> find_best_video_stream() const = 0;
    virtual std::optional<int> find_best_audio_stream(std::optional<int> related) const = 0;
    virtual bool isRaw(int stream) const = 0;
    virtual glm::ivec2 size(int stream) const = 0;
    virtual bool init_hw_device(unsigned long kind) = 0;
    virtual std::optional<StreamData> stream_data_with_probing(int stream, gpu::Context* ctx) = 0;
    virtual std::optional<StreamData> last_queried_stream_data() const = 0;
    virtual ExpectedNextFrame expected_next_frame() const = 0;
    virtual bool is_still() const = 0;
    virtual StreamData stream_data(int stream) const = 0;
    virtual void request_hw_decoding(bool requested) = 0;
    virtual AVBufferRef* get_hardware_device() const = 0;
    virtual std::vector<int> video_streams() const = 0;
    // (Re)starts decoding from the beginning; returns the requested range when the
    // descriptor has one, else the whole range; empty on failure.
    virtual std::optional<TimeRange> start_reading(int stream, gpu::Context* ctx, TexelFormat format) = 0;
    virtual void stop_reading() = 0;
    virtual bool seek_to(int64_t timestamp) = 0;
    virtual bool seek_to(double seconds) = 0;
    virtual bool seek_to(const Rational& time) = 0;
    virtual bool seek_to_normalized(double position, bool requested) = 0;
    virtual void close() = 0;

    // What open and start_reading found: the stream's whole range, the range
    // the descriptor asked for (when it asked), and the file's metadata.
    const std::optional<TimeRange>& full_range() const { return _full_range; }
    const std::optional<TimeRange>& requested_range() const { return _requested_range; }
    const Metadata& metadata() const { return _metadata; }
    // Why the last open, probe or read failed, in the decoder's own words
    // ("Invalid data found when processing input: moov atom not found");
    // empty when nothing failed or the engine gave no reason.
    const std::string& failure_reason() const { return _failure_reason; }

protected:
    // Kept by the engines themselves; callers read them through the accessors.
    std::optional<StreamData> _stream_data;
    std::optional<TimeRange> _full_range;
    std::optional<TimeRange> _requested_range;
    std::optional<int64_t> _requested_end_ts;
    std::optional<std::pair<int64_t, int64_t>> _requested_range_us;
    Metadata _metadata;
    std::string _failure_reason;
};

}  // namespace vxai::MediaEngine
