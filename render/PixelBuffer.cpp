#include "render/PixelBuffer.h"

PixelBuffer CreatePixelBuffer(std::int32_t width, std::int32_t height) {
  // No drawing area has a negative size; more pixels than 32 bits count overflow.
  if (width < 0 || height < 0)
    platform::RaiseRunTimeError(platform::RunTimeFault::IndexOutOfBounds);
  const std::int32_t count = platform::CheckedMul(width, height);
  PixelBuffer buffer;
  buffer.width = width;
  buffer.height = height;
  buffer.pixels.assign(static_cast<std::size_t>(count), PixelQuad{0, 0, 0, 0});
  return buffer;
}
