/*
 * Chooses for each frame between the vector cast and the plain one. The fast path needs to be
 * built in, to find AVX2 on the CPU and to have inputs within the ranges tested here; otherwise
 * the plain cast draws the frame, so a refusal costs speed and not correctness.
 */
#include <cmath>
#include <cstddef>

#include "render/CastFast.h"
#include "render/CastFrame.h"
#include "render/RenderWindow.h"

// Not built with AVX2: this is where a CPU without it is told apart.

namespace {
bool Finite(float value, float limit) { return std::isfinite(value) && std::fabs(value) <= limit; }
}  // namespace

bool CpuHasAvx2() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool FastCastApplies(const RayTable& table, const Ray& camera, const SphereTable& spheres,
                     std::int16_t highest, const Vector3& light) {
  constexpr float kCoordinates = 1e6f;
  // The last groups of a row read directions past the window's right edge.
  const auto lastRead = std::size_t{RenderWindow::kTop} * RayTable::kColumns +
                        std::size_t{RenderWindow::kRight} + kFastCastLanes * kFastCastSearchGroups -
                        1;
  // An unbuilt table has size 0 and is refused here, which leaves it to the plain cast's own
  // bounds check.
  if (table.directions.size() <= lastRead) return false;
  auto finite = [&](const Vector3& v) {
    return Finite(v.x, kCoordinates) && Finite(v.y, kCoordinates) && Finite(v.z, kCoordinates);
  };
  if (!finite(camera.origin) || !finite(light)) return false;
  for (std::int16_t k = 0; k <= highest && k < 3; ++k) {
    const Sphere& sphere = spheres[static_cast<std::size_t>(k)];
    // Negated so that a NaN radius, which fails both comparisons, is refused too. The lower bound
    // keeps 1 / radius finite in PrepareFastFrame.
    if (!finite(sphere.centre) || !(sphere.radius >= 1e-6f && sphere.radius <= kCoordinates))
      return false;
  }
  return true;
}

void CastFrame(const RayTable& table, Ray& camera, PixelBuffer& buffer, const SphereTable& spheres,
               std::int16_t highest, const Vector3& light) {
#if GLOWORBS_FAST_CAST
  // Asked once, on the first call; the inputs can change between frames and are tested each time.
  static const bool avx2 = CpuHasAvx2();
  if (avx2 && FastCastApplies(table, camera, spheres, highest, light)) {
    CastFrameFast(table, camera, buffer, spheres, highest, light);
    return;
  }
#endif
  CastFramePlain(table, camera, buffer, spheres, highest, light);
}
