#pragma once
// Writes a movie file from a sequence of frames: H.264 (8-bit 4:2:0) in MP4, or
// ProRes 422 HQ (10-bit 4:2:2) / ProRes 4444 (10-bit 4:4:4) in QuickTime. Each
// frame is converted from 16-bit RGB by a bicubic scaler, which also resizes from
// the input size to the output size.
//
// Calling order: construct, pushFrame for each frame in presentation order,
// finalize once, destroy. The movie is written to a temporary file beside the
// path and renamed onto it by a successful finalize; an exporter destroyed
// without finalize removes its temporary file and leaves the path untouched.
// One exporter is used by one thread at a time; the texture form reads back
// through the description's GPU context, which must not be used concurrently.

#include <CPUImage/CPUImage.h>
#include <GPU/Context.h>
#include <GPU/Texture.h>
#include <Shared/Rational.h>

#include <glm/vec2.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vxai {

enum class ExportFormat : int32_t {
    H264 = 0,
    ProRes422HQ = 1,
    ProRes4444 = 2,
};

struct EncoderOptions {
    std::string encoderName;
    std::string containerName;
    int32_t pixelFormat = -1;  // FFmpeg pixel format number
    std::optional<int> profile;
};

struct ExportFrameDesc {
    std::filesystem::path _path;
    Rational _frameRate{24, 1};
    glm::ivec2 _inputSize{0, 0};
    glm::ivec2 _outputSize{0, 0};
    ExportFormat _format = ExportFormat::H264;
    int32_t _bitRate = 0;  // 0 leaves the rate to the encoder
    gpu::Context* _ctx = nullptr;
};

// The platform's H.264 encoder name.
std::optional<std::string> GetH264CodecForSystem();
// The encoder table; any other value gives empty names, no pixel format, no profile.
EncoderOptions GetEncoderOptionsForFormat(ExportFormat format);

class ExportFrames {
public:
    // Builds the encoding pipeline and writes the container header; throws
    // std::runtime_error with the failing step's text.
    explicit ExportFrames(const ExportFrameDesc& desc);
    ExportFrames(ExportFrames&&) noexcept;
    ExportFrames& operator=(ExportFrames&&) noexcept;
    ~ExportFrames();

    // false (nothing encoded) for an image of another size than the input size,
    // or when the encoder fails; the exporter stays usable.
    bool pushFrame(const CPUImage& image, const std::optional<std::vector<uint8_t>>& extra = std::nullopt);
    // The texture must be RGBA32F of the input size; needs the description's context.
    bool pushFrame(const gpu::Texture& texture, const std::optional<std::vector<uint8_t>>& extra = std::nullopt);
    // Drains the encoder, writes the trailer and moves the file onto its path.
    bool finalize();

    // The encoded picture size (the output size, made even where the encoder's
    // chroma subsampling needs it).
    glm::ivec2 encodedSize() const;

    class Impl;

private:
    std::unique_ptr<Impl> _impl;
};

}  // namespace vxai
