// The model instance over the real models: the lattice and its export, tensor
// data from multi-arrays, patches, and cubes as float arrays.

#include "PrismindV2eInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace vxai::prismind {
namespace {

using Shape = std::vector<std::int64_t>;

// One instance serves all tests of the suite, so the models load once. A test that changes its
// state, such as the patch observer, must put it back before it ends.
class InstanceTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        auto made = PrismindV2eInstance::Create();
        ASSERT_TRUE(made) << made.error();
        // Ownership passes to the raw static pointer, and TearDownTestSuite deletes it. If Create
        // failed, the pointer is still null and the delete does nothing.
        instance = std::move(*made).release();
    }
    static void TearDownTestSuite() { delete instance; }
    static PrismindV2eInstance* instance;
};
PrismindV2eInstance* InstanceTest::instance = nullptr;

Image8 RandomImage(int w, int h, PixelLayout layout, unsigned seed) {
    Image8 image = *Image8::Create(w, h, layout, false);
    // The standard fixes the output of mt19937 for a given seed, so the pixels are the same on
    // every run and platform. Alpha is random as well.
    std::mt19937 gen(seed);
    for (auto& b : image.pixels) b = std::uint8_t(gen() & 0xff);
    return image;
}

// Maps lattice step 0 to 31 onto a byte: 1 gives 8.2, so 8; 16 gives 131.6, so 132; 31 gives 255.
std::uint8_t LatticeByte(int k) { return std::uint8_t(std::nearbyint(255.0 * k / 31.0)); }

TEST_F(InstanceTest, TheExportedLatticeIsTheIdentity) {
    const TensorData lattice = instance->apiPluginStandardCube();
    ASSERT_EQ(lattice.shape(), (Shape{1, 32768, 4}));
    auto floats = instance->opV2eCubeTensorDtaToCubeArrWithCubeTensorData(lattice);
    ASSERT_TRUE(floats) << floats.error();
    ASSERT_EQ(floats->size(), 131072u);
    for (int i = 0; i < 32768; ++i) {
        // For i = 5000, r = 8, g = 156 % 32 = 28 and b = 4, and indeed 4 * 1024 + 28 * 32 + 8 =
        // 5000.
        const int r = i % 32, g = i / 32 % 32, b = i / 1024;  // red fastest
        // Compared on the byte scale, where 1e-3 allows for float rounding but not for a
        // neighbouring byte.
        ASSERT_NEAR((*floats)[i * 4 + 0] * 255.0f, LatticeByte(r), 1e-3) << i;
        ASSERT_NEAR((*floats)[i * 4 + 1] * 255.0f, LatticeByte(g), 1e-3) << i;
        ASSERT_NEAR((*floats)[i * 4 + 2] * 255.0f, LatticeByte(b), 1e-3) << i;
        ASSERT_EQ((*floats)[i * 4 + 3], 1.0f) << i;
    }
}

TEST_F(InstanceTest, TheExportMovesAlphaLastAndKeepsEveryByte) {
    std::vector<std::uint8_t> argb(32768 * 4);
    // Neighbouring bytes of a pixel differ by 37, so a swapped channel shows. The first pixel 0,
    // 37, 74, 111 must come out as 37, 74, 111, 0.
    for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = std::uint8_t((i * 37 + i / 4) & 0xff);
    auto rgba = instance->apiPulginToCICubeWithCubeARGB(TensorData::UInt8({1, 32768, 4}, argb));
    ASSERT_TRUE(rgba);
    // The leading dimension of 1 is dropped on export.
    ASSERT_EQ(rgba->shape(), (Shape{32768, 4}));
    for (std::size_t i = 0; i < 32768; ++i) {
        const std::uint8_t* in = &argb[i * 4];
        const std::uint8_t* out = &rgba->bytes()[i * 4];
        ASSERT_TRUE(out[0] == in[1] && out[1] == in[2] && out[2] == in[3] && out[3] == in[0]) << i;
    }
    // The same bytes without that leading dimension are refused.
    EXPECT_FALSE(instance->apiPulginToCICubeWithCubeARGB(TensorData::UInt8({32768, 4}, argb)));
}

TEST_F(InstanceTest, CubesAreBytesOverTwoHundredFiftyFive) {
    const Image8 image = RandomImage(300, 200, PixelLayout::eRGBA, 9);
    auto normalisation = instance->opV2eCalcNormalizationCubeWithImage(image);
    ASSERT_TRUE(normalisation) << normalisation.error();
    // Stylisation builds on the normalisation cube, so that one must be made and checked first.
    auto stylisation = instance->opV2eCalcStylizationCubeWithNormalizationCube(*normalisation, image);
    auto awb = instance->opV2eCalcAWBCubeWithImage(image);
    ASSERT_TRUE(stylisation && awb);
    for (const TensorData* cube : {&*normalisation, &*stylisation, &*awb}) {
        ASSERT_EQ(cube->shape(), (Shape{1, 32768, 4}));
        auto floats = instance->opV2eCubeTensorDtaToCubeArrWithCubeTensorData(*cube);
        ASSERT_TRUE(floats);
        ASSERT_EQ(floats->size(), 131072u);
        for (float v : *floats) {
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
            // Times 255, each value must land on a whole number, which shows the cube holds bytes
            // and not free floats.
            ASSERT_NEAR(v * 255.0f, std::nearbyint(v * 255.0f), 1e-3);
        }
    }
}

TEST_F(InstanceTest, PatchesRunInOrderAndEqualOneWholeRun) {
    // The arguments are height, then width, while the rectangles read x, y, width, height. The
    // remainders are 1920 - 1024 = 896 and 1080 - 1024 = 56, and the order is left to right, then
    // down.
    EXPECT_EQ(PrismindV2eInstance::PatchRects(1080, 1920),
              (std::vector<PatchRect>{{0, 0, 1024, 1024}, {1024, 0, 896, 1024}, {0, 1024, 1024, 56},
                                      {1024, 1024, 896, 56}}));
    // An exact fit adds no empty patch; one column more, below, adds a patch one pixel wide.
    EXPECT_EQ(PrismindV2eInstance::PatchRects(1024, 1024), (std::vector<PatchRect>{{0, 0, 1024, 1024}}));
    EXPECT_EQ(PrismindV2eInstance::PatchRects(1024, 1025),
              (std::vector<PatchRect>{{0, 0, 1024, 1024}, {1024, 0, 1, 1024}}));

    // The whole run below is handed image.pixels directly, so the image is brought to
    // premultiplied ARGB here.
    const Image8 image = convertedImage(RandomImage(1920, 1080, PixelLayout::eARGB, 4), PixelLayout::eARGB, true);
    auto feature = instance->apiCoreEncoderWithImage(image);
    ASSERT_TRUE(feature) << feature.error();
    auto code = instance->apiCoreNNCMPredictorWithFeature(*feature);
    ASSERT_TRUE(code);
    std::vector<PatchRect> seen;
    instance->setPatchObserver([&](const PatchRect& r) { seen.push_back(r); });
    auto patched = instance->apiCoreNNCMPerformerImageWithImage(image, *code);
    // The observer holds a reference to the local vector and the instance outlives this test. It
    // is removed before the assertion, because a failing ASSERT returns at once and would leave
    // the reference dangling.
    instance->setPatchObserver({});
    ASSERT_TRUE(patched) << patched.error();
    EXPECT_EQ(seen, PrismindV2eInstance::PatchRects(1080, 1920));
    EXPECT_EQ(patched->width, 1920);
    EXPECT_EQ(patched->height, 1080);
    auto whole = instance->apiCoreNNCMPerformerWithInputTensorData(TensorData::UInt8({1080, 1920, 4}, image.pixels),
                                                                   *code);
    ASSERT_TRUE(whole);
    // Equal bytes mean the patch borders leave no trace in the picture. This form of std::equal
    // reads as many bytes from the whole run as the patched image has.
    EXPECT_TRUE(std::equal(patched->pixels.begin(), patched->pixels.end(), whole->bytes().begin()));

    seen.clear();
    instance->setPatchObserver([&](const PatchRect& r) { seen.push_back(r); });
    // Width 1025 and height 1024 give the two patches listed above for that size.
    auto two = instance->apiCoreNNCMPerformerImageWithImage(RandomImage(1025, 1024, PixelLayout::eARGB, 5), *code);
    instance->setPatchObserver({});
    ASSERT_TRUE(two);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(InstanceTest, ImagesInAnyLayoutAreReadAsARGB) {
    const Image8 rgba = RandomImage(40, 30, PixelLayout::eRGBA, 6);
    const Image8 argb = convertedImage(rgba, PixelLayout::eARGB, false);
    auto feature = instance->apiCoreEncoderWithImage(rgba);
    ASSERT_TRUE(feature);
    // One code, taken from the RGBA image, drives both runs, so a difference could come just from
    // how the pixels are read.
    auto code = instance->apiPluginAWBSNCMPredictorWithFeature(*feature);
    ASSERT_TRUE(code);
    auto a = instance->apiPluginAWBSNCMPerformerImageWithImage(rgba, *code);
    auto b = instance->apiPluginAWBSNCMPerformerImageWithImage(argb, *code);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->pixels, b->pixels);
}

TEST_F(InstanceTest, TheEncoderSeesA256SquareCopyWithoutAlpha) {
    // One source is wide and must be squeezed out of its proportions, the other is smaller than
    // 256 and must be enlarged.
    for (const auto& [w, h] : {std::pair{4000, 1000}, std::pair{100, 100}}) {
        const Image8 image = RandomImage(w, h, PixelLayout::eXRGB, unsigned(w));
        auto direct = instance->apiCoreEncoderWithImage(image);
        auto viaCopy = instance->apiCoreEncoderWithImage(*resized(image, 256, 256));
        ASSERT_TRUE(direct && viaCopy);
        // Exact equality holds only if the encoder's own scaling matches resized() and a copy
        // already at 256 by 256 passes through unchanged.
        EXPECT_EQ(direct->floats(), viaCopy->floats()) << w << " x " << h;
    }
    // The alpha byte never reaches the model: an opaque image and the same
    // colours marked as skipped-alpha give one feature.
    Image8 opaque = RandomImage(64, 64, PixelLayout::eARGB, 8);
    for (std::size_t i = 0; i < opaque.pixels.size(); i += 4) opaque.pixels[i] = 255;
    Image8 skipped = opaque;
    skipped.layout = PixelLayout::eXRGB;
    // Colours stay equal; only the first byte of each pixel and the layout differ from the opaque
    // image.
    for (std::size_t i = 0; i < skipped.pixels.size(); i += 4) skipped.pixels[i] = 17;
    EXPECT_EQ(instance->apiCoreEncoderWithImage(opaque)->floats(), instance->apiCoreEncoderWithImage(skipped)->floats());
}

TEST_F(InstanceTest, WrongCodesAndEmptyImagesAreErrors) {
    const Image8 image = RandomImage(8, 8, PixelLayout::eARGB, 7);
    // The array is well formed, but its shape is not the {2, 16, 16} this performer takes.
    EXPECT_FALSE(instance->apiCoreNNCMPerformerImageWithImage(image, MultiArray::Float32({3, 3, 16})));
    // Here the code has the right shape, so the empty image is what must be refused.
    EXPECT_FALSE(instance->apiCoreNNCMPerformerImageWithImage(Image8{}, MultiArray::Float32({2, 16, 16})));
    MultiArray doubles = MultiArray::Float32({2, 16, 16});
    // Shape and storage stay as they were; the changed element type alone must cause the error.
    doubles.dataType = MultiArrayDataType::eFloat64;
    EXPECT_FALSE(instance->apiCoreNNCMPerformerImageWithImage(image, doubles));
}

struct ConversionCase {
    const char* name;
    MultiArray array;
    // Whether the conversion must succeed; refused cases skip the content checks.
    bool ok;
};

TEST(TensorDataTest, FromMultiArrays) {
    std::vector<float> values(512);
    // Runs from -3 to 252.5 in halves, which floats hold exactly, so the results can be compared
    // with ==.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = float(i) * 0.5f - 3.0f;
    MultiArray gappy = MultiArray::Float32({2, 16, 16}, values);
    // Dense strides for this shape are {256, 16, 1}; 512 leaves a gap between the two blocks.
    gappy.strides = {512, 16, 1};
    MultiArray ints = MultiArray::Float32({4});
    ints.dataType = MultiArrayDataType::eInt32;
    MultiArray shortStorage = MultiArray::Float32({8});
    // Eight floats need 32 bytes, so 16 hold just half of them.
    shortStorage.storage.resize(16);
    const ConversionCase cases[] = {
        {"code", MultiArray::Float32({2, 16, 16}, values), true},
        {"lattice", MultiArray::Float32({32768, 3}), true},
        {"one", MultiArray::Float32({1}, {4.25f}), true},
        {"empty", MultiArray::Float32({0, 3}), true},
        {"gaps between rows", gappy, false},
        {"integers", ints, false},
        {"storage too short", shortStorage, false},
    };
    for (const ConversionCase& c : cases) {
        auto t = TensorData::createFromMLMultiArrayFloat32(c.array);
        ASSERT_EQ(bool(t), c.ok) << c.name;
        if (!t) continue;
        EXPECT_EQ(t->shape(), c.array.shape) << c.name;
        EXPECT_EQ(t->dataType(), DataType::eFloat32);
        // Four bytes per float; the empty case {0, 3} must succeed with no bytes at all.
        EXPECT_EQ(t->bytes().size(), std::size_t(c.array.count()) * 4) << c.name;
        EXPECT_EQ(t->floats(), c.array.floats()) << c.name;
    }
    EXPECT_EQ(TensorData::createFromMLMultiArrayFloat32(MultiArray::Float32({1}, {4.25f}))->floats(),
              std::vector<float>{4.25f});
}

}  // namespace
}  // namespace vxai::prismind
