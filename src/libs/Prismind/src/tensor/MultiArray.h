#pragma once
// The models' arrays: what a model hands back and what a predictor takes in.
// Elements lie in `storage` at the positions the strides (in elements) give.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vxai::prismind {

enum class MultiArrayDataType : std::uint32_t {
    eFloat32 = 0x10020,
    eFloat64 = 0x10040,
    eInt32 = 0x20020,
};

struct MultiArray {
    std::vector<std::int64_t> shape;
    std::vector<std::int64_t> strides;
    MultiArrayDataType dataType = MultiArrayDataType::eFloat32;
    std::vector<std::byte> storage;

    // A dense row-major float array of the shape, all zero.
    static MultiArray Float32(std::vector<std::int64_t> shape);
    static MultiArray Float32(std::vector<std::int64_t> shape, const std::vector<float>& values);

    std::int64_t count() const;
    static std::vector<std::int64_t> DenseStrides(const std::vector<std::int64_t>& shape);
    // The elements in row-major order (dense float arrays only; empty otherwise).
    std::vector<float> floats() const;
    float* floatData() { return reinterpret_cast<float*>(storage.data()); }
};

}  // namespace vxai::prismind
