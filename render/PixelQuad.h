#pragma once

#include <bit>
#include <cstdint>

// One pixel as it lies in memory: blue, green, red, reserved, on either byte
// order. The caster writes the reserved byte only as 0, so it stays 0 for the
// whole run.
struct PixelQuad {
  std::uint8_t blue;
  std::uint8_t green;
  std::uint8_t red;
  std::uint8_t reserved;

  friend bool operator==(const PixelQuad&, const PixelQuad&) = default;
};

static_assert(sizeof(PixelQuad) == 4);
static_assert(std::endian::native == std::endian::little ||
              std::endian::native == std::endian::big);

// A pixel read as one 32-bit word of this CPU's byte order is 0x00RRGGBB
// little-endian and 0xBBGGRR00 big-endian; kPixelReservedBits are its
// reserved byte's bits.
inline constexpr bool kPixelWordLittle = std::endian::native == std::endian::little;
inline constexpr std::uint32_t kPixelReservedBits = kPixelWordLittle ? 0xff000000u : 0x000000ffu;
