// OpenColorIO's own .cube reader is an independent check that the files we
// write mean what we think, and its tetrahedral interpolation a reference for ours.

#include "Shared/X01LUT.h"

#include "VxaiTesting/TestEnvironment.h"

#include <OpenColorIO/OpenColorIO.h>
#include <fmt/format.h>
#include <glm/common.hpp>
#include <glm/vector_relational.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>

namespace OCIO = OCIO_NAMESPACE;

namespace vxai {
namespace {

X01LUT CurvedTable(int n) {
    X01LUT lut(3, n);
    for (auto& e : lut.entries) {
        const glm::vec3 c(e);
        e = glm::vec4(std::pow(c.r, 2.2f) * 0.8f + 0.2f * c.g, std::sqrt(c.g) * (0.7f + 0.3f * c.b),
                      0.5f * c.b + 0.5f * c.r * c.g, 1.0f);
    }
    return lut;
}

TEST(OcioCube, FileTransformReadsOurCubeAndAgreesTetrahedrally) {
    const X01LUT lut = CurvedTable(17);
    const auto file = testing::MakeTempDir("ocio") / "curved.cube";
    ASSERT_TRUE(lut.writeCubeFile(file, "Curved \"test\"").has_value());

    auto config = OCIO::Config::CreateRaw();
    auto transform = OCIO::FileTransform::Create();
    transform->setSrc(file.c_str());
    transform->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
    OCIO::ConstCPUProcessorRcPtr cpu;
    ASSERT_NO_THROW(cpu = config->getProcessor(transform)->getDefaultCPUProcessor());

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int i = 0; i < 2000; ++i) {
        const glm::vec3 in(u(rng), u(rng), u(rng));
        float px[3] = {in.r, in.g, in.b};
        cpu->applyRGB(px);
        const glm::vec3 ours = lut.lookUpColor(in);
        ASSERT_NEAR(px[0], ours.r, 1e-5f) << i;
        ASSERT_NEAR(px[1], ours.g, 1e-5f) << i;
        ASSERT_NEAR(px[2], ours.b, 1e-5f) << i;
    }
    // Grid points give the entries themselves.
    float corner[3] = {1.0f, 0.0f, 1.0f};
    cpu->applyRGB(corner);
    const glm::vec3 e = lut.colorAt(16, 0, 16);
    EXPECT_NEAR(corner[0], e.r, 1e-6f);
    EXPECT_NEAR(corner[1], e.g, 1e-6f);
    EXPECT_NEAR(corner[2], e.b, 1e-6f);
}

// Tables whose grid spans another input domain, applied as written and as the
// look-document form on 0..1, against OpenColorIO's reading of the same file.
struct DomainCase {
    const char* name;
    const char* header;  // the domain lines
    int size;
    glm::vec3 lo, hi;    // the domain they name
    // Largest difference of the look-document form from OpenColorIO inside
    // the domain: a grid on 0..1 holds the file's nodes where the domain's
    // steps are equal on every channel (exact), a finer one keeps within
    // 1e-4 where they only line up per channel; a domain that lines up with
    // no grid of 129 points gets the least grid within twice the difference
    // of the finest (about 0.005 here), which the logged note reports.
    float unitTolerance;
    bool withinTolerance;  // no note about the tolerance
};

const DomainCase kDomainCases[] = {
    {"input range -0.25..2", "LUT_3D_INPUT_RANGE -0.25 2.0\n", 9, glm::vec3(-0.25f), glm::vec3(2.0f), 1e-5f, true},
    {"domain -0.25..2", "DOMAIN_MIN -0.25 -0.25 -0.25\nDOMAIN_MAX 2.0 2.0 2.0\n", 17, glm::vec3(-0.25f),
     glm::vec3(2.0f), 1e-5f, true},
    {"per-channel domain", "DOMAIN_MIN -0.25 -0.125 0\nDOMAIN_MAX 2.0 1.875 1\n", 17, {-0.25f, -0.125f, 0.0f},
     {2.0f, 1.875f, 1.0f}, 1e-4f, true},
    {"per-channel domain on no grid", "DOMAIN_MIN 0.05 0 0.1\nDOMAIN_MAX 0.9 1.3 0.8\n", 17, {0.05f, 0.0f, 0.1f},
     {0.9f, 1.3f, 0.8f}, 1e-2f, false},
};

TEST(OcioCube, DomainsAgreeWithOpenColorIO) {
    for (const DomainCase& c : kDomainCases) {
        SCOPED_TRACE(c.name);
        // Curved in every channel and mixing channels, so that tetrahedral
        // and trilinear readings differ and a wrong map shows.
        // (OpenColorIO reads LUT_3D_INPUT_RANGE files as Resolve's form, which has no TITLE.)
        std::string text = std::string("LUT_3D_SIZE ") + std::to_string(c.size) + "\n" + c.header;
        const float last = float(c.size - 1);
        for (int b = 0; b < c.size; ++b)
            for (int g = 0; g < c.size; ++g)
                for (int r = 0; r < c.size; ++r) {
                    const float x = float(r) / last, y = float(g) / last, z = float(b) / last;
                    text += fmt::format("{:.7f} {:.7f} {:.7f}\n", std::pow(x, 2.2f) * 0.8f + 0.2f * y,
                                        std::sqrt(y) * (0.7f + 0.3f * z), 0.5f * z + 0.5f * x * y);
                }
        const auto file = testing::MakeTempDir("dom") / "t.cube";
        std::ofstream(file) << text;

        auto transform = OCIO::FileTransform::Create();
        transform->setSrc(file.c_str());
        transform->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
        auto cpu = OCIO::Config::CreateRaw()->getProcessor(transform)->getDefaultCPUProcessor();
        auto ocio = [&](const glm::vec3& in) {
            float px[3] = {in.r, in.g, in.b};
            cpu->applyRGB(px);
            return glm::vec3(px[0], px[1], px[2]);
        };

        auto cube = ReadCubeLUT(file);
        ASSERT_TRUE(cube) << cube.error();
        EXPECT_EQ(cube->domainMin, c.lo);
        EXPECT_EQ(cube->domainMax, c.hi);
        std::vector<std::string> notes;
        const X01LUT unit = cube->onUnitDomain(&notes);
        const bool reachesOut = glm::any(glm::lessThan(c.lo, glm::vec3(0.0f))) ||
                                glm::any(glm::greaterThan(c.hi, glm::vec3(1.0f)));
        std::size_t reachNotes = 0;
        for (int ch = 0; ch < 3; ++ch) reachNotes += (c.lo[ch] < 0.0f || c.hi[ch] > 1.0f) ? 1 : 0;
        EXPECT_EQ(notes.size(), reachNotes + (c.withinTolerance ? 0 : 1));
        EXPECT_EQ(reachesOut, reachNotes > 0);
        auto fromFile = X01LUT::ReadCubeFile(file);
        ASSERT_TRUE(fromFile);
        EXPECT_EQ(fromFile->entries, unit.entries);

        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        const glm::vec3 lo = glm::max(c.lo, glm::vec3(0.0f)), hi = glm::min(c.hi, glm::vec3(1.0f));
        float worstDirect = 0, worstUnit = 0;
        for (int i = 0; i < 3000; ++i) {
            const glm::vec3 any(u(rng), u(rng), u(rng));
            const glm::vec3 inDomain = lo + (hi - lo) * glm::vec3(u(rng), u(rng), u(rng));
            const glm::vec3 d = glm::abs(cube->apply(any) - ocio(any));
            worstDirect = std::max({worstDirect, d.x, d.y, d.z});
            const glm::vec3 e = glm::abs(unit.lookUpColor(inDomain) - ocio(inDomain));
            worstUnit = std::max({worstUnit, e.x, e.y, e.z});
        }
        EXPECT_LT(worstDirect, 2e-6f);
        EXPECT_LT(worstUnit, c.unitTolerance);
    }
}

}  // namespace
}  // namespace vxai
