#pragma once
// Bytes on the compute device (histograms, LUT data). write() and read() copy
// exactly size() bytes; another size is a fatal assertion. No lock: the host
// must not write or read a buffer while a dispatched pass that uses it runs.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>

namespace vxai::gpu {

class Context;

class Buffer {
public:
    class Impl;

    // Contents undefined. A size the device cannot hold gives nothing after a
    // recoverable assertion.
    static std::optional<Buffer> create(Context& context, size_t size);
    static std::optional<Buffer> createFromBytes(Context& context, std::span<const std::byte> bytes);

    Buffer(std::unique_ptr<Impl> impl, size_t size);
    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(Buffer&& other) noexcept;
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    void write(std::span<const std::byte> source);
    // Sets every byte to `value` (a buffer's contents are undefined until written).
    void fill(std::byte value);
    void read(std::span<std::byte> destination) const;
    size_t size() const { return _size; }

    Impl& impl() const;

private:
    std::unique_ptr<Impl> _impl;
    size_t _size = 0;
};

}  // namespace vxai::gpu
