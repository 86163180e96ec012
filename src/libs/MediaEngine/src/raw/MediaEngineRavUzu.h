#pragma once
// The media engine for camera RAW files, image sequences (EXR, DPX) and the
// .mov/.mxf files FFmpeg cannot open, on top of the RAW import plug-in library
// (NXCalibratedImportLibrary.h). One video stream, no audio, no hardware decoding.
//
// The plug-in library is process-wide: loaded once, by the first open or by
// InitializeLib, from the folder set with SetPluginPath; after CloseLib it is not
// loaded again in this process. Set the folder before the first RAW open and call
// CloseLib only when no engine is in use. An engine is used by one thread at a time.
//
// Reading: start_reading opens the file afresh, starts the plug-in's streaming
// into one buffer kept for the session and positions frame 0. read_next_frame
// delivers the positioned frame first and then the frames after it; a seek
// positions another frame. Positions are frame indices p with 0 <= p < frame
// count; others, and clips of zero duration, are refused.

#include "NXCalibratedImportLibrary.h"
#include "RavUzuFormats.h"

#include <MediaEngine/media-engine-interface.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vxai::MediaEngine {

class MediaEngineRavUzu final : public MediaEngineBase {
public:
    // One streaming read target: the plug-in's request and the frame buffer it
    // decodes into, allocated once per session.
    struct ImageRead {
        ImageRead(int width, int height, uint32_t format);  // throws std::bad_alloc
        // Reads the request's frame unless it is already in the buffer.
        bool readFrame(NXCalibratedImportFile& file, void* session);
        void clearPlaneValues();

        NxImportImageRead request{};
        int64_t lastReadFrame = -1;
        std::vector<std::byte> buffer;
        uint8_t planeCount = 1;
    };

    MediaEngineRavUzu() = default;
    ~MediaEngineRavUzu() override;

    bool open(const MediaEngineDescriptor& descriptor) override;
    std::string_view url() const override { return _url; }
    std::string getTypeName() const override { return "MediaEngineRavUzu"; }
    void set_read_frame_size(const std::optional<glm::ivec2>& size) override { _readFrameSize = size; }
    std::optional<Frame> read_next_frame(std::optional<int64_t> target = std::nullopt) override;
    std::optional<int> find_best_video_stream() const override { return 0; }
    std::optional<int> find_best_audio_stream(std::optional<int>) const override { return 0; }
    bool isRaw(int) const override { return true; }
    glm::ivec2 size(int) const override { return {static_cast<int>(_size[0]), static_cast<int>(_size[1])}; }
    bool init_hw_device(unsigned long) override { return false; }
    std::optional<StreamData> stream_data_with_probing(int stream, gpu::Context* ctx) override;
    std::optional<StreamData> last_queried_stream_data() const override { return _streamData; }
    ExpectedNextFrame expected_next_frame() const override;
    bool is_still() const override { return false; }
    StreamData stream_data(int stream) const override;
    void request_hw_decoding(bool) override {}
    AVBufferRef* get_hardware_device() const override { return nullptr; }
    std::vector<int> video_streams() const override { return {}; }
    std::optional<TimeRange> start_reading(int stream, gpu::Context* ctx, TexelFormat format) override;
    void stop_reading() override;
    bool seek_to(int64_t microseconds) override;
    bool seek_to(double seconds) override;
    bool seek_to(const Rational& time) override;
    bool seek_to_normalized(double position, bool requested) override;
    void close() override { stop_reading(); }

    static void SetPluginPath(const std::optional<std::filesystem::path>& path);
    static std::optional<std::filesystem::path> GetPluginPath();
    static bool InitializeLib();
    static void CloseLib();
    // The loaded library object (null when not loaded), for diagnostics and tests.
    static NXCalibratedImportLibrary* ImportLibrary() { return _importLibrary.get(); }

    Rational timeBase() const { return _timeBase; }
    Rational frameRate() const { return _frameRate; }
    Rational aspectRatio() const { return _aspectRatio; }
    Rational duration() const;
    Rational startTime() const;
    int64_t toTimeStamp(double seconds) const;
    int64_t toTimeStamp(const std::optional<Rational>& time) const;

    // For tests: the session's read target (null when not streaming).
    const ImageRead* imageRead() const { return _imageRead.get(); }
    int64_t frameCount() const { return _frameCount; }

private:
    static void LoadLibraryOnce();

    bool populateMetadata();
    void readStreamData();
    void autoAssignColorTransforms();
    void releaseFileInfo();
    bool positionAt(double position);
    std::optional<Frame> requestFrame(bool advance);
    void convertPicture(Frame& frame, const RavUzuFormat& format);

    static std::unique_ptr<NXCalibratedImportLibrary> _importLibrary;
    static std::optional<std::filesystem::path> _maybePluginPath;
    static std::once_flag _loadOnce;

    std::optional<MediaEngineDescriptor> _descriptor;
    std::string _url;
    int64_t _size[2] = {0, 0};
    int64_t _frameCount = 0;
    Rational _timeBase{0, 1};
    Rational _frameRate{0, 1};
    Rational _aspectRatio{0, 1};
    int64_t _currentFrame = -1;
    std::optional<StreamData> _streamData;
    std::optional<glm::ivec2> _readFrameSize;
    gpu::Context* _gpuContext = nullptr;
    std::unique_ptr<NXCalibratedImportFile> _importFile;
    NxImportGeneralFileInfo* _fileInfo = nullptr;
    void* _streamSession = nullptr;
    std::unique_ptr<ImageRead> _imageRead;
    // The positioned frame has not been delivered yet.
    bool _positionPending = false;
    std::optional<RavUzuFormat> _format;
};

}  // namespace vxai::MediaEngine
