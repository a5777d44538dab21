#include "render/CastFast.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "platform/FloatFaults.h"
#include "platform/RunTimeError.h"
#include "render/CastFrame.h"
#include "render/RenderWindow.h"
#include "render/RowBounds.h"
#include "scene/VectorOps.h"

// Each row in two passes. The search runs four rays at a time over the columns
// where some sphere may be hit and collects the rays that took a sphere; the
// shading then runs four of those at a time, so no lane shades a miss. Every
// value the plain cast stores as a float is rounded to float here at the same
// point (ToFloat), and each expression keeps the plain cast's order.

namespace {

constexpr int kLanes = kFastCastLanes;
constexpr std::int32_t kWidth = RenderWindow::kRight - RenderWindow::kLeft + 1;
// Room for the last group of a row to run past the window's right edge.
constexpr std::int32_t kRowSpan = kWidth + kLanes;
constexpr std::uint32_t kReservedOnly = 0xff000000u;
// Groups of four rays searched side by side.
constexpr std::size_t kSearchGroups = static_cast<std::size_t>(kFastCastSearchGroups);

// What a sphere contributes to every ray of a frame, worked out once.
struct SphereFrame {
  __m256d vx, vy, vz;  // centre - camera origin, as the test forms it
  __m256d k;           // radius * radius - a, in double as the test leaves it
};

// Per sphere, the shading's constants, one array per quantity so that a lane
// picks its sphere's value by index.
struct ShadeTables {
  alignas(32) double cx[4], cy[4], cz[4];  // the centre
  alignas(32) double inverse[4];           // float(1 / radius)
  alignas(32) double red[4], green[4], blue[4];
};

// The rays of a frame that took a sphere, packed together: at most every
// pixel of the render window, and room for the last groups to run over.
constexpr std::int32_t kMostHits =
    kWidth * (RenderWindow::kTop - RenderWindow::kBottom + 1) + 4 * kLanes;
struct FrameHits {
  std::int32_t count = 0;
  alignas(32) std::int32_t at[kMostHits];  // index into the pixel buffer
  alignas(32) float sphere[kMostHits];     // 0, 1 or 2
  alignas(32) float distance[kMostHits];
  alignas(32) float dx[kMostHits], dy[kMostHits], dz[kMostHits];
  alignas(32) std::uint32_t pixel[kMostHits];
};

// Kept for the whole run, so that a frame allocates nothing.
FrameHits g_hits;

inline __m256d Broadcast(float value) { return _mm256_set1_pd(double(value)); }

// Rounds each lane to float and back: where the plain cast stores a float.
inline __m256d ToFloat(__m256d value) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(value)); }

inline __m256d Blend(__m256d otherwise, __m256d then, __m256d mask) {
  return _mm256_blendv_pd(otherwise, then, mask);
}

// a.x b.x + a.y b.y + a.z b.z, summed in this order, rounded to float.
inline __m256d Dot(__m256d ax, __m256d ay, __m256d az, __m256d bx, __m256d by, __m256d bz) {
  return ToFloat(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(ax, bx), _mm256_mul_pd(ay, by)),
                               _mm256_mul_pd(az, bz)));
}

// One channel: byte * cosine taken exactly, rounded half to even.
inline __m256d Channel(__m256d byte, __m256d cosine) {
  return _mm256_round_pd(_mm256_mul_pd(byte, cosine),
                         _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}

// Each lane's value from a table of three, by the lane's sphere index (a
// blend: gathers are slow on some CPUs).
struct SphereLanes {
  __m256d is1, is2;
};

inline SphereLanes LanesOf(__m128 index) {
  const __m256d wide = _mm256_cvtps_pd(index);
  return {_mm256_cmp_pd(wide, _mm256_set1_pd(1.0), _CMP_EQ_OQ),
          _mm256_cmp_pd(wide, _mm256_set1_pd(2.0), _CMP_EQ_OQ)};
}

inline __m256d Pick(const double* table, const SphereLanes& lanes) {
  return Blend(Blend(_mm256_set1_pd(table[0]), _mm256_set1_pd(table[1]), lanes.is1),
               _mm256_set1_pd(table[2]), lanes.is2);
}

// The misses of a row: blue, green and red become 0, the reserved byte stays.
void BlackenRow(PixelQuad* row) {
  const __m128i keep = _mm_set1_epi32(static_cast<int>(kReservedOnly));
  std::int32_t x = RenderWindow::kLeft;
  for (; x + kLanes - 1 <= RenderWindow::kRight; x += kLanes) {
    auto* at = reinterpret_cast<__m128i*>(row + x);
    _mm_storeu_si128(at, _mm_and_si128(_mm_loadu_si128(at), keep));
  }
  for (; x <= RenderWindow::kRight; ++x) {
    row[x].blue = 0;
    row[x].green = 0;
    row[x].red = 0;
  }
}

// Four directions from the table's rows (x, y, z, x, y, z, ...) into one
// register per component.
struct Directions {
  __m128 x, y, z;
};

inline Directions LoadDirections(const Vector3* at) {
  const float* p = &at->x;
  const __m128 a = _mm_loadu_ps(p);                                      // x0 y0 z0 x1
  const __m128 b = _mm_loadu_ps(p + 4);                                  // y1 z1 x2 y2
  const __m128 c = _mm_loadu_ps(p + 8);                                  // z2 x3 y3 z3
  const __m128 x = _mm_blend_ps(_mm_blend_ps(a, b, 0b0100), c, 0b0010);  // x0 x3 x2 x1
  const __m128 y = _mm_blend_ps(_mm_blend_ps(a, b, 0b1001), c, 0b0100);  // y1 y0 y3 y2
  const __m128 z = _mm_blend_ps(_mm_blend_ps(a, b, 0b0010), c, 0b1001);  // z2 z1 z0 z3
  return {_mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 2, 3, 0)),
          _mm_shuffle_ps(y, y, _MM_SHUFFLE(2, 3, 0, 1)),
          _mm_shuffle_ps(z, z, _MM_SHUFFLE(3, 0, 1, 2))};
}

// For each mask of four lanes, the lanes that are set, moved to the front.
struct PackTable {
  __m128i order[16];
  constexpr PackTable() : order{} {
    for (int mask = 0; mask < 16; ++mask) {
      int to = 0;
      int lanes[4] = {0, 0, 0, 0};
      for (int lane = 0; lane < 4; ++lane)
        if ((mask >> lane) & 1) lanes[to++] = lane;
      order[mask] = __m128i{std::int64_t(lanes[0]) | std::int64_t(lanes[1]) << 32,
                            std::int64_t(lanes[2]) | std::int64_t(lanes[3]) << 32};
    }
  }
};
constexpr PackTable kPack;

inline void Append(float* to, __m128 values, __m128i order) {
  _mm_storeu_ps(to, _mm_permutevar_ps(values, order));
}

// The search over `Groups` groups of four columns from x0 on, side by side, as
// in the shading: appends each ray that takes a sphere to `hits` at `n` and
// returns the new count.
template <std::size_t Groups>
inline std::int32_t SearchGroups(const Vector3* directions, std::int32_t x0, std::int32_t last,
                                 std::int32_t rowStart, const SphereFrame* frame,
                                 const ColumnRange* ranges, int count, FrameHits& hits,
                                 std::int32_t n) {
  const __m256d zero = _mm256_setzero_pd();
  const __m256d limit = _mm256_set1_pd(double(kDistanceLimit));
  Directions ray[Groups];
  __m256d dx[Groups], dy[Groups], dz[Groups], open[Groups], taken[Groups], t[Groups],
      sphere[Groups], b[Groups], d[Groups], near[Groups];
  for (std::size_t g = 0; g < Groups; ++g) {
    const std::int32_t at = x0 + static_cast<std::int32_t>(g) * kLanes;
    ray[g] = LoadDirections(directions + at);
    dx[g] = _mm256_cvtps_pd(ray[g].x);
    dy[g] = _mm256_cvtps_pd(ray[g].y);
    dz[g] = _mm256_cvtps_pd(ray[g].z);
    // Lanes past `last` are outside every sphere's columns and never take one.
    open[g] = _mm256_castsi256_pd(
        _mm256_cmpgt_epi64(_mm256_set1_epi64x(last - at + 1), _mm256_setr_epi64x(0, 1, 2, 3)));
    taken[g] = t[g] = sphere[g] = zero;
  }
  const std::int32_t end = x0 + static_cast<std::int32_t>(Groups) * kLanes - 1;
  for (int k = 0; k < count; ++k) {
    if (ranges[k].first > end || ranges[k].last < x0) continue;
    const SphereFrame& f = frame[k];
    for (std::size_t g = 0; g < Groups; ++g) b[g] = Dot(f.vx, f.vy, f.vz, dx[g], dy[g], dz[g]);
    for (std::size_t g = 0; g < Groups; ++g)
      d[g] = ToFloat(_mm256_add_pd(f.k, _mm256_mul_pd(b[g], b[g])));
    // Lanes that miss take the root of 0, so that no lane raises a flag.
    for (std::size_t g = 0; g < Groups; ++g)
      near[g] = ToFloat(_mm256_sub_pd(b[g], _mm256_sqrt_pd(_mm256_max_pd(d[g], zero))));
    for (std::size_t g = 0; g < Groups; ++g) {
      __m256d hit = _mm256_and_pd(_mm256_cmp_pd(b[g], zero, _CMP_GE_OQ),
                                  _mm256_cmp_pd(d[g], zero, _CMP_GE_OQ));
      hit = _mm256_and_pd(_mm256_and_pd(hit, _mm256_cmp_pd(near[g], limit, _CMP_LT_OQ)), open[g]);
      t[g] = Blend(t[g], near[g], hit);
      sphere[g] = Blend(sphere[g], _mm256_set1_pd(k), hit);
      taken[g] = _mm256_or_pd(taken[g], hit);
      open[g] = _mm256_andnot_pd(hit, open[g]);
    }
  }
  // No branch on the masks: a group that took nothing appends nothing.
  for (std::size_t g = 0; g < Groups; ++g) {
    const int mask = _mm256_movemask_pd(taken[g]);
    const __m128i order = kPack.order[mask];
    const std::int32_t at = rowStart + x0 + static_cast<std::int32_t>(g) * kLanes;
    const __m128i columns = _mm_add_epi32(_mm_set1_epi32(at), _mm_setr_epi32(0, 1, 2, 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hits.at + n),
                     _mm_castps_si128(_mm_permutevar_ps(_mm_castsi128_ps(columns), order)));
    Append(hits.sphere + n, _mm256_cvtpd_ps(sphere[g]), order);
    Append(hits.distance + n, _mm256_cvtpd_ps(t[g]), order);
    Append(hits.dx + n, ray[g].x, order);
    Append(hits.dy + n, ray[g].y, order);
    Append(hits.dz + n, ray[g].z, order);
    n += __builtin_popcount(static_cast<unsigned>(mask));
  }
  return n;
}

// The search over columns first..last of a row.
void SearchRow(const Vector3* directions, std::int32_t first, std::int32_t last,
               std::int32_t rowStart, const SphereFrame* frame, const ColumnRange* ranges,
               int count, FrameHits& hits) {
  std::int32_t n = hits.count;
  for (std::int32_t x0 = first; x0 <= last; x0 += kFastCastSearchGroups * kLanes)
    n = SearchGroups<kSearchGroups>(directions, x0, last, rowStart, frame, ranges, count, hits, n);
  hits.count = n;
}

// Shades `Groups` groups of four collected rays from `n` on, side by side:
// each group's chain waits on long divisions and roots, and independent chains
// keep the floating-point units busy meanwhile.
struct ShadeConstants {
  __m256d ox, oy, oz;  // the ray origin
  __m256d lx, ly, lz;  // the light
};

template <std::size_t Groups>
inline void ShadeGroups(FrameHits& hits, std::int32_t n, const ShadeTables& tables,
                        const ShadeConstants& c) {
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  const __m256d byteMax = _mm256_set1_pd(255.0);
  SphereLanes id[Groups];
  __m256d distance[Groups], dx[Groups], dy[Groups], dz[Groups], px[Groups], py[Groups], pz[Groups],
      nx[Groups], ny[Groups], nz[Groups], tx[Groups], ty[Groups], tz[Groups], length[Groups],
      cosine[Groups];
  for (std::size_t g = 0; g < Groups; ++g) {
    const auto at = n + static_cast<std::int32_t>(g) * kLanes;
    id[g] = LanesOf(_mm_load_ps(hits.sphere + at));
    distance[g] = _mm256_cvtps_pd(_mm_load_ps(hits.distance + at));
    dx[g] = _mm256_cvtps_pd(_mm_load_ps(hits.dx + at));
    dy[g] = _mm256_cvtps_pd(_mm_load_ps(hits.dy + at));
    dz[g] = _mm256_cvtps_pd(_mm_load_ps(hits.dz + at));
  }
  // The hit point, the normal there, and the unit vector towards the light.
  for (std::size_t g = 0; g < Groups; ++g) {
    px[g] = ToFloat(_mm256_add_pd(_mm256_mul_pd(dx[g], distance[g]), c.ox));
    py[g] = ToFloat(_mm256_add_pd(_mm256_mul_pd(dy[g], distance[g]), c.oy));
    pz[g] = ToFloat(_mm256_add_pd(_mm256_mul_pd(dz[g], distance[g]), c.oz));
  }
  for (std::size_t g = 0; g < Groups; ++g) {
    tx[g] = ToFloat(_mm256_sub_pd(c.lx, px[g]));
    ty[g] = ToFloat(_mm256_sub_pd(c.ly, py[g]));
    tz[g] = ToFloat(_mm256_sub_pd(c.lz, pz[g]));
    length[g] = _mm256_sqrt_pd(
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(tx[g], tx[g]), _mm256_mul_pd(ty[g], ty[g])),
                      _mm256_mul_pd(tz[g], tz[g])));
  }
  for (std::size_t g = 0; g < Groups; ++g) {
    const __m256d inverse = Pick(tables.inverse, id[g]);
    nx[g] = ToFloat(_mm256_mul_pd(_mm256_sub_pd(px[g], Pick(tables.cx, id[g])), inverse));
    ny[g] = ToFloat(_mm256_mul_pd(_mm256_sub_pd(py[g], Pick(tables.cy, id[g])), inverse));
    nz[g] = ToFloat(_mm256_mul_pd(_mm256_sub_pd(pz[g], Pick(tables.cz, id[g])), inverse));
  }
  for (std::size_t g = 0; g < Groups; ++g) {
    const __m256d inverseLength = ToFloat(_mm256_div_pd(one, length[g]));
    tx[g] = ToFloat(_mm256_mul_pd(inverseLength, tx[g]));
    ty[g] = ToFloat(_mm256_mul_pd(inverseLength, ty[g]));
    tz[g] = ToFloat(_mm256_mul_pd(inverseLength, tz[g]));
  }
  for (std::size_t g = 0; g < Groups; ++g) {
    cosine[g] = Dot(nx[g], ny[g], nz[g], tx[g], ty[g], tz[g]);
    cosine[g] = Blend(cosine[g], zero, _mm256_cmp_pd(cosine[g], zero, _CMP_LT_OQ));
  }
  for (std::size_t g = 0; g < Groups; ++g) {
    const __m256d red = Channel(Pick(tables.red, id[g]), cosine[g]);
    const __m256d green = Channel(Pick(tables.green, id[g]), cosine[g]);
    const __m256d blue = Channel(Pick(tables.blue, id[g]), cosine[g]);
    // A product beyond the byte (or not a number) overflows the conversion.
    const __m256d fits = _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(red, byteMax, _CMP_LE_OQ),
                                                     _mm256_cmp_pd(green, byteMax, _CMP_LE_OQ)),
                                       _mm256_cmp_pd(blue, byteMax, _CMP_LE_OQ));
    if (_mm256_movemask_pd(fits) != (1 << kLanes) - 1) [[unlikely]] {
      platform::CheckFloatFaults();
      platform::RaiseRunTimeError(platform::RunTimeFault::IntegerOverflow);
    }
    const __m128i quad = _mm_or_si128(
        _mm_or_si128(_mm256_cvtpd_epi32(blue), _mm_slli_epi32(_mm256_cvtpd_epi32(green), 8)),
        _mm_slli_epi32(_mm256_cvtpd_epi32(red), 16));
    _mm_store_si128(
        reinterpret_cast<__m128i*>(hits.pixel + n + static_cast<std::int32_t>(g) * kLanes), quad);
  }
}

// Shades every collected ray of the frame.
void ShadeFrame(FrameHits& hits, const ShadeTables& tables, const Vector3& origin,
                const Vector3& light) {
  const std::int32_t count = hits.count;
  if (count == 0) return;
  // The last groups are filled up with copies of the last hit: a real hit, so
  // that they raise nothing; their results are not used.
  constexpr int kStep = 3 * kLanes;
  for (std::int32_t n = count; n % kStep != 0; ++n) {
    hits.sphere[n] = hits.sphere[count - 1];
    hits.distance[n] = hits.distance[count - 1];
    hits.dx[n] = hits.dx[count - 1];
    hits.dy[n] = hits.dy[count - 1];
    hits.dz[n] = hits.dz[count - 1];
  }
  const ShadeConstants c{Broadcast(origin.x), Broadcast(origin.y), Broadcast(origin.z),
                         Broadcast(light.x),  Broadcast(light.y),  Broadcast(light.z)};
  for (std::int32_t n = 0; n < count; n += kStep) ShadeGroups<3>(hits, n, tables, c);
}

}  // namespace

void CastFrameFast(const RayTable& table, Ray& camera, PixelBuffer& buffer,
                   const SphereTable& spheres, std::int16_t highest, const Vector3& light) {
  platform::ClearFloatFaults();
  CheckCastBounds(table, buffer, highest);

  const int count = std::max<int>(0, highest + 1);
  SphereFrame frame[3];
  SphereBounds bounds[3];
  ShadeTables tables{};
  for (int k = 0; k < count; ++k) {
    const Sphere& sphere = spheres[static_cast<std::size_t>(k)];
    Vector3 toCentre;
    VecSub(sphere.centre, camera.origin, toCentre);
    const float a = VecDot(toCentre, toCentre);
    frame[k] = {Broadcast(toCentre.x), Broadcast(toCentre.y), Broadcast(toCentre.z),
                _mm256_set1_pd(double(sphere.radius) * sphere.radius - double(a))};
    bounds[k] = BoundSphere(toCentre, a, sphere.radius);
    tables.cx[k] = sphere.centre.x;
    tables.cy[k] = sphere.centre.y;
    tables.cz[k] = sphere.centre.z;
    tables.inverse[k] = double(float(1.0 / double(sphere.radius)));
    tables.red[k] = sphere.red;
    tables.green[k] = sphere.green;
    tables.blue[k] = sphere.blue;
  }

  FrameHits& hits = g_hits;
  hits.count = 0;
  const auto width = static_cast<std::size_t>(buffer.width);
  for (std::int32_t y = RenderWindow::kBottom; y <= RenderWindow::kTop; ++y) {
    PixelQuad* row = &buffer.pixels[static_cast<std::size_t>(y) * width];
    BlackenRow(row);

    ColumnRange ranges[3];
    std::int32_t first = RenderWindow::kRight + 1, last = RenderWindow::kLeft - 1;
    for (int k = 0; k < count; ++k) {
      ranges[k] = SphereColumns(bounds[k], y);
      if (ranges[k].first <= ranges[k].last) {
        first = std::min(first, ranges[k].first);
        last = std::max(last, ranges[k].last);
      }
    }
    if (first > last) continue;

    const Vector3* directions = &table.directions[static_cast<std::size_t>(y) * RayTable::kColumns];
    SearchRow(directions, first, last, y * buffer.width, frame, ranges, count, hits);
  }
  ShadeFrame(hits, tables, camera.origin, light);
  PixelQuad* pixels = buffer.pixels.data();
  for (std::int32_t n = 0; n < hits.count; ++n) std::memcpy(&pixels[hits.at[n]], &hits.pixel[n], 4);
  platform::CheckFloatFaults();
  camera.direction =
      table.directions[std::size_t{RenderWindow::kTop} * RayTable::kColumns + RenderWindow::kRight];
}
