#include "render/RowBounds.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "render/RayTable.h"
#include "render/RenderWindow.h"

// The rays of buffer row y lie in the plane through the origin spanned by
// e1 = (1, 0, 0) and e2 = (0, Y, D) / len, where Y = y - 240, D = 255 and
// len = sqrt(Y^2 + D^2): column x has the direction (X, Y, D) = X e1 + len e2,
// with X = x - 320. A ray can hit only if the sphere meets that plane and the
// ray's line passes within the circle it cuts.

namespace {

constexpr double kDepth = RayTable::kScreenDistance;
constexpr double kCentreRow = RayTable::kRows / 2.0;
constexpr double kCentreColumn = RayTable::kColumns / 2.0;
constexpr ColumnRange kWholeRow{RenderWindow::kLeft, RenderWindow::kRight};
constexpr ColumnRange kNoColumns{1, 0};

// Per row of the render window: len and 1 / len.
struct RowPlane {
  double len;
  double inverseLen;
};

const std::array<RowPlane, RenderWindow::kTop - RenderWindow::kBottom + 1>& RowPlanes() {
  static const auto planes = [] {
    std::array<RowPlane, RenderWindow::kTop - RenderWindow::kBottom + 1> all{};
    for (std::size_t i = 0; i < all.size(); ++i) {
      const double bigY = double(RenderWindow::kBottom) + double(i) - kCentreRow;
      all[i].len = std::sqrt(bigY * bigY + kDepth * kDepth);
      all[i].inverseLen = 1.0 / all[i].len;
    }
    return all;
  }();
  return planes;
}

// Solves q2 t^2 + q1 t + q0 <= 0 for t, with q2 > 0; false if no t does.
bool Between(double q2, double q1, double q0, double& lo, double& hi) {
  const double disc = q1 * q1 - 4.0 * q2 * q0;
  if (disc < 0.0) return false;
  const double root = std::sqrt(disc);
  lo = (-q1 - root) / (2.0 * q2);
  hi = (-q1 + root) / (2.0 * q2);
  return true;
}

// True when a quadratic's leading term is too small to bound its solutions.
bool Unbounded(double q2, double scale) { return q2 <= 1e-6 * scale; }

}  // namespace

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

ColumnRange SphereColumns(const SphereBounds& bounds, std::int32_t row) {
  if (row < bounds.bottom || row > bounds.top) return kNoColumns;
  const Vector3& v = bounds.toCentre;
  const double bigY = double(row) - kCentreRow;
  const RowPlane& plane = RowPlanes()[static_cast<std::size_t>(row - RenderWindow::kBottom)];
  const double len = plane.len;
  // Distance of the centre from the row's plane, and the circle it cuts there,
  // about (qu, qw) in the plane's axes, of squared radius rc2.
  const double h = (kDepth * v.y - bigY * v.z) * plane.inverseLen;
  const double rc2 = bounds.reach * bounds.reach - h * h;
  if (rc2 < 0.0) return kNoColumns;
  const double qu = v.x;
  const double qw = (bigY * v.y + kDepth * v.z) * plane.inverseLen;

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
