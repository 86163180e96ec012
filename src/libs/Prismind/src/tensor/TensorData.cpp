/*
 * Builds multi-arrays and tensors from a shape plus elements, and hands the elements back as
 * floats. CountOf turns a shape into an element count: both count() methods clamp its -1 to 0,
 * while the multi-array conversion reports it as an error. DenseStrides supplies the strides of a
 * new multi-array and also the ones the conversion demands, so the two agree by construction.
 */
#include "tensor/TensorData.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <functional>
#include <numeric>

namespace vxai::prismind {

namespace {

// Element count of a shape, or -1 for a negative dimension or an overflow.
std::int64_t CountOf(const std::vector<std::int64_t>& shape) {
    std::int64_t n = 1;
    for (std::int64_t d : shape) {
        // The test divides instead of multiplying, so it cannot overflow itself, and d > 0 guards
        // the division. The extra 4 leaves room to multiply the count by sizeof(float). An empty
        // shape counts 1.
        if (d < 0 || (d > 0 && n > INT64_MAX / 4 / d)) return -1;
        n *= d;
    }
    return n;
}

// memcpy that accepts empty ranges (whose pointers may be null).
void CopyBytes(void* to, const void* from, std::size_t n) {
    if (n) std::memcpy(to, from, n);
}

}  // namespace

MultiArray MultiArray::Float32(std::vector<std::int64_t> shape) {
    MultiArray a;
    // Strides are taken before the move empties shape.
    a.strides = DenseStrides(shape);
    a.shape = std::move(shape);
    a.storage.resize(std::size_t(std::max<std::int64_t>(CountOf(a.shape), 0)) * sizeof(float));
    return a;
}

MultiArray MultiArray::Float32(std::vector<std::int64_t> shape, const std::vector<float>& values) {
    MultiArray a = Float32(std::move(shape));
    // The shorter side decides: shape {4} with two values copies 8 of 16 bytes, and surplus values
    // are dropped.
    CopyBytes(a.storage.data(), values.data(), std::min(a.storage.size(), values.size() * sizeof(float)));
    return a;
}

std::int64_t MultiArray::count() const { return std::max<std::int64_t>(CountOf(shape), 0); }

std::vector<std::int64_t> MultiArray::DenseStrides(const std::vector<std::int64_t>& shape) {
    std::vector<std::int64_t> strides(shape.size(), 1);
    // Counted in elements, from the last dimension back: {2, 16, 16} gives {256, 16, 1}. A zero
    // dimension counts as 1, so {3, 0} gives {1, 1}.
    for (std::size_t i = shape.size(); i-- > 1;) strides[i - 1] = strides[i] * std::max<std::int64_t>(shape[i], 1);
    return strides;
}

std::vector<float> MultiArray::floats() const {
    if (dataType != MultiArrayDataType::eFloat32 || storage.size() < std::size_t(count()) * sizeof(float)) return {};
    std::vector<float> out(static_cast<std::size_t>(count()));
    CopyBytes(out.data(), storage.data(), out.size() * sizeof(float));
    return out;
}

TensorData TensorData::UInt8(std::vector<std::int64_t> shape, std::vector<std::uint8_t> bytes) {
    TensorData t;
    t._shape = std::move(shape);
    t._dataType = DataType::eUInt8;
    t._bytes = std::move(bytes);
    return t;
}

TensorData TensorData::Float32(std::vector<std::int64_t> shape, std::span<const float> values) {
    TensorData t;
    t._shape = std::move(shape);
    t._dataType = DataType::eFloat32;
    t._bytes.resize(values.size() * sizeof(float));
    CopyBytes(t._bytes.data(), values.data(), t._bytes.size());
    return t;
}

tl::expected<TensorData, std::string> TensorData::createFromMLMultiArrayFloat32(const MultiArray& a) {
    if (a.dataType != MultiArrayDataType::eFloat32)
        return tl::unexpected(fmt::format("multi-array elements are not 32-bit floats (type {:#x})",
                                          static_cast<std::uint32_t>(a.dataType)));
    const std::int64_t n = CountOf(a.shape);
    // Must come before the casts to size_t below, where -1 would become a huge size.
    if (n < 0) return tl::unexpected(fmt::format("multi-array shape [{}] is not valid", fmt::join(a.shape, ", ")));
    // An empty array addresses no element, so its strides do not matter.
    if (n > 0 && a.strides != MultiArray::DenseStrides(a.shape))
        return tl::unexpected(fmt::format("multi-array strides [{}] are not dense row-major for shape [{}]",
                                          fmt::join(a.strides, ", "), fmt::join(a.shape, ", ")));
    // Longer storage is accepted; the copy below takes just the first n floats.
    if (a.storage.size() < std::size_t(n) * sizeof(float))
        return tl::unexpected(fmt::format("multi-array holds {} bytes, its shape needs {}", a.storage.size(),
                                          std::size_t(n) * sizeof(float)));
    TensorData t;
    t._shape = a.shape;
    t._dataType = DataType::eFloat32;
    t._bytes.resize(std::size_t(n) * sizeof(float));
    CopyBytes(t._bytes.data(), a.storage.data(), t._bytes.size());
    return t;
}

std::int64_t TensorData::count() const { return std::max<std::int64_t>(CountOf(_shape), 0); }

std::vector<float> TensorData::floats() const {
    if (_dataType != DataType::eFloat32) return {};
    // Sized from the bytes held, not from the shape; a trailing partial float is dropped.
    std::vector<float> out(_bytes.size() / sizeof(float));
    CopyBytes(out.data(), _bytes.data(), out.size() * sizeof(float));
    return out;
}

bool TensorData::hasShape(std::initializer_list<std::int64_t> shape) const {
    // The four-iterator form compares lengths too, so {1, 32768, 4} differs from {32768, 4}.
    return std::equal(_shape.begin(), _shape.end(), shape.begin(), shape.end());
}

}  // namespace vxai::prismind
