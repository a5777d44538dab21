/*
 * Chooses the cast for each frame: the ray table's size and the numbers of the camera's origin,
 * the light and the spheres in use are checked first, and a single one out of bounds sends the
 * whole frame to the plain cast.
 */
#include "render/CastFrame.h"

#include <cmath>
#include <cstddef>

#include "render/CastFast.h"
#include "render/CastPlain.h"

namespace {
bool Finite(float value, float limit) { return std::isfinite(value) && std::fabs(value) <= limit; }
}  // namespace

bool FastCastApplies(const RayTable& table, const Ray& camera, const SphereTable& spheres,
                     std::int16_t highest, const Vector3& light) {
  constexpr float kCoordinates = 1e6f;
  // The vector code reads whole rows of the table.
  if (table.directions.size() != std::size_t{RayTable::kColumns} * RayTable::kRows) return false;
  auto finite = [&](const Vector3& v) {
    return Finite(v.x, kCoordinates) && Finite(v.y, kCoordinates) && Finite(v.z, kCoordinates);
  };
  if (!finite(camera.origin) || !finite(light)) return false;
  // A negative `highest` leaves no sphere to check; one too large stops at kSphereCount.
  for (std::int16_t k = 0; k <= highest && k < kSphereCount; ++k) {
    const Sphere& sphere = spheres[static_cast<std::size_t>(k)];
    // The radius range is negated as a whole so that NaN, which fails both comparisons, is refused
    // like 0.
    if (!finite(sphere.centre) || !(sphere.radius >= 1e-6f && sphere.radius <= kCoordinates))
      return false;
  }
  return true;
}

std::int64_t CastFrame(const RayTable& table, Ray& camera, PixelBuffer& buffer,
                       const SphereTable& spheres, std::int16_t highest, const Vector3& light) {
  if (FastCastApplies(table, camera, spheres, highest, light))
    return CastFrameFast(table, camera, buffer, spheres, highest, light);
  CastFramePlain(table, camera, buffer, spheres, highest, light);
  return kCastPlainly;
}
