#pragma once

#include <cstdint>

// One pixel as it lies in memory: blue, green, red, reserved. Read as a
// little-endian 32-bit value it is 0x00RRGGBB. The caster writes the reserved
// byte only as 0, so it stays 0 for the whole run.
struct PixelQuad {
  std::uint8_t blue;
  std::uint8_t green;
  std::uint8_t red;
  std::uint8_t reserved;

  friend bool operator==(const PixelQuad&, const PixelQuad&) = default;
};

static_assert(sizeof(PixelQuad) == 4);
