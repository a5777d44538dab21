#include "render/RowBounds.h"

#include <algorithm>
#include <cmath>

#include "render/RayTable.h"
#include "render/RenderWindow.h"

namespace {
constexpr ColumnRange kWholeRow{RenderWindow::kLeft, RenderWindow::kRight};
constexpr ColumnRange kNone{1, 0};
}  // namespace

ColumnRange SphereColumns(const Vector3& toCentre, float a, float radius, std::int32_t row) {
  // The rays of a row lie in the plane through the origin spanned by
  // e1 = (1, 0, 0) and e2 = (0, Y, 255) / len: pixel column x has the direction
  // (X, Y, 255) = X e1 + len e2, with X = x - 320 and Y = row - 240.
  const double r = radius;
  // How far the tested d can stray from the exact squared half-chord: rounding
  // of a, b, b * b and the float ray directions, each a few parts in 2^24 of
  // a + r * r. Turned into a distance from the silhouette (d = r^2 - dist^2)
  // and widened generously.
  const double dError = 1e-6 * (double(a) + r * r);
  const double reach = r + dError / (2.0 * r) + 1e-3 * r + 0.05;

  const double bigY = double(row) - RayTable::kRows / 2;
  const double depth = RayTable::kScreenDistance;
  const double len = std::sqrt(bigY * bigY + depth * depth);
  // Distance of the centre from the row's plane.
  const double h = (depth * toCentre.y - bigY * toCentre.z) / len;
  if (std::fabs(h) > reach) return kNone;

  // The sphere meets the plane in a circle about (qu, qw), radius rc.
  const double qu = toCentre.x;
  const double qw = (bigY * toCentre.y + depth * toCentre.z) / len;
  const double rc2 = reach * reach - h * h;

  // The line of direction (t, 1) meets the circle where
  // (qw^2 - rc^2) t^2 - 2 qu qw t + qu^2 - rc^2 <= 0.
  const double qa = qw * qw - rc2;
  // The circle reaches round the origin's side: no finite bound, cast it all.
  if (qa <= 1e-6 * (qw * qw + rc2)) return kWholeRow;
  const double qb = -2.0 * qu * qw;
  const double qc = qu * qu - rc2;
  const double disc = qb * qb - 4.0 * qa * qc;
  if (disc < 0.0) return kNone;
  const double root = std::sqrt(disc);
  const double t1 = (-qb - root) / (2.0 * qa);
  const double t2 = (-qb + root) / (2.0 * qa);
  const double centreColumn = RayTable::kColumns / 2;
  const double lo = std::floor(centreColumn + len * t1) - 1.0;
  const double hi = std::ceil(centreColumn + len * t2) + 1.0;
  if (hi < RenderWindow::kLeft || lo > RenderWindow::kRight) return kNone;
  return {static_cast<std::int32_t>(std::max<double>(lo, RenderWindow::kLeft)),
          static_cast<std::int32_t>(std::min<double>(hi, RenderWindow::kRight))};
}
