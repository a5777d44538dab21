#pragma once

#include <cmath>

#include "platform/FloatFaults.h"
#include "scene/Vector3.h"

// Every result is worked out in double from the float operands and rounded to
// float where it is stored; inline because the caster calls them per pixel.

// out = a - b, written x, y, z.
inline void VecSub(const Vector3& a, const Vector3& b, Vector3& out) {
  out.x = float(double(a.x) - double(b.x));
  out.y = float(double(a.y) - double(b.y));
  out.z = float(double(a.z) - double(b.z));
}

// Summed in double, x product first, and rounded once.
inline float VecDot(const Vector3& a, const Vector3& b) {
  return float(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z);
}

// Scales v to unit length in place. The components are multiplied by the float
// reciprocal of the length, not divided by the length. The zero vector ends
// the run (division by zero).
inline void VecNormalize(Vector3& v) {
  const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
  const float inverse = float(1.0 / length);
  v.x = float(double(inverse) * v.x);
  v.y = float(double(inverse) * v.y);
  v.z = float(double(inverse) * v.z);
  platform::CheckFloatFaults();
}
