#include "render/PixelBuffer.h"

using platform::CheckedMul;
using platform::CheckedSub;

PixelBuffer CreatePixelBuffer(std::int32_t width, std::int32_t height) {
  // width - 1 and height - 1 are the last indices; a size below 1 has none.
  CheckedSub(width, std::int32_t{1});
  CheckedSub(height, std::int32_t{1});
  const std::int32_t count = CheckedMul(width, height);
  if (width < 0 || height < 0)
    platform::RaiseRunTimeError(platform::RunTimeFault::IndexOutOfBounds);
  PixelBuffer buffer;
  buffer.width = width;
  buffer.height = height;
  buffer.pixels.assign(static_cast<std::size_t>(count), PixelQuad{0, 0, 0, 0});
  return buffer;
}

namespace mdlMain {
::PixelBuffer PixelBuffer;
}
