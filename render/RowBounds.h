#pragma once

#include <cstddef>
#include <cstdint>

#include "render/RayTable.h"
#include "render/RenderWindow.h"
#include "scene/Vector3.h"

// Where a sphere can be hit in the render window: an exact, conservative
// range of rows, and per row a range of columns. Every pixel outside them
// misses the sphere by the caster's own float arithmetic, so the fast cast may
// write it black without testing it. Worked out in double from the sphere's
// geometry and widened by more than every rounding of the cast can move an
// edge of its silhouette.
struct ColumnRange {
  std::int32_t first;  // first > last: no column of the row can hit
  std::int32_t last;
};

struct SphereBounds {
  Vector3 toCentre;     // the centre seen from the ray origin
  double reach;         // the radius, widened past every rounding
  std::int32_t bottom;  // rows bottom..top may hold hits; bottom > top: none
  std::int32_t top;
};

// `toCentre` is the centre minus the ray origin (VecSub, as the test forms it)
// and `a` its VecDot with itself.
SphereBounds BoundSphere(const Vector3& toCentre, float a, float radius);

// The columns of buffer row `row` that may hit, clipped to the render window.
ColumnRange SphereColumnsOfRow(const SphereBounds& bounds, std::int32_t row);

// The same for every row of the render window at once, in vector code, into
// columns[row - RenderWindow::kBottom]: equal to SphereColumnsOfRow row by
// row, which takes the same steps at one lane. The fast cast calls the
// vector code itself (RowBounds-inl.h), on its own instruction set; this is
// it on the CPU's best.
void SphereColumnsOfRows(const SphereBounds& bounds, ColumnRange* columns);

// What the vector code reads (RowBounds-inl.h).
namespace row_bounds {

inline constexpr double kDepth = RayTable::kScreenDistance;
inline constexpr double kCentreRow = RayTable::kRows / 2.0;
inline constexpr double kCentreColumn = RayTable::kColumns / 2.0;
inline constexpr std::size_t kRows = RenderWindow::kRows;

// Rows of room past the top row for the last vector's reach: vectors of 2048
// bits at most (checked where they are used). A row's columns have room of
// their own, the fast cast's kReach.
inline constexpr std::size_t kRowsPastTop = 2048 / 64 - 1;

// Per row of the render window, from the bottom: len and 1 / len, with room
// past the top row.
struct RowPlanes {
  double len[kRows + kRowsPastTop];
  double inverseLen[kRows + kRowsPastTop];
};

const RowPlanes& Planes();

}  // namespace row_bounds
