#pragma once

#include <array>
#include <cstdint>

#include "scene/Vector3.h"

struct Sphere {
  Vector3 centre;    // moved by the orbit step every frame
  float radius;      // world units
  std::uint8_t red;  // the colour at full light
  std::uint8_t green;
  std::uint8_t blue;
};

// The spheres of the scene, indices 0 to kSphereCount - 1.
inline constexpr int kSphereCount = 3;
using SphereTable = std::array<Sphere, kSphereCount>;
