// OpenColorIO's own .cube reader is an independent check that the files we
// write mean what we think, and its tetrahedral interpolation a reference for ours.

#include "Shared/X01LUT.h"

#include "VxaiTesting/TestEnvironment.h"

#include <OpenColorIO/OpenColorIO.h>
#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
}  // namespace vxai
