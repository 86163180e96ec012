/*
 * Lays a text out with FreeType and paints it over a grey plate into a newly made texture, all on
 * the CPU. The text becomes code points, these become wrapped lines with measured widths, and the
 * lines fix the texture's size before a pixel is drawn. Drawing goes into a float buffer of grey
 * and alpha, which is turned into bytes once at the end. Layout and drawing share one FreeType
 * face, whose single glyph slot is overwritten by each load.
 */
#include "StringTextures.h"

#include "Util/Log.h"
#include "Util/StringUtils.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <vector>

namespace vxai::vxengine {

namespace {

// Code points of the text, made valid UTF-8 first (bad bytes become U+FFFD).
std::vector<char32_t> CodePoints(const std::string& text) {
    const std::string valid = ToValidUtf8(text);
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < valid.size();) {
        const auto b = static_cast<unsigned char>(valid[i]);
        // The lead byte gives the count of continuation bytes and its own payload bits: for E2 82
        // AC, extra is 2, 0xE2 & 0x0F leaves 2, and two shifts by six make U+20AC.
        const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : 3;
        char32_t cp = extra == 0 ? b : (b & (0x3Fu >> extra));
        for (int k = 1; k <= extra && i + k < valid.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3Fu);
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

struct FreeType {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~FreeType() {
        // The face goes before its library, because FT_Done_FreeType also destroys the faces still
        // open in it.
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

}  // namespace

std::shared_ptr<MetalTexture> RenderStringTexture(MetalDevice& device, const std::string& text, double fontSize,
                                                  double boxWidth, double boxHeight, std::uint32_t& lines) {
    lines = 0;
    // The ranges are tested as positive conditions and then negated, so a NaN size or box is
    // refused too.
    if (!(fontSize > 0.0 && fontSize <= 1000.0) || !(boxWidth >= 1.0 && boxWidth <= 16384.0) ||
        !(boxHeight >= 1.0 && boxHeight <= 16384.0)) {
        return nullptr;
    }
    FreeType ft;
    // FreeType takes the size in 1/64 points, so 12.5 is passed as 800. On failure the destructor
    // of `ft` releases whatever was already opened.
    if (FT_Init_FreeType(&ft.library) != 0 || FT_New_Face(ft.library, kStringTextureFont, 0, &ft.face) != 0 ||
        FT_Set_Char_Size(ft.face, 0, static_cast<FT_F26Dot6>(std::lround(fontSize * 64.0)), 72, 72) != 0) {
        Log()->error("ERR: string texture: the font {} is not available", kStringTextureFont);
        return nullptr;
    }
    // A glyph that fails to load counts as zero wide, in step with the drawing loop, which skips
    // it without moving the pen.
    auto advance = [&](char32_t cp) -> double {
        if (FT_Load_Char(ft.face, cp, FT_LOAD_DEFAULT) != 0) return 0.0;
        return static_cast<double>(ft.face->glyph->advance.x) / 64.0;
    };
    // Greedy wrapping at spaces (a word wider than the box breaks anywhere).
    std::vector<std::vector<char32_t>> laidOut;
    std::vector<double> widths;
    const std::size_t lineHeight =
        static_cast<std::size_t>(std::ceil(static_cast<double>(ft.face->size->metrics.height) / 64.0));
    // Only whole lines count: a box 60.5 high with lines of 19 holds 60 / 19 = 3.
    const std::size_t maxLines = lineHeight == 0 ? 0 : static_cast<std::size_t>(boxHeight) / lineHeight;
    std::vector<char32_t> line;
    double width = 0.0;
    // Ends the current line. Trailing spaces go together with their width, so centring follows the
    // visible text; an empty line is kept, which is how two newlines in a row leave a gap.
    auto flush = [&] {
        while (!line.empty() && line.back() == U' ') {
            width -= advance(U' ');
            line.pop_back();
        }
        laidOut.push_back(line);
        widths.push_back(width);
        line.clear();
        width = 0.0;
    };
    const auto cps = CodePoints(text);
    for (std::size_t i = 0; i < cps.size() && laidOut.size() < maxLines; ++i) {
        if (cps[i] == U'\n') {
            flush();
            continue;
        }
        std::size_t end = i;  // the word starting here
        double wordWidth = 0.0;
        while (end < cps.size() && cps[end] != U' ' && cps[end] != U'\n') wordWidth += advance(cps[end++]);
        if (end == i) {  // a space
            const double a = advance(U' ');
            // A space is dropped at the start of a line and where it no longer fits.
            if (!line.empty() && width + a <= boxWidth) {
                line.push_back(U' ');
                width += a;
            }
            continue;
        }
        // A word that does not fit moves down whole: in a box of 100, a line at 70 and a word of
        // 40 make 110, so the line ends first.
        if (!line.empty() && width + wordWidth > boxWidth) flush();
        for (std::size_t k = i; k < end && laidOut.size() < maxLines; ++k) {
            const double a = advance(cps[k]);
            // The test for an empty line lets a character wider than the box still take a line of
            // its own, instead of flushing blank lines.
            if (!line.empty() && width + a > boxWidth) flush();
            if (laidOut.size() >= maxLines) break;
            line.push_back(cps[k]);
            width += a;
        }
        i = end - 1;
    }
    if (!line.empty() && laidOut.size() < maxLines) flush();
    const double widest = widths.empty() ? 0.0 : *std::max_element(widths.begin(), widths.end());
    // A single over-wide character can exceed the box, so the width is capped and the drawing loop
    // clips the rest.
    const auto w = static_cast<std::uint32_t>(std::ceil(std::min(widest, boxWidth)));
    const auto h = static_cast<std::uint32_t>(laidOut.size() * lineHeight);
    if (w == 0 || h == 0) {
        return nullptr;
    }
    // Rounds the row up to the alignment: were that 256, a width of 100 would need 400 bytes and
    // get 512.
    const std::size_t pitch = (std::size_t{w} * 4 + kLinearTextureAlignment - 1) / kLinearTextureAlignment *
                              kLinearTextureAlignment;
    TextureDescriptor d;
    d.width = w;
    d.height = h;
    d.pixelFormat = PixelFormat::eBGRA8Unorm;
    d.usage = kTextureUsageShaderRead;
    d.resourceOptions = kResourceStorageModeManaged;
    auto texture = device.newTexture(d, pitch);
    if (!texture) {
        return nullptr;
    }
    std::byte* base = texture->contents();
    // The plate, premultiplied: 0.6 grey at alpha 0.6.
    const auto plateColour = static_cast<float>(0.6 * 0.6), plateAlpha = 0.6f;
    std::vector<float> px(std::size_t{w} * h * 2);  // premultiplied grey and alpha per pixel
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
        px[i * 2] = plateColour;
        px[i * 2 + 1] = plateAlpha;
    }
    const double ascender = static_cast<double>(ft.face->size->metrics.ascender) / 64.0;
    for (std::size_t l = 0; l < laidOut.size(); ++l) {
        double pen = (static_cast<double>(w) - widths[l]) / 2.0;  // centred
        const double baseline = static_cast<double>(l * lineHeight) + ascender;
        for (char32_t cp : laidOut[l]) {
            if (FT_Load_Char(ft.face, cp, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot g = ft.face->glyph;
            const FT_Bitmap& bm = g->bitmap;
            const auto gx = static_cast<std::int64_t>(std::lround(pen)) + g->bitmap_left;
            // bitmap_top counts upwards from the baseline while rows count downwards, hence the
            // subtraction.
            const auto gy = static_cast<std::int64_t>(std::lround(baseline)) - g->bitmap_top;
            for (unsigned r = 0; r < bm.rows; ++r) {
                for (unsigned c = 0; c < bm.width; ++c) {
                    const std::int64_t x = gx + c, y = gy + r;
                    if (x < 0 || y < 0 || x >= w || y >= h) continue;
                    const float cov = static_cast<float>(bm.buffer[r * static_cast<unsigned>(std::abs(bm.pitch)) + c]) / 255.0f;
                    float* p = &px[(static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)) * 2];
                    // Source-over with premultiplied values: half coverage on the bare plate gives
                    // grey 0.445 + 0.18 = 0.625 and alpha 0.5 + 0.3 = 0.8.
                    p[0] = 0.89f * cov + p[0] * (1.0f - cov);
                    p[1] = cov + p[1] * (1.0f - cov);
                }
            }
            pen += static_cast<double>(g->advance.x) / 64.0;
        }
    }
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const float* p = &px[(std::size_t{y} * w + x) * 2];
            // Bare plate ends up as grey 92 (0.36 * 255) and alpha 153.
            const auto grey = static_cast<std::uint8_t>(std::lround(std::clamp(p[0], 0.0f, 1.0f) * 255.0f));
            const auto alpha = static_cast<std::uint8_t>(std::lround(std::clamp(p[1], 0.0f, 1.0f) * 255.0f));
            std::byte* t = base + y * pitch + std::size_t{x} * 4;
            t[0] = t[1] = t[2] = static_cast<std::byte>(grey);
            t[3] = static_cast<std::byte>(alpha);
        }
    }
    // Set only here, so a non-zero count comes only with a texture.
    lines = static_cast<std::uint32_t>(laidOut.size());
    return texture;
}

}  // namespace vxai::vxengine
