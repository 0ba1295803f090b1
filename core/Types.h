// Small value types of the game: colours and points.
#pragma once

#include <cstdint>

namespace ZorbelCore {

// A 32-bit colour: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
using TColor32 = std::uint32_t;

constexpr TColor32 Color32(std::uint8_t Red, std::uint8_t Green, std::uint8_t Blue, std::uint8_t Alpha = 0xFF)
{
    return (TColor32(Alpha) << 24) | (TColor32(Red) << 16) | (TColor32(Green) << 8) | TColor32(Blue);
}

// A position in playfield pixels.
struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend constexpr bool operator==(TPoint, TPoint) = default;
};

} // namespace ZorbelCore
