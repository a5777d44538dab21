#pragma once

#include <cmath>

#include "platform/exit/RunTimeError.h"
#include "render/PixelQuad.h"
#include "scene/Sphere.h"
#include "scene/VectorOps.h"

// A colour channel scaled by the cosine, the product taken exactly and rounded
// to the nearest integer, ties to even (127.5 gives 128, 16.5 gives 16).
inline std::uint8_t ScaleChannel(std::uint8_t channel, float cosine) {
  const double scaled = std::nearbyint(double(channel) * cosine);
  // The cosine can exceed 1 only by rounding, which never reaches 255.5; a
  // product beyond the byte is an overflow of the conversion.
  if (!(scaled <= 255.0)) [[unlikely]]
    platform::RaiseRunTimeError(platform::RunTimeFault::IntegerOverflow);
  return static_cast<std::uint8_t>(scaled);
}

// Diffuse light from one point light, with no shadow, ambient or specular term:
// the sphere's colour scaled by the cosine between the surface normal and the
// direction to the light, clamped at 0. A hit on a sphere of radius 0 and a
// light standing exactly on the hit point end the run.
inline PixelQuad ShadeHit(const Sphere& sphere, const Ray& ray, float distance,
                          const Vector3& light) {
  const Vector3 point{float(double(ray.direction.x) * distance + ray.origin.x),
                      float(double(ray.direction.y) * distance + ray.origin.y),
                      float(double(ray.direction.z) * distance + ray.origin.z)};
  const float inverseRadius = float(1.0 / double(sphere.radius));
  // Not normalised again: (point - centre) / radius is a unit vector up to rounding.
  const Vector3 normal{float((double(point.x) - sphere.centre.x) * inverseRadius),
                       float((double(point.y) - sphere.centre.y) * inverseRadius),
                       float((double(point.z) - sphere.centre.z) * inverseRadius)};
  Vector3 toLight{};
  VecSub(light, point, toLight);
  VecNormalize(toLight);
  float cosine = VecDot(normal, toLight);
  if (cosine < 0.0f) cosine = 0.0f;
  return {ScaleChannel(sphere.blue, cosine), ScaleChannel(sphere.green, cosine),
          ScaleChannel(sphere.red, cosine), 0};
}
