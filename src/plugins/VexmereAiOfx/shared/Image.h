#pragma once
// The plug-in's pictures: 16-bit RGBA pixels in memory (rows top to bottom,
// samples R, G, B, A in the machine's byte order, 8 bytes a pixel), decoded
// from PNG (lodepng) or built from raw pixels, encoded back to PNG; and
// ImageContainer, the process-wide cache of named pictures.
//
// Cached pictures are handed out as shared_ptr<const Image>: one that a
// later addImage replaces stays alive while a render still reads it, and is
// freed with its last reader.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Image {
public:
    // Pictures larger than this (3840 x 2160 RGBA at 16 bits) are refused
    // before they are decoded.
    static constexpr std::uint64_t kMaxImageBytes = std::uint64_t(3840) * 2160 * 4 * 2;

    Image() = default;
    // The archive entry "test_images/<name>"; empty when the archive or the
    // entry cannot be read or the bytes are no PNG (logged).
    Image(const std::string& archiveName, bool flip);
    // PNG bytes; empty when they do not decode or decode beyond kMaxImageBytes.
    Image(const std::vector<std::uint8_t>& png, bool flip);
    Image(std::uint32_t width, std::uint32_t height, const std::uint16_t* samples);
    // Pixel bytes; empty unless the vector holds width x height x 8 bytes.
    Image(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> bytes);

    std::uint32_t getWidth() const { return m_width; }
    std::uint32_t getHeight() const { return m_height; }
    const std::uint8_t* getImageData() const { return m_data.empty() ? nullptr : m_data.data(); }
    std::uint32_t getImageSize() const { return static_cast<std::uint32_t>(m_data.size()); }
    const std::uint16_t* samples() const { return reinterpret_cast<const std::uint16_t*>(getImageData()); }

    // False (nothing changed) unless samples holds width x height x 4 values.
    bool replaceImage(const std::vector<std::uint16_t>& samples);
    void flipImage();
    // A 16-bit RGB PNG of the picture (alpha dropped); empty for an empty picture.
    std::vector<std::uint8_t> encodePNG() const;

private:
    void decode(const std::vector<std::uint8_t>& png, bool flip);

    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::vector<std::uint8_t> m_data;
};

// A 16-bit PNG of width x height RGBA samples (machine byte order): RGBA, or
// RGB with the alpha samples dropped; empty (logged) when it cannot be made.
std::vector<std::uint8_t> EncodePNG16(const std::uint16_t* samples, std::uint32_t width, std::uint32_t height,
                                      bool keepAlpha);

// Lanczos-3 resampling (OpenImageIO's "lanczos3" filter) of 16-bit RGBA
// pixels to width x height; empty for an empty source or size.
std::vector<std::uint16_t> ResizeRGBA16(const std::uint16_t* samples, std::uint32_t width, std::uint32_t height,
                                        std::uint32_t newWidth, std::uint32_t newHeight);

class ImageContainer {
public:
    using ImagePtr = std::shared_ptr<const Image>;

    static ImageContainer& getInstance();

    // The archive picture at width x height (resampled once per size and
    // kept); with a negative width or height the picture as stored.
    ImagePtr getImage(const std::string& archiveName, int width, int height, bool flip);
    // The picture stored under exactly name; an empty picture when none.
    ImagePtr getImage(const std::string& name);
    ImagePtr addImage(const std::string& name, const std::vector<std::uint8_t>& png, bool flip);
    ImagePtr addImage(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> bytes,
                      const std::string& name, bool flip);

private:
    std::mutex m_mutex;
    std::map<std::string, ImagePtr> m_images;
};
