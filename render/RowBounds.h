#pragma once

#include <cstdint>

#include "scene/Vector3.h"

// Where a sphere can be hit along one row of the render window: an exact,
// conservative column range. Every column outside it misses the sphere by
// the caster's own float arithmetic, so the fast cast may write it black
// without testing it. Worked out in double from the sphere's geometry and
// widened by more than every rounding of the cast can move an edge.
struct ColumnRange {
  std::int32_t first;  // first > last: no column of the row can hit
  std::int32_t last;
};

// `toCentre` is the sphere's centre seen from the ray origin (VecSub, as the
// test forms it), `a` its VecDot with itself, `row` a buffer row. The range is
// clipped to the render window.
ColumnRange SphereColumns(const Vector3& toCentre, float a, float radius, std::int32_t row);
