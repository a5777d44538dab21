#pragma once

#include <cstdint>

#include "render/RowBounds.h"
#include "scene/Sphere.h"

// What a sphere contributes to every ray of a frame, worked out once: the ray
// origin does not move within a frame. Doubles holding float values, as the
// vector code reads them.
struct FastSphere {
  double vx, vy, vz;     // centre - origin, rounded as the ray test forms it
  double k;              // radius * radius - a, as the ray test leaves it in double
  double cx, cy, cz;     // the centre
  double inverseRadius;  // float(1 / radius)
  double red, green, blue;
  SphereBounds bounds;
};

struct FastFrame {
  int count;  // spheres 0..count-1 take part
  // Whether a hit may lie at the distance limit or beyond. Not where every
  // sphere's centre lies within half the limit of the origin: a hit's
  // distance is at most its b, and b at most that distance, up to roundings
  // far smaller than the margin.
  bool mayReachLimit;
  FastSphere spheres[kSphereCount];
  double ox, oy, oz;  // the ray origin
  double lx, ly, lz;  // the light
};

// Spheres 0..highest; `highest` is at most 2.
FastFrame PrepareFastFrame(const Vector3& origin, const SphereTable& spheres, std::int16_t highest,
                           const Vector3& light);
