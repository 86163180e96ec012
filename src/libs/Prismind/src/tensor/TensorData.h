#pragma once
// The tensors the performers take and return: a shape, an element type and
// the bytes in row-major order.

#include "tensor/MultiArray.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vxai::prismind {

enum class DataType : std::uint32_t {
    eUInt8 = 8,
    eFloat16 = 0x10000010,
    eFloat32 = 0x10000020,
};

class TensorData {
public:
    TensorData() = default;
    static TensorData UInt8(std::vector<std::int64_t> shape, std::vector<std::uint8_t> bytes);
    static TensorData Float32(std::vector<std::int64_t> shape, std::span<const float> values);

    // The multi-array's elements as float tensor data of its shape. Refuses
    // anything but densely packed 32-bit floats whose storage holds every element.
    [[nodiscard]] static tl::expected<TensorData, std::string> createFromMLMultiArrayFloat32(
        const MultiArray& mlmultiarray);

    const std::vector<std::int64_t>& shape() const { return _shape; }
    DataType dataType() const { return _dataType; }
    std::int64_t count() const;
    std::span<const std::uint8_t> bytes() const { return _bytes; }
    std::span<std::uint8_t> mutableBytes() { return _bytes; }
    // Float elements (float tensors only).
    std::vector<float> floats() const;
    bool hasShape(std::initializer_list<std::int64_t> shape) const;

private:
    std::vector<std::int64_t> _shape;
    DataType _dataType = DataType::eUInt8;
    std::vector<std::uint8_t> _bytes;
};

}  // namespace vxai::prismind
