// Context, textures, buffers, samplers, compute passes and swapchains.

#include "GPU/Buffer.h"
#include "VxaiTesting/TestHelpers.h"
using vxai::testing::LogCapture;
#include "GPU/ComputePass.h"
#include "GPU/Context.h"
#include "GPU/Sampler.h"
#include "GPU/Swapchain.h"
#include "GPU/Texture.h"
#include "cpu/HostResources.h"
#include "cpu/KernelRegistry.h"
#include "Util/Log.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

namespace vxai::gpu {
namespace {

// The check is an EXPECT because gtest's ASSERT macros return without a value and so can't be used
// in a function that returns one.
Context MakeContext() {
    auto context = Context::create();
    EXPECT_TRUE(context.has_value());
    return std::move(*context);
}

// The fixed seed gives the same bytes on each run, so a failure can be repeated; different seeds
// give data that can be told apart.
std::vector<std::byte> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::byte> bytes(n);
    for (auto& b : bytes) b = static_cast<std::byte>(rng() & 0xff);
    return bytes;
}

TEST(TexelFormatTest, NamesAndByteCounts) {
    // Both the names and some of the numbers behind them are pinned: 12 has to stay NV12 and 15
    // RGBA16F, so inserting an enumerator in the middle would fail here.
    EXPECT_STREQ(enum_name(TexelFormat::R32F), "R32F");
    EXPECT_STREQ(enum_name(TexelFormat(12)), "NV12");
    EXPECT_STREQ(enum_name(TexelFormat::P016), "P016");
    EXPECT_STREQ(enum_name(TexelFormat(15)), "RGBA16F");
    // A count of 0 marks the formats without a size per texel here: RGB8UB and the three formats
    // NV12, P010 and P016.
    const std::pair<TexelFormat, int> bytes[] = {
        {TexelFormat::R32F, 4},  {TexelFormat::RGBA32F, 16}, {TexelFormat::RGBA8UB, 4}, {TexelFormat::RGB8UB, 0},
        {TexelFormat::RGBA16UB, 8}, {TexelFormat::A2BGR10, 4}, {TexelFormat::BGRA8UB, 4}, {TexelFormat::R8, 1},
        {TexelFormat::RG8, 2},   {TexelFormat::R16, 2},      {TexelFormat::RG16, 4},    {TexelFormat::NV12, 0},
        {TexelFormat::P010, 0},  {TexelFormat::P016, 0},      {TexelFormat::RGBA16F, 8}};
    for (auto [format, n] : bytes) EXPECT_EQ(BytesPerTexel(format), n) << enum_name(format);
}

TEST(TexelFormatDeathTest, NameOutsideTheTableEndsTheProcess) {
    // EXPECT_DEATH runs the statement in a child process and matches its error output against a
    // regular expression, hence the escaped parentheses.
    EXPECT_DEATH(enum_name(TexelFormat(0)), "it != traits::elements.end\\(\\)");
    EXPECT_DEATH(enum_name(TexelFormat(16)), "it != traits::elements.end\\(\\)");
}

TEST(ContextTest, DefaultManifestListsEveryKernel) {
    Context context = MakeContext();
    EXPECT_NE(context.deviceName().find("CPU compute"), std::string::npos);
    // The library is handed out as a std::any holding the list of kernel names. any_cast needs
    // exactly this type and throws on another.
    auto names = std::any_cast<std::vector<std::string>>(context.nativeLibrary());
    auto builtIn = cpu::BuiltInKernelNames();
    // The names are expected in sorted order, so the built-in list is sorted before the two are
    // compared.
    std::sort(builtIn.begin(), builtIn.end());
    EXPECT_EQ(names, builtIn);
    for (const auto& name : builtIn) EXPECT_TRUE(ComputePass::create(context, name).has_value()) << name;
}

TEST(ContextTest, MissingLibraryLogsOnceAndEveryPassFails) {
    LogCapture log;
    // The directory is new and nothing is written to this path, so the file can't exist. A context
    // still comes back; it is the passes that fail.
    const auto missing = testing::MakeTempDir() / "nowhere.metallib";
    auto context = Context::create(missing);
    ASSERT_TRUE(context.has_value());
    // The text is taken before a pass is asked for, so it holds only what creating the context
    // logged.
    const std::string text = log.text();
    EXPECT_NE(text.find("Can't load default.metallib from VXAI_DEFAULT_METALLIB_PATH: " + missing.string()),
              std::string::npos)
        << text;
    // The first and the last occurrence are at the same place only if the message appears once.
    EXPECT_EQ(text.find("Can't load"), text.rfind("Can't load"));
    EXPECT_FALSE(ComputePass::create(*context, "ConvertShader").has_value());
    EXPECT_NE(log.text().find("Metal function with name \"ConvertShader\" not found."), std::string::npos);
    EXPECT_FALSE(context->nativeLibrary().has_value());
}

TEST(ContextTest, ManifestDecidesWhichKernelsExist) {
    const auto dir = testing::MakeTempDir();
    struct Case {
        const char* text;
        bool loads;
    };
    // The header line is required, while comment lines and a carriage return at the end of a line
    // are accepted. A single malformed name leaves the context without a library, as does an empty
    // file.
    const Case cases[] = {
        {"vxai-kernel-manifest 1\n# a comment\nConvertShader\r\n", true},
        {"ConvertShader\n", false},                                // no header
        {"vxai-kernel-manifest 1\nConvert Shader\n", false},       // not a name
        {"", false},
    };
    int i = 0;
    for (const Case& c : cases) {
        const auto path = dir / ("m" + std::to_string(i++));
        // The temporary stream is closed at the end of this statement, so the text is on file
        // before Context::create opens it.
        std::ofstream(path) << c.text;
        LogCapture log;
        auto context = Context::create(path);
        ASSERT_TRUE(context.has_value());
        EXPECT_EQ(context->nativeLibrary().has_value(), c.loads) << c.text;
        EXPECT_EQ(ComputePass::create(*context, "ConvertShader").has_value(), c.loads) << c.text;
        // Listed by the manifest is not enough: the binary must implement it.
        EXPECT_FALSE(ComputePass::create(*context, "MaxResampling").has_value());
    }
}

TEST(ContextTest, MovedContextKeepsWorking) {
    // From the next line on only b is used: both the creation and the clone have to work through
    // the context that was moved to.
    Context a = MakeContext();
    Context b = std::move(a);
    auto t = Texture::create2D(b, TexelFormat::RGBA32F, 1, {4, 4});
    ASSERT_TRUE(t.has_value());
    EXPECT_TRUE(t->clone(b).has_value());
}

TEST(TextureTest, RoundTripsInEveryFormatWithPackedSizes) {
    Context context = MakeContext();
    // bytes is the tightly packed size, width * height * depth * bytes per texel, with no row
    // padding even for odd widths: 13 * 3 texels of R8 are 39 bytes, and 65 * 65 * 65 of RGBA32F
    // are 4394000.
    struct Case {
        TexelFormat format;
        int dims;
        glm::ivec3 size;
        size_t bytes;
    };
    const Case cases[] = {
        {TexelFormat::RGBA32F, 1, {5, 1, 1}, 80},
        {TexelFormat::RGBA8UB, 2, {3, 2, 1}, 24},
        {TexelFormat::RGBA16UB, 2, {3, 2, 1}, 48},
        {TexelFormat::RGBA32F, 3, {65, 65, 65}, 4394000},
        {TexelFormat::R32F, 2, {7, 3, 1}, 84},
        {TexelFormat::A2BGR10, 2, {5, 5, 1}, 100},
        {TexelFormat::BGRA8UB, 2, {2, 9, 1}, 72},
        {TexelFormat::R8, 2, {13, 3, 1}, 39},
        {TexelFormat::RG8, 1, {11, 1, 1}, 22},
        {TexelFormat::R16, 3, {3, 4, 5}, 120},
        {TexelFormat::RG16, 2, {3, 3, 1}, 36},
        {TexelFormat::RGBA16F, 2, {3, 2, 1}, 48},
    };
    uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(enum_name(c.format));
        std::optional<Texture> t;
        // The unused extents are 1 in the table, so the size check below also shows that 1D and 2D
        // textures report 1 for them.
        if (c.dims == 1) t = Texture::create1D(context, c.format, 1, c.size.x);
        if (c.dims == 2) t = Texture::create2D(context, c.format, 1, {c.size.x, c.size.y});
        if (c.dims == 3) t = Texture::create3D(context, c.format, 1, c.size);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->size(), c.size);
        EXPECT_EQ(t->depth(), c.size.z);
        // The seed changes with each case, so bytes left over from an earlier texture would not
        // pass for this one's.
        const auto bytes = RandomBytes(c.bytes, seed++);
        t->write(bytes);
        std::vector<std::byte> back(c.bytes);
        t->read(back);
        EXPECT_EQ(back, bytes);
        // The clone has to bring its own copy of the texels, in the same packed layout, and not
        // just the same shape.
        auto copy = t->clone(context);
        ASSERT_TRUE(copy.has_value());
        EXPECT_EQ(copy->size(), c.size);
        EXPECT_EQ(copy->mipLevels(), 1);
        std::vector<std::byte> copied(c.bytes);
        copy->read(copied);
        EXPECT_EQ(copied, bytes);
    }
}

TEST(TextureTest, FormatOfTheDeviceTexture) {
    Context context = MakeContext();
    // These formats can be recovered from the device texture. BGRA8UB is not among them: asking
    // for it ends the process, as the death test further down expects.
    for (TexelFormat f : {TexelFormat::R32F, TexelFormat::RGBA32F, TexelFormat::RGBA8UB, TexelFormat::RGBA16UB,
                          TexelFormat::A2BGR10, TexelFormat::RGBA16F}) {
        EXPECT_EQ(Texture::create2D(context, f, 1, {2, 2})->texelFormat(), f);
    }
}

TEST(TextureTest, HalfFloatTexelsConvertExactly) {
    Context context = MakeContext();
    // Halves beyond 0..1, negative, subnormal and infinite: every one is a float.
    const _Float16 halves[8] = {_Float16(0.5f), _Float16(-2.25f), _Float16(1.5e-6f), _Float16(65504.0f),
                                _Float16(1.0f), _Float16(0.0f),   _Float16(-0.0f),  _Float16(3.0e38f)};
    // Eight halves fill two texels of four channels. Among them 65504 is the largest finite half,
    // 1.5e-6 is below the smallest normal one, and 3.0e38 overflows to infinity in the cast.
    auto half = Texture::create2D(context, TexelFormat::RGBA16F, 1, {2, 1});
    ASSERT_TRUE(half.has_value());
    half->write(std::as_bytes(std::span(halves)));
    auto floats = half->convertTo(context, TexelFormat::RGBA32F);
    ASSERT_TRUE(floats.has_value());
    float back[8];
    floats->read(std::as_writable_bytes(std::span(back)));
    // The bit patterns are compared because == would take -0.0 and 0.0 as equal and hide a lost
    // sign.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(std::bit_cast<std::uint32_t>(back[i]),
                                          std::bit_cast<std::uint32_t>(static_cast<float>(halves[i]))) << i;
    // And back: each float rounds to the nearest half, ties to even.
    auto again = floats->convertTo(context, TexelFormat::RGBA16F);
    ASSERT_TRUE(again.has_value());
    _Float16 round[8];
    again->read(std::as_writable_bytes(std::span(round)));
    // The floats came from halves, so rounding them back must return the very same bits, infinity
    // and both zeros included.
    EXPECT_EQ(std::memcmp(round, halves, sizeof halves), 0);
}

// Floats to unsigned normalised texels: clamped to 0..1 (NaN to 0) and rounded
// at the true value of v * max, ties to even, whichever row path writes them.
TEST(TextureTest, FloatTexelsRoundToUnormAtTheTrueValue) {
    Context context = MakeContext();
    // NaN, the infinities, values just at or below zero and values at or above one come first;
    // they exercise the clamp and not the rounding.
    std::vector<float> values = {std::nanf(""), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::infinity(), -0.0f, -1e-30f, 1.0f, 1.5f, 0.0f};
    // Each tie of the three scales as the nearest float, with its neighbours.
    for (double max : {255.0, 1023.0, 65535.0})
        for (int k = 0; k < 256; ++k) {
            // A tie lies halfway between two integer levels: for max 255 and k = 0 it is 0.5 /
            // 255. A float can seldom hold it exactly, so the neighbours matter.
            float tie = static_cast<float>((k + 0.5) / max);
            // Three steps down and then seven values going up give the nearest float with three
            // neighbours on either side, where a product rounded too early would fall to the wrong
            // level.
            for (int step = 0; step < 3; ++step) tie = std::nextafter(tie, 0.0f);
            for (int step = 0; step < 7; ++step, tie = std::nextafter(tie, 2.0f)) values.push_back(tie);
        }
    // The 8 special values and 3 * 256 * 7 near-ties make 5384, so 760 random ones fill the last
    // row up to 6144. Their range passes both ends of 0..1, which exercises the clamp again.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> anywhere(-0.1f, 1.1f);
    while (values.size() % 1024 != 0) values.push_back(anywhere(random));
    const int rows = static_cast<int>(values.size() / 1024);  // 256 texels of four channels a row
    auto floats = Texture::create2D(context, TexelFormat::RGBA32F, 1, {256, rows});
    ASSERT_TRUE(floats.has_value());
    floats->write(std::as_bytes(std::span(values)));
    // The reference result. A float has 24 significant bits and the largest max 16, so the product
    // fits a long double without rounding, and nearbyintl then rounds once, to even on a tie in
    // the default rounding mode.
    const auto expected = [&](size_t i, long double max) {
        const float v = values[i];
        // NaN fails the first comparison and so becomes 0, as do negative values; infinity fails
        // the second and becomes 1.
        const long double c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        return static_cast<uint32_t>(std::nearbyintl(c * max));
    };
    // Converts the whole set and returns the raw bytes. If the conversion gives nothing, the bytes
    // stay zero and the comparisons below fail instead of reading an empty optional.
    const auto read = [&](TexelFormat format, size_t bytesPerTexel) {
        auto converted = floats->convertTo(context, format);
        std::vector<std::byte> bytes(values.size() / 4 * bytesPerTexel);
        if (converted) converted->read(bytes);
        return bytes;
    };
    const auto eight = read(TexelFormat::RGBA8UB, 4);
    const auto sixteen = read(TexelFormat::RGBA16UB, 8);
    const auto ten = read(TexelFormat::A2BGR10, 4);
    for (size_t i = 0; i < values.size(); ++i) {
        // One byte per channel, so the byte index is the value index.
        EXPECT_EQ(static_cast<uint32_t>(eight[i]), expected(i, 255.0L)) << values[i];
        uint16_t s;
        // Copying with memcpy reads the two bytes as a number without breaking the alignment and
        // aliasing rules for a byte array.
        std::memcpy(&s, sixteen.data() + 2 * i, 2);
        EXPECT_EQ(s, expected(i, 65535.0L)) << values[i];
        // Three channels take ten bits each, starting from the lowest. Value 5 is channel 1 of
        // texel 1, so its word starts at byte 4 and is shifted by 10. The fourth channel has only
        // the two top bits and is left out.
        if (i % 4 != 3) {
            uint32_t word;
            std::memcpy(&word, ten.data() + 4 * (i / 4), 4);
            EXPECT_EQ((word >> (10 * (i % 4))) & 1023u, expected(i, 1023.0L)) << values[i];
        }
    }
}

TEST(TextureTest, SizesTheDeviceCannotHoldGiveNothing) {
    // Impossible sizes are an ordinary failure, an empty optional and a log line, unlike the
    // unsupported formats, which end the process.
    Context context = MakeContext();
    LogCapture log;
    EXPECT_FALSE(Texture::create2D(context, TexelFormat::RGBA32F, 1, {0, 10}).has_value());
    EXPECT_FALSE(Texture::create2D(context, TexelFormat::RGBA32F, 1, {-5, 10}).has_value());
    // 100000 * 100000 texels of 16 bytes are 160 GB, and the volume on the next line would take 1
    // TiB.
    EXPECT_FALSE(Texture::create2D(context, TexelFormat::RGBA32F, 1, {100000, 100000}).has_value());
    EXPECT_FALSE(Texture::create3D(context, TexelFormat::RGBA32F, 1, {4096, 4096, 4096}).has_value());
    EXPECT_FALSE(Texture::create1D(context, TexelFormat::R8, 1, 0).has_value());
    EXPECT_NE(log.text().find("Failed to create texture."), std::string::npos);
}

TEST(TextureTest, CloneIsSeparateAndCopiesFailCleanly) {
    Context context = MakeContext();
    auto t = Texture::create2D(context, TexelFormat::RGBA8UB, 1, {4, 4});
    std::vector<std::byte> zeros(64, std::byte{0});
    t->write(zeros);
    // Converting to the format a texture already has must not hand back the same storage: the ones
    // written to the result below would then show up in t.
    auto same = t->convertTo(context, TexelFormat::RGBA8UB);  // own format: a copy
    ASSERT_TRUE(same.has_value());
    std::vector<std::byte> ones(64, std::byte{1});
    same->write(ones);
    std::vector<std::byte> back(64);
    t->read(back);
    EXPECT_EQ(back, zeros);

    LogCapture log;
    // One row more than the source. blitFrom does not crop or scale to fit; it returns false and
    // logs.
    auto other = Texture::create2D(context, TexelFormat::RGBA8UB, 1, {4, 5});
    EXPECT_FALSE(other->blitFrom(context, *t));
    EXPECT_NE(log.text().find("Failed to blit between textures:"), std::string::npos);
}

// The write split over the device's threads lands every byte where the plain
// write does, for sizes of one slice, several, and a partial last one.
TEST(TextureTest, ThreadedWriteEqualsThePlainOne) {
    Context context = MakeContext();
    // The sizes are 6, 2073600 and 777777 bytes; the last has odd extents, so it does not divide
    // evenly into rows or slices of a round size.
    for (glm::ivec2 size : {glm::ivec2(3, 2), glm::ivec2(1920, 1080), glm::ivec2(1001, 777)}) {
        auto t = Texture::create2D(context, TexelFormat::R8, 1, size);
        ASSERT_TRUE(t);
        std::vector<std::byte> bytes(size_t(size.x) * size.y);
        // The product is formed in size_t and bits 24 to 31 of it are kept. The bytes therefore
        // vary over the whole image, and a slice written to the wrong offset would show.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::byte(uint8_t(i * 2654435761u >> 24));
        // Passing the context selects the overload that splits the work; the read below is the
        // plain one, so the two paths are checked against each other.
        t->write(context, bytes);
        std::vector<std::byte> back(bytes.size());
        t->read(back);
        EXPECT_EQ(back, bytes) << size.x << "x" << size.y;
    }
}

TEST(TextureTest, WrapsItsNativeTexture) {
    Context context = MakeContext();
    auto t = Texture::create2D(context, TexelFormat::RGBA32F, 1, {3, 2});
    const auto bytes = RandomBytes(96, 7);
    t->write(bytes);
    // The native handle is a shared_ptr<void> inside a std::any. Its raw address is what the
    // wrapping overload of create2D takes, as an integer.
    auto native = std::any_cast<std::shared_ptr<void>>(t->getNativeTexture());
    auto wrapped = Texture::create2D(reinterpret_cast<unsigned long>(native.get()), TexelFormat::RGBA32F);
    ASSERT_TRUE(wrapped.has_value());
    // Only the format was passed in, so the extents must have come from the native texture.
    EXPECT_EQ(wrapped->size(), glm::ivec3(3, 2, 1));
    t.reset();  // the wrapper holds its own reference
    std::vector<std::byte> back(96);
    wrapped->read(back);
    EXPECT_EQ(back, bytes);
    LogCapture log;
    // A zero handle, or a std::any that holds something other than a texture, gives an empty
    // result and does not end the process.
    EXPECT_FALSE(Texture::create2D(0UL, TexelFormat::RGBA32F).has_value());
    EXPECT_FALSE(fromD3D11Tex(context, std::any(42)).has_value());
}

// A texture over the caller's memory reads and writes it in place, row by row
// past the padding (which stays as it was), serves a kernel, copies to and
// from other textures, and keeps its owner alive until it and every pass that
// bound it are gone.
TEST(TextureTest, WrappedMemoryIsUsedInPlaceAndKeptAliveByItsOwner) {
    Context context = MakeContext();
    constexpr glm::ivec2 kSize{5, 3};
    // A row holds 5 * 2 = 10 bytes of texels, so a stride of 16 leaves 6 bytes of padding after
    // it. Their fill value shows whether something wrote there.
    constexpr size_t kStride = 16;
    constexpr uint8_t kPad = 0xEE;
    auto memory = std::make_shared<std::vector<std::byte>>(kStride * kSize.y, std::byte{kPad});
    const auto texels = RandomBytes(2 * kSize.x * kSize.y, 11);  // RG8: two bytes a texel
    // The packed source advances by 10 bytes a row and the padded memory by 16, so the rows have
    // to be copied one at a time.
    for (int y = 0; y < kSize.y; ++y)
        std::memcpy(memory->data() + kStride * y, texels.data() + 2 * kSize.x * y, 2 * kSize.x);
    // The weak pointer watches the memory without keeping it alive.
    std::weak_ptr<std::vector<std::byte>> alive = memory;
    auto t = Texture::wrap2D(context, TexelFormat::RG8, kSize, memory->data(), kStride, memory);
    ASSERT_TRUE(t);
    // The raw pointer is taken while the shared one still exists. It stays valid after the reset
    // for as long as the texture, or a pass that bound it, holds the owner.
    std::byte* raw = memory->data();
    memory.reset();  // the texture holds the owner now

    std::vector<std::byte> back(texels.size());
    // The result is packed: 30 bytes without the padding, although the rows lie 16 bytes apart.
    t->read(back);
    EXPECT_EQ(back, texels);
    auto wide = t->convertTo(context, TexelFormat::RGBA32F);  // a kernel reading the rows in place
    ASSERT_TRUE(wide);
    std::vector<float> rgba(4 * kSize.x * kSize.y);
    wide->read(std::as_writable_bytes(std::span(rgba)));
    // Red and green are the two source bytes scaled by 1/255. A kernel that ignored the stride
    // would go wrong from the second row, i = 5, on.
    for (size_t i = 0; i < rgba.size() / 4; ++i) {
        EXPECT_FLOAT_EQ(rgba[4 * i], static_cast<float>(texels[2 * i]) / 255.0f) << i;
        EXPECT_FLOAT_EQ(rgba[4 * i + 1], static_cast<float>(texels[2 * i + 1]) / 255.0f) << i;
    }

    const auto fresh = RandomBytes(texels.size(), 12);
    auto owned = Texture::create2D(context, TexelFormat::RG8, 1, kSize);
    owned->write(fresh);
    // Here the wrapped texture is the destination. Looking through raw, and not through read,
    // shows that the texels reached the caller's memory itself.
    ASSERT_TRUE(t->blitFrom(context, *owned));
    for (int y = 0; y < kSize.y; ++y) {
        EXPECT_EQ(std::memcmp(raw + kStride * y, fresh.data() + 2 * kSize.x * y, 2 * kSize.x), 0) << y;
        for (size_t x = 2 * kSize.x; x < kStride; ++x) EXPECT_EQ(raw[kStride * y + x], std::byte{kPad}) << y;
    }
    // The way back: the threaded write also has to step over the padding, and the blit then packs
    // the rows into a texture of the device's own.
    t->write(context, texels);
    ASSERT_TRUE(owned->blitFrom(context, *t));
    owned->read(back);
    EXPECT_EQ(back, texels);

    auto pass = ComputePass::create(context, "ConvertShader");
    ASSERT_TRUE(pass);
    pass->setTexture(*t, "inputTex");
    // With the texture gone the pass is the last holder of the memory, so expired has to stay
    // false here and turn true once the pass is reset.
    t.reset();
    EXPECT_FALSE(alive.expired()) << "a pass that bound the texture keeps its memory";
    pass.reset();
    EXPECT_TRUE(alive.expired());

    // 64 bytes are more than the 48 that three rows of 16 need, so the refusals that use this
    // block come from the other arguments: a stride of 9 for ten bytes of texels, a zero width, a
    // format.
    std::vector<std::byte> some(64);
    EXPECT_FALSE(Texture::wrap2D(context, TexelFormat::RG8, kSize, nullptr, kStride, nullptr));
    EXPECT_FALSE(Texture::wrap2D(context, TexelFormat::RG8, kSize, some.data(), 9, nullptr))
        << "a row shorter than its five texels";
    EXPECT_FALSE(Texture::wrap2D(context, TexelFormat::RG8, {0, 3}, some.data(), kStride, nullptr));
    // The stride of 65536 easily covers the 32770 bytes of this row, so it is the width that is
    // refused.
    EXPECT_FALSE(Texture::wrap2D(context, TexelFormat::RG8, {16385, 1}, some.data(), 1 << 16, nullptr));
    EXPECT_FALSE(Texture::wrap2D(context, TexelFormat::RGB8UB, {2, 2}, some.data(), 8, nullptr));
}

// A wrapper of another format would size write and read by its own format and
// copy past the native texture's memory (RGBA32F over RGBA8: four times over).
TEST(TextureTest, RefusesToWrapATextureOfAnotherFormatOrType) {
    Context context = MakeContext();
    // The two handles fail for different reasons: the first has another format, the second the
    // right format but three dimensions.
    auto small = Texture::create2D(context, TexelFormat::RGBA8UB, 1, {3, 2});
    auto volume = Texture::create3D(context, TexelFormat::RGBA32F, 1, {3, 2, 2});
    LogCapture log;
    for (const Texture* t : {&*small, &*volume}) {
        auto native = std::any_cast<std::shared_ptr<void>>(t->getNativeTexture());
        EXPECT_FALSE(Texture::create2D(reinterpret_cast<unsigned long>(native.get()), TexelFormat::RGBA32F));
    }
    EXPECT_NE(log.text().find("Refusing to wrap a native texture"), std::string::npos);
    auto native = std::any_cast<std::shared_ptr<void>>(small->getNativeTexture());
    // The same handle is accepted once the format matches, which shows that the refusal above was
    // about the format and not the handle.
    EXPECT_TRUE(Texture::create2D(reinterpret_cast<unsigned long>(native.get()), TexelFormat::RGBA8UB));
}

// Frame-sized memory is kept mapped after release and handed out again, also
// when blocks of a size no longer in use fill the store: those make room. A
// block unmapped and mapped afresh would read zeros.
TEST(FrameMemoryTest, ReleasedBlocksComeBackStillMappedAndOldSizesMakeRoom) {
    // The sizes differ on purpose: blocks of 100 MiB can't come back as the requested size of 64
    // MiB and 64 bytes, so they only take up room in the store.
    constexpr size_t kOld = size_t{100} << 20;
    constexpr size_t kNew = (size_t{64} << 20) + 64;
    {
        std::vector<cpu::AlignedBytes> old;  // never touched: address space only
        // The five blocks are alive together, 500 MiB in all, and are released together at the end
        // of the scope. Allocating and releasing one at a time could reuse a single block.
        for (int i = 0; i < 5; ++i) old.push_back(cpu::AllocateAligned(kOld));
    }
    auto block = cpu::AllocateAligned(kNew);
    ASSERT_NE(block, nullptr);
    std::byte* const first = block.get();
    // One byte in every 4096 is enough to touch each page of that size without filling the whole
    // block.
    for (size_t at = 0; at < kNew; at += 4096) first[at] = std::byte{0x5a};
    block.reset();
    auto again = cpu::AllocateAligned(kNew);
    // The address alone proves little, since a new mapping can land at the same place; the pattern
    // checked below shows that the pages themselves were kept. The ASSERT also stops the test
    // before it reads other memory.
    ASSERT_EQ(again.get(), first);
    bool kept = true;
    for (size_t at = 0; at < kNew; at += 4096) kept = kept && again[at] == std::byte{0x5a};
    EXPECT_TRUE(kept);
}

TEST(TextureDeathTest, MisuseEndsTheProcess) {
    Context context = MakeContext();
    auto t = Texture::create1D(context, TexelFormat::RGBA32F, 1, 5);
    // Five texels of 16 bytes are 80, so 79 and 81 miss by one on either side. Write and read want
    // the exact size: a span that is too long is refused like one that is too short.
    std::vector<std::byte> wrong(79);
    EXPECT_DEATH(t->write(wrong), "data.size\\(\\) == _impl->strides");
    std::vector<std::byte> wrong2(81);
    EXPECT_DEATH(t->read(wrong2), "data.size\\(\\) == _impl->strides");
    EXPECT_DEATH(Texture::create2D(context, TexelFormat::RGB8UB, 1, {2, 2}), "Invaild TexelFormat");
    EXPECT_DEATH(Texture::create2D(context, TexelFormat::NV12, 1, {2, 2}), "Invaild TexelFormat");
    // Such a texture can be created, written and read; it is only asking it for its format that
    // ends the process.
    auto bgra = Texture::create2D(context, TexelFormat::BGRA8UB, 1, {2, 2});
    EXPECT_DEATH(bgra->texelFormat(), "Pixelformat 80 not supported.");
}

TEST(BufferTest, CopiesExactlyItsSize) {
    Context context = MakeContext();
    const auto bytes = RandomBytes(16, 3);
    auto b = Buffer::createFromBytes(context, bytes);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->size(), 16u);
    std::vector<std::byte> back(16);
    b->read(back);
    EXPECT_EQ(back, bytes);
    // Zero bytes is a valid size and gives a buffer, while the 1 TiB asked for below gives an
    // empty optional.
    auto empty = Buffer::create(context, 0);
    ASSERT_TRUE(empty.has_value());
    LogCapture log;
    EXPECT_FALSE(Buffer::create(context, size_t(1) << 40).has_value());
}

// A buffer of a size the device recycles may get the memory of one released
// before: fill sets every byte whatever was there.
TEST(BufferTest, FillSetsEveryByte) {
    Context context = MakeContext();
    // 7 bytes are not a whole number of words, so a fill that works in larger units has to handle
    // the tail; 1 MiB covers a long run.
    for (size_t size : {size_t(7), size_t(1) << 20}) {
        SCOPED_TRACE(size);
        {
            // The inner scope releases a buffer full of random bytes just before one of the same
            // size is created, so stale contents are likely if memory is reused.
            auto used = Buffer::createFromBytes(context, RandomBytes(size, 5));
            ASSERT_TRUE(used.has_value());
        }
        // Zero is tested too, because fill may not count on new memory being clear.
        for (std::byte value : {std::byte{0}, std::byte{0xab}}) {
            auto b = Buffer::create(context, size);
            ASSERT_TRUE(b.has_value());
            b->fill(value);
            std::vector<std::byte> back(size);
            b->read(back);
            // Counting the matching bytes and comparing with the size leaves no byte unchecked,
            // the last one included.
            EXPECT_EQ(std::count(back.begin(), back.end(), value), static_cast<std::ptrdiff_t>(size));
        }
    }
}

TEST(BufferDeathTest, WrongSpanSizeEndsTheProcess) {
    Context context = MakeContext();
    auto b = Buffer::create(context, 16);
    std::vector<std::byte> shorter(15);
    // As with textures, a span of the wrong size is a programming error and ends the process; here
    // it is one byte short of 16.
    EXPECT_DEATH(b->write(shorter), "source.size\\(\\) == _size");
    EXPECT_DEATH(b->read(shorter), "destination.size\\(\\) == _size");
}

TEST(SamplerTest, KeepsItsDescription) {
    Context context = MakeContext();
    // The two filters differ, as do the three address modes, so arguments stored in each other's
    // place would show. The last two modes are the ones that arrive as S and T.
    auto s = Sampler::create(context, true, Sampler::Filter::Linear, Sampler::Filter::Nearest,
                             Sampler::AddressMode::ClampToEdge, Sampler::AddressMode::Repeat,
                             Sampler::AddressMode::MirrorRepeat);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->description().minFilter, Sampler::Filter::Linear);
    EXPECT_EQ(s->description().magFilter, Sampler::Filter::Nearest);
    EXPECT_EQ(s->description().addressModeS, Sampler::AddressMode::Repeat);
    EXPECT_EQ(s->description().addressModeT, Sampler::AddressMode::MirrorRepeat);
}

TEST(SamplerDeathTest, FilterOutOfRangeIsUnreachable) {
    Context context = MakeContext();
    // A filter value without a case ends the process; it is not reported as an empty optional.
    EXPECT_DEATH(Sampler::create(context, true, Sampler::Filter(2), Sampler::Filter::Nearest,
                                 Sampler::AddressMode::ClampToEdge, Sampler::AddressMode::ClampToEdge,
                                 Sampler::AddressMode::ClampToEdge),
                 "Unreachable line reached in");
}

// A kernel of the tests' own: records the boxes it is given and writes the
// thread coordinates it runs into an R32F texture.
std::atomic<int64_t> gThreadsRun{0};
// Each box adds its threads to the global counter and writes 1 to its texels. Together they let a
// test tell a skipped texel, which keeps its old value, from one run twice, which raises the
// count. The counter is atomic so that boxes may run at the same time.
class CountRun final : public cpu::KernelRun {
public:
    // Only a reference is kept, so the texture has to outlive the run.
    explicit CountRun(cpu::HostTexture& out) : _out(out) {}
    // The area worth running is the output's extents; groups beyond it have nothing to write.
    glm::ivec3 domain() const override { return _out.extents; }
    void run(const cpu::ThreadBox& box) const override {
        // A box may reach past the edge when the size is not a multiple of the group. One from x =
        // 32 to 64 over a texture 33 wide is cut to a single column.
        const glm::ivec3 hi = glm::min(box.end, _out.extents);
        int64_t n = 0;
        // Only slice 0 is visited and the box's z range is not looked at; the outputs in these
        // tests are 2D.
        for (int y = box.begin.y; y < hi.y; ++y)
            for (int x = box.begin.x; x < hi.x; ++x) {
                float v = 1.0f;
                std::memcpy(_out.texel(x, y, 0), &v, 4);
                ++n;
            }
        // The sum is added once per box, which keeps the atomic operation out of the inner loop.
        gThreadsRun += n;
    }

private:
    cpu::HostTexture& _out;
};

// Runs before the kernel does and can refuse it: index 1 is the output in both test kernels, and
// when nothing is bound there the error string travels on to the log line that await's failure is
// checked for.
tl::expected<std::unique_ptr<cpu::KernelRun>, std::string> PrepareCount(const cpu::KernelArgs& args) {
    auto out = args.texture(1);
    if (!out) return tl::unexpected(out.error());
    // The first * opens the expected, the second the pointer in it. The conversion to a pointer to
    // the base class is spelled out because the return type wraps it once more.
    return std::unique_ptr<cpu::KernelRun>(std::make_unique<CountRun>(**out));
}

class ComputePassTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The entry gives the kernel's name, its argument names in index order, its thread limit
        // and the function that prepares a run. The odd first name and the doubled last one are
        // there for the test of name lookup.
        cpu::RegisterKernel({"Test768", {"inputTex_1", "outputTex", "outputTex"}, 768, &PrepareCount});
        cpu::RegisterKernel({"Test1024", {"inputTex", "outputTex"}, 1024, &PrepareCount});
        const auto path = testing::MakeTempDir() / "test.metallib";
        // A context offers only kernels that its manifest lists, so registering the two is not
        // enough. The built-in kernels are left out and can't be created from this context.
        std::ofstream(path) << "vxai-kernel-manifest 1\nTest768\nTest1024\n";
        _context.emplace(std::move(*Context::create(path)));
    }
    std::optional<Context> _context;
};

TEST_F(ComputePassTest, BlockSizesFollowTheThreadLimit) {
    auto p1024 = ComputePass::create(*_context, "Test1024");
    ASSERT_TRUE(p1024.has_value());
    EXPECT_EQ(p1024->maxTotalThreadsPerThreadgroup(), 1024);
    // trySetBlockSize returns the size in force afterwards. 32 * 32 * 2 = 2048 exceeds the limit
    // of 1024, so the initial 1, 1, 1 stays; so it does for a zero extent. 16 * 64 is exactly 1024
    // and is taken.
    EXPECT_EQ(p1024->trySetBlockSize({32, 32, 2}), glm::ivec3(1, 1, 1));
    EXPECT_EQ(p1024->trySetBlockSize({0, 8, 1}), glm::ivec3(1, 1, 1));
    EXPECT_EQ(p1024->trySetBlockSize({16, 64, 1}), glm::ivec3(16, 64, 1));
    // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits and would then look like it fits. The
    // block size set before has to survive the refusal.
    EXPECT_EQ(p1024->trySetBlockSize({65536, 65536, 1}), glm::ivec3(16, 64, 1));  // product overflows int
}

TEST_F(ComputePassTest, DispatchAndAwaitCoversTheImageOnce) {
    struct Case {
        const char* kernel;
        glm::ivec2 size;
    };
    // The sizes include ones smaller than a group, ones that are not a multiple of it, and long
    // thin ones in both directions, where partial groups at the edges are most of the work.
    for (const Case& c : {Case{"Test1024", {1920, 1080}}, Case{"Test768", {1920, 1080}}, Case{"Test768", {1, 1}},
                          Case{"Test1024", {33, 7}}, Case{"Test1024", {3840, 2160}}, Case{"Test768", {4000, 3}},
                          Case{"Test1024", {3, 2000}}}) {
        auto pass = ComputePass::create(*_context, c.kernel);
        auto out = Texture::create2D(*_context, TexelFormat::R32F, 1, c.size);
        std::vector<float> zeros(size_t(c.size.x) * c.size.y, 0.0f);
        // The texture starts at zero so that a texel the kernel misses can't already hold a 1.
        out->write(std::as_bytes(std::span(zeros)));
        pass->setTexture(*out, "outputTex");
        // The counter is global and keeps its value between passes, so it has to be cleared before
        // the dispatch.
        gThreadsRun = 0;
        ASSERT_TRUE(pass->dispatchAndAwait(c.size));
        // The expected group is the largest square within the limit: 27 * 27 = 729 fits 768 and 28
        // * 28 = 784 does not, while 32 * 32 is exactly 1024.
        const int s = std::string(c.kernel) == "Test768" ? 27 : 32;
        // The request is far too large and is refused, which makes the call a way to read the size
        // that dispatchAndAwait picked.
        EXPECT_EQ(pass->trySetBlockSize({1000, 1000, 1000}), glm::ivec3(s, s, 1));
        // A total equal to the area, together with a 1 in each texel below, means that each was
        // run exactly once.
        EXPECT_EQ(gThreadsRun.load(), int64_t{c.size.x} * c.size.y);
        out->read(std::as_writable_bytes(std::span(zeros)));
        EXPECT_TRUE(std::all_of(zeros.begin(), zeros.end(), [](float v) { return v == 1.0f; }));
    }
}

TEST_F(ComputePassTest, ArgumentNamesFallBackToTheFirstIndexedName) {
    // "inputTex" is found as "inputTex_1" (index 0); "outputTex" is listed
    // twice and binds at its first index (1), which the kernel reads.
    auto pass = ComputePass::create(*_context, "Test768");
    auto out = Texture::create2D(*_context, TexelFormat::R32F, 1, {4, 4});
    // Binding by the plain name must not end the process as an unknown name does. The dispatch
    // then succeeds only if the second binding reached index 1, where PrepareCount looks.
    pass->setTexture(*out, "inputTex");
    pass->setTexture(*out, "outputTex");
    EXPECT_TRUE(pass->dispatchAndAwait({4, 4}));
}

TEST_F(ComputePassTest, KernelRefusalsAreReportedByAwait) {
    LogCapture log;
    auto pass = ComputePass::create(*_context, "Test1024");
    // dispatch itself returns nothing, so a kernel that refuses its arguments is reported by
    // await, as false and a log line with the kernel and the argument.
    pass->dispatch({1, 1, 1});  // nothing bound
    EXPECT_FALSE(pass->await());
    EXPECT_NE(log.text().find("Error during shader execution: kernel \"Test1024\": no texture bound to \"outputTex\"."),
              std::string::npos)
        << log.text();
    auto idle = ComputePass::create(*_context, "Test1024");
    EXPECT_FALSE(idle->await());  // nothing dispatched: no hang
    // A huge group count only runs the groups that reach the output.
    auto big = ComputePass::create(*_context, "Test1024");
    auto out = Texture::create2D(*_context, TexelFormat::R32F, 1, {3, 3});
    big->setTexture(*out, "outputTex");
    gThreadsRun = 0;
    // The product of the three counts is beyond 64 bits, so neither running nor even counting the
    // groups naively would work. Nine threads are the 3 * 3 texels of the output.
    big->dispatch({2000000000, 2000000000, 2000000000});
    EXPECT_TRUE(big->await());
    EXPECT_EQ(gThreadsRun.load(), 9);
}

TEST_F(ComputePassTest, DestroyingWithoutDispatchRunsNothing) {
    gThreadsRun = 0;
    {
        auto pass = ComputePass::create(*_context, "Test1024");
        auto out = Texture::create2D(*_context, TexelFormat::R32F, 1, {3, 3});
        pass->setTexture(*out, "outputTex");
    }
    EXPECT_EQ(gThreadsRun.load(), 0);
}

TEST_F(ComputePassTest, MisuseEndsTheProcess) {
    auto pass = ComputePass::create(*_context, "Test1024");
    auto out = Texture::create2D(*_context, TexelFormat::R32F, 1, {3, 3});
    // A name that is neither an argument nor the stem of an indexed one is a programming error,
    // not a refusal that await would report.
    EXPECT_DEATH(pass->setTexture(*out, "nope"), "it != layout.end\\(\\)");
    std::vector<std::byte> huge(5000);
    // 5000 bytes are above the limit for data passed inline; the name is a valid one, so it is the
    // size that ends the process.
    EXPECT_DEATH(pass->setBytes(huge, "inputTex"), "bytes.size\\(\\) <= kMaxInlineBytes");
    pass->setTexture(*out, "outputTex");
    pass->dispatch({1, 1, 1});
    // Once dispatched, a pass takes no new bindings. The process that ends is the child, so the
    // pass here is unaffected and can still be awaited below.
    EXPECT_DEATH(pass->setTexture(*out, "outputTex"), "!impl.dispatched");
    EXPECT_TRUE(pass->await());
}

TEST(SwapchainTest, KeepsSizeAndFrameCounts) {
    auto swapchain = Swapchain::Create({});
    ASSERT_NE(swapchain, nullptr);
    EXPECT_EQ(swapchain->size(), glm::ivec2(0, 0));
    EXPECT_EQ(swapchain->frameIndex(), 0);
    EXPECT_EQ(swapchain->totalFrameCount(), 0u);
    EXPECT_TRUE(swapchain->resize({1280, 720}));
    // present adds to the total and leaves frameIndex at 0. Submitting a null texture is accepted
    // and does not count as a frame.
    for (int i = 0; i < 3; ++i) swapchain->present();
    swapchain->submitTexture(nullptr);
    // None of the next three calls may reset the swapchain's state: the size from resize and the
    // total of 3 are checked after them.
    EXPECT_TRUE(swapchain->create());
    EXPECT_TRUE(swapchain->recreate());
    EXPECT_TRUE(swapchain->clear());
    EXPECT_EQ(swapchain->size(), glm::ivec2(1280, 720));
    EXPECT_EQ(swapchain->frameIndex(), 0);
    EXPECT_EQ(swapchain->totalFrameCount(), 3u);
}

}  // namespace
}  // namespace vxai::gpu
