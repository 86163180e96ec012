/*
 * Implements textures of the CPU backend over host memory. Creation pairs a native texture, newly
 * made or wrapped, with extents and strides that describe the caller's tightly packed data; the
 * native texture has a row stride of its own, which may be wider. Writes, reads and blits all go
 * through one row copier that bridges the two layouts, on the calling thread or split over the
 * device's threads. Format conversion is the exception and runs a compute kernel.
 */
#include "GPU/Texture.h"

#include "GPU/ComputePass.h"
#include "GPU/Context.h"
#include "Impls.h"
#include "Util/Assert.h"
#include "Util/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace vxai::gpu {

namespace {

int toDimensions(cpu::TextureType type) {
    switch (type) {
        case cpu::TextureType::Type1D: return 1;
        case cpu::TextureType::Type2D: return 2;
        case cpu::TextureType::Type3D: return 3;
    }
    VXAI_ASSERT_MSG(false, "MTLTextureType {} not handled.", static_cast<uint32_t>(type));
    return 0;
}

// Memory of rows: where the first starts and how far apart they are.
template <class Byte>
struct Rows {
    // Borrowed memory, which must stay valid until the copy has returned.
    Byte* base;
    // In bytes. It exceeds the bytes of a row where rows are padded, as in wrapped memory.
    size_t stride;
};
using RowsOut = Rows<std::byte>;
using RowsIn = Rows<const std::byte>;

// Copies `rows` rows of `rowBytes` each, in slices of whole rows of about
// `chunk` bytes over the device's threads when a context is given; the
// device's error, empty on success.
std::string CopyRows(Context* context, RowsOut dst, RowsIn src, size_t rowBytes, size_t rows, size_t chunk) {
    // With no padding on either side a slice is one contiguous block, so a single memcpy moves it.
    // Otherwise rows are copied one by one, which leaves the padding bytes of the destination
    // untouched.
    const bool packed = dst.stride == rowBytes && src.stride == rowBytes;
    auto copy = [&](size_t y0, size_t y1) {
        if (packed) {
            std::memcpy(dst.base + rowBytes * y0, src.base + rowBytes * y0, rowBytes * (y1 - y0));
            return;
        }
        for (size_t y = y0; y < y1; ++y) std::memcpy(dst.base + dst.stride * y, src.base + src.stride * y, rowBytes);
    };
    // Without a context the copy runs on the calling thread, `chunk` is ignored and the result is
    // always empty.
    if (context == nullptr) {
        copy(0, rows);
        return {};
    }
    // The inner max avoids a division by zero for empty rows; the outer one gives a slice at least
    // one row when a row is longer than `chunk`. A 3840 x 2160 RGBA8 picture has rows of 15360
    // bytes, so chunks of 262144 bytes hold 17 rows, and (2160 + 16) / 17 makes 128 slices.
    const size_t perChunk = std::max<size_t>(1, chunk / std::max<size_t>(rowBytes, 1));
    const int64_t chunks = static_cast<int64_t>((rows + perChunk - 1) / perChunk);
    return context->impl().device->parallelFor(chunks, [&](int64_t i) {
        const size_t y0 = static_cast<size_t>(i) * perChunk;
        // The last slice may be short: of 2160 rows in slices of 17, slice 127 starts at row 2159
        // and copies one row. Slices never share a row, so they can run at the same time.
        copy(y0, std::min(rows, y0 + perChunk));
    });
}

// A texture's rows, all images one after another (only 2D textures are ever
// wrapped, so the rows of a 3D texture are always packed).
RowsOut RowsOf(cpu::HostTexture& t) { return {t.base(), t.rowStride}; }
RowsIn RowsOf(const cpu::HostTexture& t) { return {t.base(), t.rowStride}; }
// Counts the rows of all images together: a 33 x 33 x 33 texture has 33 * 33 = 1089.
size_t RowCount(const cpu::HostTexture& t) {
    return static_cast<size_t>(t.extents.y) * static_cast<size_t>(t.extents.z);
}

std::optional<Texture> CreateTexture(TexelFormat format, int mipLevels, const glm::ivec3& size,
                                     cpu::TextureType type) {
    // "Invaild" is the message callers and logs know; keep its spelling.
    if (cpu::PixelFormatOf(format) == cpu::PixelFormat::Invalid) {
        VXAI_ASSERT_MSG(false, "Invaild TexelFormat");
    }
    auto result = std::make_unique<Texture::Impl>();
    result->extents = glm::i64vec3(size);
    const int bpt = BytesPerTexel(format);
    // Bytes per texel, per packed row and per packed image; a 1920 x 1080 RGBA32F texture gives
    // 16, 30720 and 33177600. Widening to 64 bits before multiplying avoids int overflow, and the
    // max keeps a negative size from giving negative strides. The size itself goes to
    // MakeHostTexture unchanged.
    result->strides = glm::i64vec3(bpt, int64_t{bpt} * std::max(size.x, 0),
                                   int64_t{bpt} * std::max(size.x, 0) * std::max(size.y, 0));
    result->type = type;
    result->nativeTexture = cpu::MakeHostTexture(type, cpu::PixelFormatOf(format), size, mipLevels);
    VXAI_RECOVERABLE_ASSERT_MSG(result->nativeTexture != nullptr, return std::nullopt, "Failed to create texture.");
    return Texture(std::move(result), format, mipLevels, size);
}

}  // namespace

std::optional<Texture> Texture::create1D(Context&, TexelFormat format, int mipLevels, int width) {
    return CreateTexture(format, mipLevels, {width, 1, 1}, cpu::TextureType::Type1D);
}

std::optional<Texture> Texture::create2D(Context&, TexelFormat format, int mipLevels, const glm::ivec2& size) {
    return CreateTexture(format, mipLevels, {size.x, size.y, 1}, cpu::TextureType::Type2D);
}

std::optional<Texture> Texture::create3D(Context&, TexelFormat format, int mipLevels, const glm::ivec3& size) {
    return CreateTexture(format, mipLevels, size, cpu::TextureType::Type3D);
}

// The integer is the address of a live cpu::HostTexture. The result takes a share in its ownership
// through shared_from_this(), which throws unless a shared_ptr already owns the object.
std::optional<Texture> Texture::create2D(unsigned long nativeTexture, TexelFormat format) {
    if (cpu::PixelFormatOf(format) == cpu::PixelFormat::Invalid) {
        VXAI_ASSERT_MSG(false, "Invaild TexelFormat");
    }
    auto result = std::make_unique<Texture::Impl>();
    // A zero handle leaves the pointer null, and the check below turns that into an empty result.
    if (nativeTexture != 0) {
        result->nativeTexture = reinterpret_cast<cpu::HostTexture*>(nativeTexture)->shared_from_this();
    }
    VXAI_RECOVERABLE_ASSERT_MSG(result->nativeTexture != nullptr, return std::nullopt, "Failed to create texture.");
    // write, read and the kernels size their copies by `format`: a texture of
    // another format or type would let them run past its memory.
    const cpu::HostTexture& native = *result->nativeTexture;
    if (native.type != cpu::TextureType::Type2D || native.format != cpu::PixelFormatOf(format)) {
        Log()->error("Refusing to wrap a native texture of type {} and format {} as a 2D texture of format {}",
                     static_cast<int>(native.type), static_cast<int>(native.format), static_cast<int>(format));
        return std::nullopt;
    }
    const glm::ivec3 size(result->nativeTexture->extents.x, result->nativeTexture->extents.y, 1);
    const int bpt = BytesPerTexel(format);
    result->extents = glm::i64vec3(size);
    // Strides for the packed data that read and write exchange with callers, not the spacing of
    // the native rows.
    result->strides = glm::i64vec3(bpt, int64_t{bpt} * size.x, int64_t{bpt} * size.x * size.y);
    result->type = cpu::TextureType::Type2D;
    return Texture(std::move(result), format, 1, size);
}

// Makes a texture over the caller's texels, with `rowBytes` as the spacing of its rows, and passes
// `owner` on to the native texture. An invalid format gives an empty result here without the
// assertion that the create functions raise.
std::optional<Texture> Texture::wrap2D(Context&, TexelFormat format, const glm::ivec2& size, std::byte* texels,
                                       size_t rowBytes, std::shared_ptr<const void> owner) {
    const cpu::PixelFormat pixelFormat = cpu::PixelFormatOf(format);
    if (pixelFormat == cpu::PixelFormat::Invalid) return std::nullopt;
    auto native = cpu::WrapHostTexture(pixelFormat, size, texels, rowBytes, std::move(owner));
    if (!native) return std::nullopt;
    auto result = std::make_unique<Texture::Impl>();
    result->nativeTexture = std::move(native);
    const int bpt = BytesPerTexel(format);
    result->extents = glm::i64vec3(size.x, size.y, 1);
    result->strides = glm::i64vec3(bpt, int64_t{bpt} * size.x, int64_t{bpt} * size.x * size.y);
    result->type = cpu::TextureType::Type2D;
    return Texture(std::move(result), format, 1, {size.x, size.y, 1});
}

// Moves the texture to the heap; an empty optional becomes a null pointer.
std::unique_ptr<Texture> Texture::toUniquePtr(std::optional<Texture>&& texture) {
    if (!texture) return nullptr;
    return std::make_unique<Texture>(std::move(*texture));
}

Texture::Texture(std::unique_ptr<Impl> impl, TexelFormat format, int mipLevels, const glm::ivec3& size)
    : _impl(std::move(impl)), _format(format), _mipLevels(mipLevels), _size(size) {
    VXAI_ASSERT(_impl.get());
}

Texture::Texture(Texture&& other) noexcept = default;
Texture& Texture::operator=(Texture&& other) noexcept = default;
Texture::~Texture() = default;

Texture::Impl& Texture::impl() const { return *_impl; }

// Answers from the native texture's pixel format rather than from _format. A native format without
// a case here reaches the assertion.
TexelFormat Texture::texelFormat() const {
    switch (_impl->nativeTexture->format) {
        case cpu::PixelFormat::R32Float: return TexelFormat::R32F;
        case cpu::PixelFormat::RGBA8Unorm: return TexelFormat::RGBA8UB;
        case cpu::PixelFormat::RGB10A2Unorm: return TexelFormat::A2BGR10;
        case cpu::PixelFormat::RGBA16Unorm: return TexelFormat::RGBA16UB;
        case cpu::PixelFormat::RGBA16Float: return TexelFormat::RGBA16F;
        case cpu::PixelFormat::RGBA32Float: return TexelFormat::RGBA32F;
        default: break;
    }
    VXAI_ASSERT_MSG(false, "Pixelformat {} not supported.", static_cast<uint32_t>(_impl->nativeTexture->format));
    return TexelFormat::RGBA32F;
}

// Strides and extents are 64-bit: a 16384 x 16384 RGBA32F texture holds 4 GiB.
#pragma GCC diagnostic ignored "-Wsign-compare"

void Texture::write(std::span<const std::byte> data) {
    // The stride and extent of the highest dimension multiply to the whole packed size. A 4 x 3
    // RGBA32F texture has strides[1] = 64 and extents[1] = 3, so 192 bytes; a 3D texture uses
    // index 2, bytes per image times depth.
    VXAI_ASSERT(data.size() == _impl->strides[toDimensions(_impl->type) - 1] * _impl->extents[toDimensions(_impl->type) - 1]);
    cpu::HostTexture& t = *_impl->nativeTexture;
    // The caller's rows are packed, while RowsOf(t) steps by the native stride, so a padded
    // texture is filled correctly from packed data.
    const RowsIn src{data.data(), t.rowBytes()};
    CopyRows(nullptr, RowsOf(t), src, t.rowBytes(), RowCount(t), 0);
}

void Texture::write(Context& context, std::span<const std::byte> data) {
    VXAI_ASSERT(data.size() == _impl->strides[toDimensions(_impl->type) - 1] * _impl->extents[toDimensions(_impl->type) - 1]);
    // Slices are 256 KiB. A 960 x 540 plane of one byte per texel gets 262144 / 960 = 273 rows per
    // slice, hence two slices of 273 and 267 rows. If the device reports an error the whole copy
    // is repeated on this thread; rows already written just receive the same bytes again.
    cpu::HostTexture& t = *_impl->nativeTexture;
    const RowsIn src{data.data(), t.rowBytes()};
    // Slices as in blitFrom, smaller: one thread alone cannot keep up with a
    // 2160p picture, and a 1080p 8-bit chroma plane is only half a megabyte.
    if (!CopyRows(&context, RowsOf(t), src, t.rowBytes(), RowCount(t), size_t(1) << 18).empty())
        CopyRows(nullptr, RowsOf(t), src, t.rowBytes(), RowCount(t), 0);  // a copy cannot fail: do it here
}

void Texture::read(std::span<std::byte> data) const {
    VXAI_ASSERT(data.size() == _impl->strides[toDimensions(_impl->type) - 1] * _impl->extents[toDimensions(_impl->type) - 1]);
    // The const reference selects the RowsOf overload that yields read-only rows. Padding of the
    // native rows is not copied out.
    const cpu::HostTexture& t = *_impl->nativeTexture;
    CopyRows(nullptr, RowsOut{data.data(), t.rowBytes()}, RowsOf(t), t.rowBytes(), RowCount(t), 0);
}

bool Texture::blitFrom(Context& context, const Texture& source) {
    const cpu::HostTexture& src = *source._impl->nativeTexture;
    cpu::HostTexture& dst = *_impl->nativeTexture;
    std::string error;
    // No bytes move unless type, size and format all agree, since the copy takes its row size and
    // row count from the destination. A blit of a texture onto itself succeeds without copying, as
    // memcpy must not be given overlapping memory.
    if (src.type != dst.type || src.extents != dst.extents || src.format != dst.format) {
        error = "source and destination differ in type, size or pixel format";
    } else if (&src != &dst) {
        // Split into slices of rows so large copies use the device's threads.
        error = CopyRows(&context, RowsOf(dst), RowsOf(src), dst.rowBytes(),
                         RowCount(dst), size_t(1) << 20);
    }
    const bool ok = error.empty();
    VXAI_RECOVERABLE_ASSERT_MSG(ok, return false, "Failed to blit between textures: {}", error);
    return true;
}

std::optional<Texture> Texture::clone(Context& context) const {
    // The copy gets a native texture of its own, with this one's format, size and type. The label
    // is not carried over.
    auto copy = CreateTexture(_format, _mipLevels, _size, _impl->type);
    if (!copy) return std::nullopt;
    if (!copy->blitFrom(context, *this)) return std::nullopt;
    return copy;
}

std::unique_ptr<Texture> Texture::cloneReturnPtr(Context& context) const { return toUniquePtr(clone(context)); }

std::optional<Texture> Texture::convertTo(Context& context, TexelFormat format) const {
    // Equal formats still give an independent copy, never a second handle to the same memory.
    if (format == _format) return clone(context);
    auto computePass = ComputePass::create(context, "ConvertShader");
    VXAI_ASSERT(computePass);
    // The result is 2D and takes only the width and height.
    auto result = Texture::create2D(context, format, _mipLevels, glm::ivec2(_size.x, _size.y));
    if (!result) return std::nullopt;
    computePass->setTexture(*this, "inputTex");
    computePass->setTexture(*result, "outputTex");
    // The side of the largest square group within the limit, rounded down: 1024 threads give 32 x
    // 32, and 1000 give 31 x 31. The pass may settle on another block size, so the dispatch uses
    // the returned one.
    const int s = static_cast<int>(std::sqrt(static_cast<double>(computePass->maxTotalThreadsPerThreadgroup())));
    const glm::ivec3 block = computePass->trySetBlockSize({s, s, 1});
    // Rounds up so that the groups cover the right and bottom edges. For 1920 x 1080 in blocks of
    // 32 that is 60 x 34 groups, the last row of groups reaching 8 rows beyond the image.
    computePass->dispatch({(_size.x + block.x - 1) / block.x, (_size.y + block.y - 1) / block.y, 1});
    // Waiting here means the pass has finished before the caller gets the result.
    const bool succeed = computePass->await();
    VXAI_ASSERT(succeed);
    return result;
}

std::unique_ptr<Texture> Texture::convertToReturnPtr(Context& context, TexelFormat format) const {
    return toUniquePtr(convertTo(context, format));
}

// Nothing to do, as read and write already work on host memory.
void Texture::syncWithHost(Context&) const {}

void Texture::setLabel(const std::string& label) { _impl->nativeTexture->label = label; }
std::string Texture::label() const { return _impl->nativeTexture->label; }

// The any holds exactly std::shared_ptr<void>, so an any_cast must name that type. The pointer
// shares ownership and keeps the native texture alive.
std::any Texture::getNativeTexture() const { return std::shared_ptr<void>(_impl->nativeTexture); }

std::optional<Texture> fromD3D11Tex(Context&, std::any) { return std::nullopt; }

}  // namespace vxai::gpu
