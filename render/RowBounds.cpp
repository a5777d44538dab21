// Compiled once for each instruction set Highway targets, and chosen at run
// time: the columns of every row of a sphere are worked out side by side.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "render/RowBounds.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// Highway's own header follows the target loop.
#include <hwy/highway.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "render/RayTable.h"
#include "render/RenderWindow.h"
#include "render/RowBounds.h"

// The rays of buffer row y lie in the plane through the origin spanned by
// e1 = (1, 0, 0) and e2 = (0, Y, D) / len, where Y = y - 240, D = 255 and
// len = sqrt(Y^2 + D^2): column x has the direction (X, Y, D) = X e1 + len e2,
// with X = x - 320. A ray can hit only if the sphere meets that plane and the
// ray's line passes within the circle it cuts.

#ifndef GLOWORBS_ROW_BOUNDS_ONCE
#define GLOWORBS_ROW_BOUNDS_ONCE
namespace row_bounds {

constexpr double kDepth = RayTable::kScreenDistance;
constexpr double kCentreRow = RayTable::kRows / 2.0;
constexpr double kCentreColumn = RayTable::kColumns / 2.0;
constexpr std::size_t kRows = RenderWindow::kTop - RenderWindow::kBottom + 1;

// Room past the top row for the last vector's reach: vectors of 2048 bits at
// most (checked where they are used).
constexpr std::size_t kReach = 2048 / 64 - 1;

// Per row of the render window, from the bottom: len and 1 / len, with room
// past the top row.
struct RowPlanes {
  double len[kRows + kReach];
  double inverseLen[kRows + kReach];
};

// Not inline, so that the sanitizer guards the table's bounds.
static const RowPlanes& Planes() {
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

// True when a quadratic's leading term is too small to bound its solutions.
inline bool Unbounded(double q2, double scale) { return q2 <= 1e-6 * scale; }

// Solves q2 t^2 + q1 t + q0 <= 0 for t, with q2 > 0; false if no t does.
inline bool Between(double q2, double q1, double q0, double& lo, double& hi) {
  const double disc = q1 * q1 - 4.0 * q2 * q0;
  if (disc < 0.0) return false;
  const double root = std::sqrt(disc);
  lo = (-q1 - root) / (2.0 * q2);
  hi = (-q1 + root) / (2.0 * q2);
  return true;
}

}  // namespace row_bounds
#endif  // GLOWORBS_ROW_BOUNDS_ONCE

HWY_BEFORE_NAMESPACE();
namespace row_bounds {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Each row's columns, as ColumnsOfRows says. Every lane takes the same steps
// in the same order as one row worked out alone would; lanes that end early
// carry harmless values on, so that no lane raises a flag.
void ColumnsOfRowsVector(const SphereBounds& bounds, ColumnRange* columns) {
  for (std::int32_t row = RenderWindow::kBottom; row <= RenderWindow::kTop; ++row)
    columns[row - RenderWindow::kBottom] = {1, 0};
  if (bounds.bottom > bounds.top) return;
#if HWY_HAVE_FLOAT64
  using D = hn::ScalableTag<double>;
  const D d;
  const hn::Rebind<std::int32_t, D> di;
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(d));
  static_assert(hn::MaxLanes(D()) - 1 <= kReach, "a vector reaches past the planes' room");
  const RowPlanes& planes = Planes();
  const Vector3& v = bounds.toCentre;
  const auto vx = hn::Set(d, double(v.x)), vy = hn::Set(d, double(v.y)),
             vz = hn::Set(d, double(v.z));
  const auto depth = hn::Set(d, kDepth), zero = hn::Zero(d), one = hn::Set(d, 1.0);
  const auto reach = hn::Set(d, bounds.reach);
  const auto left = hn::Set(d, double(RenderWindow::kLeft)),
             right = hn::Set(d, double(RenderWindow::kRight));
  HWY_ALIGN std::int32_t first[HWY_MAX_BYTES / sizeof(double)];
  HWY_ALIGN std::int32_t last[HWY_MAX_BYTES / sizeof(double)];
  for (std::int32_t row0 = bounds.bottom; row0 <= bounds.top; row0 += lanes) {
    const auto i = static_cast<std::size_t>(row0 - RenderWindow::kBottom);
    // Lanes past the top row take the vector's first row's plane, as lanes
    // past a span do in the fast cast: its steps raise no flag.
    const auto count = static_cast<std::size_t>(std::min(lanes, bounds.top - row0 + 1));
    const auto own = hn::FirstN(d, count);
    const auto bigY = hn::Sub(hn::Iota(d, double(row0)), hn::Set(d, kCentreRow));
    const auto len = hn::IfThenElse(own, hn::LoadU(d, planes.len + i), hn::Set(d, planes.len[i]));
    const auto inverseLen =
        hn::IfThenElse(own, hn::LoadU(d, planes.inverseLen + i), hn::Set(d, planes.inverseLen[i]));
    // The centre's distance from the row's plane, and the circle it cuts
    // there, about (qu, qw) in the plane's axes, of squared radius rc2.
    const auto h = hn::Mul(hn::Sub(hn::Mul(depth, vy), hn::Mul(bigY, vz)), inverseLen);
    const auto rc2 = hn::Sub(hn::Mul(reach, reach), hn::Mul(h, h));
    const auto qu = vx;
    const auto qw = hn::Mul(hn::Add(hn::Mul(bigY, vy), hn::Mul(depth, vz)), inverseLen);
    // The line of direction (t, 1) meets the circle where
    // (qw^2 - rc2) t^2 - 2 qu qw t + qu^2 - rc2 <= 0.
    const auto q2 = hn::Sub(hn::Mul(qw, qw), rc2);
    // The circle reaches round the origin's side: no finite bound, cast it all.
    const auto unbounded = hn::Le(q2, hn::Mul(hn::Set(d, 1e-6), hn::Add(hn::Mul(qw, qw), rc2)));
    const auto q1 = hn::Mul(hn::Mul(hn::Set(d, -2.0), qu), qw);
    const auto q0 = hn::Sub(hn::Mul(qu, qu), rc2);
    const auto safeQ2 = hn::IfThenElse(unbounded, one, q2);
    const auto disc = hn::Sub(hn::Mul(q1, q1), hn::Mul(hn::Mul(hn::Set(d, 4.0), safeQ2), q0));
    const auto root = hn::Sqrt(hn::Max(disc, zero));
    const auto twoQ2 = hn::Mul(hn::Set(d, 2.0), safeQ2);
    const auto t1 = hn::Div(hn::Sub(hn::Neg(q1), root), twoQ2);
    const auto t2 = hn::Div(hn::Add(hn::Neg(q1), root), twoQ2);
    const auto centre = hn::Set(d, kCentreColumn);
    const auto lo = hn::Sub(hn::Floor(hn::Add(centre, hn::Mul(len, t1))), one);
    const auto hi = hn::Add(hn::Ceil(hn::Add(centre, hn::Mul(len, t2))), one);
    const auto outside = hn::Lt(rc2, zero);
    const auto whole = hn::AndNot(outside, unbounded);
    const auto none =
        hn::Or(hn::Or(outside, hn::Lt(disc, zero)), hn::Or(hn::Lt(hi, left), hn::Gt(lo, right)));
    // Clipped to the window before they become integers.
    const auto clippedFrom = hn::Min(hn::Max(lo, left), right);
    const auto clippedTo = hn::Max(hn::Min(hi, right), left);
    const auto from = hn::IfThenElse(whole, left, hn::IfThenElse(none, one, clippedFrom));
    const auto to = hn::IfThenElse(whole, right, hn::IfThenElse(none, zero, clippedTo));
    hn::Store(hn::DemoteTo(di, from), di, first);
    hn::Store(hn::DemoteTo(di, to), di, last);
    for (std::size_t lane = 0; lane < count; ++lane) columns[i + lane] = {first[lane], last[lane]};
  }
#else
  for (std::int32_t row = bounds.bottom; row <= bounds.top; ++row)
    columns[row - RenderWindow::kBottom] = SphereColumnsOfRow(bounds, row);
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace row_bounds
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace row_bounds {
HWY_EXPORT(ColumnsOfRowsVector);
}  // namespace row_bounds

using row_bounds::Between;
using row_bounds::kCentreColumn;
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
  constexpr ColumnRange kWholeRow{RenderWindow::kLeft, RenderWindow::kRight};
  constexpr ColumnRange kNoColumns{1, 0};
  if (row < bounds.bottom || row > bounds.top) return kNoColumns;
  const Vector3& v = bounds.toCentre;
  const double bigY = double(row) - kCentreRow;
  const auto i = static_cast<std::size_t>(row - RenderWindow::kBottom);
  const double len = row_bounds::Planes().len[i];
  const double inverseLen = row_bounds::Planes().inverseLen[i];
  // Distance of the centre from the row's plane, and the circle it cuts there,
  // about (qu, qw) in the plane's axes, of squared radius rc2.
  const double h = (kDepth * v.y - bigY * v.z) * inverseLen;
  const double rc2 = bounds.reach * bounds.reach - h * h;
  if (rc2 < 0.0) return kNoColumns;
  const double qu = v.x;
  const double qw = (bigY * v.y + kDepth * v.z) * inverseLen;

  // The line of direction (t, 1) meets the circle where
  // (qw^2 - rc2) t^2 - 2 qu qw t + qu^2 - rc2 <= 0.
  const double q2 = qw * qw - rc2;
  // The circle reaches round the origin's side: no finite bound, cast it all.
  if (Unbounded(q2, qw * qw + rc2)) return kWholeRow;
  double t1 = 0, t2 = 0;
  if (!Between(q2, -2.0 * qu * qw, qu * qu - rc2, t1, t2)) return kNoColumns;
  const double lo = std::floor(kCentreColumn + len * t1) - 1.0;
  const double hi = std::ceil(kCentreColumn + len * t2) + 1.0;
  if (hi < RenderWindow::kLeft || lo > RenderWindow::kRight) return kNoColumns;
  return {static_cast<std::int32_t>(std::max<double>(lo, RenderWindow::kLeft)),
          static_cast<std::int32_t>(std::min<double>(hi, RenderWindow::kRight))};
}

void SphereColumnsOfRows(const SphereBounds& bounds, ColumnRange* columns) {
  // Named unqualified: with one target the dispatch is HWY_NAMESPACE::name.
  using namespace row_bounds;
  HWY_DYNAMIC_DISPATCH(ColumnsOfRowsVector)(bounds, columns);
}
#endif  // HWY_ONCE
