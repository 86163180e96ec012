/*
 * Exercises the resource cache from files on disk to device buffers and textures: LUTs out of .x01
 * documents, .cube files and the bundle archive, textures out of images, asset names and drawn
 * text, and plain scratch buffers. Helpers write the sources to a temporary folder, and the tests
 * compare what the cache returns with the values written. Several tests drop their handle, let the
 * device discard volatile resources and ask again, which shows what an entry is rebuilt from.
 * loadCount() tells a buffer that was filled from one that was reused.
 */
#include "VXEngine/VXMetalCache.h"

#include "VXEngine/BundleResources.h"
#include "FileArchive.h"

#include "Shared/X01CompressedLUT.h"
#include "Shared/X01Doc.h"
#include "Util/ScopedDirInTemp.h"
#include "Util/UUID.h"
#include "VxaiTesting/TestEnvironment.h"
#include "VxaiTesting/TestHelpers.h"

#include <cstring>
#include <fstream>
#include <thread>

#include <OpenImageIO/imageio.h>

#include <gtest/gtest.h>

namespace vxai::vxengine {
namespace {

namespace fs = std::filesystem;

// Entry i is (seed + 0.25 i, -0.5 i, 1 + seed, 1); with seed 0.1, entry 2 is (0.6, -1.0, 1.1, 1).
// Values below 0 and above 1 are included, so clamping anywhere on the way would show, and entries
// differ, so a wrong order would too.
std::vector<glm::vec4> Entries(std::size_t count, float seed) {
    std::vector<glm::vec4> e(count);
    for (std::size_t i = 0; i < count; ++i) {
        e[i] = {seed + 0.25f * static_cast<float>(i), -0.5f * static_cast<float>(i), 1.0f + seed, 1.0f};
    }
    return e;
}

// A 3D table has size cubed entries, so (3, 5) makes 125; for other values of dims the count is
// the size itself, so (1, 16) makes 16.
X01CompressedLUT Payload(int dims, int size, float seed,
                         CompressionAlgorithm algorithm = CompressionAlgorithm::LZ4) {
    const std::size_t count = dims == 3 ? std::size_t(size) * size * size : std::size_t(size);
    const auto e = Entries(count, seed);
    return X01CompressedLUT(e.begin(), e.end(), dims, size, algorithm);
}

// Writes a document with the given LUTs and returns its path, so that the call can sit inside a
// cache request. An absent LUT is marked as not loaded. The check is an EXPECT because an ASSERT
// needs a function that returns void.
fs::path WriteDoc(const fs::path& path, std::optional<X01CompressedLUT> look,
                  std::optional<X01CompressedLUT> pre = std::nullopt, bool madeWithChromaloom = false) {
    X01Doc doc;
    doc.madeWithChromaloom = madeWithChromaloom;
    doc.lookLUT.value = std::move(look);
    doc.lookLUT.loaded = doc.lookLUT.value.has_value();
    doc.preProcessLUT.value = std::move(pre);
    doc.preProcessLUT.loaded = doc.preProcessLUT.value.has_value();
    EXPECT_TRUE(doc.tryExportToFile(path));
    return path;
}

// Gives the layout expected in a LUT buffer: three packed floats an entry, with the alpha dropped.
std::vector<float> Triples(const std::vector<glm::vec4>& e) {
    std::vector<float> out;
    for (const auto& v : e) {
        out.insert(out.end(), {v.r, v.g, v.b});
    }
    return out;
}

// Copies the whole buffer, whose length is in bytes, so the result stays valid when the buffer is
// freed later.
std::vector<float> BufferFloats(const MetalLUT& lut) {
    std::vector<float> out(lut.buffer()->length() / 4);
    std::memcpy(out.data(), lut.buffer()->contents(), lut.buffer()->length());
    return out;
}

// Every test gets its own folder, device and cache, so counts start at zero. The device must be
// declared before the cache that is built from it.
class ResourceCache : public ::testing::Test {
protected:
    ScopedDirInTemp dir;
    std::shared_ptr<MetalDevice> device = MetalDevice::create();
    VXMetalCache cache{device};
};

TEST_F(ResourceCache, X01PayloadsDecodeIntoTheBuffer) {
    for (auto algorithm : {CompressionAlgorithm::LZ4, CompressionAlgorithm::LZMA, CompressionAlgorithm::Deflate}) {
        // The algorithm's number is part of the file name; with one shared name the second request
        // could be served from the entry of the first.
        const auto path = WriteDoc(dir.path() / ("look" + std::to_string(int(algorithm)) + ".x01"),
                                   Payload(3, 5, 0.1f, algorithm));
        auto lut = cache.lutForURL(path);
        ASSERT_TRUE(lut);
        EXPECT_EQ(lut->dimensions(), 5u);
        EXPECT_EQ(lut->type(), kLUTType3D);
        // Exact equality is right here: compression is lossless and the floats are not converted.
        EXPECT_EQ(BufferFloats(*lut), Triples(Entries(125, 0.1f)));
    }
    auto oneD = cache.lutForURL(WriteDoc(dir.path() / "one.x01", Payload(1, 16, 0.3f)));
    ASSERT_TRUE(oneD);
    EXPECT_EQ(oneD->type(), kLUTType1D);
    EXPECT_EQ(BufferFloats(*oneD), Triples(Entries(16, 0.3f)));
}

// Payloads written in pieces by other encoders, each piece holding part of
// entry 62 of a 5x5x5 table (entries 0..62 are 0.25, the rest 0.75): two LZ4
// frames, each made of one block by python-lz4 (lz4.block.compress), and two
// xz streams made by the xz tool (xz -c -C crc32, one per half).
TEST_F(ResourceCache, EveryFrameOrStreamOfAPayloadReachesTheBuffer) {
    constexpr char kTwoLZ4Frames[] =
        "YnY0Me4CAAAQAAAATwAAgD4EAP//1FAAgD4AAGJ2NCRidjQx7gIAABUAAABAgD4AAAQAL0A/BAD//85QPwAAQD9idjQk";
    constexpr char kTwoXzStreams[] =
        "/Td6WFoAAAFpIt42AgAhARYAAAB0L+Wj4ALtAA1dAABh/vV96/B3/Wj6LAAAAAAAVRbmIwABJe4FAAAA1MkOND4wDYsCAAAAAAFZWv03el"
        "haAAABaSLeNgIAIQEWAAAAdC/lo+AC7QAQXQBAD3wZEGQB/v/7/+ktoPcAAIJon9kAASjuBQAAAArakIg+MA2LAgAAAAABWVo=";
    // 125 entries make 375 floats. Entries 0 to 62 fill the first 63 * 3 = 189 with 0.25, and the
    // other 186 hold 0.75. A decoder that stopped after the first piece would lack the end of the
    // table.
    std::vector<float> table(125 * 3, 0.25f);
    std::fill(table.begin() + 63 * 3, table.end(), 0.75f);
    for (const auto& [file, code, payload] : {std::tuple{"lz4.x01", 1, kTwoLZ4Frames}, std::tuple{"xz.x01", 3, kTwoXzStreams}}) {
        const fs::path path = dir.path() / file;
        // The document is put together as text so that the payload goes in exactly as given, with
        // its algorithm number in XL_C. The temporary stream is closed at the end of the
        // statement, before the cache opens the file.
        std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<x01Doc><NAME>n</NAME><UID>"
                            << GenerateUUID() << "</UID><XLK3><XL_ND>3</XL_ND><XL_S>5</XL_S><XL_C>" << code
                            << "</XL_C><XL_LD>" << payload << "</XL_LD></XLK3></x01Doc>\n";
        auto lut = cache.lutForURL(path);
        ASSERT_TRUE(lut) << file;
        EXPECT_EQ(BufferFloats(*lut), table) << file;
    }
}

// The look LUT has size 2 and the pre-process LUT size 3, so the dimensions tell which one was
// taken. The pre-process payload is used only when the document carries the builder's mark; the
// two files differ in nothing else but their names.
TEST_F(ResourceCache, PreProcessEntriesTakeTheLookBuildersPayload) {
    const auto builder = WriteDoc(dir.path() / "b.x01", Payload(3, 2, 0.0f), Payload(3, 3, 0.5f), true);
    const auto plain = WriteDoc(dir.path() / "p.x01", Payload(3, 2, 0.0f), Payload(3, 3, 0.5f), false);
    EXPECT_EQ(cache.preProcessLUTForURL(builder)->dimensions(), 3u);
    EXPECT_EQ(cache.lutForURL(builder)->dimensions(), 2u);
    EXPECT_EQ(cache.preProcessLUTForURL(plain)->dimensions(), 2u);  // not the builder's: the main LUT
}

TEST_F(ResourceCache, UUIDRegistration) {
    const std::string uuid = GenerateUUID();
    // A UUID that was not registered, asked for without a URL, has nothing to load from.
    EXPECT_FALSE(cache.lutForUUIDString(uuid));
    EXPECT_FALSE(cache.preProcessLUTForUUIDString(uuid));
    EXPECT_EQ(cache.loadCount(), 0u);  // no file was touched
    const auto first = WriteDoc(dir.path() / "first.x01", Payload(3, 2, 0.0f));
    const auto second = WriteDoc(dir.path() / "second.x01", Payload(3, 4, 0.0f));
    // This request carries a URL, which ties the UUID to the file from here on.
    auto a = cache.lutForUUIDString(uuid, first);
    ASSERT_TRUE(a);
    auto b = cache.lutForUUIDString(uuid, second);  // the URL is ignored now
    ASSERT_TRUE(b);
    // The second file holds a table of size 4, so a size of 2 proves that it was not read.
    EXPECT_EQ(b->dimensions(), 2u);
    EXPECT_EQ(b->buffer(), a->buffer());
    EXPECT_EQ(cache.lutForUUIDString(uuid)->buffer(), a->buffer());
    EXPECT_EQ(cache.lutForURL(first)->buffer(), a->buffer());  // one entry under both keys
    EXPECT_FALSE(cache.preProcessLUTForUUIDString(uuid));      // the pre-process tables are separate
    // One load served every successful request above, by UUID and by URL alike.
    EXPECT_EQ(cache.loadCount(), 1u);
}

// A valid document whose LUT element then declares other dimensions and size.
fs::path WriteDocDeclaring(const fs::path& path, X01CompressedLUT lut, int dims, int size) {
    X01Doc doc;
    doc.lookLUT.value = std::move(lut);
    doc.lookLUT.loaded = true;
    std::string text = doc.exportToString();
    // Replaces the text between the first opening tag of an element and its closing tag. The value
    // starts after the name and its two brackets: for XL_ND that is 5 + 2 = 7 characters past the
    // opening bracket.
    auto replace = [&](const std::string& element, int value) {
        const auto open = text.find("<" + element + ">");
        const auto close = text.find("</" + element + ">");
        EXPECT_NE(open, std::string::npos) << element;
        const auto start = open + element.size() + 2;
        text.replace(start, close - start, std::to_string(value));
    };
    replace("XL_ND", dims);
    replace("XL_S", size);
    std::ofstream(path) << text;
    return path;
}

TEST_F(ResourceCache, BadLUTsGiveNothing) {
    struct Case { const char* name; int entries; int dims; int size; };
    // The entries are what the payload really holds; dims and size are what the document claims.
    // In dims2.x01 the count would fit 2 * 2, so the number of dimensions alone is at fault. In
    // huge.x01 the claim is 8e18 entries, and at 12 bytes each the byte count no longer fits in 64
    // bits, so a product that wraps must not pass for a small size.
    const Case cases[] = {
        {"size0.x01", 4, 1, 0},
        {"dims2.x01", 4, 2, 2},
        {"short.x01", 7, 3, 2},  // 7 entries where 8 are declared
        {"long.x01", 9, 3, 2},   // 9 entries where 8 are declared
        {"huge.x01", 8, 3, 2000000},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(cache.lutForURL(WriteDocDeclaring(dir.path() / c.name, Payload(1, c.entries, 0.0f), c.dims, c.size)))
            << c.name;
    }
    // The counterpart that must load: 8 entries written as a 1D table and declared as 3D of size
    // 2. It shows that the cases above fail because of their numbers and not because the text was
    // edited.
    EXPECT_TRUE(cache.lutForURL(WriteDocDeclaring(dir.path() / "exact.x01", Payload(1, 8, 0.0f), 3, 2)));
    EXPECT_FALSE(cache.lutForURL(WriteDoc(dir.path() / "none.x01", std::nullopt)));
    // The extension test is exact: ".X01" takes the .cube path and fails.
    const auto capitals = dir.path() / "look.X01";
    // The copy has the same bytes as good.x01, which loads, so the name alone makes the
    // difference.
    fs::copy_file(WriteDoc(dir.path() / "good.x01", Payload(3, 2, 0.0f)), capitals);
    EXPECT_TRUE(cache.lutForURL(dir.path() / "good.x01"));
    EXPECT_FALSE(cache.lutForURL(capitals));
    // A file that is not there, or is no XML, is logged by the look reader in
    // the effect's words before the cache gives up on it.
    std::ofstream(dir.path() / "cut.x01") << "<x01Doc><NAME>cut";
    using Row = std::pair<std::string, std::string>;
    for (const auto& [name, line] : {Row{"missing.x01", "ERR: unable to parse XML doc A (fromFile), "},
                                     Row{"cut.x01", "ERR: unable to parse XML doc (XML_ERROR_PARSING_TEXT), (fromFile), "}}) {
        testing::LogCapture log;
        EXPECT_FALSE(cache.lutForURL(dir.path() / name));
        // The message must end in the full path and appear exactly once for a request.
        EXPECT_EQ(log.count(line + (dir.path() / name).string()), 1) << log.text();
    }
}

TEST_F(ResourceCache, CubeFilesGoThroughTheReader) {
    {
        std::ofstream(dir.path() / "a.cube") << "LUT_3D_SIZE 2\n"
                                                "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n0.5 0.25 1\n";
        std::ofstream(dir.path() / "b.cube") << "LUT_1D_SIZE 3\n0 0 0\n0.5 0.4 0.3\n1 1 1\n";
        // This header promises 2 * 2 * 2 = 8 rows and one follows, so the file must be refused.
        std::ofstream(dir.path() / "bad.cube") << "LUT_3D_SIZE 2\n0 0 0\n";
    }
    auto a = cache.lutForURL(dir.path() / "a.cube");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->dimensions(), 2u);
    EXPECT_EQ(a->type(), kLUTType3D);
    const auto af = BufferFloats(*a);
    ASSERT_EQ(af.size(), 24u);
    // The last row departs from the identity table, so the check fails if that row is lost or
    // replaced by a default.
    EXPECT_EQ((std::vector<float>(af.end() - 3, af.end())), (std::vector<float>{0.5f, 0.25f, 1.0f}));
    auto b = cache.lutForURL(dir.path() / "b.cube");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->type(), kLUTType1D);
    EXPECT_EQ(BufferFloats(*b), (std::vector<float>{0, 0, 0, 0.5f, 0.4f, 0.3f, 1, 1, 1}));
    EXPECT_FALSE(cache.lutForURL(dir.path() / "bad.cube"));
}

TEST_F(ResourceCache, PurgedBuffersAreRebuiltFromWhatTheEntryKept) {
    const auto path = WriteDoc(dir.path() / "gone.x01", Payload(3, 3, 0.2f));
    const auto cube = dir.path() / "gone.cube";
    std::ofstream(cube) << "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n";
    std::shared_ptr<MetalBuffer> firstBuffer;
    {
        auto lut = cache.lutForURL(path);
        auto cubeLUT = cache.lutForURL(cube);
        ASSERT_TRUE(lut && cubeLUT);
        // Holding the bare buffer does not count as using the entry; the MetalLUT handle does. The
        // pointer therefore survives the block while the buffer may still be freed.
        firstBuffer = lut->buffer();
        // In use: not volatile, so the system cannot free it.
        device->discardVolatileResources();
        EXPECT_TRUE(firstBuffer->contents());
    }
    // No user: volatile. Unfreed, the next user takes it back as it is.
    EXPECT_EQ(cache.lutForURL(path)->buffer(), firstBuffer);
    EXPECT_EQ(cache.loadCount(), 2u);
    // With both files deleted, the tables can come back only from what the cache holds in memory.
    fs::remove(path);
    fs::remove(cube);
    device->discardVolatileResources();
    EXPECT_FALSE(firstBuffer->contents());
    auto rebuilt = cache.lutForURL(path);
    ASSERT_TRUE(rebuilt);
    // The old buffer object is still alive through firstBuffer, so a different pointer really
    // means a new buffer.
    EXPECT_NE(rebuilt->buffer(), firstBuffer);
    EXPECT_EQ(BufferFloats(*rebuilt), Triples(Entries(27, 0.2f)));
    auto rebuiltCube = cache.lutForURL(cube);
    ASSERT_TRUE(rebuiltCube);
    EXPECT_EQ(BufferFloats(*rebuiltCube), (std::vector<float>{0, 0, 0, 1, 1, 1}));
    // Rebuilding counts as loading: two first loads and two rebuilds make 4, while the reuse in
    // between added nothing.
    EXPECT_EQ(cache.loadCount(), 4u);
}

TEST_F(ResourceCache, ConcurrentFirstUsersLoadOnce) {
    // 17 * 17 * 17 = 4913 entries under LZMA take some time to unpack, which gives the threads a
    // chance to meet during the first load.
    const auto path = WriteDoc(dir.path() / "shared.x01", Payload(3, 17, 0.0f, CompressionAlgorithm::LZMA));
    const std::string uuid = GenerateUUID();
    std::vector<std::shared_ptr<MetalLUT>> luts(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // Each thread writes its own element of a vector that already has its full size, so no
        // lock is needed. The index is captured by value because the loop goes on changing it.
        threads.emplace_back([&, i] { luts[i] = cache.lutForUUIDString(uuid, path); });
    }
    for (auto& t : threads) {
        t.join();
    }
    // The results are read after the joins; before them the threads might still be writing.
    for (const auto& lut : luts) {
        ASSERT_TRUE(lut);
        EXPECT_EQ(lut->buffer(), luts[0]->buffer());
    }
    EXPECT_EQ(cache.loadCount(), 1u);
}

TEST_F(ResourceCache, ScratchBuffers) {
    // This handle keeps its buffer reserved, so the next request needs a second entry although 500
    // bytes would fit into 1000.
    auto a = cache.bufferWithLength(1000, kResourceStorageModePrivate);
    ASSERT_TRUE(a);
    auto b = cache.bufferWithLength(500, 0);  // a is in use
    EXPECT_NE(a->buffer(), b->buffer());
    EXPECT_EQ(cache.scratchEntryCount(), 2u);
    const auto aBuffer = a->buffer();
    a.reset();
    // Once the handle is released, a request for 800 bytes is served by the free buffer of 1000: a
    // larger one will do.
    EXPECT_EQ(cache.bufferWithLength(800, 0)->buffer(), aBuffer);  // options 0 match any
    for (int i = 0; i < 4; ++i) {
        // Each handle is dropped at once, so the next round finds a free buffer again and the
        // number of entries stays at 2.
        EXPECT_TRUE(cache.bufferWithLength(64, 0));
    }
    EXPECT_EQ(cache.scratchEntryCount(), 2u);  // no growth for repeated requests
    // The length fits, but the storage mode asked for differs from the private one of the free
    // buffer, so that buffer is passed over.
    EXPECT_NE(cache.bufferWithLength(1000, kResourceStorageModeManaged)->buffer(), aBuffer);
}

// Repeated requests for one device share a cache, and another device gets its own.
TEST(VXMetalCacheRegistry, OneCachePerDevice) {
    auto a = MetalDevice::create();
    auto b = MetalDevice::create();
    EXPECT_EQ(VXMetalCache::cacheForDevice(a), VXMetalCache::cacheForDevice(a));
    EXPECT_NE(VXMetalCache::cacheForDevice(a), VXMetalCache::cacheForDevice(b));
}

}  // namespace
}  // namespace vxai::vxengine

namespace vxai::vxengine {
namespace {

// An ASSERT that fails here leaves this helper and not the test that called it, so the caller goes
// on with a missing or partial file.
void WritePNG(const std::filesystem::path& path, int w, int h, int channels, const std::vector<std::uint8_t>& px) {
    auto out = OIIO::ImageOutput::create(path.string());
    ASSERT_TRUE(out);
    OIIO::ImageSpec spec(w, h, channels, OIIO::TypeDesc::UINT8);
    // Without this, the library would take the colours as already multiplied by alpha and convert
    // them while writing a PNG.
    spec.attribute("oiio:UnassociatedAlpha", 1);  // the bytes as given
    ASSERT_TRUE(out->open(path.string(), spec));
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, px.data()));
    out->close();
}

// Takes four bytes a texel and rows without padding. It does not suit the string textures below,
// whose rows are padded to a multiple of 256 bytes.
std::vector<std::uint8_t> TextureBytes(const MetalTexture& t) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(const_cast<MetalTexture&>(t).contents());
    return std::vector<std::uint8_t>(p, p + std::size_t(t.width()) * t.height() * 4);
}

TEST_F(ResourceCache, ImageFileTextures) {
    const auto rgb = dir.path() / "rgb.png";
    // Three channels come in and four go out: the expected texels below have an alpha of 255
    // added.
    WritePNG(rgb, 3, 2, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    const auto rgba = dir.path() / "rgba.png";
    WritePNG(rgba, 1, 2, 4, {1, 2, 3, 4, 5, 6, 7, 8});
    std::shared_ptr<MetalTexture> first;
    {
        auto t = cache.textureForURL(rgb);
        ASSERT_TRUE(t);
        first = t->texture();
        EXPECT_EQ(first->width(), 3u);
        EXPECT_EQ(first->height(), 2u);
        EXPECT_EQ(first->pixelFormat(), PixelFormat::eRGBA8Unorm);
        EXPECT_EQ(TextureBytes(*first), (std::vector<std::uint8_t>{10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255,
                                                                   1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255}));
        EXPECT_EQ(TextureBytes(*cache.textureForURL(rgba)->texture()), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    }
    // Deleted and freed: rebuilt from the kept bytes.
    std::filesystem::remove(rgb);
    device->discardVolatileResources();
    auto again = cache.textureForURL(rgb);
    ASSERT_TRUE(again);
    EXPECT_NE(again->texture(), first);
    EXPECT_EQ(TextureBytes(*again->texture())[0], 10);

    // A file that is missing, then appears: tried again by the next user.
    const auto later = dir.path() / "later.png";
    // The failure is not remembered for good, or the request after the file is written would fail
    // as well.
    EXPECT_FALSE(cache.textureForURL(later));
    WritePNG(later, 1, 1, 3, {9, 8, 7});
    EXPECT_TRUE(cache.textureForURL(later));
    std::ofstream(dir.path() / "junk.png") << "not an image";
    EXPECT_FALSE(cache.textureForURL(dir.path() / "junk.png"));
}

// A bundle folder of the test's own with a resource archive and an asset catalogue.
class BundleCache : public ResourceCache {
protected:
    // The bundle folder is a setting shared by the process, so it is pointed at the temporary
    // folder here and put back in TearDown; otherwise later tests would look into a folder that is
    // gone.
    void SetUp() override {
        fs::create_directories(dir.path() / "bundle" / kAssetCatalogueFolderName);
        SetBundleResourceDirectory(dir.path() / "bundle");
    }
    void TearDown() override { SetBundleResourceDirectory(defaultFolder); }

    void WriteArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
        FileArchive archive;
        for (const auto& [name, text] : entries) {
            const fs::path source = dir.path() / ("entry" + std::to_string(&name - &entries[0].first));
            std::ofstream(source) << text;
            ASSERT_TRUE(archive.addFile(source.string(), name));
        }
        ASSERT_TRUE(archive.writeArchive((dir.path() / "bundle" / "data.bin").string()));
    }

    // Initialised when the fixture is constructed, before SetUp changes the setting, so it holds
    // the folder to go back to.
    const fs::path defaultFolder = BundleResourceDirectory();
};

TEST_F(BundleCache, ArchiveLUTsAreReadOnceAndKept) {
    EXPECT_FALSE(cache.lutForArchivePath("GAMUT LIMIT/R.cube"));  // no data.bin yet
    // The archive holds a 3D table, a 1D table and one that promises 8 rows but has a single one.
    WriteArchive({{"GAMUT LIMIT/R.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n0.5 0.25 1\n"},
                  {"curve.cube", "LUT_1D_SIZE 3\n0 0 0\n0.5 0.4 0.3\n1 1 1\n"},
                  {"broken.cube", "LUT_3D_SIZE 2\n0 0 0\n"}});
    std::shared_ptr<MetalBuffer> first;
    {
        auto cube = cache.lutForArchivePath("GAMUT LIMIT/R.cube");  // the failed entry tries again
        ASSERT_TRUE(cube);
        EXPECT_EQ(cube->dimensions(), 2u);
        EXPECT_EQ(cube->type(), kLUTType3D);
        const auto floats = BufferFloats(*cube);
        ASSERT_EQ(floats.size(), 24u);
        EXPECT_EQ((std::vector<float>(floats.end() - 3, floats.end())), (std::vector<float>{0.5f, 0.25f, 1.0f}));
        first = cube->buffer();
        auto curve = cache.lutForArchivePath("curve.cube");
        ASSERT_TRUE(curve);
        EXPECT_EQ(curve->type(), kLUTType1D);
        EXPECT_EQ(BufferFloats(*curve), (std::vector<float>{0, 0, 0, 0.5f, 0.4f, 0.3f, 1, 1, 1}));
    }
    EXPECT_FALSE(cache.lutForArchivePath("broken.cube"));
    EXPECT_FALSE(cache.lutForArchivePath("missing.cube"));
    // The archive gone and the buffer freed: rebuilt from the reader's data.
    fs::remove(dir.path() / "bundle" / "data.bin");
    device->discardVolatileResources();
    auto rebuilt = cache.lutForArchivePath("GAMUT LIMIT/R.cube");
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt->buffer(), first);
    EXPECT_EQ(BufferFloats(*rebuilt).back(), 1.0f);
    // A damaged archive opens no entry.
    std::ofstream(dir.path() / "bundle" / "data.bin") << "junk";
    // The entry kept its data from the load above, and its buffer was freed by the discard, so it
    // needs nothing from the damaged archive. A name that was not read before has no such data and
    // fails.
    EXPECT_TRUE(cache.lutForArchivePath("curve.cube"));  // read before: rebuilt from what it kept
    EXPECT_FALSE(cache.lutForArchivePath("never-read.cube"));
}

// Unlike image files, assets are not rebuilt from kept bytes: after a discard the bundle is read
// again, and a changed file shows its new contents.
TEST_F(BundleCache, TextureAssetsAreReadFromTheBundleOnEveryLoad) {
    const fs::path asset = dir.path() / "bundle" / kAssetCatalogueFolderName / "badge.png";
    WritePNG(asset, 2, 1, 4, {1, 2, 3, 4, 5, 6, 7, 8});
    std::shared_ptr<MetalTexture> first;
    {
        auto t = cache.textureForAssetName("badge");
        ASSERT_TRUE(t);
        first = t->texture();
        EXPECT_EQ(first->pixelFormat(), PixelFormat::eRGBA8Unorm);
        EXPECT_EQ(TextureBytes(*first), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
        // The handle t is still held here, so the second request must share its texture.
        EXPECT_EQ(cache.textureForAssetName("badge")->texture(), first);  // one entry per name
    }
    // Freed while unused: loaded from the bundle again, as the bundle now holds it.
    WritePNG(asset, 1, 1, 4, {9, 9, 9, 9});
    device->discardVolatileResources();
    auto again = cache.textureForAssetName("badge");
    ASSERT_TRUE(again);
    EXPECT_EQ(TextureBytes(*again->texture()), (std::vector<std::uint8_t>{9, 9, 9, 9}));
    // An asset is asked for by its bare name: an unknown name, an empty one and names that contain
    // a path give no texture.
    for (const char* name : {"missing", "../bundle/Assets/badge", "", "Assets/badge"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(cache.textureForAssetName(name));
    }
}

TEST(BundleResources, TheBuildsArchiveHoldsTheGamutLimits) {
    // This test uses the default bundle folder and not one made by a fixture, so it depends on the
    // build having produced the archive and is skipped when there is none.
    const auto archive = PathForResource("data", "bin");
    if (!archive) {
        GTEST_SKIP() << "no data.bin in " << BundleResourceDirectory() << " (the ThreadSanitizer build makes none)";
    }
    VXMetalCache cache(MetalDevice::create());
    for (const char* entry : {"GAMUT LIMIT/R_Gamut_LImit.cube", "GAMUT LIMIT/G_Gamut_Limit.cube",
                              "GAMUT LIMIT/B_Gamut_Limit.cube"}) {
        SCOPED_TRACE(entry);
        auto lut = cache.lutForArchivePath(entry);
        ASSERT_TRUE(lut);
        EXPECT_EQ(lut->dimensions(), 33u);
        EXPECT_EQ(lut->type(), kLUTType3D);
        // 33 * 33 * 33 entries of 12 bytes, three floats each, make 431244 bytes.
        EXPECT_EQ(lut->buffer()->length(), 33u * 33 * 33 * 12);
    }
}

}  // namespace
}  // namespace vxai::vxengine

namespace vxai::vxengine {
namespace {

TEST_F(ResourceCache, StringTextures) {
    // The odd starting value shows that the call really writes the number of lines.
    std::uint32_t lines = 99;
    auto t = cache.textureForString("VX Engine", 24, 400, 100, &lines);
    ASSERT_TRUE(t);
    const MetalTexture& tex = *t->texture();
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(tex.pixelFormat(), PixelFormat::eBGRA8Unorm);
    EXPECT_GT(tex.width(), 60u);   // text-wide, not box-wide
    EXPECT_LT(tex.width(), 200u);
    EXPECT_GE(tex.height(), 24u);
    EXPECT_LE(tex.height(), 40u);
    // Rows are padded to a multiple of 256 bytes, so the loops below must step by bytesPerRow()
    // and not by width * 4.
    EXPECT_EQ(tex.bytesPerRow() % 256, 0u);
    EXPECT_GE(tex.bytesPerRow(), tex.width() * 4u);
    // Plate texels (premultiplied 0.6 grey at 0.6) and brighter text texels.
    const auto* p = reinterpret_cast<const std::uint8_t*>(const_cast<MetalTexture&>(tex).contents());
    // The first texel lies on the plate: alpha is 0.6 * 255 = 153, and the grey, multiplied by it,
    // is 0.6 * 0.6 * 255 = 91.8, stored as 92.
    EXPECT_EQ((std::vector<std::uint8_t>(p, p + 4)), (std::vector<std::uint8_t>{92, 92, 92, 153}));
    int textTexels = 0;
    for (std::uint32_t y = 0; y < tex.height(); ++y) {
        for (std::uint32_t x = 0; x < tex.width(); ++x) {
            const std::uint8_t* q = p + y * tex.bytesPerRow() + x * 4;
            EXPECT_TRUE(q[0] == q[1] && q[1] == q[2] && q[0] <= q[3]);  // grey, premultiplied
            // Adds 1 for a nearly opaque, bright texel. The bare plate has an alpha of 153 and is
            // not counted.
            textTexels += q[3] > 240 && q[0] > 200;
        }
    }
    EXPECT_GT(textTexels, 50);
    // Kept for a reviewer: the plate over black (premultiplied texels are that picture).
    std::vector<std::uint8_t> rgb;
    for (std::uint32_t y = 0; y < tex.height(); ++y) {
        for (std::uint32_t x = 0; x < tex.width(); ++x) {
            const std::uint8_t* q = p + y * tex.bytesPerRow() + x * 4;
            // The texture stores blue first and the PNG wants red first, so the bytes are swapped.
            // Dropping the alpha equals drawing over black, as the colours are already multiplied
            // by it.
            rgb.insert(rgb.end(), {q[2], q[1], q[0]});
        }
    }
    WritePNG(vxai::testing::OutputDir("vxengine") / "string_texture_vx_engine_24pt.png", int(tex.width()),
             int(tex.height()), 3, rgb);
    // Reused for the same request; another size is another entry.
    EXPECT_EQ(cache.textureForString("VX Engine", 24, 400, 100, nullptr)->texture(), t->texture());
    auto bigger = cache.textureForString("VX Engine", 48, 400, 100, nullptr);
    ASSERT_TRUE(bigger);
    EXPECT_GT(bigger->texture()->width(), tex.width());

    // A text longer than the box: only the lines that fit.
    const std::string longText = "the quick brown fox jumps over the lazy dog again and again and again";
    auto wrapped = cache.textureForString(longText, 20, 120, 60, &lines);
    ASSERT_TRUE(wrapped);
    EXPECT_GE(lines, 1u);
    EXPECT_LE(wrapped->texture()->width(), 120u);
    EXPECT_LE(wrapped->texture()->height(), 60u);
    std::uint32_t allLines = 0;
    // The same text and width with a much taller box gives the full number of lines, which proves
    // that the box of 60 had cut some off.
    ASSERT_TRUE(cache.textureForString(longText, 20, 120, 1000, &allLines));
    EXPECT_GT(allLines, lines);
    EXPECT_GE(allLines, 4u);

    lines = 7;
    EXPECT_FALSE(cache.textureForString("", 24, 400, 100, &lines));
    EXPECT_EQ(lines, 7u);  // written only with a texture
    // A box 5 high has no room for a line at size 24, and the result is no texture, not an empty
    // plate.
    EXPECT_FALSE(cache.textureForString("VX", 24, 400, 5, nullptr));  // no line fits
    // The bytes c3 a9 are a valid UTF-8 letter, while ff cannot occur in UTF-8. One bad byte must
    // not cost the whole text its texture.
    EXPECT_TRUE(cache.textureForString("caf\xc3\xa9 \xff bad byte", 24, 400, 100, nullptr));
}

}  // namespace
}  // namespace vxai::vxengine
