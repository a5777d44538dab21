#pragma once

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
// the run (division by zero). Out of line, so that its float-fault check
// follows the arithmetic it checks.
void VecNormalize(Vector3& v);
