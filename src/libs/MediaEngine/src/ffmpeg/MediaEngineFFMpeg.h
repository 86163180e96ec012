#pragma once
// The engine for every movie and still-image format FFmpeg reads, and for the
// placeholder media of the facade. Decoding is pull-based: start_reading prepares
// a decoder, each read_next_frame runs the reader state machine until one frame is
// ready, and the seek operations position that machine on a wanted time.
// One engine belongs to one thread (its MediaIO's caller); nothing is locked.

#include <MediaEngine/media-engine-interface.h>

#include "ffmpeg/FFmpegHelpers.h"
#include "ffmpeg/PlanarConverter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vxai::MediaEngine {

namespace ReaderState {
struct Error {};
struct Eof {};
struct NeedNewPacket {
    std::optional<Rational> last_time;
};
struct ReceiveFramesFromDecoder {
    bool input_ended = false;
    std::optional<Rational> last_time;
};
struct GotFrame {
    bool input_ended = false;
    Rational time;
    int64_t timestamp = 0;  // the frame's timestamp in the stream's time base
};
}  // namespace ReaderState

using ReaderStateVariant = std::variant<ReaderState::Error, ReaderState::Eof, ReaderState::NeedNewPacket,
                                        ReaderState::ReceiveFramesFromDecoder, ReaderState::GotFrame>;

struct CurrentStream {
    int stream_index = -1;
    bool is_still = false;
    uint64_t frame_count = 0;
    CObjectPtr<AVCodecContext> codec_context;
    gpu::Context* gpu_context = nullptr;
    ReaderStateVariant state = ReaderState::NeedNewPacket{};
    SwrContextPars audio_out;
    // The packet the decoder refused with EAGAIN; it is sent again after the
    // decoder has been drained.
    bool packet_pending = false;
    // Timestamp of the last frame handed out, for frames that carry none.
    std::optional<int64_t> last_timestamp;
    // Time of the frame being converted (a still is converted again with it).
    Rational frame_time{0, 1};
};

class MediaEngineFFMpeg final : public MediaEngineBase {
public:
    MediaEngineFFMpeg();
    ~MediaEngineFFMpeg() override;
    MediaEngineFFMpeg(const MediaEngineFFMpeg&) = delete;
    MediaEngineFFMpeg& operator=(const MediaEngineFFMpeg&) = delete;

    bool open(const MediaEngineDescriptor& descriptor) override;
    std::string_view url() const override;
    std::string getTypeName() const override;
    void set_read_frame_size(const std::optional<glm::ivec2>& size) override;
    std::optional<Frame> read_next_frame(std::optional<int64_t> target = std::nullopt) override;
    std::optional<int> find_best_video_stream() const override;
    std::optional<int> find_best_audio_stream(std::optional<int> related) const override;
    bool isRaw(int stream) const override;
    glm::ivec2 size(int stream) const override;
    bool init_hw_device(unsigned long kind) override;
    std::optional<StreamData> stream_data_with_probing(int stream, gpu::Context* ctx) override;
    std::optional<StreamData> last_queried_stream_data() const override;
    ExpectedNextFrame expected_next_frame() const override;
    bool is_still() const override;
    StreamData stream_data(int stream) const override;
    void request_hw_decoding(bool requested) override;
    AVBufferRef* get_hardware_device() const override;
    std::vector<int> video_streams() const override;
    std::optional<TimeRange> start_reading(int stream, gpu::Context* ctx, TexelFormat format) override;
    void stop_reading() override;
    bool seek_to(int64_t timestamp) override;
    bool seek_to(double seconds) override;
    bool seek_to(const Rational& time) override;
    bool seek_to_normalized(double position, bool requested) override;
    void close() override;

    void setFailure(bool failure) { _failure = failure; }
    // An error-level message FFmpeg logged for a context whose opaque pointer
    // is `engine` (any thread); kept, the last few distinct ones, for
    // failure_reason when `engine` is a live engine, else dropped.
    static void NoteDecoderMessage(const MediaEngineFFMpeg* engine, std::string text);

    // White-box access for tests.
    const std::optional<CurrentStream>& current_stream() const { return _current_stream; }
    bool hw_decoding_requested() const { return _hw_decoding_requested; }

private:
    AVStream* streamAt(int stream) const;
    // The stream's start and length in its time base, from the file's own
    // when the stream has none.
    struct StreamSpan {
        std::optional<int64_t> start;
        std::optional<int64_t> length;
    };
    StreamSpan streamSpan(const AVStream& s) const;
    StreamData streamDataWithFrame(int stream, const AVFrame* frame, bool hw) const;
    std::optional<StreamData> probePass(int stream, gpu::Context* ctx, bool hw,
                                        const std::optional<StreamData>& earlier);
    Rational streamTimeBase() const;
    Rational frameDuration(const AVFrame* frame) const;
    int64_t frameTimestamp(const AVFrame* frame) const;
    bool waitingFrameCovers(int64_t timestamp) const;
    // Sets failure_reason to `what`, followed by what FFmpeg logged meanwhile.
    void fail(std::string_view what);
    // True when a packet the decoder refused ends the reading: after too many
    // in a row (a file of noise), or for a refusal that is no data error.
    bool refusalEnds(int code, const char* where);

    // Reader state handlers: true = stop now.
    bool handle(ReaderState::Error&, std::optional<int64_t>, std::optional<Frame>&);
    bool handle(ReaderState::Eof&, std::optional<int64_t>, std::optional<Frame>&);
    bool handle(ReaderState::NeedNewPacket&, std::optional<int64_t>, std::optional<Frame>&);
    bool handle(ReaderState::ReceiveFramesFromDecoder&, std::optional<int64_t>, std::optional<Frame>&);
    bool handle(ReaderState::GotFrame&, std::optional<int64_t>, std::optional<Frame>&);

    // Frame conversion.
    std::optional<Frame> create_output_frame_from_video_avframe();
    std::optional<Frame> create_output_frame_from_audio_avframe();
    Frame output_image_to_frame() const;
    // The frame as exact RGB48 (each 8-bit code x 257) for 8-bit RGB, grey and
    // paletted frames, else `f` itself; nullptr when memory ran out.
    const AVFrame* widenedEightBitFrame(const AVFrame* f);

    CObjectPtr<AVFormatContext> _format_context;
    CObjectPtr<AVPacket> _packet;
    CObjectPtr<AVFrame> _frame;
    CObjectPtr<AVFrame> _widened;  // widenedEightBitFrame's rows, kept between frames
    bool _hw_decoding_requested = false;
    AVBufferRef* _hw_device = nullptr;
    std::optional<CurrentStream> _current_stream;
    std::optional<AVImage> _av_image;
    std::unique_ptr<CPUImage> _cpu_image;
    std::optional<SwsContextWrapper> _sws_context;
    std::optional<SwrContextWrapper> _swr_context;
    // Frames wanted as textures go through the conversion kernel when it takes
    // their format, else through the scaler.
    PlanarConverter _planar_converter;
    std::optional<glm::ivec2> _read_frame_size;
    bool _is_still = false;
    bool _failure = false;
    // Packets refused in a row since the last decoded frame; the stream goes on
    // past damaged packets as ffmpeg's own tools do.
    int _refusedInARow = 0;
    // Guarded by the process-wide lock of the log hook (FFmpeg logs from its
    // decoding threads too).
    std::vector<std::string> _decoderMessages;
    std::optional<MediaEngineDescriptor> _descriptor;
    std::string _url;
};

}  // namespace vxai::MediaEngine

namespace vxai {
// Hardware-decoded frames to GPU textures. This build decodes in software only:
// the function logs once that the path is not available and gives no texture.
std::optional<gpu::Texture> GpuTextureFromFrame(const AVFrame* frame, gpu::Context& ctx);
}  // namespace vxai
