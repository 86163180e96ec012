/*
 * Owns host memory for a device buffer and copies bytes in and out of it. Both create functions go
 * through MakeBuffer, which either yields a Buffer whose impl holds a native buffer or reports
 * failure as nullopt. The transfer methods rely on that and move exactly _size bytes, so a
 * caller's span must match the whole buffer.
 */
#include "GPU/Buffer.h"

#include "Impls.h"
#include "Util/Assert.h"

#include <cstring>

namespace vxai::gpu {

namespace {

// Largest buffer the device hands out (that of the GPUs the system targets).
constexpr size_t kMaxBufferBytes = size_t(1) << 32;

// A size over the limit and a failed allocation both leave nativeBuffer null, so the one check at
// the end covers the two cases.
std::optional<Buffer> MakeBuffer(size_t size, const std::byte* initial) {
    auto result = std::make_unique<Buffer::Impl>();
    if (size <= kMaxBufferBytes) {
        auto buffer = std::make_shared<cpu::HostBuffer>();
        buffer->size = size;
        buffer->data = cpu::AllocateAligned(size);
        if (buffer->data) {
            if (initial && size > 0) std::memcpy(buffer->data.get(), initial, size);
            result->nativeBuffer = std::move(buffer);
        }
    }
    VXAI_RECOVERABLE_ASSERT(result->nativeBuffer != nullptr, return std::nullopt);
    return Buffer(std::move(result), size);
}

}  // namespace

std::optional<Buffer> Buffer::create(Context&, size_t size) { return MakeBuffer(size, nullptr); }

std::optional<Buffer> Buffer::createFromBytes(Context&, std::span<const std::byte> bytes) {
    return MakeBuffer(bytes.size(), bytes.data());
}

Buffer::Buffer(std::unique_ptr<Impl> impl, size_t size) : _impl(std::move(impl)), _size(size) {
    VXAI_ASSERT(_impl.get());
}
// The moved-from object loses its impl but keeps its _size, so it can only be destroyed or
// assigned to afterwards.
Buffer::Buffer(Buffer&& other) noexcept = default;
Buffer& Buffer::operator=(Buffer&& other) noexcept = default;
Buffer::~Buffer() = default;

Buffer::Impl& Buffer::impl() const { return *_impl; }

void Buffer::write(std::span<const std::byte> source) {
    VXAI_ASSERT(source.size() == _size);
    std::byte* destination = _impl->nativeBuffer->data.get();
    VXAI_ASSERT(destination);
    // An empty span may carry a null pointer, which memcpy must not receive even for zero bytes.
    if (_size > 0) std::memcpy(destination, source.data(), _size);
}

void Buffer::fill(std::byte value) {
    std::byte* destination = _impl->nativeBuffer->data.get();
    VXAI_ASSERT(destination);
    if (_size > 0) std::memset(destination, static_cast<int>(value), _size);
}

void Buffer::read(std::span<std::byte> destination) const {
    VXAI_ASSERT(destination.size() == _size);
    const std::byte* source = _impl->nativeBuffer->data.get();
    VXAI_ASSERT(source);
    if (_size > 0) std::memcpy(destination.data(), source, _size);
}

}  // namespace vxai::gpu
