/*
 * Works out once per frame what each sphere brings to every ray. The steps keep the float and
 * double roundings of IntersectSphere, because the fast cast must match the plain one bit for bit.
 */
#include "render/FastFrame.h"

#include <algorithm>
#include <cmath>

#include "render/RenderWindow.h"
#include "scene/VectorOps.h"

FastFrame PrepareFastFrame(const Vector3& origin, const SphereTable& spheres, std::int16_t highest,
                           const Vector3& light) {
  FastFrame frame{};
  // A highest of -1 gives count 0, and no sphere is read.
  frame.count = std::max<int>(0, highest + 1);
  frame.mayReachLimit = false;
  for (int k = 0; k < frame.count; ++k) {
    const Sphere& sphere = spheres[static_cast<std::size_t>(k)];
    Vector3 toCentre{};
    VecSub(sphere.centre, origin, toCentre);
    const float a = VecDot(toCentre, toCentre);
    FastSphere& fast = frame.spheres[k];
    fast.vx = toCentre.x;
    fast.vy = toCentre.y;
    fast.vz = toCentre.z;
    // The dot product is rounded to float before it is widened; a pure double value could turn a
    // grazing hit into a miss.
    fast.k = double(sphere.radius) * sphere.radius - double(a);
    fast.cx = sphere.centre.x;
    fast.cy = sphere.centre.y;
    fast.cz = sphere.centre.z;
    fast.inverseRadius = float(1.0 / double(sphere.radius));
    fast.red = sphere.red;
    fast.green = sphere.green;
    fast.blue = sphere.blue;
    fast.bounds = BoundSphere(toCentre, a, sphere.radius);
    // Negated so that a NaN distance sets the flag as well.
    if (!(std::sqrt(double(a)) <= kDistanceLimit / 2.0)) frame.mayReachLimit = true;
  }
  frame.ox = origin.x;
  frame.oy = origin.y;
  frame.oz = origin.z;
  frame.lx = light.x;
  frame.ly = light.y;
  frame.lz = light.z;
  return frame;
}
