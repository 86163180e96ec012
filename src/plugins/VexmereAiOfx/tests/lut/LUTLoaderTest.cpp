// The resource archive's reads, the .cube loader and writer, and the built
// data.bin's display LUTs against the roads they are baked from.

#include "../PluginLogLines.h"

#include "ColorSpaceMappings.h"
#include "FileArchive.h"
#include "LUTLoader.h"
#include "LUTSampling.h"

#include "PixelMath/look/ColorRoads.h"
#include "Shared/X01LUT.h"
#include "VxaiTesting/TestEnvironment.h"

#include <OpenColorIO/OpenColorIO.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace OCIO = OCIO_NAMESPACE;
using vxai::color::rgba;

namespace {

// Returns the path so that a call can be nested in a load. The temporary stream closes with the
// statement, so the text is on disk before anyone opens the file.
fs::path Write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Points into the plug-in bundle beside the test's binary directory, so the bundle has to be built
// before the test that opens this archive.
fs::path BuiltDataBin() {
    return vxai::testing::BinDir().parent_path() / "OFX/Plugins/VexmereAiOfx.ofx.bundle/Contents/Resources/data.bin";
}

TEST(FileArchive, ReadsEntriesWithATrailingZeroAndReopensCheaply) {
    const fs::path dir = vxai::testing::MakeTempDir("archive");
    FileArchive writer;
    // b is added before a, while the listing below gives a first: files() returns names in sorted
    // order, not in the order they were added.
    ASSERT_TRUE(writer.addFile(Write(dir / "b.txt", "bee").string(), "b"));
    ASSERT_TRUE(writer.addFile(Write(dir / "a.txt", "0123456789").string(), "a"));
    // A missing file and an empty one are both refused, and neither leaves an entry behind, as the
    // listing of a and b alone shows.
    EXPECT_FALSE(writer.addFile((dir / "missing").string(), "c"));
    EXPECT_FALSE(writer.addFile(Write(dir / "empty", "").string(), "c"));
    ASSERT_TRUE(writer.writeArchive((dir / "t.bin").string()));
    EXPECT_FALSE(FileArchive().writeArchive((dir / "none.bin").string()));  // nothing pending
    EXPECT_FALSE(fs::exists(dir / "none.bin"));

    FileArchive archive;
    std::vector<char> out{'x'};
    EXPECT_FALSE(archive.readFile("a", out));  // not opened yet
    ASSERT_TRUE(archive.openArchive((dir / "t.bin").string()));
    EXPECT_EQ(archive.files(), (std::vector<std::string>{"a", "b"}));
    ASSERT_TRUE(archive.readFile("a", out));
    // Ten characters and the added zero make eleven, which lets the next line treat the buffer as
    // a C string.
    ASSERT_EQ(out.size(), 11u);
    EXPECT_EQ(std::string(out.data()), "0123456789");
    EXPECT_EQ(out.back(), 0);
    // A failed read must leave the caller's buffer as it was, so it starts with a recognisable
    // byte.
    std::vector<char> kept{'k'};
    EXPECT_FALSE(archive.readFile("zz", kept));
    EXPECT_EQ(kept, std::vector<char>{'k'});
    // The same path again: no reread (the file may even be gone).
    fs::rename(dir / "t.bin", dir / "moved.bin");
    EXPECT_TRUE(archive.openArchive((dir / "t.bin").string()));
    EXPECT_TRUE(archive.isOpened());
    // The failed opening also closes the archive that was open, so a caller cannot go on reading
    // the old entries by mistake.
    EXPECT_FALSE(archive.openArchive((dir / "t2.bin").string()));  // another path replaces it
    EXPECT_FALSE(archive.isOpened());
    EXPECT_EQ(&FileArchive::getInstance(), &FileArchive::getInstance());
}

TEST(LUTLoader, ReadsCubeTextInFileOrder) {
    const fs::path dir = vxai::testing::MakeTempDir("cube");
    std::string text = "# comment\nTITLE \"t\"\nLUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i) text += std::to_string(i) + " " + std::to_string(i + 10) + " " + std::to_string(i + 20) + "\n";
    LUTLoader lut;
    ASSERT_TRUE(lut.load(Write(dir / "two.cube", text).string()));
    EXPECT_EQ(lut.getDimensions(), 2u);
    EXPECT_EQ(lut.getLUTType(), LUT_3D);
    EXPECT_EQ(lut.getPtr()[12], 4.0f);  // the fifth data line
    EXPECT_EQ(lut.getPtr()[13], 14.0f);
    EXPECT_EQ(lut.getPtr()[14], 24.0f);
    // The same source again is not read again.
    Write(dir / "two.cube", "garbage");
    EXPECT_TRUE(lut.load((dir / "two.cube").string()));

    std::vector<char> oneD(std::begin("LUT_1D_SIZE 3\r\n0 0 0\r\n0.5 0.5 0.5\r\n1 1 1\r\n\0ignored"),
                           std::end("LUT_1D_SIZE 3\r\n0 0 0\r\n0.5 0.5 0.5\r\n1 1 1\r\n\0ignored"));
    LUTLoader one;
    ASSERT_TRUE(one.load(oneD));
    EXPECT_EQ(one.getLUTType(), LUT_1D);
    EXPECT_EQ(one.getDimensions(), 3u);
    // Index 3 is red of the second data line. The lines end in carriage return and line feed, and
    // neither may disturb the numbers.
    EXPECT_EQ(one.getPtr()[3], 0.5f);
}

TEST(LUTLoader, RefusesTablesThatDoNotFitWithoutAllocatingThem) {
    const fs::path dir = vxai::testing::MakeTempDir("bad");
    // A 3D size of 100000 would mean 10^15 entries of three floats, about 12 million gigabytes, so
    // the size has to be refused before memory is reserved for it.
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no size", "0 0 0\n1 1 1\n"},
        {"huge size", "LUT_3D_SIZE 100000\n0 0 0\n"},
        {"too large to hold", "LUT_1D_SIZE 70000\n" + std::string("0 0 0\n") + ""},
        {"short data line", "LUT_3D_SIZE 2\n0 0 0\n1 1\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n"},
        {"too few lines", "LUT_3D_SIZE 2\n0 0 0\n"},
        {"not a number", "LUT_3D_SIZE 1\n0 x 0\n"},
    };
    for (const auto& c : cases) {
        // A new loader for each case: the file name is the same throughout, and a loader does not
        // reread a path it has already loaded.
        LUTLoader lut;
        EXPECT_FALSE(lut.load(Write(dir / "bad.cube", c.text).string())) << c.label;
        // A refusal leaves no half-filled table: the pointer is null and the size is zero, so
        // either one tells a caller that there is nothing to sample.
        EXPECT_EQ(lut.getPtr(), nullptr) << c.label;
        EXPECT_EQ(lut.getDimensions(), 0u) << c.label;
    }
    LUTLoader missing;
    EXPECT_FALSE(missing.load((dir / "missing.cube").string()));
    // A table on another domain is honoured: resampled onto 0..1.
    LUTLoader domain;
    ASSERT_TRUE(domain.load(Write(dir / "domain.cube", "LUT_1D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n0 0 0\n1 1 1\n").string()));
    EXPECT_EQ(domain.getLUTType(), LUT_1D);
    // The loader picks the size of the resampled table, so the test relies only on two entries or
    // more and finds input 1 at the last one.
    const unsigned n = domain.getDimensions();
    ASSERT_GE(n, 2u);
    EXPECT_NEAR(domain.getPtr()[3 * (n - 1)], 0.5f, 1e-4f);  // input 1 is half-way through the file's domain
}

// One reading of a .cube file across the product: what the shared reader
// takes, means and refuses, the plug-in's loader does too (the fuzz
// campaign's inputs: an input range on 0..2, the same as a domain, and
// values past the reader's bounds).
TEST(LUTLoader, ReadsKeywordsAndNumbersAsTheSharedReader) {
    // The runs of eight \0 or \1 are markers that the loop swaps for eight data rows. In the
    // identity table the range 0..2 maps input 1 to 0.5, the same answer as the 1D cases give.
    const struct {
        const char* label;
        std::string text;
        float atOne;  // the table at input 1 (red), NaN when refused
    } cases[] = {
        {"1D input range", "LUT_1D_INPUT_RANGE 0 2\nLUT_1D_SIZE 2\n0 0 0\n1 1 1\n", 0.5f},
        {"the same as a domain", "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\nLUT_1D_SIZE 2\n0 0 0\n1 1 1\n", 0.5f},
        {"3D input range", "LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 2\n" + std::string(8, '\0'), 0.5f},
        {"values of 3e38", "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\nLUT_3D_SIZE 2\n" + std::string(8, '\1'), NAN},
        {"an infinite value", "LUT_1D_SIZE 2\n0 0 0\n1e39 1 1\n", NAN},
        {"an input range the wrong way round", "LUT_1D_INPUT_RANGE 2 0\nLUT_1D_SIZE 2\n0 0 0\n1 1 1\n", NAN},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        // Eight identity lines of a 2-point 3D table (red fastest), or eight of +-3e38.
        if (const auto at = text.find(std::string(8, '\0')); at != std::string::npos) {
            text.replace(at, 8, "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
        } else if (const auto big = text.find(std::string(8, '\1')); big != std::string::npos) {
            std::string rows;
            // 3e38 still fits a float, whose largest value is about 3.4e38, but the step from
            // -3e38 to 3e38 does not, so interpolating between such neighbours would overflow. The
            // row for 1e39 differs: that value is already infinite as a float.
            for (int i = 0; i < 8; ++i) rows += (i % 2 ? "-3e+38 " : "3e+38 ") + std::string("-3e+38 3e+38\n");
            text.replace(big, 8, rows);
        }
        const auto shared = vxai::ReadCubeLUTText(text);
        std::vector<char> bytes(text.begin(), text.end());
        LUTLoader lut;
        const bool loaded = lut.load(bytes);
        // Two separate checks: both readers must agree with each other, and both with the table
        // above, where NaN marks a refusal.
        EXPECT_EQ(loaded, shared.has_value()) << c.label;
        EXPECT_EQ(loaded, !std::isnan(c.atOne)) << c.label;
        // A refused text has no table to compare, and shared must not be dereferenced when it is
        // empty.
        if (!loaded || !shared) continue;
        const glm::vec3 want = shared->apply(glm::vec3(1.0f, 1.0f, 1.0f));
        EXPECT_NEAR(want.x, c.atOne, 1e-6f) << c.label;
        // The loader's table on 0..1: its last entry is input 1.
        const std::size_t last = lut.getLUTType() == LUT_3D ? std::size_t(lut.getDimensions()) * lut.getDimensions() *
                                                                      lut.getDimensions() - 1
                                                            : lut.getDimensions() - 1;
        // The tolerance is wider than for the shared reader above, which applies the file's own
        // range, while the loader's table has been resampled onto 0..1.
        EXPECT_NEAR(lut.getPtr()[3 * last], c.atOne, 1e-4f) << c.label;
    }
}

// The dialect's rows: line ends, letter case, comments, and each refusal with its line.
TEST(LUTLoader, ReadsTheDialectAndNamesEachRefusal) {
    // The refusal of the nan row quotes it as NAN 1 1, so the message carries the text after it
    // was put in upper case. The tab row shows that only spaces separate numbers, though many
    // other .cube readers take a tab as well.
    const struct {
        const char* label;
        std::string text;
        bool ok;
        const char* line;  // the log line of a refusal
    } cases[] = {
        {"CR-only lines", "LUT_1D_SIZE 2\r0 0 0\r1 1 1\r", true, nullptr},
        {"lower-case keywords and exponents", "title \"x\"\nlut_1d_size 2\n0 0 0\n1e0 1E0 1\n", true, nullptr},
        {"comments and empty lines among the data", "LUT_1D_SIZE 2\n\n# a note\n0 0 0\n\n1 1 1\n", true, nullptr},
        {"a plus sign", "LUT_1D_SIZE 2\n+0 0 0\n+1 1 1\n", true, nullptr},
        {"two size keywords", "LUT_3D_SIZE 2\nLUT_1D_SIZE 2\n0 0 0\n1 1 1\n", false, "Duplicated keyword LUT_1D_SIZE - "},
        {"the same size keyword twice", "LUT_1D_SIZE 2\nLUT_1D_SIZE 2\n0 0 0\n1 1 1\n", false,
         "Duplicated keyword LUT_1D_SIZE - "},
        {"no size", "0 0 0\n", false, "m_dims == 0, .cube file is corrupted"},
        {"cut short", "LUT_1D_SIZE 3\n0 0 0\n1 1 1\n", false, "Unexpected end of file during parsing - "},
        {"a word among the data", "LUT_1D_SIZE 2\n0 0 0\nnan 1 1\n", false,
         "The line must contain only digits, file is corrupted (NAN 1 1)"},
        {"a tab among the data", "LUT_1D_SIZE 2\n0 0 0\n1\t1 1\n", false, "The line must contain only digits"},
    };
    for (const auto& c : cases) {
        // Made anew for each case so that the count is for this case alone; two rows expect the
        // same message and each must see it once.
        PluginLogLines lines;
        std::vector<char> text(c.text.begin(), c.text.end());
        LUTLoader lut;
        EXPECT_EQ(lut.load(text), c.ok) << c.label;
        if (c.ok) {
            ASSERT_EQ(lut.getDimensions(), 2u) << c.label;
            EXPECT_EQ(lut.getLUTType(), LUT_1D) << c.label;
            // Index 3 is red of the second line, which is 1 in each accepted case, however it is
            // spelled.
            EXPECT_EQ(lut.getPtr()[3], 1.0f) << c.label;
        } else {
            EXPECT_EQ(lut.getDimensions(), 0u) << c.label;
            EXPECT_EQ(lines.count(c.line), 1) << c.label;
        }
    }
    // Empty text, with no bytes behind it at all.
    std::vector<char> none;
    LUTLoader empty;
    EXPECT_FALSE(empty.load(none));
}

TEST(LUTLoader, SaveWritesTheCubeOpenColorIOReadsBack) {
    const fs::path dir = vxai::testing::MakeTempDir("save");
    constexpr unsigned n = 33;
    std::vector<float> data;
    // Red runs fastest and blue slowest, the order in which a .cube file lists its rows.
    for (unsigned b = 0; b < n; ++b)
        for (unsigned g = 0; g < n; ++g)
            for (unsigned r = 0; r < n; ++r) {
                const float x = float(r) / (n - 1), y = float(g) / (n - 1), z = float(b) / (n - 1);
                // Each channel follows another curve and two of them mix in a second axis, so
                // swapped channels or axes cannot pass. Red runs from -0.05 to 1.05, which shows
                // that values outside 0..1 are not clipped.
                data.insert(data.end(), {x * x * 1.1f - 0.05f, std::sqrt(y) * 0.9f + 0.1f * z, z * 0.75f + x * 0.1234567f});
            }
    // Gives the first number known digits for the header check below.
    data[0] = 0.5f;
    ASSERT_TRUE(LUTLoader::save((dir / "out").string(), data, n, LUT_3D));
    const std::string text = Slurp(dir / "out.cube");
    // Pins the layout: the size line, one empty line, then values with ten decimals. The match
    // must be at position 0, so nothing may come before the size.
    EXPECT_EQ(text.rfind("LUT_3D_SIZE 33\n\n0.5000000000 ", 0), 0u) << text.substr(0, 40);
    // The ending is added only where it is missing.
    EXPECT_TRUE(LUTLoader::save((dir / "named.cube").string(), data, n, LUT_3D));
    EXPECT_TRUE(fs::exists(dir / "named.cube"));
    EXPECT_FALSE(fs::exists(dir / "named.cube.cube"));
    // A table of 33 points needs 35937 * 3 = 107811 floats and gets 10; it is refused before a
    // file is created.
    EXPECT_FALSE(LUTLoader::save((dir / "short").string(), std::vector<float>(10), n, LUT_3D));
    EXPECT_FALSE(fs::exists(dir / "short.cube"));

    auto config = OCIO::Config::CreateRaw();
    auto file = OCIO::FileTransform::Create();
    file->setSrc((dir / "out.cube").c_str());
    // The samples sit on the grid, where tetrahedral interpolation gives the stored entry itself,
    // so the difference measures the file and not the interpolation.
    file->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
    auto cpu = config->getProcessor(file)->getDefaultCPUProcessor();
    double worst = 0.0;
    // Every seventh entry is enough, and since 7 and 33 share no factor the samples still reach
    // every red position. Entry 35 splits into r = 2, g = 1, b = 0.
    for (unsigned i = 0; i < n * n * n; i += 7) {
        const unsigned r = i % n, g = (i / n) % n, b = i / (n * n);
        float p[3] = {float(r) / (n - 1), float(g) / (n - 1), float(b) / (n - 1)};
        cpu->applyRGB(p);
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(double(p[c]) - double(data[3 * i + c])));
    }
    EXPECT_LE(worst, 1e-6);  // grid positions themselves are float, so 1e-9 holds only at exact nodes
    LUTLoader back;
    ASSERT_TRUE(back.load((dir / "out.cube").string()));
    // From 1/64 upwards neighbouring floats lie more than 1e-9 apart, so for those values the
    // limit demands the very same float. Ten decimals are enough for that.
    for (std::size_t i = 0; i < data.size(); ++i) ASSERT_NEAR(back.getPtr()[i], data[i], 1e-9) << i;
}

// Every display table of the archive against its road: the PQ tables, baked
// from the roads, at their grid points; the others, the desktop's shaped
// transforms (table and shaper), at a lattice of colours off their grids.
TEST(BuiltArchive, DisplayLUTsFollowTheirRoads) {
    FileArchive archive;
    ASSERT_TRUE(archive.openArchive(BuiltDataBin().string())) << BuiltDataBin();
    using namespace vxai::color;
    // Maps the code of a table to its road and direction: true takes a display space into the
    // working space, false goes the other way. A code that is absent here makes at() throw, so a
    // new table needs a row too.
    const std::map<int, std::pair<SpaceTransform, bool>> roads = {
        {1220, {rec709_to_acescg, true}},  {2220, {acescg_to_rec709, false}},
        {1230, {rec2020_to_acescg, true}}, {2230, {acescg_to_rec2020, false}},
        {1240, {p3d65_to_acescg, true}},   {2240, {acescg_to_p3d65, false}},
        {1250, {srgb_to_acescg, true}},    {2250, {acescg_to_srgb, false}},
        {1260, {rec2020_st2084_to_acescg, true}}, {2260, {acescg_to_rec2020_st2084, false}},
        {1270, {p3_st2084_to_acescg, true}},      {2270, {acescg_to_p3_st2084, false}},
    };
    // Fills LUTs, which the loop below walks; without it the size check fails.
    loadMappings();
    ASSERT_EQ(LUTs.size(), 12u);
    const std::vector<std::string> entries = archive.files();
    for (const auto& [entry, code] : LUTs) {
        SCOPED_TRACE(entry);
        LUTLoader lut;
        ASSERT_TRUE(lut.load(&archive, entry));
        const unsigned n = lut.getDimensions();
        const auto [fn, input] = roads.at(code);
        // The names from the structured binding are copied by init-captures, since C++17 does not
        // let a lambda capture them directly.
        auto road = [fn = fn, input = input](rgba p) { return input ? SpaceToWorking(p, fn, true) : WorkingToSpace(p, fn); };
        // Whether a table is shaped is read from the archive: it is when the matching shaper entry
        // is there exactly once.
        const bool shaped = std::count(entries.begin(), entries.end(), ShaperEntryOf(entry)) == 1;
        // The PQ spaces have no shaped transform of the desktop's; the others all have.
        EXPECT_EQ(shaped, code % 1000 < 260);
        double worst = 0.0;
        if (!shaped) {
            ASSERT_EQ(n, 65u);
            // Steps of 3 share no factor with 65, so every red position is still visited. The
            // divisor is 64 because 65 points span 64 intervals, and at these exact grid points no
            // interpolation takes part.
            for (unsigned i = 0; i < n * n * n; i += 3) {
                const rgba p{float(i % n) / 64.0f, float((i / n) % n) / 64.0f, float(i / (n * n)) / 64.0f, 1.0f};
                const rgba want = road(p);
                const float* e = lut.getPtr() + 3 * i;
                const float w[3] = {want.r, want.g, want.b};
                // The error is absolute up to a value of 1 and relative above it: a wanted value
                // of 50 may be off by 5e-5. PQ tables reach values far above 1, where a float
                // cannot hold an absolute 1e-6.
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, double(std::fabs(e[c] - w[c])) / std::max(1.0, double(std::fabs(w[c]))));
            }
            EXPECT_LE(worst, 1e-6);
            // There is no shaper entry to load for these tables.
            continue;
        }
        LUTLoader shaper;
        ASSERT_TRUE(shaper.load(&archive, ShaperEntryOf(entry)));
        ASSERT_EQ(shaper.getLUTType(), LUT_1D);
        // Colours whose every channel lies within the gamut compression's
        // reach of the others (at least half of the largest), where the
        // road is smooth; outputs within display white.
        constexpr int kSteps = 11;
        for (int b = 0; b < kSteps; ++b)
            for (int g = 0; g < kSteps; ++g)
                for (int r = 0; r < kSteps; ++r) {
                    // Channels run from 0.03 to 0.93 in steps of 0.09.
                    const float v[3] = {0.03f + 0.9f * r / (kSteps - 1), 0.03f + 0.9f * g / (kSteps - 1),
                                        0.03f + 0.9f * b / (kSteps - 1)};
                    // With a largest channel of 0.93 the limit is 0.465, so 0.48 is kept and 0.39
                    // is skipped.
                    if (std::min({v[0], v[1], v[2]}) < 0.5f * std::max({v[0], v[1], v[2]})) continue;
                    const rgba p{v[0], v[1], v[2], 1.0f};
                    const rgba want = road(p);
                    // Applies to the tables that lead to a display; those that lead to the working
                    // space are compared at whatever value they give.
                    if (!input && std::max({want.r, want.g, want.b}) > 1.0f) continue;
                    // The 3D table is indexed by shaped values, so it has to be sampled together
                    // with its own shaper; used alone it would give wrong colours.
                    const rgba got = shapedLut3D(lut.getPtr(), n, shaper.getPtr(), shaper.getDimensions(), p);
                    worst = std::max({worst, double(std::fabs(got.r - want.r)), double(std::fabs(got.g - want.g)),
                                      double(std::fabs(got.b - want.b))});
                }
        // Looser than for the PQ tables, because these points lie between grid positions and
        // include the interpolation error.
        EXPECT_LE(worst, 1e-4);
        std::printf("%s: worst %.2e off the road\n", entry.c_str(), worst);
    }
}

}  // namespace
