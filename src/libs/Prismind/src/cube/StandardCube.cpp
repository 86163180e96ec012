/*
 * Turns a lattice of float colours into an 8-bit ARGB image one row high, and such an image into
 * RGBA cube entries. The lattice comes either from the caller or from one evaluation of the cube
 * model. Both factories check its shape before construction, so the conversion can index three
 * floats per entry without checks of its own. The export is a separate step that validates the
 * bytes it is handed.
 */
#include "cube/StandardCube.h"

#include "performers/Half.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace vxai::prismind {

tl::expected<std::unique_ptr<Prismind_V2e_Plugin_StandardCube>, std::string> Prismind_V2e_Plugin_StandardCube::Create(
    TensorData cubeRGB) {
    const auto& s = cubeRGB.shape();
    if (cubeRGB.dataType() != DataType::eFloat32 || s.size() != 2 || s[1] != 3)
        return tl::unexpected(fmt::format("the lattice is not float [M, 3] (got [{}])", fmt::join(s, ", ")));
    // The model pointer stays null here; perform reads only the stored lattice.
    return std::unique_ptr<Prismind_V2e_Plugin_StandardCube>(
        new Prismind_V2e_Plugin_StandardCube(nullptr, std::move(cubeRGB)));
}

tl::expected<std::unique_ptr<Prismind_V2e_Plugin_StandardCube>, std::string>
Prismind_V2e_Plugin_StandardCube::Create() {
    auto model = V2ePluginStandardCube::Create(MLModelConfiguration{});
    if (!model) return tl::unexpected(model.error());
    // The input's value is never read; zero keeps it defined.
    auto output = (*model)->evaluate(V2ePluginStandardCubeInput(MultiArray::Float32({1})));
    if (!output) return tl::unexpected(output.error());
    auto cube = output->multiArray("cube");
    if (!cube) return tl::unexpected(cube.error());
    // Stricter than the other factory, which takes any M: 32 levels per channel give 32 * 32 * 32
    // = 32768 entries.
    if (cube->shape != std::vector<std::int64_t>{kCubeEntries, 3})
        return tl::unexpected(fmt::format("model V2ePluginStandardCube gave a lattice of shape [{}], not [32768, 3]",
                                          fmt::join(cube->shape, ", ")));
    auto data = TensorData::createFromMLMultiArrayFloat32(*cube);
    if (!data) return tl::unexpected(data.error());
    return std::unique_ptr<Prismind_V2e_Plugin_StandardCube>(
        new Prismind_V2e_Plugin_StandardCube(std::move(*model), std::move(*data)));
}

TensorData Prismind_V2e_Plugin_StandardCube::perform() const {
    const std::vector<float> rgb = _cubeRGBTensorData.floats();
    const std::int64_t m = _cubeRGBTensorData.shape()[0];
    std::vector<std::uint8_t> out(std::size_t(m) * 4);
    // An empty lattice has no rgb[0] to read, so zero stands in for it.
    const float one = H(H(0.0f * H(rgb.empty() ? 0.0f : rgb[0])) + 1.0f);
    for (std::int64_t i = 0; i < m; ++i) {
        out[i * 4] = HToByte(H(255.0f * one));
        // Entry 2 reads floats 6 to 8 and writes bytes 9 to 11, behind its alpha at byte 8.
        for (int c = 0; c < 3; ++c) out[i * 4 + 1 + c] = HToByte(H(255.0f * H(rgb[i * 3 + c])));
    }
    return TensorData::UInt8({1, m, 4}, std::move(out));
}

tl::expected<TensorData, std::string> Prismind_V2e_Plugin_ToCICube::perform(const TensorData& cubeARGB) const {
    const auto& s = cubeARGB.shape();
    // The byte count must equal M * 4, because the loop below indexes by the shape alone.
    if (cubeARGB.dataType() != DataType::eUInt8 || s.size() != 3 || s[0] != 1 || s[2] != 4 ||
        std::int64_t(cubeARGB.bytes().size()) != s[1] * 4)
        return tl::unexpected(fmt::format("the cube is not 8-bit ARGB [1, M, 4] (got [{}])", fmt::join(s, ", ")));
    std::vector<std::uint8_t> out(cubeARGB.bytes().size());
    const std::uint8_t* in = cubeARGB.bytes().data();
    for (std::int64_t i = 0; i < s[1]; ++i) {
        // Alpha moves from first to last: (255, 10, 20, 30) becomes (10, 20, 30, 255).
        out[i * 4 + 0] = in[i * 4 + 1];
        out[i * 4 + 1] = in[i * 4 + 2];
        out[i * 4 + 2] = in[i * 4 + 3];
        out[i * 4 + 3] = in[i * 4 + 0];
    }
    return TensorData::UInt8({s[1], 4}, std::move(out));
}

}  // namespace vxai::prismind
