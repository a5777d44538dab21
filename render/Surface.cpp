/*
 * Ties the pixel buffer to the drawing area's bitmap. OpenSurface stores the handles and the
 * bitmap header in mdlMain, and PresentFrame takes them from there for every copy. Nothing here
 * reads the area's size again, so after a change of size or handles the stored values are stale
 * until OpenSurface runs once more.
 */
#include "render/Surface.h"

#include <cmath>
#include <limits>

#include "platform/Forms.h"
#include "platform/exit/RunTimeError.h"
#include "platform/gdi/Gdi.h"
#include "render/MainState.h"

namespace {

// Rounds to the nearest integer, halves to even; beyond 32 bits is an overflow.
std::int32_t RoundToInt32(float value) {
  const double rounded = std::nearbyint(double(value));
  // Written as a negated range test so that NaN, which fails both comparisons, raises the overflow
  // too instead of reaching the cast, where it would be undefined.
  if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
        rounded <= std::numeric_limits<std::int32_t>::max()))
    platform::RaiseRunTimeError(platform::RunTimeFault::IntegerOverflow);
  return static_cast<std::int32_t>(rounded);
}

}  // namespace

void OpenSurface() {
  using namespace mdlMain;
  platform::DrawingArea& area = platform::Forms().MainDrawingArea();
  SurfaceDC = area.hDC();
  SurfaceBitmap = area.ImageHandle();
  SurfaceHeader.biSize = sizeof(platform::BitmapInfoHeader);
  SurfaceHeader.biWidth = RoundToInt32(area.ScaleWidth());
  // A positive height makes the bitmap bottom-up: the buffer's row 0 is the lowest on screen.
  SurfaceHeader.biHeight = RoundToInt32(area.ScaleHeight());
  SurfaceHeader.biPlanes = 1;
  SurfaceHeader.biBitCount = 32;
  SurfaceHeader.biCompression = platform::BI_RGB;
  SurfaceHeader.biClrUsed = 0;
  SurfaceHeader.biClrImportant = 0;
  // Widened before multiplying: 40000 by 40000 pixels take 6,400,000,000 bytes, which would wrap
  // in 32 bits but here exceeds the limit and raises the overflow. Rows of 4-byte pixels need no
  // padding.
  const std::int64_t bytes = std::int64_t{SurfaceHeader.biWidth} * SurfaceHeader.biHeight * 4;
  if (bytes < 0 || bytes > std::numeric_limits<std::uint32_t>::max())
    platform::RaiseRunTimeError(platform::RunTimeFault::IntegerOverflow);
  SurfaceHeader.biSizeImage = static_cast<std::uint32_t>(bytes);
}

void PresentFrame() {
  // A refused copy leaves the previous picture on screen; the loop goes on.
  static_cast<void>(platform::SetDIBits(mdlMain::SurfaceDC, mdlMain::SurfaceBitmap, 0,
                                        static_cast<std::uint32_t>(mdlMain::SurfaceHeader.biHeight),
                                        mdlMain::PixelBuffer.pixels.data(), &mdlMain::SurfaceHeader,
                                        platform::DIB_RGB_COLORS));
  platform::Forms().MainDrawingArea().Refresh();
}
