/*
 * Turns script entries into float RGBA pictures, and pictures back into JSON or image files. In
 * memory the rows run from the bottom, so ReadPicture() flips what it reads from a file and
 * WritePicture() walks the rows backwards. Both hold sizes to the same limits through CheckSize(),
 * and failures surface as exceptions. Files are written beside their target under a temporary name
 * and then renamed over it.
 */
#include "Pictures.h"

#include <OpenImageIO/imageio.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace vxai::ofxhost {

using nlohmann::json;

namespace {
constexpr int kMaxSide = 16384;
constexpr long long kMaxPixels = 64LL * 1024 * 1024;

// The side limits are tested before the product, so w * h cannot overflow. A picture of 8192x8192
// has exactly 67108864 pixels and passes; 16384x8192 fails although both sides are allowed.
void CheckSize(long long w, long long h) {
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels)
        throw std::runtime_error("picture size " + std::to_string(w) + "x" + std::to_string(h) + " out of bounds");
}

std::string TempBeside(const std::string& path) { return path + ".tmp"; }
}  // namespace

Picture ReadPicture(const json& spec) {
    Picture p;
    int ox = 0, oy = 0;
    if (spec.contains("origin")) {
        ox = spec["origin"].at(0).get<int>();
        oy = spec["origin"].at(1).get<int>();
    }
    // With origins held to 2^24 and sides to 16384, the sums that make the bounds below stay well
    // inside an int.
    if (std::abs(ox) > (1 << 24) || std::abs(oy) > (1 << 24)) throw std::runtime_error("picture origin out of bounds");
    if (spec.contains("file")) {
        const std::string file = spec["file"].get<std::string>();
        auto in = OIIO::ImageInput::open(file);
        if (!in) throw std::runtime_error("cannot read " + file + ": " + OIIO::geterror());
        const OIIO::ImageSpec& s = in->spec();
        CheckSize(s.width, s.height);
        // Starts at 1, so channels the file lacks stay 1: a three-channel file gets an opaque
        // alpha. Channels past the fourth are not read.
        std::vector<float> top(static_cast<std::size_t>(s.width) * s.height * 4, 1.0f);
        const int channels = std::min(s.nchannels, 4);
        if (!in->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, top.data(), 4 * sizeof(float)))
            throw std::runtime_error("cannot read " + file + ": " + in->geterror());
        p.bounds = {ox, oy, ox + s.width, oy + s.height};
        p.pixels.resize(top.size());
        // Files store rows from the top, OpenFX images from the bottom.
        const std::size_t row = static_cast<std::size_t>(s.width) * 4;
        // With a height of 3, row 0 of the picture comes from file row 2.
        for (int y = 0; y < s.height; ++y)
            std::copy_n(top.begin() + static_cast<std::ptrdiff_t>(row * (s.height - 1 - y)), row,
                        p.pixels.begin() + static_cast<std::ptrdiff_t>(row * y));
        return p;
    }
    const long long w = spec.value("width", 0LL), h = spec.value("height", 0LL);
    CheckSize(w, h);
    p.bounds = {ox, oy, ox + int(w), oy + int(h)};
    p.pixels.assign(static_cast<std::size_t>(w * h * 4), 0.0f);
    if (spec.contains("pixels")) {
        const json& px = spec["pixels"];
        if (!px.is_array() || static_cast<long long>(px.size()) != w * h)
            throw std::runtime_error("picture needs width*height pixels");
        // at() throws for a pixel with fewer than four values; further values are ignored.
        for (std::size_t i = 0; i < px.size(); ++i)
            for (std::size_t c = 0; c < 4; ++c) p.pixels[i * 4 + c] = px[i].at(c).get<float>();
    } else if (spec.value("ramp", false)) {
        for (long long y = 0; y < h; ++y)
            for (long long x = 0; x < w; ++x) {
                float* q = &p.pixels[static_cast<std::size_t>((y * w + x) * 4)];
                // For a width of 4 red runs 0, 0.25, 0.5, 0.75, so it does not reach 1; green
                // climbs the same way from the bottom row.
                q[0] = float(x) / float(w);
                q[1] = float(y) / float(h);
                q[2] = 0.5f;
                q[3] = 1.0f;
            }
    } else {
        const json fill = spec.value("fill", json::array({0.18, 0.18, 0.18, 1.0}));
        // The four fill values repeat along the flat array; a fill with fewer than four throws
        // here.
        for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = fill.at(i % 4).get<float>();
    }
    return p;
}

json PixelsJson(const Picture& picture) {
    json out = json::array();
    for (std::size_t i = 0; i + 3 < picture.pixels.size(); i += 4)
        out.push_back({picture.pixels[i], picture.pixels[i + 1], picture.pixels[i + 2], picture.pixels[i + 3]});
    return out;
}

std::string WritePicture(const Picture& picture, const std::string& path) {
    const int w = picture.bounds.x2 - picture.bounds.x1, h = picture.bounds.y2 - picture.bounds.y1;
    CheckSize(w, h);
    const std::string tmp = TempBeside(path);
    // The temporary file keeps the extension's format.
    const std::string ext = std::filesystem::path(path).extension().string();
    // For out.exr this gives out.exr.tmp.exr: the library picks the format by the extension, which
    // a bare .tmp would hide.
    const std::string tmpWithExt = tmp + ext;
    auto out = OIIO::ImageOutput::create(tmpWithExt);
    if (!out) throw std::runtime_error("cannot write " + path + ": " + OIIO::geterror());
    OIIO::ImageSpec spec(w, h, 4, OIIO::TypeDesc::FLOAT);
    spec.x = picture.bounds.x1;
    spec.y = picture.bounds.y1;
    if (!out->open(tmpWithExt, spec)) throw std::runtime_error("cannot write " + path + ": " + out->geterror());
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(w) * 4 * sizeof(float);
    // Rows from the bottom: the file's first row is the picture's last.
    const float* last = picture.pixels.data() + static_cast<std::size_t>(w) * 4 * (h - 1);
    const bool ok = out->write_image(OIIO::TypeDesc::FLOAT, last, 4 * sizeof(float), -row);
    out->close();
    if (!ok) {
        // A failed write takes the temporary file away and leaves what was at the path before.
        std::filesystem::remove(tmpWithExt);
        throw std::runtime_error("cannot write " + path);
    }
    std::filesystem::rename(tmpWithExt, path);
    return path;
}

json ReadJsonFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    // With parse exceptions turned off, bad text yields a discarded value, which becomes an error
    // that names the file.
    json j = json::parse(in, nullptr, false);
    if (j.is_discarded()) throw std::runtime_error("malformed JSON in " + path);
    return j;
}

void WriteJsonFile(const std::string& path, const json& value) {
    const std::string tmp = TempBeside(path);
    {
        // The inner block closes the stream before the rename, and the flush test keeps a
        // half-written file from replacing the old one.
        std::ofstream out(tmp, std::ios::trunc);
        out << value.dump(2) << "\n";
        if (!out.flush()) throw std::runtime_error("cannot write " + path);
    }
    std::filesystem::rename(tmp, path);
}

}  // namespace vxai::ofxhost
