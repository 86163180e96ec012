// The effect plug-ins' GPU forms of a LUT: labelled RGBA32F textures and
// RGBA buffers, and what refuses them.

#include "GPU/Context.h"
#include "GPU/LUTUpload.h"
#include "Shared/VVCubeLUT.h"
#include "Shared/X01LUT.h"
#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vxai::gpu {
namespace {

using vxai::testing::LogCapture;

// The context is a function-local static, made on the first call and returned by reference
// afterwards, so the tests here share one device and textures made in one call stay usable with
// the next.
Context& SharedContext() {
    static std::optional<Context> context = Context::create();
    return *context;
}

// A table whose every entry differs, alpha included, so that any reordering shows.
X01LUT Numbered(int dims, int size) {
    // Three dimensions mean size cubed entries, so 7 gives 343; otherwise the table is a plain row
    // of size entries. The cast comes first so that the product is formed in std::size_t.
    const std::size_t count = dims == 3 ? std::size_t(size) * size * size : std::size_t(size);
    std::vector<glm::vec4> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Entry 2 is (2, 1, -2, 1.5). Halves and quarters of these small indices are exact in a
        // float, so the tests can compare with == and need no tolerance.
        entries[i] = glm::vec4(float(i), float(i) * 0.5f, -float(i), 1.0f + float(i) * 0.25f);
    }
    X01LUT lut(std::move(entries), dims, size);
    lut.title = "Print Film";
    lut.uid = "0D1E2F30-0000-4000-8000-000000000001";
    return lut;
}

// Reads the whole texture back as vec4 texels, x fastest. The span has to match the texture's byte
// size, which sixteen-byte elements do only for RGBA32F.
std::vector<glm::vec4> Download(const Texture& texture) {
    const glm::ivec3 size = texture.size();
    std::vector<glm::vec4> texels(std::size_t(size.x) * size.y * size.z);
    texture.read(std::as_writable_bytes(std::span(texels)));
    return texels;
}

TEST(LUTUpload, TexturesHoldTheTableInEntryOrder) {
    Context& device = SharedContext();
    const X01LUT threeD = Numbered(3, 7);
    auto cube = NewLUTTexture(&device, threeD);
    ASSERT_TRUE(cube.has_value());
    EXPECT_EQ(cube->size(), glm::ivec3(7, 7, 7));
    EXPECT_EQ(cube->texelFormat(), TexelFormat::RGBA32F);
    EXPECT_EQ(cube->mipLevels(), 1);
    EXPECT_EQ(cube->label(), "LUT 'Print Film'");
    const auto texels = Download(*cube);
    // Comparing the vectors checks the count of 343 as well as the values. The index in the next
    // check is 4 + 7 * 17 = 123, and unravelIndex has to arrive at the same entry.
    EXPECT_EQ(texels, threeD.entries);
    // Texel (r, g, b) = (4, 3, 2) is entry r + 7 (g + 7 b): red fastest.
    EXPECT_EQ(texels[4 + 7 * (3 + 7 * 2)], threeD.entries[threeD.unravelIndex(4, 3, 2)]);

    const X01LUT oneD = Numbered(1, 1024);
    // The label argument switches the name from the title, used by the call above, to the uid.
    auto curve = NewLUTTexture(&device, oneD, LUTTextureLabel::eUID);
    ASSERT_TRUE(curve.has_value());
    EXPECT_EQ(curve->size(), glm::ivec3(1024, 1, 1));
    EXPECT_EQ(curve->label(), "LUT '0D1E2F30-0000-4000-8000-000000000001'");
    EXPECT_EQ(Download(*curve), oneD.entries);

    // A .cube value goes the same way, labelled with its title.
    const VVCubeLUT identity = VVCubeLUT::initIdentityLUT();
    auto identityTexture = NewLUTTexture(&device, identity);
    ASSERT_TRUE(identityTexture.has_value());
    EXPECT_EQ(identityTexture->size(), glm::ivec3(3, 3, 3));
    EXPECT_EQ(identityTexture->label(), "LUT 'Identity'");
    EXPECT_EQ(Download(*identityTexture), identity.entries());
}

TEST(LUTUpload, BuffersHoldTheRGBAEntries) {
    Context& device = SharedContext();
    const X01LUT lut = Numbered(3, 17);
    auto buffer = NewLUTBuffer(&device, lut);
    ASSERT_TRUE(buffer.has_value());
    // 4913 entries of 16 bytes make 78608 bytes. This is an ASSERT because the read below passes a
    // span of just that size.
    ASSERT_EQ(buffer->size(), std::size_t(17 * 17 * 17 * 16));
    std::vector<glm::vec4> back(17 * 17 * 17);
    buffer->read(std::as_writable_bytes(std::span(back)));
    EXPECT_EQ(back, lut.entries);
}

TEST(LUTUpload, RefusalsNameTheOperation) {
    Context& device = SharedContext();
    const X01LUT lut = Numbered(3, 5);
    // The call sits in a std::function so that it runs inside the loop, once the log is being
    // captured, and not while the array is built.
    struct Case {
        const char* what;
        std::function<bool()> made;
        const char* line;
    };
    X01LUT edited = lut;  // the members are public: a table whose entries no longer fill it
    // 124 entries remain while the dimensions still promise 5 * 5 * 5 = 125, the two numbers in
    // the expected message.
    edited.entries.pop_back();
    X01LUT twoD = lut;
    twoD.numDimensions = 2;
    const Case cases[] = {
        {"texture without a device", [&] { return NewLUTTexture(nullptr, lut).has_value(); },
         "ERR: prereq not met, NewLUTTexture"},
        {"cube without a device", [&] { return NewLUTTexture(nullptr, VVCubeLUT::initIdentityLUT()).has_value(); },
         "ERR: prereq not met, NewLUTTexture"},
        {"buffer without a device", [&] { return NewLUTBuffer(nullptr, lut).has_value(); },
         "ERR: prereq not met, NewLUTBuffer"},
        {"texture of a short table", [&] { return NewLUTTexture(&device, edited).has_value(); },
         "ERR: rgba backing data wrong size (124 vs 125)"},
        {"buffer of a short table", [&] { return NewLUTBuffer(&device, edited).has_value(); },
         "ERR: rgba backing data wrong size (124 vs 125)"},
        {"two dimensions", [&] { return NewLUTTexture(&device, twoD).has_value(); },
         "ERR: unsupported lut dimension count (2), returning nil"},
        {"a cube without entries", [&] { return NewLUTTexture(&device, VVCubeLUT{}).has_value(); }, "ERR: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case, made before the call, ties the message to the case that
        // caused it.
        LogCapture log;
        EXPECT_FALSE(c.made());
        EXPECT_NE(log.text().find(c.line), std::string::npos) << log.text();
    }

    // An upload whose shape does not account for its bytes is refused before any copy.
    auto upload = lut.textureUpload();
    ASSERT_TRUE(upload.has_value());
    // 5 * 5 * 6 texels of 16 bytes would need 2400 bytes, but the upload still carries the 2000 of
    // the 125 entries.
    upload->depth = 6;
    LogCapture log;
    EXPECT_FALSE(NewLUTTexture(&device, *upload).has_value());
    EXPECT_NE(log.text().find("ERR: unsupported lut texture (3D, 2000 bytes)"), std::string::npos) << log.text();
}

}  // namespace
}  // namespace vxai::gpu
