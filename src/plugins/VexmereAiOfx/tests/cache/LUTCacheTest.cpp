// The LUT cache and the built-in LUTs: each table loaded once, also when
// eight threads ask at the same moment; failures give no table and one log
// line per path, never an exception.

#include "ColorSpaceMappings.h"
#include "FileArchive.h"
#include "LUTCache.h"
#include "PluginLog.h"

#include "Shared/X01CompressedLUT.h"
#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"
#include "VxaiTesting/TestEnvironment.h"

#include "../PluginLogLines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {


std::string Cube3D(int n, float scale) {
    std::string text = "LUT_3D_SIZE " + std::to_string(n) + "\n";
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                text += std::to_string(scale * r / (n - 1)) + " " + std::to_string(scale * g / (n - 1)) + " " +
                        std::to_string(scale * b / (n - 1)) + "\n";
    return text;
}

// A plug-in bundle folder whose data.bin holds a few small tables.
fs::path MakeBundle() {
    const fs::path bundle = vxai::testing::MakeTempDir("bundle") / "VexmereAiOfx.ofx.bundle";
    const fs::path files = bundle.parent_path() / "files";
    fs::create_directories(bundle / "Contents/Resources");
    fs::create_directories(files);
    auto add = [&](FileArchive& a, const std::string& name, const std::string& text) {
        const fs::path f = files / std::to_string(std::hash<std::string>()(name));
        std::ofstream(f) << text;
        ASSERT_TRUE(a.addFile(f.string(), name));
    };
    FileArchive writer;
    add(writer, "GAMUT LIMIT/R_Gamut_LImit.cube", Cube3D(2, 1.0f));
    add(writer, "InputLUTs/REC709-IDT-65.cube", Cube3D(3, 0.5f));
    add(writer, "InputLUTs/rec2020_24_to_logc3_x65.cube", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n");
    add(writer, "curve.cube", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n");
    EXPECT_TRUE(writer.writeArchive((bundle / "Contents/Resources/data.bin").string()));
    return bundle;
}

void WriteLook(const fs::path& file, const std::string& uid, float value) {
    vxai::X01Doc doc;
    doc.name = "Look " + uid;
    doc.uid = uid;
    std::vector<glm::vec4> entries(8, glm::vec4(value, value, value, 1.0f));
    doc.lookLUT.value = vxai::X01CompressedLUT(entries.cbegin(), entries.cend(), 3, 2, vxai::CompressionAlgorithm::Deflate);
    doc.lookLUT.loaded = true;
    ASSERT_TRUE(doc.tryExportToFile(file));
}

template <class F>
void OnEightThreads(F f) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&f, i] { f(i); });
    for (auto& t : threads) t.join();
}

// One test: the archive singleton and the caches live for the process.
TEST(LUTCache, LoadsOncePerPathAndCodeAndFailsWithoutThrowing) {
    loadMappings();
    PluginLogLines log;
    g_pluginPath = (vxai::testing::MakeTempDir("nobundle") / "missing.bundle").string();
    EXPECT_EQ(getCachedLUT("curve.cube"), nullptr);
    EXPECT_EQ(getCachedLUT("curve.cube"), nullptr);
    EXPECT_EQ(log.count("Unable to load archive at: " + g_pluginPath + "/Contents/Resources/data.bin"), 1);
    internalLUT::loadLUT(1220);
    EXPECT_EQ(internalLUT().getRes(1220), 0u);
    EXPECT_EQ(internalLUT::_LUTs.count(1220), 0u);  // tried again next time

    g_pluginPath = MakeBundle().string();
    // Stage LUTs from the archive, eight threads at once.
    std::vector<const LUTLoader*> seen(8);
    OnEightThreads([&](int i) { seen[i] = getCachedLUT("GAMUT LIMIT/R_Gamut_LImit.cube"); });
    ASSERT_NE(seen[0], nullptr);
    for (const auto* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(seen[0]->getDimensions(), 2u);
    // A 1D table is refused for a 3D stage; asked as 1D it is served.
    EXPECT_EQ(getCachedLUT("curve.cube"), nullptr);
    EXPECT_EQ(getCachedLUT("curve.cube"), nullptr);
    EXPECT_EQ(log.count("Unable to load LUT: curve.cube (a 1D table"), 1);
    ASSERT_NE(getCachedLUT("curve.cube", LUT_1D), nullptr);
    // A missing entry: nothing cached, one line, no exception.
    EXPECT_EQ(getCachedLUT("GAMUT LIMIT/R_Gamut_Limit.cube"), nullptr);
    EXPECT_EQ(getCachedLUT("GAMUT LIMIT/R_Gamut_Limit.cube"), nullptr);
    EXPECT_EQ(log.count("Unable to load LUT: GAMUT LIMIT/R_Gamut_Limit.cube"), 1);

    // Look documents, ".X02" in capitals too: read once even when rewritten.
    const fs::path look = vxai::testing::MakeTempDir("looks") / "look.X02";
    WriteLook(look, "11111111-2222-3333-4444-555555555555", 0.25f);
    OnEightThreads([&](int i) { seen[i] = getCachedLUT(look.string()); });
    ASSERT_NE(seen[0], nullptr);
    for (const auto* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(seen[0]->getUID(), "11111111-2222-3333-4444-555555555555");
    EXPECT_FLOAT_EQ(seen[0]->getPtr()[0], 0.25f);
    WriteLook(look, "99999999-2222-3333-4444-555555555555", 0.75f);
    EXPECT_EQ(getCachedLUT(look.string()), seen[0]);
    EXPECT_FLOAT_EQ(getCachedLUT(look.string())->getPtr()[0], 0.25f);

    // Built-in LUTs by code.
    EXPECT_EQ(internalLUT().getPtr(1230), nullptr);
    EXPECT_EQ(internalLUT::_LUTs.count(1230), 0u);  // asking adds nothing
    std::vector<const float*> tables(8);
    OnEightThreads([&](int i) {
        internalLUT::loadLUT(1220);
        tables[i] = internalLUT().getPtr(1220);
    });
    ASSERT_NE(tables[0], nullptr);
    for (const float* p : tables) EXPECT_EQ(p, tables[0]);
    EXPECT_EQ(internalLUT().getRes(1220), 3u);
    EXPECT_FLOAT_EQ(tables[0][3 * 26], 0.5f);
    internalLUT::loadLUT(1300);  // no archive entry of that code: an empty table
    EXPECT_EQ(internalLUT::_LUTs.count(1300), 1u);
    EXPECT_EQ(internalLUT().getRes(1300), 0u);
    EXPECT_EQ(internalLUT().getPtr(1300), nullptr);
    internalLUT::loadLUT(1230);  // a 1D table: refused, nothing stored
    EXPECT_EQ(internalLUT::_LUTs.count(1230), 0u);
    internalLUT::loadLUT(1240);  // named, but not in this archive
    EXPECT_EQ(internalLUT::_LUTs.count(1240), 0u);
}

}  // namespace
