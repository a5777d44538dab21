#pragma once

#include <cstdint>

#include "scene/Sphere.h"

// The turn a sphere makes every frame: about x by `a`, then y by `b`, then z by
// `c`, in radians, all about axes through the world origin.
struct OrbitTurn {
  float a;
  float b;
  float c;
};

// Sphere i's turn: 0.1 sin(10i), 0.1 sin(10i + 2), 0.1 sin(10i + 1).
OrbitTurn OrbitAngles(std::int32_t index);

// Turns the sphere's centre in place by Rz(c) Ry(b) Rx(a); radius and colour
// stay as they are.
void RotateSphere(Sphere& sphere, float a, float b, float c);

// The orbit step of one frame: every sphere, 0 to kLastSphereIndex, turned
// by its own OrbitAngles.
void OrbitStep(SphereTable& spheres);
