// The columns of a sphere's rows in vector code, for each instruction set:
// included under the target loop of the code that calls it, so that the
// caller, already compiled for one, calls it on the same one.

// Highway's per-target include guard: once for each target.
#if defined(GLOWORBS_RENDER_ROW_BOUNDS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef GLOWORBS_RENDER_ROW_BOUNDS_INL_H_
#undef GLOWORBS_RENDER_ROW_BOUNDS_INL_H_
#else
#define GLOWORBS_RENDER_ROW_BOUNDS_INL_H_
#endif

#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "render/RenderWindow.h"
#include "render/RowBounds.h"

HWY_BEFORE_NAMESPACE();
namespace row_bounds {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The rays of buffer row y lie in the plane through the origin spanned by
// e1 = (1, 0, 0) and e2 = (0, Y, D) / len, where Y = y - 240, D = 255 and
// len = sqrt(Y^2 + D^2): column x has the direction (X, Y, D) = X e1 + len e2,
// with X = x - 320. A ray can hit only if the sphere meets that plane and the
// ray's line passes within the circle it cuts.

#if !HWY_HAVE_FLOAT64
#error "the row bounds are worked out in double lanes"
#endif

// The columns of rows first..last, all within the sphere's rows, into
// columns[row - first], as many rows at once as `d` has lanes. Every lane
// takes the same steps in the same order, so that one row comes out the
// same whichever lane and vector width works it out; lanes that end early
// carry harmless values on, so that no lane raises a flag.
template <class D>
HWY_INLINE void ColumnsOfRowsIn(D d, const SphereBounds& bounds, std::int32_t first,
                                std::int32_t last, ColumnRange* columns) {
  const hn::Rebind<std::int32_t, D> di;
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(d));
  static_assert(hn::MaxLanes(D()) - 1 <= kRowsPastTop, "a vector reaches past the planes' room");
  const RowPlanes& planes = Planes();
  const Vector3& v = bounds.toCentre;
  const auto vx = hn::Set(d, double(v.x)), vy = hn::Set(d, double(v.y)),
             vz = hn::Set(d, double(v.z));
  const auto depth = hn::Set(d, kDepth), zero = hn::Zero(d), one = hn::Set(d, 1.0);
  const auto reach = hn::Set(d, bounds.reach);
  const auto left = hn::Set(d, double(RenderWindow::kLeft)),
             right = hn::Set(d, double(RenderWindow::kRight));
  HWY_ALIGN std::int32_t from[HWY_MAX_BYTES / sizeof(double)];
  HWY_ALIGN std::int32_t to[HWY_MAX_BYTES / sizeof(double)];
  for (std::int32_t row0 = first; row0 <= last; row0 += lanes) {
    const auto i = static_cast<std::size_t>(row0 - RenderWindow::kBottom);
    // Lanes past the last row take the vector's first row's plane, as lanes
    // past a span do in the fast cast: its steps raise no flag.
    const auto count = static_cast<std::size_t>(std::min(lanes, last - row0 + 1));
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
    hn::Store(hn::DemoteTo(di, hn::IfThenElse(whole, left, hn::IfThenElse(none, one, clippedFrom))),
              di, from);
    hn::Store(hn::DemoteTo(di, hn::IfThenElse(whole, right, hn::IfThenElse(none, zero, clippedTo))),
              di, to);
    for (std::size_t lane = 0; lane < count; ++lane)
      columns[static_cast<std::size_t>(row0 - first) + lane] = {from[lane], to[lane]};
  }
}

// Every row's columns (SphereColumnsOfRows), the rows side by side.
inline void ColumnsOfRows(const SphereBounds& bounds, ColumnRange* columns) {
  for (std::size_t i = 0; i < kRows; ++i) columns[i] = {1, 0};
  if (bounds.bottom > bounds.top) return;
  ColumnsOfRowsIn(hn::ScalableTag<double>(), bounds, bounds.bottom, bounds.top,
                  columns + (bounds.bottom - RenderWindow::kBottom));
}

// One row's columns (SphereColumnsOfRow): the same steps at one lane.
inline ColumnRange ColumnsOfRow(const SphereBounds& bounds, std::int32_t row) {
  ColumnRange columns{1, 0};
  if (row >= bounds.bottom && row <= bounds.top)
    ColumnsOfRowsIn(hn::CappedTag<double, 1>(), bounds, row, row, &columns);
  return columns;
}

}  // namespace HWY_NAMESPACE
}  // namespace row_bounds
HWY_AFTER_NAMESPACE();

#endif  // GLOWORBS_RENDER_ROW_BOUNDS_INL_H_
