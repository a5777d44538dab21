// Compiled once for each instruction set Highway targets, and chosen at run
// time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "render/CastFast.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// Highway's own header follows the target loop.
#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/FloatFaults.h"
#include "render/CastFast.h"
#include "render/CastPlain.h"
#include "render/CastRecord.h"
#include "render/FastFrame.h"
#include "render/RenderWindow.h"
#include "render/RowBounds.h"
#include "render/RowRuns.h"

// Each expression keeps the plain cast's order of operations. A fused
// multiply-add appears only where its product is of two floats, which double
// holds exactly, so fusing changes no result; a step that is one operation on
// float values and is rounded to float is done in float, which gives the same.

HWY_BEFORE_NAMESPACE();
namespace fast_cast {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_HAVE_FLOAT64

using D = hn::ScalableTag<double>;
using DF = hn::Rebind<float, D>;
using DI = hn::Rebind<std::int32_t, D>;
using DU = hn::Rebind<std::uint32_t, D>;
using VD = hn::Vec<D>;
using VF = hn::Vec<DF>;

// A vector's hit mask is one 64-bit word (TestSphere), and a row's room
// reaches 64 columns past the window (RowValues): at most 64 lanes.
static_assert(hn::MaxLanes(D()) <= 64, "more lanes than a mask word holds");
// LoadInterleaved3 reads the ray table as one stream of floats: x, y and z of
// each direction in turn, nothing between them.
static_assert(sizeof(Vector3) == 3 * sizeof(float) && offsetof(Vector3, y) == sizeof(float) &&
                  offsetof(Vector3, z) == 2 * sizeof(float),
              "a direction is not three floats in a row");

// One row's working values, by column: the rays' directions; per sphere b
// and d as the plain test rounds them; then for every hit the point, the
// normal, the reciprocal of the distance to the light and the cosine. Room
// past the window's right edge for the last vector.
constexpr std::int32_t kRowRoom = RenderWindow::kRight + 1 + 64;
struct RowValues {
  HWY_ALIGN double dx[kRowRoom], dy[kRowRoom], dz[kRowRoom];  // the rays, float values
  HWY_ALIGN double b[3][kRowRoom];                            // float values
  HWY_ALIGN float d[3][kRowRoom];
  HWY_ALIGN float px[kRowRoom], py[kRowRoom], pz[kRowRoom];
  HWY_ALIGN double nx[kRowRoom], ny[kRowRoom], nz[kRowRoom];  // float values
  HWY_ALIGN float inverseLength[kRowRoom];
  HWY_ALIGN float cosine[kRowRoom];
};

// A cosine up to this gives no channel above 255 * 1.0019 < 255.5; beyond
// it (or not a number) the plain cast decides.
constexpr float kMostCosine = 1.0019f;

HWY_INLINE const float* Components(const Vector3* directions, std::int32_t x) {
  return &directions[x].x;
}

// The ray test of sphere `s` over columns first..last of a row: the
// directions, b and d into `v`, the passing columns into `hits`.
void TestSphere(const Vector3* directions, const FastSphere& s, int sphere, ColumnRange columns,
                RowValues& v, RowColumns& hits) {
  const D dd;
  const DF df;
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(dd));
  const VD vx = hn::Set(dd, s.vx), vy = hn::Set(dd, s.vy), vz = hn::Set(dd, s.vz);
  const VD k = hn::Set(dd, s.k);
  const VF zero = hn::Zero(df);
  for (std::int32_t x0 = columns.first; x0 <= columns.last; x0 += lanes) {
    VF fx, fy, fz;
    hn::LoadInterleaved3(df, Components(directions, x0), fx, fy, fz);
    const VD dx = hn::PromoteTo(dd, fx), dy = hn::PromoteTo(dd, fy), dz = hn::PromoteTo(dd, fz);
    const VF bf = hn::DemoteTo(df, hn::MulAdd(vz, dz, hn::MulAdd(vy, dy, hn::Mul(vx, dx))));
    const VD bd = hn::PromoteTo(dd, bf);
    const VF dfv = hn::DemoteTo(df, hn::MulAdd(bd, bd, k));
    hn::StoreU(dx, dd, v.dx + x0);
    hn::StoreU(dy, dd, v.dy + x0);
    hn::StoreU(dz, dd, v.dz + x0);
    hn::StoreU(bd, dd, v.b[sphere] + x0);
    hn::StoreU(dfv, df, v.d[sphere] + x0);
    const auto hit = hn::And(hn::Ge(bf, zero), hn::Ge(dfv, zero));
    std::uint8_t bytes[8];
    const std::size_t written = hn::StoreMaskBits(df, hit, bytes);
    // Byte by byte: a wide load of narrow stores would wait for them.
    std::uint64_t bits = bytes[0];
    for (std::size_t i = 1; i < written; ++i) bits |= std::uint64_t{bytes[i]} << (8 * i);
    const std::int32_t open = columns.last - x0 + 1;
    if (open < 64) bits &= (std::uint64_t{1} << open) - 1;
    AddColumns(hits, x0, bits);
  }
}

// A row's runs are shaded in short passes, each over every run of the row
// before the next begins: the vectors of a pass do not wait on one another,
// and each is short enough that many of them are in flight at once, so
// their square roots, divisions and conversions overlap. The runs come in
// ascending order of columns. The last vector of a run reaches past it:
// there the first pass repeats the vector's first column, so that those
// lanes raise no flag the plain cast would not, and a later run's first pass
// may overwrite them with its own hits; either way the later passes find a
// hit's values there, and a later run's passes overwrite what an earlier
// run's passes leave in its columns.

// The near root and the hit point. False if a distance reaches the limit:
// the plain cast passes that sphere over.
bool FindPoints(const FastFrame& f, const ColumnRun& run, RowValues& v) {
  const D dd;
  const DF df;
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(dd));
  const VD ox = hn::Set(dd, f.ox), oy = hn::Set(dd, f.oy), oz = hn::Set(dd, f.oz);
  const VF limit = hn::Set(df, kDistanceLimit);
  const double* b = v.b[run.sphere];
  const float* d = v.d[run.sphere];
  for (std::int32_t x = run.first; x <= run.last; x += lanes) {
    VD dx = hn::LoadU(dd, v.dx + x), dy = hn::LoadU(dd, v.dy + x), dz = hn::LoadU(dd, v.dz + x);
    VD bd = hn::LoadU(dd, b + x);
    VF dfv = hn::LoadU(df, d + x);
    const std::int32_t count = run.last - x + 1;
    if (count < lanes) {
      const auto own = hn::FirstN(dd, static_cast<std::size_t>(count));
      dx = hn::IfThenElse(own, dx, hn::Set(dd, v.dx[x]));
      dy = hn::IfThenElse(own, dy, hn::Set(dd, v.dy[x]));
      dz = hn::IfThenElse(own, dz, hn::Set(dd, v.dz[x]));
      bd = hn::IfThenElse(own, bd, hn::Set(dd, b[x]));
      dfv = hn::IfThenElse(hn::FirstN(df, static_cast<std::size_t>(count)), dfv, hn::Set(df, d[x]));
    }
    const VF distance = hn::DemoteTo(df, hn::Sub(bd, hn::Sqrt(hn::PromoteTo(dd, dfv))));
    if (!hn::AllTrue(df, hn::Lt(distance, limit))) return false;
    const VD t = hn::PromoteTo(dd, distance);
    const VF px = hn::DemoteTo(df, hn::MulAdd(dx, t, ox));
    const VF py = hn::DemoteTo(df, hn::MulAdd(dy, t, oy));
    const VF pz = hn::DemoteTo(df, hn::MulAdd(dz, t, oz));
    hn::StoreU(px, df, v.px + x);
    hn::StoreU(py, df, v.py + x);
    hn::StoreU(pz, df, v.pz + x);
  }
  return true;
}

// The normal, (point - centre) * float(1 / radius), not normalised again.
void FindNormals(const FastSphere& s, const ColumnRun& run, RowValues& v) {
  const D dd;
  const DF df;
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(dd));
  const VD cx = hn::Set(dd, s.cx), cy = hn::Set(dd, s.cy), cz = hn::Set(dd, s.cz);
  const VD inverseRadius = hn::Set(dd, s.inverseRadius);
  for (std::int32_t x = run.first; x <= run.last; x += lanes) {
    auto normal = [&](VF p, VD c) {
      return hn::PromoteTo(
          dd, hn::DemoteTo(df, hn::Mul(hn::Sub(hn::PromoteTo(dd, p), c), inverseRadius)));
    };
    hn::StoreU(normal(hn::LoadU(df, v.px + x), cx), dd, v.nx + x);
    hn::StoreU(normal(hn::LoadU(df, v.py + x), cy), dd, v.ny + x);
    hn::StoreU(normal(hn::LoadU(df, v.pz + x), cz), dd, v.nz + x);
  }
}

// A component of the vector from a hit point to the light. light - point
// is one float subtraction: done in float, it rounds alike.
HWY_INLINE VF ToLight(double light, const float* point) {
  const DF df;
  return hn::Sub(hn::Set(df, static_cast<float>(light)), hn::LoadU(df, point));
}

// The float reciprocal of the distance to the light.
void FindInverseLengths(const FastFrame& f, const ColumnRun& run, RowValues& v) {
  const D dd;
  const DF df;
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(dd));
  const VD one = hn::Set(dd, 1.0);
  for (std::int32_t x = run.first; x <= run.last; x += lanes) {
    const VD tx = hn::PromoteTo(dd, ToLight(f.lx, v.px + x));
    const VD ty = hn::PromoteTo(dd, ToLight(f.ly, v.py + x));
    const VD tz = hn::PromoteTo(dd, ToLight(f.lz, v.pz + x));
    const VD squared = hn::MulAdd(tz, tz, hn::MulAdd(ty, ty, hn::Mul(tx, tx)));
    hn::StoreU(hn::DemoteTo(df, hn::Div(one, hn::Sqrt(squared))), df, v.inverseLength + x);
  }
}

// The cosine between the normal and the vector towards the light scaled by
// that reciprocal. False if a cosine leaves the range where no channel can
// pass 255.
bool FindCosines(const FastFrame& f, const ColumnRun& run, RowValues& v) {
  const D dd;
  const DF df;
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(dd));
  const VF mostCosine = hn::Set(df, kMostCosine);
  auto inRange = hn::FirstN(df, static_cast<std::size_t>(lanes));
  for (std::int32_t x = run.first; x <= run.last; x += lanes) {
    const VF inverseLength = hn::LoadU(df, v.inverseLength + x);
    const VD ux = hn::PromoteTo(dd, hn::Mul(inverseLength, ToLight(f.lx, v.px + x)));
    const VD uy = hn::PromoteTo(dd, hn::Mul(inverseLength, ToLight(f.ly, v.py + x)));
    const VD uz = hn::PromoteTo(dd, hn::Mul(inverseLength, ToLight(f.lz, v.pz + x)));
    const VF cosine = hn::DemoteTo(
        df,
        hn::MulAdd(hn::LoadU(dd, v.nz + x), uz,
                   hn::MulAdd(hn::LoadU(dd, v.ny + x), uy, hn::Mul(hn::LoadU(dd, v.nx + x), ux))));
    inRange = hn::And(inRange, hn::Le(cosine, mostCosine));
    hn::StoreU(cosine, df, v.cosine + x);
  }
  return hn::AllTrue(df, inRange);
}

// The pixels of the run's own columns: the channels scaled by the cosine
// (clamped at 0), rounded half to even and packed as 0x00RRGGBB (every value
// a whole number below 2^24, so the sums are exact).
void WritePixels(const FastSphere& s, const ColumnRun& run, const RowValues& v,
                 std::uint32_t* row) {
  const D dd;
  const DF df;
  const DI di;
  const DU du;
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(dd));
  const VF zero = hn::Zero(df);
  const VD red = hn::Set(dd, s.red), green = hn::Set(dd, s.green), blue = hn::Set(dd, s.blue);
  const VD redPlace = hn::Set(dd, 65536.0), greenPlace = hn::Set(dd, 256.0);
  for (std::int32_t x = run.first; x <= run.last; x += lanes) {
    const VD lit = hn::PromoteTo(dd, hn::Max(hn::LoadU(df, v.cosine + x), zero));
    const VD packed = hn::MulAdd(
        hn::Round(hn::Mul(red, lit)), redPlace,
        hn::MulAdd(hn::Round(hn::Mul(green, lit)), greenPlace, hn::Round(hn::Mul(blue, lit))));
    const auto pixels = hn::BitCast(du, hn::DemoteTo(di, packed));
    const std::int32_t count = run.last - x + 1;
    if (count >= lanes)
      hn::StoreU(pixels, du, row + x);
    else
      hn::BlendedStore(pixels, hn::FirstN(du, static_cast<std::size_t>(count)), du, row + x);
  }
}

// The misses of a row: blue, green and red become 0, the reserved byte stays.
void BlackenRow(std::uint32_t* row) {
  const hn::ScalableTag<std::uint32_t> du;
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(du));
  const auto keep = hn::Set(du, 0xff000000u);
  std::int32_t x = RenderWindow::kLeft;
  for (; x + lanes - 1 <= RenderWindow::kRight; x += lanes)
    hn::StoreU(hn::And(hn::LoadU(du, row + x), keep), du, row + x);
  // The last columns one at a time (the buffer may end with the window),
  // copied as bytes: the buffer holds PixelQuads.
  for (; x <= RenderWindow::kRight; ++x) {
    std::uint32_t pixel;
    std::memcpy(&pixel, row + x, sizeof pixel);
    pixel &= 0xff000000u;
    std::memcpy(row + x, &pixel, sizeof pixel);
  }
}

// Casts the frame; false if the plain cast must cast it again.
bool CastVector(const RayTable& table, PixelBuffer& buffer, const FastFrame& frame) {
  RowValues values;
  ColumnRun runs[kMostRuns];
  ColumnRange columns[3][RenderWindow::kTop - RenderWindow::kBottom + 1];
  for (int k = 0; k < frame.count; ++k) SphereColumnsOfRows(frame.spheres[k].bounds, columns[k]);
  const auto width = static_cast<std::size_t>(buffer.width);
  for (std::int32_t y = RenderWindow::kBottom; y <= RenderWindow::kTop; ++y) {
    // PixelQuad is four bytes in the order of a little-endian 0x00RRGGBB.
    auto* row =
        reinterpret_cast<std::uint32_t*>(&buffer.pixels[static_cast<std::size_t>(y) * width]);
    const Vector3* directions = &table.directions[static_cast<std::size_t>(y) * RayTable::kColumns];
    RowColumns hits[3];
    for (int k = 0; k < frame.count; ++k)
      TestSphere(directions, frame.spheres[k], k, columns[k][y - RenderWindow::kBottom], values,
                 hits[k]);
    BlackenRow(row);
    const int count = ResolveRuns(hits, frame.count, runs);
    std::sort(runs, runs + count,
              [](const ColumnRun& p, const ColumnRun& q) { return p.first < q.first; });
    for (int r = 0; r < count; ++r)
      if (!FindPoints(frame, runs[r], values)) return false;
    for (int r = 0; r < count; ++r) FindNormals(frame.spheres[runs[r].sphere], runs[r], values);
    for (int r = 0; r < count; ++r) FindInverseLengths(frame, runs[r], values);
    for (int r = 0; r < count; ++r)
      if (!FindCosines(frame, runs[r], values)) return false;
    // Pixels are written only once every distance and cosine of the row is
    // known to be in range, so that a frame cast again by the plain cast
    // finds the reserved bytes of its misses as they were.
    for (int r = 0; r < count; ++r)
      WritePixels(frame.spheres[runs[r].sphere], runs[r], values, row);
  }
  return !platform::FloatFaultsRaised();
}

#endif  // HWY_HAVE_FLOAT64

void CastFrameVector(const RayTable& table, Ray& camera, PixelBuffer& buffer,
                     const SphereTable& spheres, std::int16_t highest, const Vector3& light) {
#if HWY_HAVE_FLOAT64
  platform::ClearFloatFaults();
  CheckCastBounds(table, buffer, highest);
  const FastFrame frame = PrepareFastFrame(camera.origin, spheres, highest, light);
  if (CastVector(table, buffer, frame)) {
    RecordFastCast(HWY_TARGET);
    camera.direction = table.directions[std::size_t{RenderWindow::kTop} * RayTable::kColumns +
                                        RenderWindow::kRight];
    return;
  }
#endif
  // A frame the vector code could not vouch for is cast again, every window
  // pixel, so that the plain cast reports the first fault in its own order
  // or finds none and leaves its own bytes; without double lanes it is the
  // plain cast's from the start.
  CastFramePlain(table, camera, buffer, spheres, highest, light);
}

}  // namespace HWY_NAMESPACE
}  // namespace fast_cast
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fast_cast {
HWY_EXPORT(CastFrameVector);
}  // namespace fast_cast

static_assert((HWY_TARGETS & ~std::int64_t{GLOW_VECTOR_TARGETS}) == 0,
              "Highway would compile an instruction set outside GLOW_VECTOR_TARGETS");

std::int64_t FastCastTargetsBuilt() { return HWY_TARGETS; }

void CastFrameFast(const RayTable& table, Ray& camera, PixelBuffer& buffer,
                   const SphereTable& spheres, std::int16_t highest, const Vector3& light) {
  HWY_DYNAMIC_DISPATCH(fast_cast::CastFrameVector)(table, camera, buffer, spheres, highest, light);
}
#endif  // HWY_ONCE
