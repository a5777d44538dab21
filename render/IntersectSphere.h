#pragma once

#include <cmath>
#include <cstdint>

#include "scene/Sphere.h"
#include "scene/VectorOps.h"

struct HitResult {
  std::int16_t hit;  // -1 (all bits set) on a hit, 0 on a miss; any non-zero is a hit
  float distance;    // along the ray to the near root; 0 on a miss
};

inline constexpr std::int16_t kHit = -1;

// The geometric test with the near root. A sphere whose centre lies behind the
// ray's origin (b < 0) is a miss even when the origin is inside it; a ray that
// starts inside with b >= 0 hits at a negative distance, which is returned as
// it is. A tangent ray (d = 0) hits.
inline HitResult IntersectSphere(const Ray& ray, const Sphere& sphere) {
  Vector3 toCentre{};
  VecSub(sphere.centre, ray.origin, toCentre);
  const float a = VecDot(toCentre, toCentre);
  const float b = VecDot(toCentre, ray.direction);
  if (b < 0.0f) return {0, 0.0f};
  const float d = float((double(sphere.radius) * sphere.radius - a) + double(b) * b);
  if (d < 0.0f) return {0, 0.0f};
  return {kHit, float(double(b) - std::sqrt(double(d)))};
}
