#pragma once

#include <cstdint>
#include <vector>

#include "platform/Checked.h"
#include "render/PixelQuad.h"

// The frame in memory, laid out exactly as a 32-bit bottom-up device-
// independent bitmap: pixel (x, y) at index y * width + x, x running fastest,
// row y = 0 the bottom line of the picture, each row width * 4 bytes with no
// filler. It is black when created and lives for the whole run.
struct PixelBuffer {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<PixelQuad> pixels;
};

// A black buffer of width x height pixels.
PixelBuffer CreatePixelBuffer(std::int32_t width, std::int32_t height);

// Pixel (x, y), tested against the buffer's bounds.
inline PixelQuad& PixelAt(PixelBuffer& buffer, std::int32_t x, std::int32_t y) {
  platform::CheckIndex(x, buffer.width);
  platform::CheckIndex(y, buffer.height);
  return buffer.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(buffer.width) +
                       static_cast<std::size_t>(x)];
}
