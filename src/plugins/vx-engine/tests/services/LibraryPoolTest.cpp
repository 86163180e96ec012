/*
 * Checks the kernel library cache and the resource pool on devices created inside each test. The
 * library tests write a small text manifest, create a device from it, and ask for a library by a
 * table from index to kernel name; a kernel is usable when it is both registered in the process
 * and listed in that manifest. The pool tests hand buffers and textures back and then request
 * similar ones, using pointer equality and the free counts to tell reuse from a new allocation.
 */
#include "VXEngine/VXFXMetalLibrary.h"
#include "VXEngine/VXFXMetalPool.h"

#include "Util/ScopedDirInTemp.h"

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

namespace vxai::vxengine {
namespace {

// Each call rewrites the same test.metallib in `dir`: a remark, the header line, then one kernel
// name per line. Two devices made from one directory therefore share a path yet remain separate
// devices.
std::shared_ptr<MetalDevice> DeviceWithKernels(const ScopedDirInTemp& dir, const std::vector<std::string>& names) {
    const auto manifest = dir.path() / "test.metallib";
    std::ofstream out(manifest);
    out << "# test kernels\nvxai-kernel-manifest 1\n";
    for (const auto& n : names) {
        out << n << "\n";
    }
    // Closing flushes the text to disk before the device is created from that path; otherwise the
    // manifest could still be partly in the stream's buffer.
    out.close();
    return MetalDevice::create(manifest);
}

TEST(VXFXMetalLibrary, OneLibraryPerDeviceAndTable) {
    RegisterKernel("TestKernelA", [](const KernelBindings&, std::uint32_t, std::uint32_t) { return PreparedKernel{}; });
    RegisterKernel("TestKernelB", [](const KernelBindings&, std::uint32_t, std::uint32_t) { return PreparedKernel{}; });
    ScopedDirInTemp dir;
    auto device = DeviceWithKernels(dir, {"TestKernelA", "TestKernelB"});
    auto other = DeviceWithKernels(dir, {"TestKernelA", "TestKernelB"});
    const KernelNameTable table{{0, "TestKernelA"}, {1, "TestKernelB"}};
    // Seeded so that the check below proves a successful call clears an old error.
    std::optional<std::string> error = "stale";
    auto a = VXFXMetalLibrary::libraryForDevice(device, table, &error);
    ASSERT_TRUE(a);
    EXPECT_FALSE(error);
    // The table is a copy, so the match must come from its contents, not its address.
    EXPECT_EQ(a, VXFXMetalLibrary::libraryForDevice(device, KernelNameTable(table), nullptr));
    EXPECT_NE(a, VXFXMetalLibrary::libraryForDevice(other, table, nullptr));
    EXPECT_NE(a, VXFXMetalLibrary::libraryForDevice(device, {{0, "TestKernelA"}}, nullptr));
    ASSERT_TRUE(a->computePipelineState(1));
    EXPECT_EQ(a->computePipelineState(1)->name, "TestKernelB");
    // The table has indices 0 and 1 only; an unknown index gives an empty result.
    EXPECT_FALSE(a->computePipelineState(2));
}

TEST(VXFXMetalLibrary, MissingKernelOrLibrary) {
    RegisterKernel("TestKernelA", [](const KernelBindings&, std::uint32_t, std::uint32_t) { return PreparedKernel{}; });
    RegisterKernel("TestKernelUnlisted", [](const KernelBindings&, std::uint32_t, std::uint32_t) { return PreparedKernel{}; });
    ScopedDirInTemp dir;
    auto device = DeviceWithKernels(dir, {"TestKernelA", "TestKernelNotCompiled"});
    std::optional<std::string> error;
    // Listed but not compiled in, compiled in but not listed: no library, no error.
    for (const char* name : {"TestKernelNotCompiled", "TestKernelUnlisted"}) {
        error = "stale";
        // TestKernelA is usable in both rounds, so one unusable entry is enough to refuse the
        // whole table.
        EXPECT_FALSE(VXFXMetalLibrary::libraryForDevice(device, {{0, "TestKernelA"}, {1, name}}, &error)) << name;
        EXPECT_FALSE(error) << name;
    }
    // A device without a kernel library: no library, with the reason.
    auto bare = MetalDevice::create(dir.path() / "missing.metallib");
    EXPECT_FALSE(bare->hasLibrary());
    // The loop left `error` empty, so the text checked next comes from this call.
    EXPECT_FALSE(VXFXMetalLibrary::libraryForDevice(bare, {{0, "TestKernelA"}}, &error));
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("missing.metallib"), std::string::npos) << *error;
}

// A free buffer fits when its length is at least the request and less than twice it, and its
// options contain every requested bit. For 336 bytes that accepts 336 to 671; extra option bits do
// no harm.
TEST(VXFXMetalPool, BufferLengthWindowAndOptions) {
    auto device = MetalDevice::create();
    VXFXMetalPool pool(device);
    const std::uint64_t wcManaged = kResourceCPUCacheModeWriteCombined | kResourceStorageModeManaged;
    struct Case { std::size_t freeLength; std::uint64_t freeOptions; std::size_t length; std::uint64_t options; bool reused; };
    const Case cases[] = {
        {400, wcManaged, 336, wcManaged, true},
        {672, wcManaged, 336, wcManaged, false},   // twice the length is too large
        {671, wcManaged, 336, wcManaged, true},
        {335, wcManaged, 336, wcManaged, false},   // too small
        {336, kResourceStorageModePrivate, 336, 0, true},  // options 0 match any
        {336, kResourceStorageModeManaged, 336, wcManaged, false},  // a requested bit missing
        {336, wcManaged, 336, kResourceStorageModeManaged, true},
    };
    for (const Case& c : cases) {
        // A new pool per row keeps buffers left over from earlier rows out of the match.
        VXFXMetalPool p(device);
        auto free = device->newBuffer(c.freeLength, c.freeOptions);
        p.returnBuffer(free);
        auto got = p.bufferWithLength(c.length, c.options);
        ASSERT_TRUE(got);
        EXPECT_EQ(got == free, c.reused) << c.freeLength << " for " << c.length;
        if (!c.reused) {
            EXPECT_EQ(got->length(), c.length);
            EXPECT_EQ(got->options(), c.options);
            // The unsuitable buffer stays in the pool for a later request.
            EXPECT_EQ(p.freeBufferCount(), 1u);
        }
    }
    // Repeated options-0 requests reuse the one buffer instead of growing.
    for (int i = 0; i < 5; ++i) {
        // The first round allocates and the other four get that buffer back; without a match the
        // count would reach 5.
        pool.returnBuffer(pool.bufferWithLength(64, 0));
    }
    EXPECT_EQ(pool.freeBufferCount(), 1u);
}

TEST(VXFXMetalPool, DiscardedResourcesAreDropped) {
    auto device = MetalDevice::create();
    VXFXMetalPool pool(device);
    auto buffer = pool.bufferWithLength(336, kResourceStorageModeManaged);
    std::memset(buffer->contents(), 7, 336);
    pool.returnBuffer(buffer);
    auto again = pool.bufferWithLength(336, kResourceStorageModeManaged);
    EXPECT_EQ(again, buffer);  // not discarded: reused with its contents
    EXPECT_EQ(std::to_integer<int>(again->contents()[335]), 7);
    pool.returnBuffer(again);
    device->discardVolatileResources();
    auto fresh = pool.bufferWithLength(336, kResourceStorageModeManaged);
    // `buffer` still holds the old object, so its address cannot be recycled and the inequality is
    // meaningful.
    EXPECT_NE(fresh, buffer);
    ASSERT_TRUE(fresh->contents());
    EXPECT_EQ(pool.freeBufferCount(), 0u);

    const TextureDescriptor half{960, 540, PixelFormat::eRGBA32Float,
                                 kTextureUsageShaderRead | kTextureUsageShaderWrite, kResourceStorageModePrivate};
    // This request also makes the descriptor known to the pool, which decides below which returned
    // textures are kept.
    auto texture = pool.textureWithDescriptor(half);
    ASSERT_TRUE(texture);
    pool.returnTexture(texture);
    EXPECT_EQ(pool.textureWithDescriptor(half), texture);
    pool.returnTexture(texture);
    device->discardVolatileResources();
    auto newTexture = pool.textureWithDescriptor(half);
    EXPECT_NE(newTexture, texture);
    ASSERT_TRUE(newTexture->contents());
    // A texture matching no requested descriptor is not kept.
    TextureDescriptor other = half;
    other.width = 17;
    pool.returnTexture(device->newTexture(other));
    EXPECT_EQ(pool.freeTextureCount(), 0u);
    // Matching width, height and format is enough (usage differs).
    TextureDescriptor readOnly = half;
    readOnly.usage = kTextureUsageShaderRead;
    pool.returnTexture(device->newTexture(readOnly));
    EXPECT_EQ(pool.freeTextureCount(), 1u);
}

// Both devices are created alike, so the pool is chosen by the device itself, not by its settings.
TEST(VXFXMetalPool, OnePoolPerDevice) {
    auto a = MetalDevice::create();
    auto b = MetalDevice::create();
    EXPECT_EQ(VXFXMetalPool::poolForDevice(a), VXFXMetalPool::poolForDevice(a));
    EXPECT_NE(VXFXMetalPool::poolForDevice(a), VXFXMetalPool::poolForDevice(b));
}

}  // namespace
}  // namespace vxai::vxengine
