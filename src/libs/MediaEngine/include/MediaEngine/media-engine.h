#pragma once
// The door into the media engine. MediaIO::create picks a decoder engine by the
// file's extension from a process-wide registry, tries the registered engines in
// order and, when none can open and probe the file, opens the placeholder media
// instead (isFallback() true), so callers always get something to show.
//
// Threads: RegisterExtensions may be called from any thread (it registers once);
// after it the registry is only read, so create may run on many threads at once,
// one MediaIO per thread. A MediaIO is used by one thread at a time. The
// fallback media, downsampling and RAW plug-in folder are set by the
// application's main thread at start-up, before media is opened.
//
// Movies and stills open with the FFmpeg engine; camera RAW, DNG, EXR and DPX
// files (and .mov/.mxf files FFmpeg cannot show) with the RAW engine, which
// loads its import plug-in (kNxPluginFileName, MediaEngine/raw/nx-import-plugin.h)
// from the folder given to SetPluginPath. The library is loaded once per
// process, on the first RAW open. A library, or a folder holding it, that users
// other than this process's user (or root) can write is refused, as is a
// missing or broken library: RAW files then open as the fallback media.
// ShutDown unloads it for good.

#include <MediaEngine/media-engine-interface.h>

#include <tl/expected.hpp>

#include <fmt/format.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace vxai {

// A keyed factory whose functions per key are ordered by priority (index 0 first).
template <typename Base>
class PriorityFactory {
public:
    using Function = std::function<std::unique_ptr<Base>()>;

    template <typename T>
    bool registerType(const std::string& key) {
        _registry[key].push_back([] { return std::unique_ptr<Base>(std::make_unique<T>()); });
        return true;
    }

    template <typename... Ts>
    bool registerTypes(const std::string& key) {
        (registerType<Ts>(key), ...);
        return true;
    }

    // Throws std::runtime_error for an unknown key and std::out_of_range for an index
    // beyond the key's list.
    std::unique_ptr<Base> create(const std::string& key, size_t index) const {
        const auto it = _registry.find(key);
        if (it == _registry.end()) throw std::runtime_error(fmt::format("Unknown format: {}", key));
        if (index >= it->second.size())
            throw std::out_of_range(fmt::format("Index {} is out of range for format: {}", index, key));
        return it->second[index]();
    }

    std::vector<std::string> getKeys() const {
        std::vector<std::string> keys;
        keys.reserve(_registry.size());
        for (const auto& entry : _registry) keys.push_back(entry.first);
        return keys;
    }

    size_t count(const std::string& key) const {
        const auto it = _registry.find(key);
        return it == _registry.end() ? 0 : it->second.size();
    }

private:
    std::unordered_map<std::string, std::vector<Function>> _registry;
};

namespace MediaEngine {

using RangeUs = std::optional<std::pair<int64_t, int64_t>>;

class MediaIO {
public:
    MediaIO(std::unique_ptr<MediaEngineBase> engine, bool fallback, std::string failureReason = {});
    MediaIO(MediaIO&& other) noexcept;
    MediaIO& operator=(MediaIO&& other) noexcept;
    MediaIO(const MediaIO&) = delete;
    MediaIO& operator=(const MediaIO&) = delete;
    ~MediaIO();

    // The engine registered for the path's extension that opens and probes the
    // file, else the fallback media (failureReason() says why); an error text
    // when an engine throws or the fallback media is needed but not set (then
    // "Failed to create engine for format: EXT: REASON"). With `oneFrame` the
    // reader is made for one frame or the stream's data (MediaEngineDescriptor).
    [[nodiscard]] static tl::expected<MediaIO, std::string> create(std::filesystem::path path,
                                                                   const RangeUs& range_us, bool hw_decoding,
                                                                   bool oneFrame = false);
    [[nodiscard]] static tl::expected<MediaIO, std::string> create(const std::filesystem::path& path,
                                                                   const RangeUs& range_us);

    static void RegisterExtensions();
    static bool IsFormatSupported(const std::filesystem::path& path);
    static std::vector<std::string> RegisteredExtensions();
    static void SetPluginPath(const std::optional<std::filesystem::path>& path);
    static std::optional<std::filesystem::path> GetPluginPath();
    static void SetDownSample(Downsample value);
    static void ShutDown();
    static std::vector<std::string> list_decoder_codecs();
    static std::vector<std::string> list_encoder_codecs();

    // The placeholder media opened when a file cannot be (set once at start-up).
    static void SetFallBackMedia(const std::optional<std::filesystem::path>& path);
    static std::optional<std::filesystem::path> GetFallBackMedia();

    std::string_view url() const;
    void set_read_frame_size(const std::optional<glm::ivec2>& size);
    std::optional<Frame> read_next_frame();
    std::optional<int> find_best_video_stream() const;
    std::optional<int> find_best_audio_stream(std::optional<int> related) const;
    bool isRaw(int stream) const;
    glm::ivec2 size(int stream) const;
    std::optional<StreamData> stream_data_with_probing(int stream, gpu::Context* ctx);
    std::optional<StreamData> last_queried_stream_data() const;
    ExpectedNextFrame expected_next_frame() const;
    bool is_still() const;
    StreamData stream_data(int stream) const;
    void request_hw_decoding(bool requested);
    AVBufferRef* get_hardware_device() const;
    std::optional<TimeRange> start_reading(int stream, gpu::Context* ctx, TexelFormat format);
    void stop_reading();
    bool seek_to(double seconds);
    bool seek_to(const Rational& time);
    bool seek_to_normalized(double position, bool requested);

    // The requested range when `requested` and one is set, else the whole range
    // (empty until reading has started).
    std::optional<TimeRange> get_time_range(bool requested) const;
    Metadata get_meta_data() const;
    bool isFallback() const { return _fallback; }
    // Why the file itself could not be read (for the fallback media: why it
    // stands in), in the decoder's words; else the engine's reason for its
    // last failure, empty when nothing failed.
    std::string failureReason() const;

    // For tests and diagnostics.
    const MediaEngineBase& engine() const { return *_engine; }

private:
    std::unique_ptr<MediaEngineBase> _engine;
    bool _fallback = false;
    std::string _failureReason;
};

// A new, unopened FFmpeg engine (what the registry makes for movie and image
// extensions), for tools that open a file whatever its extension.
std::unique_ptr<MediaEngineBase> CreateFFmpegEngine();

// One-call probe of a file's best video stream.
std::optional<StreamData> ReadStreamData(const std::filesystem::path& path, const RangeUs& range_us,
                                         bool hw_decoding, gpu::Context* ctx);

// SMPTE timecode <-> frame index. ';' or '.' before the frame field selects
// drop-frame counting. Never throw; empty when the text or rate is refused.
std::optional<int> frame_index_from_smpte_string(const char* timecode, const Rational& rate);
std::optional<std::string> smpte_string_from_frame_index(int index, const Rational& rate, DropFrameMode mode);

}  // namespace MediaEngine
}  // namespace vxai
