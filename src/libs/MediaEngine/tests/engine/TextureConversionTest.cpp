// Frames wanted as textures: the decoder's planes go to the conversion kernel
// without an RGB copy on the host. Checked two ways on clips made by ffmpeg:
// against a reference computed here in double precision from the raw planes
// ffmpeg writes (`-f rawvideo` in the decoder's own pixel format), with the
// published matrices, and against the scaler's RGB48 path that serves CPU
// images (and served textures before). The reference is computed a second
// time in numpy over whole planes, where numpy is installed.

#include "ffmpeg/MediaEngineFFMpeg.h"
#include "ffmpeg/PlanarConverter.h"

#include "../fixtures/MediaFixtures.h"

#include <GPU/Context.h>
#include <GPU/Texture.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace vxai::MediaEngine {
namespace {

using testing::media::GetFixtures;
using testing::media::MakeWithFfmpeg;
using testing::media::ReadBytes;

gpu::Context& TheContext() {
    static gpu::Context context = std::move(*gpu::Context::create());
    return context;
}

struct Picture {
    glm::ivec2 size{0, 0};
    std::vector<float> rgba;  // RGBA32F texels, or RGB48 codes / 65535 with alpha 1
};

// Every frame of the best video stream, as textures (`context` set) or as the
// scaler's RGB48 CPU images.
std::vector<Picture> DecodeAll(const std::filesystem::path& file, gpu::Context* context) {
    std::vector<Picture> out;
    MediaEngineFFMpeg engine;
    MediaEngineDescriptor d;
    d.path = file;
    EXPECT_TRUE(engine.open(d));
    const auto idx = engine.find_best_video_stream();
    EXPECT_TRUE(idx);
    if (!idx || !engine.start_reading(*idx, context, TexelFormat::RGBA32F)) return out;
    while (auto frame = engine.read_next_frame()) {
        Picture p;
        if (context != nullptr) {
            EXPECT_TRUE(frame->texture);
            if (!frame->texture) break;
            p.size = {frame->texture->size().x, frame->texture->size().y};
            p.rgba.resize(size_t(p.size.x) * p.size.y * 4);
            frame->texture->read(std::as_writable_bytes(std::span(p.rgba)));
        } else {
            EXPECT_TRUE(frame->image);
            if (!frame->image) break;
            p.size = {frame->image->size().x, frame->image->size().y};
            std::vector<uint16_t> rgb(size_t(p.size.x) * p.size.y * 3);
            frame->image->read(std::as_writable_bytes(std::span(rgb)));
            p.rgba.resize(size_t(p.size.x) * p.size.y * 4, 1.0f);
            for (size_t i = 0; i < rgb.size() / 3; ++i)
                for (size_t c = 0; c < 3; ++c) p.rgba[4 * i + c] = float(rgb[3 * i + c]) / 65535.0f;
        }
        out.push_back(std::move(p));
    }
    return out;
}

// How a clip's planes are laid out and what their codes mean, as the test's
// own description of the format (not asked of the code under test).
struct Format {
    const char* pixFmt;  // ffmpeg's name, for -pix_fmt of the raw dump
    int bits;
    int sx, sy;          // chroma subsampling
    bool rgb;            // planar G, B, R
    bool full;           // full range
    double kr, kb;       // luma weights of the matrix
};

constexpr double k601[2] = {0.299, 0.114};
constexpr double k709[2] = {0.2126, 0.0722};
constexpr double k2020[2] = {0.2627, 0.0593};

struct Case {
    const char* name;
    const char* file;
    const char* args;  // ffmpeg arguments making the clip
    Format format;
};

// Colour bars: flat areas, edges in both directions, codes beyond the nominal
// range (the pluge), so that nearest chroma and the clamp are exercised; sizes
// are odd where the format allows it.
const Case kCases[] = {
    {"h264_420_8bit_untagged_is_601", "a.mp4",
     "-f lavfi -i smptehdbars=s=130x74:r=25:d=0.2 -c:v libx264 -qp 0 -pix_fmt yuv420p",
     {"yuv420p", 8, 2, 2, false, false, k601[0], k601[1]}},
    {"h264_420_8bit_709", "b.mp4",
     "-f lavfi -i smptehdbars=s=128x96:r=25:d=0.2 -c:v libx264 -qp 0 -pix_fmt yuv420p -colorspace bt709",
     {"yuv420p", 8, 2, 2, false, false, k709[0], k709[1]}},
    {"h264_420_10bit_2020_full", "c.mp4",
     "-f lavfi -i smptehdbars=s=128x96:r=25:d=0.2 -c:v libx264 -qp 0 -pix_fmt yuv420p10le -colorspace bt2020nc "
     "-color_range pc",
     {"yuv420p10le", 10, 2, 2, false, true, k2020[0], k2020[1]}},
    // ProRes frames carry no matrix here (untagged: Rec. 601, as the scaler
    // takes it); the 4444 decoder delivers 12-bit planes.
    {"prores_422_10bit", "d.mov",
     "-f lavfi -i smptehdbars=s=128x96:r=24:d=0.2 -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le",
     {"yuv422p10le", 10, 2, 1, false, false, k601[0], k601[1]}},
    {"prores_4444_12bit", "e.mov",
     "-f lavfi -i smptehdbars=s=128x96:r=24:d=0.2 -c:v prores_ks -profile:v 4 -pix_fmt yuv444p10le",
     {"yuv444p12le", 12, 1, 1, false, false, k601[0], k601[1]}},
    {"ffv1_444_12bit", "f.avi",
     "-f lavfi -i smptehdbars=s=131x75:r=25:d=0.2 -c:v ffv1 -pix_fmt yuv444p12le",
     {"yuv444p12le", 12, 1, 1, false, false, k601[0], k601[1]}},
    {"ffv1_422_odd_width", "g.avi",
     "-f lavfi -i smptehdbars=s=131x75:r=25:d=0.2 -c:v ffv1 -pix_fmt yuv422p",
     {"yuv422p", 8, 2, 1, false, false, k601[0], k601[1]}},
    {"mjpeg_yuvj422_full", "h.avi",
     "-f lavfi -i smptehdbars=s=128x96:r=25:d=0.2 -c:v mjpeg -pix_fmt yuvj422p",
     {"yuvj422p", 8, 2, 1, false, true, k601[0], k601[1]}},
    {"ffv1_gbrp10", "i.avi",
     "-f lavfi -i smptehdbars=s=131x75:r=25:d=0.2 -c:v ffv1 -pix_fmt gbrp10le",
     {"gbrp10le", 10, 1, 1, true, true, 0, 0}},
};

// R'G'B' of one pixel from its codes, by the textbook formulas.
void Reference(const Format& f, double c0, double c1, double c2, double rgb[3]) {
    const double top = std::pow(2.0, f.bits) - 1.0;
    if (f.rgb) {  // planes G, B, R
        rgb[0] = c2 / top, rgb[1] = c0 / top, rgb[2] = c1 / top;
    } else {
        double y = 0, cb = 0, cr = 0;
        if (f.full) {
            const double half = std::pow(2.0, f.bits - 1);
            y = c0 / top, cb = (c1 - half) / top, cr = (c2 - half) / top;
        } else {
            const double unit = std::pow(2.0, f.bits - 8);
            y = (c0 - 16 * unit) / (219 * unit), cb = (c1 - 128 * unit) / (224 * unit),
            cr = (c2 - 128 * unit) / (224 * unit);
        }
        const double kg = 1.0 - f.kr - f.kb;
        rgb[0] = y + 2 * (1 - f.kr) * cr;
        rgb[2] = y + 2 * (1 - f.kb) * cb;
        rgb[1] = (y - f.kr * rgb[0] - f.kb * rgb[2]) / kg;
    }
    for (int c = 0; c < 3; ++c) rgb[c] = std::clamp(rgb[c], 0.0, 1.0);
}

// The same reference in numpy, over whole planes: argv are the raw planes,
// the engine's texels (float32 RGBA, every frame), width, height, bits, chroma
// subsampling x and y, planar RGB, full range, kr, kb. Prints the largest
// difference.
constexpr const char* kNumpyReference = R"PY(
import sys
import numpy as np
raw, texels = sys.argv[1], sys.argv[2]
w, h, bits, sx, sy, rgb, full = (int(v) for v in sys.argv[3:10])
kr, kb = float(sys.argv[10]), float(sys.argv[11])
cw, ch = -(-w // sx), -(-h // sy)
codes = np.fromfile(raw, np.uint16 if bits > 8 else np.uint8).astype(np.float64)
per = w * h + 2 * cw * ch
codes = codes.reshape(-1, per)
got = np.fromfile(texels, np.float32).reshape(codes.shape[0], h, w, 4).astype(np.float64)
c0 = codes[:, :w * h].reshape(-1, h, w)
up = lambda p: p.reshape(-1, ch, cw).repeat(sy, 1).repeat(sx, 2)[:, :h, :w]
c1 = up(codes[:, w * h:w * h + cw * ch])
c2 = up(codes[:, w * h + cw * ch:])
top = 2.0 ** bits - 1
if rgb:
    out = np.stack([c2 / top, c0 / top, c1 / top], -1)
else:
    if full:
        y, cb, cr = c0 / top, (c1 - 2.0 ** (bits - 1)) / top, (c2 - 2.0 ** (bits - 1)) / top
    else:
        u = 2.0 ** (bits - 8)
        y, cb, cr = (c0 - 16 * u) / (219 * u), (c1 - 128 * u) / (224 * u), (c2 - 128 * u) / (224 * u)
    r = y + 2 * (1 - kr) * cr
    b = y + 2 * (1 - kb) * cb
    g = (y - kr * r - kb * b) / (1 - kr - kb)
    out = np.stack([r, g, b], -1)
out = np.clip(out, 0.0, 1.0)
assert np.all(got[..., 3] == 1.0)
print(np.abs(got[..., :3] - out).max())
)PY";

class TextureConversion : public ::testing::TestWithParam<Case> {};

// Two checks per clip.
// 1. Against the reference: float arithmetic on codes of at most 12 bits is a
//    few units in the last place of values up to 1, well under 1e-5.
// 2. Against the scaler's RGB48 path: the scaler interpolates chroma where the
//    kernel takes the sample a pixel falls in, so the two are compared where
//    the chroma around a pixel is flat (the same Cb and Cr three samples either
//    way). There they differ only by the scaler's own error: its fixed-point
//    coefficients keep about 8 bits after the point, and on these bars it lands
//    up to 0.0039 away from the exact matrix (which the kernel meets to 1e-5),
//    0.0103 on 8-bit 4:2:0, which it reads through a coarser path. Hence 6e-3
//    (one and a half 8-bit codes), 1.2e-2 for 8-bit 4:2:0: a wrong matrix,
//    range, depth or plane order is off by 0.02 or more on these colours.
TEST_P(TextureConversion, MatchesTheReferenceAndTheScalersPath) {
    const Case& c = GetParam();
    const Format& f = c.format;
    const std::filesystem::path clip = MakeWithFfmpeg(GetFixtures().dir, c.file, c.args);
    const std::vector<Picture> frames = DecodeAll(clip, &TheContext());
    const std::vector<Picture> scaled = DecodeAll(clip, nullptr);
    ASSERT_FALSE(frames.empty());
    ASSERT_EQ(frames.size(), scaled.size());

    const std::filesystem::path raw = testing::MakeTempDir("raw") / "planes.raw";
    const auto r = testing::RunCommand("ffmpeg -nostdin -v error -y -i '" + clip.string() +
                                       "' -map 0:v:0 -f rawvideo -pix_fmt " + f.pixFmt + " '" + raw.string() +
                                       "' 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<uint8_t> bytes = ReadBytes(raw);
    const glm::ivec2 size = frames[0].size;
    const int cw = (size.x + f.sx - 1) / f.sx, ch = (size.y + f.sy - 1) / f.sy;
    const int b = f.bits > 8 ? 2 : 1;
    const size_t lumaBytes = size_t(size.x) * size.y * b, chromaBytes = size_t(cw) * ch * b;
    const size_t frameBytes = lumaBytes + 2 * chromaBytes;
    ASSERT_EQ(bytes.size(), frameBytes * frames.size());
    double worst = 0, worstFlat = 0;
    size_t flat = 0, total = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].size, size);
        ASSERT_EQ(scaled[i].size, size);
        const uint8_t* base = bytes.data() + i * frameBytes;
        auto code = [&](size_t plane, size_t index) {
            const uint8_t* at = base + (plane == 0 ? 0 : lumaBytes + (plane - 1) * chromaBytes) + index * b;
            return b == 1 ? double(at[0]) : double(at[0] | (at[1] << 8));
        };
        auto chromaAt = [&](int x, int y) {
            const size_t ci = size_t(std::clamp(y, 0, ch - 1)) * cw + size_t(std::clamp(x, 0, cw - 1));
            return std::pair(code(1, ci), code(2, ci));
        };
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                const int cx = x / f.sx, cy = y / f.sy;
                double rgb[3];
                Reference(f, code(0, size_t(y) * size.x + x), chromaAt(cx, cy).first, chromaAt(cx, cy).second, rgb);
                const size_t at = (size_t(y) * size.x + x) * 4;
                const float* px = &frames[i].rgba[at];
                for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(double(px[k]) - rgb[k]));
                ASSERT_EQ(px[3], 1.0f);
                bool isFlat = true;
                for (int dy = -3; dy <= 3 && isFlat; ++dy)
                    for (int dx = -3; dx <= 3 && isFlat; ++dx) isFlat = chromaAt(cx + dx, cy + dy) == chromaAt(cx, cy);
                ++total;
                if (!isFlat && !f.rgb) continue;
                ++flat;
                for (int k = 0; k < 4; ++k)
                    worstFlat = std::max(worstFlat, double(std::abs(px[k] - scaled[i].rgba[at + size_t(k)])));
            }
    }
    EXPECT_LT(worst, 1e-5) << c.name;

    // And numpy's reference, where numpy is installed.
    if (testing::RunCommand("/usr/bin/python3 -c 'import numpy' 2>&1").status == 0) {
        const std::filesystem::path dir = raw.parent_path();
        {
            std::ofstream texels(dir / "texels.f32", std::ios::binary);
            for (const Picture& p : frames)
                texels.write(reinterpret_cast<const char*>(p.rgba.data()), std::streamsize(p.rgba.size() * 4));
            std::ofstream(dir / "reference.py") << kNumpyReference;
        }
        const auto py = testing::RunCommand(
            fmt::format("/usr/bin/python3 '{}' '{}' '{}' {} {} {} {} {} {} {} {:.17g} {:.17g} 2>&1",
                        (dir / "reference.py").string(), raw.string(), (dir / "texels.f32").string(), size.x,
                        size.y, f.bits, f.sx, f.sy, int(f.rgb), int(f.full), f.kr, f.kb));
        ASSERT_EQ(py.status, 0) << py.out;
        EXPECT_LT(std::stod(py.out), 1e-5) << c.name << ": numpy's reference";
    }
    EXPECT_LT(worstFlat, f.bits == 8 && f.sy == 2 ? 1.2e-2 : 6e-3) << c.name;
    EXPECT_GT(flat, total / 8) << c.name << ": too few pixels of flat chroma to compare";
}

INSTANTIATE_TEST_SUITE_P(Clips, TextureConversion, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Formats the planar kernel does not take (packed RGB, grey, big-endian 16-bit)
// keep the scaler's path, whose texels are its RGB48 codes / 65535 exactly.
TEST(TextureConversionPaths, OtherFormatsKeepTheScaler) {
    AVFrame frame{};
    frame.width = 8;
    frame.height = 8;
    for (AVPixelFormat fmt : {AV_PIX_FMT_RGB24, AV_PIX_FMT_GRAY8, AV_PIX_FMT_YUV420P16BE, AV_PIX_FMT_NV21,
                              AV_PIX_FMT_P010LE, AV_PIX_FMT_RGB48BE}) {
        frame.format = fmt;
        EXPECT_FALSE(PlanarLayoutOf(frame)) << av_get_pix_fmt_name(fmt);
    }
    for (AVPixelFormat fmt : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12, AV_PIX_FMT_YUVA444P10LE, AV_PIX_FMT_GBRP12LE}) {
        frame.format = fmt;
        EXPECT_TRUE(PlanarLayoutOf(frame)) << av_get_pix_fmt_name(fmt);
    }
    // 16-bit little-endian RGB (TIFF) goes to the 16-bit RGB kernel as decoded:
    // the same numbers as through the scaler, which copies it unchanged.
    const std::filesystem::path tiff =
        MakeWithFfmpeg(GetFixtures().dir, "rgb48.tif", "-f lavfi -i \"testsrc2=s=33x17,format=rgb48le\" -frames:v 1");
    for (const auto& file : {GetFixtures().lossless, GetFixtures().lossless16, tiff}) {
        const std::vector<Picture> textures = DecodeAll(file, &TheContext());
        const std::vector<Picture> images = DecodeAll(file, nullptr);
        ASSERT_EQ(textures.size(), images.size());
        for (size_t i = 0; i < textures.size(); ++i) EXPECT_EQ(textures[i].rgba, images[i].rgba) << file;
    }
}

}  // namespace
}  // namespace vxai::MediaEngine
