#include "Util/Scrambler.h"

#include <bit>
#include <cstdint>

namespace vxai::scrambler {
namespace {

constexpr std::uint8_t kKey = 0xA7;
constexpr int kRotation = 3;

}  // namespace

void check(std::span<std::byte> bytes) noexcept {
    for (std::byte& b : bytes)
        b = std::byte(std::rotl(std::uint8_t(std::to_integer<std::uint8_t>(b) ^ kKey), kRotation));
}

void doubleCheck(std::span<std::byte> bytes) noexcept {
    for (std::byte& b : bytes)
        b = std::byte(std::uint8_t(std::rotr(std::to_integer<std::uint8_t>(b), kRotation) ^ kKey));
}

}  // namespace vxai::scrambler
