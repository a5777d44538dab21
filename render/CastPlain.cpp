/*
 * Casts the render window pixel by pixel: each pixel takes its direction from the ray table, tries
 * the spheres in ascending order and is shaded at the first hit, or turned black. The caller's
 * camera serves as the working ray, so its direction is left at the last pixel's, while its origin
 * is only read.
 */
#include "render/CastPlain.h"

#include "platform/FloatFaults.h"
#include "render/IntersectSphere.h"
#include "render/RenderWindow.h"
#include "render/ShadeHit.h"

void CheckCastBounds(const RayTable& table, const PixelBuffer& buffer, std::int16_t highest) {
  using platform::CheckIndex;
  // The largest table index the loops form: 350 * 640 + 400 = 224400.
  CheckIndex(std::int64_t{RenderWindow::kTop} * RayTable::kColumns + RenderWindow::kRight,
             static_cast<std::int64_t>(table.directions.size()));
  CheckIndex(RenderWindow::kRight, buffer.width);
  CheckIndex(RenderWindow::kTop, buffer.height);
  if (highest >= 0) CheckIndex(highest, std::tuple_size_v<SphereTable>);
}

void CastFramePlain(const RayTable& table, Ray& camera, PixelBuffer& buffer,
                    const SphereTable& spheres, std::int16_t highest, const Vector3& light) {
  // Flags left by earlier code would otherwise be reported as this frame's after the first row.
  platform::ClearFloatFaults();
  // Every index below stays within what this check proved.
  CheckCastBounds(table, buffer, highest);
  const auto width = static_cast<std::size_t>(buffer.width);
  for (std::int32_t y = RenderWindow::kBottom; y <= RenderWindow::kTop; ++y) {
    const auto row = static_cast<std::size_t>(y);
    for (std::int32_t x = RenderWindow::kLeft; x <= RenderWindow::kRight; ++x) {
      const auto column = static_cast<std::size_t>(x);
      camera.direction = table.directions[row * RayTable::kColumns + column];
      float limit = kDistanceLimit;
      std::int16_t chosen = -1;
      for (std::int16_t k = 0; k <= highest; ++k) {
        const HitResult result = IntersectSphere(camera, spheres[static_cast<std::size_t>(k)]);
        if (result.hit != 0 && result.distance < limit) {
          limit = result.distance;
          chosen = k;
          // The lowest-numbered sphere wins, not the nearest: if sphere 0 hits at 900 and sphere 1
          // at 500, sphere 0 is drawn.
          break;
        }
      }
      PixelQuad& pixel = buffer.pixels[row * width + column];
      if (chosen < 0) {
        pixel.blue = 0;
        pixel.green = 0;
        pixel.red = 0;
      } else {
        pixel = ShadeHit(spheres[static_cast<std::size_t>(chosen)], camera, limit, light);
      }
    }
    // Once a row: a fault is still reported before the frame is shown, and
    // the flag test stays out of the pixel loop.
    platform::CheckFloatFaults();
  }
}
