#include "ArchiveContents.h"

#include "ColorSpaceMappings.h"
#include "Image.h"
#include "LUTLoader.h"

#include "PixelMath/look/ColorRoads.h"
#include "Util/FileUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <span>

namespace vxai::ofxarchive {

namespace fs = std::filesystem;
using color::rgba;

namespace {

using ColorFn = std::function<rgba(rgba)>;

// The input and output road of each built-in display LUT code that is baked here.
const std::map<int, ColorFn>& DisplayRoads() {
    using namespace color;
    auto in = [](SpaceTransform decode) { return [decode](rgba c) { return SpaceToWorking(c, decode, true); }; };
    auto out = [](SpaceTransform encode) { return [encode](rgba c) { return WorkingToSpace(c, encode); }; };
    static const std::map<int, ColorFn> roads = {
        {1260, in(rec2020_st2084_to_acescg)},  {2260, out(acescg_to_rec2020_st2084)},
        {1270, in(p3_st2084_to_acescg)},       {2270, out(acescg_to_p3_st2084)},
    };
    return roads;
}

// The display spaces whose transforms are the desktop's own built-in ones:
// the look library's documents (relative to the look folder), whose table
// and shaper the archive carries as they are. The other display spaces (the
// PQ ones, which the look library has no shaped documents of) are baked from
// their roads.
const std::map<int, const char*>& DesktopTransforms() {
    static const std::map<int, const char*> documents = {
        {1220, "IDT/REC709 IDT.x01"},           {2220, "ODT/REC709.x01"},
        {1230, "IDT/REC 2020 - Gamma 2.4.x01"}, {2230, "ODT/REC2020.x01"},
        {1240, "IDT/P3D65 - Gamma 2.6.x01"},    {2240, "ODT/P3D65 SDR.x01"},
        {1250, "IDT/sRGB.x01"},                 {2250, "ODT/sRGB.x01"},
    };
    return documents;
}

// The zones LUT: LogC3 code values to a false-colour picture of exposure.
// The luma (Rec.709 weights) falls into one of ten zones of 0.1 code; each
// zone has its colour, from deep blue (crushed) through grey (mid grey near
// 0.39) to red (clipping).
rgba Zones(rgba c) {
    static const float kColours[10][3] = {{0.10f, 0.00f, 0.45f}, {0.00f, 0.20f, 0.80f}, {0.00f, 0.55f, 0.85f},
                                          {0.35f, 0.35f, 0.35f}, {0.50f, 0.50f, 0.50f}, {0.20f, 0.70f, 0.20f},
                                          {0.85f, 0.85f, 0.20f}, {0.95f, 0.60f, 0.10f}, {0.95f, 0.30f, 0.10f},
                                          {1.00f, 0.00f, 0.00f}};
    const float luma = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
    const int zone = std::clamp(static_cast<int>(luma * 10.0f), 0, 9);
    return rgba{kColours[zone][0], kColours[zone][1], kColours[zone][2], 1.0f};
}

std::vector<float> Bake(unsigned n, const ColorFn& fn) {
    std::vector<float> data;
    data.reserve(std::size_t(3) * n * n * n);
    const float last = static_cast<float>(n - 1);
    for (unsigned b = 0; b < n; ++b)
        for (unsigned g = 0; g < n; ++g)
            for (unsigned r = 0; r < n; ++r) {
                const rgba v = fn(rgba{float(r) / last, float(g) / last, float(b) / last, 1.0f});
                data.insert(data.end(), {v.r, v.g, v.b});
            }
    return data;
}

// A 16-bit RGBA picture, samples in 0..1.
struct Picture {
    unsigned width, height;
    std::vector<std::uint16_t> samples;
    Picture(unsigned w, unsigned h) : width(w), height(h), samples(std::size_t(w) * h * 4, 0) {}
    void set(unsigned x, unsigned y, float r, float g, float b, float a = 1.0f) {
        std::uint16_t* p = &samples[(std::size_t(y) * width + x) * 4];
        const float v[4] = {r, g, b, a};
        for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint16_t>(std::lround(std::clamp(v[i], 0.0f, 1.0f) * 65535.0f));
    }
};

void HueToRGB(float h, float s, float v, float& r, float& g, float& b) {
    const float k[3] = {5.0f, 3.0f, 1.0f};
    float* out[3] = {&r, &g, &b};
    for (int i = 0; i < 3; ++i) {
        const float t = std::fmod(k[i] + h * 6.0f, 6.0f);
        *out[i] = v - v * s * std::clamp(std::min(t, 4.0f - t), 0.0f, 1.0f);
    }
}

// The four test pictures of the overlays.
std::map<std::string, Picture> TestPictures() {
    constexpr unsigned kW = 1024, kH = 128;
    std::map<std::string, Picture> pictures;
    Picture lightness(kW, kH);  // a grey ramp from black to white
    for (unsigned y = 0; y < kH; ++y)
        for (unsigned x = 0; x < kW; ++x) {
            const float v = float(x) / float(kW - 1);
            lightness.set(x, y, v, v, v);
        }
    Picture saturation(kW, kH);  // hue across, full saturation at the top to grey at the bottom
    for (unsigned y = 0; y < kH; ++y)
        for (unsigned x = 0; x < kW; ++x) {
            float r, g, b;
            HueToRGB(float(x) / float(kW), 1.0f - float(y) / float(kH - 1), 1.0f, r, g, b);
            saturation.set(x, y, r, g, b);
        }
    Picture tones(kW, kH);  // eleven grey steps above, a smooth ramp below
    for (unsigned y = 0; y < kH; ++y)
        for (unsigned x = 0; x < kW; ++x) {
            const float v = y < kH / 2 ? std::floor(float(x) * 11.0f / float(kW)) / 10.0f : float(x) / float(kW - 1);
            tones.set(x, y, v, v, v);
        }
    Picture guide(kW, kH);  // transparent but for white marks at the zone edges
    for (unsigned y = 0; y < kH; ++y)
        for (unsigned zone = 1; zone < 10; ++zone) {
            const unsigned x = zone * kW / 10;
            for (unsigned dx = 0; dx < 2; ++dx) guide.set(x + dx, y, 1.0f, 1.0f, 1.0f);
        }
    pictures.emplace("LightnesRamp.png", std::move(lightness));
    pictures.emplace("SaturationRamp.png", std::move(saturation));
    pictures.emplace("tonemap.png", std::move(tones));
    pictures.emplace("ovzones.png", std::move(guide));
    return pictures;
}

}  // namespace

bool GenerateArchiveContents(const fs::path& folder, const fs::path& looks, std::vector<std::string>& entries,
                             std::string& error) {
    std::error_code ec;
    for (const char* sub : {"InputLUTs", "OutputLUTs", "GAMUT LIMIT", "OV", "test_images"}) {
        fs::create_directories(folder / sub, ec);
        if (ec) {
            error = "cannot make " + (folder / sub).string() + ": " + ec.message();
            return false;
        }
    }
    auto saveLUT = [&](const std::string& entry, unsigned n, const ColorFn& fn) {
        if (!LUTLoader::save((folder / entry).string(), Bake(n, fn), n, LUT_3D)) {
            error = "cannot write " + (folder / entry).string();
            return false;
        }
        entries.push_back(entry);
        return true;
    };
    // A document's table, and its shaper where it has one, under the entry's name.
    auto saveDocument = [&](const std::string& entry, const fs::path& document) {
        LUTLoader table;
        if (!table.loadX01(document) || table.getLUTType() != LUT_3D) {
            error = "cannot read the built-in transform " + document.string();
            return false;
        }
        const std::uint32_t n = table.getDimensions();
        const std::vector<float> data(table.getPtr(), table.getPtr() + std::size_t(3) * n * n * n);
        if (!LUTLoader::save((folder / entry).string(), data, n, LUT_3D)) {
            error = "cannot write " + (folder / entry).string();
            return false;
        }
        entries.push_back(entry);
        if (!table.getShaperPtr()) return true;
        const std::string shaperEntry = ShaperEntryOf(entry);
        const std::vector<float> columns(table.getShaperPtr(),
                                         table.getShaperPtr() + std::size_t(3) * table.getShaperSize());
        if (!LUTLoader::save((folder / shaperEntry).string(), columns, table.getShaperSize(), LUT_1D)) {
            error = "cannot write " + (folder / shaperEntry).string();
            return false;
        }
        entries.push_back(shaperEntry);
        return true;
    };
    loadMappings();
    for (const auto& [entry, code] : LUTs) {
        if (const auto document = DesktopTransforms().find(code); document != DesktopTransforms().end()) {
            if (!saveDocument(entry, looks / document->second)) return false;
            continue;
        }
        const auto road = DisplayRoads().find(code);
        if (road == DisplayRoads().end()) {
            error = "no road for the built-in LUT " + entry;
            return false;
        }
        if (!saveLUT(entry, kDisplayLUTSize, road->second)) return false;
    }
    const std::pair<const char*, int> limits[] = {{"R_Gamut_LImit", 0}, {"G_Gamut_Limit", 1}, {"B_Gamut_Limit", 2}};
    for (const auto& [file, channel] : limits) {
        const int ch = channel;
        if (!saveLUT(std::string("GAMUT LIMIT/") + file + ".cube", kStageLUTSize, [ch](rgba c) {
                float rgb[3] = {c.r, c.g, c.b};
                color::GamutLimitChannel(rgb, ch);
                return rgba{rgb[0], rgb[1], rgb[2], 1.0f};
            }))
            return false;
    }
    if (!saveLUT("OV/OV_ZONES_000.cube", kStageLUTSize, Zones)) return false;
    for (const auto& [name, picture] : TestPictures()) {
        const std::vector<std::uint8_t> png = EncodePNG16(picture.samples.data(), picture.width, picture.height, true);
        if (png.empty()) {
            error = "cannot encode " + name;
            return false;
        }
        const std::string entry = "test_images/" + name;
        if (auto written = WriteFileAtomically(folder / entry, std::span(reinterpret_cast<const std::byte*>(png.data()), png.size()));
            !written) {
            error = written.error().describe(folder / entry);
            return false;
        }
        entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end());
    return true;
}

}  // namespace vxai::ofxarchive
