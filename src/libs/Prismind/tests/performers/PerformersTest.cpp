// The performers against an independent NumPy float16 transcription of their
// networks (performer_reference.py), their neutral codes, the sigma head and
// the size cache.

#include "performers/Performers.h"

#include <Prismind/ImageConversions.h>

#include <VxaiTesting/TestEnvironment.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace vxai::prismind {
namespace {

namespace fs = std::filesystem;
using Shape = std::vector<std::int64_t>;

// Stream-buffer iterators copy the bytes raw, with no whitespace skipped. A file that can't be
// opened gives an empty vector rather than an error, so a missing reference file shows up later as
// a size or shape mismatch.
std::vector<std::uint8_t> ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the Python script once on construction and then serves the files it left in a fresh
// temporary directory. Each accessor reads its file again, so the tensors returned are independent
// of one another. Every test builds its own Reference and so pays for one script run.
class Reference {
public:
    Reference() : _dir(vxai::testing::MakeTempDir("performers")) {
        const std::string script =
            (vxai::testing::SourceDir() / "src/libs/Prismind/tests/performers/performer_reference.py").string();
        // The single quotes keep paths with spaces in one argument, and 2>&1 puts Python's error
        // text into run.out so that the failure message below can show it.
        auto run = vxai::testing::RunCommand("/usr/bin/python3 '" + script + "' '" + _dir.string() + "' 2>&1");
        // Non-fatal because GoogleTest's ASSERT macros can't be used in a constructor. After a
        // failed script the test body still runs, with whatever files exist.
        EXPECT_EQ(run.status, 0) << run.out;
    }
    // The element count comes from the file, four bytes to a float, and not from the shape, so the
    // caller must pass the shape the script wrote. For example enc16 as 3 x 16 needs 48 floats, a
    // file of 192 bytes.
    TensorData floats(const char* name, Shape shape) const {
        auto bytes = ReadFile(_dir / (std::string(name) + ".bin"));
        std::vector<float> v(bytes.size() / 4);
        std::memcpy(v.data(), bytes.data(), v.size() * 4);
        return TensorData::Float32(std::move(shape), v);
    }
    // Height 29, width 41, four bytes per pixel with alpha first: 4756 bytes in the file. The size
    // is repeated in the shape check of the transcription test, so change both together with the
    // script.
    TensorData image() const { return TensorData::UInt8({29, 41, 4}, ReadFile(_dir / "image.bin")); }
    // Inputs end in .bin and the script's results in .out, so an input and a result may share a
    // name.
    std::vector<std::uint8_t> expected(const char* name) const { return ReadFile(_dir / (std::string(name) + ".out")); }
    NNCMWeights nncmWeights() const {
        return {floats("enc16", {3, 16}), floats("dec16", {16, 3}), floats("proj16", {3, 16})};
    }
    AWBWeights awbWeights() const {
        return {floats("enc32", {3, 32}), floats("bias32", {1, 32}), floats("dec32", {32, 3}), floats("q1", {32, 32}),
                floats("q2", {32, 32})};
    }

private:
    fs::path _dir;
};

// Largest difference between two byte arrays of the same length.
int MaxDiff(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    // A length mismatch is reported here, yet the loop stops at the shorter array, so it never
    // reads past either end. Two empty arrays give 0.
    EXPECT_EQ(a.size(), b.size());
    int d = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
    return d;
}

// An image's bytes as the instance hands them to a performer.
TensorData RandomImage(int h, int w, unsigned seed) {
    // Create takes width before height, while the tensor shape below is height first; swapping
    // either would go unnoticed only for square images.
    Image8 image = *Image8::Create(w, h, PixelLayout::eARGB, false);
    std::mt19937 gen(seed);
    for (auto& b : image.pixels) b = std::uint8_t(gen() & 0xff);
    // The first pixel is fixed as alpha 0 with colours 255, 0, 255, so the extreme byte values and
    // a fully transparent pixel occur whatever the seed.
    image.pixels[0] = 0, image.pixels[1] = 255, image.pixels[2] = 0, image.pixels[3] = 255;
    return TensorData::UInt8({h, w, 4}, pixelBytes(image));
}

TEST(PerformersTest, MatchTheNumPyFloat16Transcription) {
    const Reference ref;
    const TensorData image = ref.image();
    auto core = Prismind_V2e_Core_NNCMPerformer::Create(ref.nncmWeights());
    auto styl = Prismind_V2e_Core_SNCMPerformer::Create(ref.nncmWeights());
    auto sigma = Prismind_V2e_Plugin_SigmaSNCMPerformer::Create(ref.nncmWeights());
    auto lite = Prismind_V2e_Plugin_LiteSNCMPerformer::Create(ref.floats("enc16", {3, 16}));
    auto awb = Prismind_V2e_Plugin_AWBSNCMPerformer::Create(ref.awbWeights());
    // Create returns a result that may hold no performer, so this has to pass before the
    // dereferences below.
    ASSERT_TRUE(core && styl && sigma && lite && awb);

    // All five runs happen while the array is initialised; their failures are kept in got and
    // examined in the loop. The name selects the reference output, and the first two cases share
    // "nncm" because both performers must reproduce the same result from the same weights and
    // code.
    struct Case {
        const char* name;
        tl::expected<TensorData, std::string> got;
    } cases[] = {
        {"nncm", (*core)->perform(image, ref.floats("code16", {2, 16, 16}))},
        {"nncm", (*styl)->perform(image, ref.floats("code16", {2, 16, 16}))},
        {"sigma", (*sigma)->perform(image, ref.floats("code16", {2, 16, 16}))},
        {"lite", (*lite)->perform(image, ref.floats("litecode", {3, 3, 16}))},
        {"awb", (*awb)->perform(image, ref.floats("code32", {2, 32, 32}))},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.got) << c.name << ": " << c.got.error();
        EXPECT_EQ(c.got->shape(), (Shape{29, 41, 4})) << c.name;
        // One byte step of rounding difference is allowed for the colours, whereas the alpha check
        // below demands equality.
        EXPECT_LE(MaxDiff(c.got->bytes(), ref.expected(c.name)), 1) << c.name;
        for (std::size_t i = 0; i < image.bytes().size(); i += 4)  // alpha passes through
            ASSERT_EQ(c.got->bytes()[i], image.bytes()[i]) << c.name << " pixel " << i / 4;
    }
}

TEST(PerformersTest, NeutralCodes) {
    const Reference ref;
    const TensorData image = RandomImage(17, 23, 3);
    const std::size_t n = 17 * 23;

    // A zero normalisation code: h = 0, colour 255 * sigmoid(0) = 127.5.
    auto core = Prismind_V2e_Core_NNCMPerformer::Create(ref.nncmWeights());
    ASSERT_TRUE(core);
    // 512 zeros fill the 2 x 16 x 16 code.
    auto zero = (*core)->perform(image, TensorData::Float32({2, 16, 16}, std::vector<float>(512, 0.0f)));
    ASSERT_TRUE(zero);
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(zero->bytes()[i * 4], image.bytes()[i * 4]);
        for (int m = 1; m < 4; ++m) {
            const int v = zero->bytes()[i * 4 + m];
            // 127.5 lies midway between two bytes, so either rounding is accepted.
            ASSERT_TRUE(v == 127 || v == 128) << v;
        }
    }

    // Lite with three equal matrices: grey, alpha kept.
    auto lite = Prismind_V2e_Plugin_LiteSNCMPerformer::Create(ref.floats("enc16", {3, 16}));
    ASSERT_TRUE(lite);
    std::vector<float> same = ref.floats("litecode", {3, 3, 16}).floats();
    // One 3 x 16 matrix is 48 floats, so the first matrix (0..47) is copied over the second
    // (48..95) and then the third (96..143). Source and destination don't overlap, as copy_n
    // requires here.
    std::copy_n(same.begin(), 48, same.begin() + 48);
    std::copy_n(same.begin(), 48, same.begin() + 96);
    auto grey = (*lite)->perform(image, TensorData::Float32({3, 3, 16}, same));
    ASSERT_TRUE(grey);
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(grey->bytes()[i * 4], image.bytes()[i * 4]);
        EXPECT_EQ(grey->bytes()[i * 4 + 1], grey->bytes()[i * 4 + 2]);
        EXPECT_EQ(grey->bytes()[i * 4 + 1], grey->bytes()[i * 4 + 3]);
    }

    // A zero white-balance code leaves the image as it is.
    auto awb = Prismind_V2e_Plugin_AWBSNCMPerformer::Create(ref.awbWeights());
    ASSERT_TRUE(awb);
    auto same_image = (*awb)->perform(image, TensorData::Float32({2, 32, 32}, std::vector<float>(2048, 0.0f)));
    ASSERT_TRUE(same_image);
    // The comparison covers alpha as well as colour, with one step of rounding allowed.
    EXPECT_LE(MaxDiff(same_image->bytes(), image.bytes()), 1);
}

TEST(PerformersTest, SigmaIsTheCoreNetworkWithGainOffsetAndClamp) {
    const Reference ref;
    const TensorData image = RandomImage(31, 19, 5);
    const TensorData code = ref.floats("code16", {2, 16, 16});
    auto core = Prismind_V2e_Core_SNCMPerformer::Create(ref.nncmWeights());
    auto sigma = Prismind_V2e_Plugin_SigmaSNCMPerformer::Create(ref.nncmWeights());
    ASSERT_TRUE(core && sigma);
    auto y = (*core)->perform(image, code);
    auto z = (*sigma)->perform(image, code);
    ASSERT_TRUE(y && z);
    for (std::size_t i = 0; i < y->bytes().size(); ++i) {
        // Byte 0 of each pixel is alpha, which the gain and offset don't touch.
        if (i % 4 == 0) continue;
        // A core byte of 128 gives 1.3679 * 128 / 255 - 0.1839 = 0.5027, about 128.2. Core bytes
        // up to 34 fall below zero and clamp to 0; those from 221 upwards clamp to 255.
        const double expected = std::clamp(1.3679 * y->bytes()[i] / 255.0 - 0.1839, 0.0, 1.0) * 255.0;
        // The core's byte is itself rounded, and the gain widens that step.
        ASSERT_NEAR(z->bytes()[i], expected, 1.5) << i;
    }
}

TEST(PerformersTest, OneSizeBuildsOnce) {
    const Reference ref;
    auto p = Prismind_V2e_Core_NNCMPerformer::Create(ref.nncmWeights());
    ASSERT_TRUE(p);
    const TensorData code = ref.floats("code16", {2, 16, 16});
    // Creating a performer builds nothing; the work waits for the first image size.
    EXPECT_EQ((*p)->buildCount(), 0);
    ASSERT_TRUE((*p)->perform(RandomImage(1, 1, 1), code));
    EXPECT_EQ((*p)->buildCount(), 1);  // the first run builds even for 1 x 1
    const TensorData wide = RandomImage(1080, 1920, 2);
    ASSERT_TRUE((*p)->perform(wide, code));
    // The repeated size must reuse the previous build, so the two wide runs add one to the count,
    // not two.
    ASSERT_TRUE((*p)->perform(wide, code));
    EXPECT_EQ((*p)->buildCount(), 2);
    // Same pixel count with the sides exchanged: the cache has to compare height and width
    // separately, not their product.
    ASSERT_TRUE((*p)->perform(RandomImage(1920, 1080, 3), code));
    EXPECT_EQ((*p)->buildCount(), 3);
    EXPECT_EQ((*p)->cachedImageHeight(), 1920);
    EXPECT_EQ((*p)->cachedImageWidth(), 1080);
}

TEST(PerformersTest, RefusesWhatItCannotRead) {
    const Reference ref;
    auto p = Prismind_V2e_Core_NNCMPerformer::Create(ref.nncmWeights());
    ASSERT_TRUE(p);
    const TensorData code = ref.floats("code16", {2, 16, 16});
    // The 48 bytes agree with the 4 x 4 x 3 shape, so the channel count alone is at fault.
    // Likewise the rank 2 case has its full 64 bytes, while the short one holds 10 of the 64 it
    // needs.
    EXPECT_FALSE((*p)->perform(TensorData::UInt8({4, 4, 3}, std::vector<std::uint8_t>(48)), code));  // 3 channels
    EXPECT_FALSE((*p)->perform(TensorData::UInt8({4, 4, 4}, std::vector<std::uint8_t>(10)), code));  // short data
    EXPECT_FALSE((*p)->perform(TensorData::UInt8({16, 4}, std::vector<std::uint8_t>(64)), code));    // rank 2
    // A well-formed code in the lite performer's shape, which this performer must refuse since it
    // takes 2 x 16 x 16.
    EXPECT_FALSE((*p)->perform(RandomImage(2, 2, 1), TensorData::Float32({3, 3, 16}, std::vector<float>(144))));
    // Refusal comes before any build, so bad input leaves the size cache as it was.
    EXPECT_EQ((*p)->buildCount(), 0);
    // The encoder matrix has its usual 48 values but its sides exchanged, so Create must check
    // shapes and not just element counts.
    EXPECT_FALSE(Prismind_V2e_Core_NNCMPerformer::Create(
        NNCMWeights{ref.floats("enc16", {16, 3}), ref.floats("dec16", {16, 3}), ref.floats("proj16", {3, 16})}));
}

}  // namespace
}  // namespace vxai::prismind
