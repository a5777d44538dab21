// Compiled once for each instruction set Highway targets, and chosen at run
// time: the columns of every row of a sphere are worked out side by side
// (RowBounds-inl.h); the rows a sphere can reach, once a frame.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "render/RowBounds.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// Highway's own header follows the target loop.
#include <hwy/highway.h>

#include <algorithm>
#include <cmath>

#include "render/RenderWindow.h"
#include "render/RowBounds.h"

// The vector code, for each instruction set.
#include "render/RowBounds-inl.h"

#if HWY_ONCE
namespace row_bounds {

HWY_EXPORT(ColumnsOfRows);

// Not inline, so that the sanitizer guards the table's bounds.
const RowPlanes& Planes() {
  static const RowPlanes planes = [] {
    RowPlanes all{};
    for (std::size_t i = 0; i < kRows; ++i) {
      const double bigY = double(RenderWindow::kBottom) + double(i) - kCentreRow;
      all.len[i] = std::sqrt(bigY * bigY + kDepth * kDepth);
      all.inverseLen[i] = 1.0 / all.len[i];
    }
    return all;
  }();
  return planes;
}

namespace {

// True when a quadratic's leading term is too small to bound its solutions.
bool Unbounded(double q2, double scale) { return q2 <= 1e-6 * scale; }

// Solves q2 t^2 + q1 t + q0 <= 0 for t, with q2 > 0; false if no t does.
bool Between(double q2, double q1, double q0, double& lo, double& hi) {
  const double disc = q1 * q1 - 4.0 * q2 * q0;
  if (disc < 0.0) return false;
  const double root = std::sqrt(disc);
  lo = (-q1 - root) / (2.0 * q2);
  hi = (-q1 + root) / (2.0 * q2);
  return true;
}

}  // namespace
}  // namespace row_bounds

using row_bounds::Between;
using row_bounds::kCentreRow;
using row_bounds::kDepth;
using row_bounds::Unbounded;

SphereBounds BoundSphere(const Vector3& toCentre, float a, float radius) {
  const double r = radius;
  // How far the tested d can stray from the exact squared half-chord: the
  // roundings of a, b, b * b and of the float ray directions, each a few parts
  // in 2^24 of a + r^2. As a distance from the silhouette (d = r^2 - dist^2),
  // widened generously.
  const double dError = 1e-6 * (double(a) + r * r);
  const double reach = r + dError / (2.0 * r) + 1e-3 * r + 0.05;
  SphereBounds bounds{toCentre, reach, RenderWindow::kBottom, RenderWindow::kTop};

  // Rows whose plane passes within reach of the centre:
  // (D vy - Y vz)^2 <= reach^2 (Y^2 + D^2).
  const double vy = toCentre.y, vz = toCentre.z;
  const double reach2 = reach * reach;
  const double q2 = vz * vz - reach2;
  if (Unbounded(q2, vz * vz + reach2)) return bounds;
  double lo = 0, hi = 0;
  if (!Between(q2, -2.0 * kDepth * vy * vz, kDepth * kDepth * (vy * vy - reach2), lo, hi)) {
    bounds.bottom = 1;
    bounds.top = 0;
    return bounds;
  }
  bounds.bottom = static_cast<std::int32_t>(std::clamp(std::floor(kCentreRow + lo) - 1.0,
                                                       double(RenderWindow::kBottom),
                                                       double(RenderWindow::kTop + 1)));
  bounds.top = static_cast<std::int32_t>(std::clamp(std::ceil(kCentreRow + hi) + 1.0,
                                                    double(RenderWindow::kBottom - 1),
                                                    double(RenderWindow::kTop)));
  return bounds;
}

ColumnRange SphereColumnsOfRow(const SphereBounds& bounds, std::int32_t row) {
  // Named unqualified: the dispatch is HWY_NAMESPACE::name.
  using namespace row_bounds;
  return HWY_STATIC_DISPATCH(ColumnsOfRow)(bounds, row);
}

void SphereColumnsOfRows(const SphereBounds& bounds, ColumnRange* columns) {
  // Named unqualified: with one target the dispatch is HWY_NAMESPACE::name.
  using namespace row_bounds;
  HWY_DYNAMIC_DISPATCH(ColumnsOfRows)(bounds, columns);
}
#endif  // HWY_ONCE
