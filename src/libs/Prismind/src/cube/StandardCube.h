#pragma once
// The standard 32-level lattice as an 8-bit ARGB image of one row, and the
// export of such a lattice image to colour-cube entries (red, green, blue,
// alpha), the layout 3D LUT consumers take.

#include "models/TypedModels.h"
#include "performers/Performers.h"

namespace vxai::prismind {

inline constexpr int kCubeLevels = 32;
inline constexpr std::int64_t kCubeEntries = std::int64_t(kCubeLevels) * kCubeLevels * kCubeLevels;

class Prismind_V2e_Plugin_StandardCube final : public Prismind_V2e_Base {
public:
    // Reads the lattice from its model once; it must be [32768, 3].
    [[nodiscard]] static tl::expected<std::unique_ptr<Prismind_V2e_Plugin_StandardCube>, std::string> Create();
    // The lattice as given, for tests ([M, 3] floats in 0..1).
    [[nodiscard]] static tl::expected<std::unique_ptr<Prismind_V2e_Plugin_StandardCube>, std::string> Create(
        TensorData cubeRGB);
    // The lattice as unsigned 8-bit ARGB [1, M, 4], alpha 255, computed anew.
    TensorData perform() const;

private:
    Prismind_V2e_Plugin_StandardCube(std::unique_ptr<V2ePluginStandardCube> model, TensorData cubeRGB)
        : _V2ePluginStandardCube(std::move(model)), _cubeRGBTensorData(std::move(cubeRGB)) {}
    const int _levels = kCubeLevels;
    std::unique_ptr<V2ePluginStandardCube> _V2ePluginStandardCube;  // kept, evaluated once
    TensorData _cubeRGBTensorData;
};

class Prismind_V2e_Plugin_ToCICube final {
public:
    // [1, M, 4] ARGB bytes -> [M, 4] RGBA bytes, entries in the same order.
    [[nodiscard]] tl::expected<TensorData, std::string> perform(const TensorData& cubeARGB) const;

private:
    const int _levels = kCubeLevels;
};

}  // namespace vxai::prismind
