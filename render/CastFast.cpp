#include "render/CastFast.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/FloatFaults.h"
#include "platform/RunTimeError.h"
#include "render/CastFrame.h"
#include "render/RenderWindow.h"
#include "render/RowBounds.h"
#include "scene/VectorOps.h"

namespace {

constexpr int kLanes = kFastCastLanes;
constexpr std::int32_t kWidth = RenderWindow::kRight - RenderWindow::kLeft + 1;
// A row's directions, one array per component, with room for the last group
// of four to run past the window's right edge.
constexpr std::int32_t kRowSpan = kWidth + kLanes;

// What a sphere contributes to every ray of a frame, worked out once.
struct SphereFrame {
  Vector3 toCentre;    // centre - camera origin, as the test forms it
  float a;             // toCentre . toCentre
  __m256d vx, vy, vz;  // toCentre, widened
  __m256d k;           // radius * radius - a, in double as the test leaves it
  __m256d cx, cy, cz;  // the centre, widened
  __m256d inverse;     // float(1 / radius), widened
  __m256d red, green, blue;
};

inline __m256d Broadcast(float value) { return _mm256_set1_pd(double(value)); }

// Rounds each lane to float and back: where the plain cast stores a float.
inline __m256d ToFloat(__m256d value) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(value)); }

inline __m256d Blend(__m256d otherwise, __m256d then, __m256d mask) {
  return _mm256_blendv_pd(otherwise, then, mask);
}

// One channel: byte * cosine taken exactly, rounded half to even.
inline __m256d Channel(__m256d byte, __m256d cosine) {
  return _mm256_round_pd(_mm256_mul_pd(byte, cosine), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}

inline std::uint32_t LoadPixel(const PixelQuad& pixel) {
  std::uint32_t value;
  std::memcpy(&value, &pixel, sizeof value);
  return value;
}

inline void StorePixel(PixelQuad& pixel, std::uint32_t value) {
  std::memcpy(&pixel, &value, sizeof value);
}

// A miss: blue, green and red become 0, the reserved byte stays.
constexpr std::uint32_t kReservedOnly = 0xff000000u;

}  // namespace

void CastFrameFast(const RayTable& table, Ray& camera, PixelBuffer& buffer,
                   const SphereTable& spheres, std::int16_t highest, const Vector3& light) {
  platform::ClearFloatFaults();
  CheckCastBounds(table, buffer, highest);

  const int count = std::max<int>(0, highest + 1);
  SphereFrame frame[3];
  for (int k = 0; k < count; ++k) {
    const Sphere& sphere = spheres[static_cast<std::size_t>(k)];
    SphereFrame& f = frame[k];
    VecSub(sphere.centre, camera.origin, f.toCentre);
    f.a = VecDot(f.toCentre, f.toCentre);
    f.vx = Broadcast(f.toCentre.x);
    f.vy = Broadcast(f.toCentre.y);
    f.vz = Broadcast(f.toCentre.z);
    f.k = _mm256_set1_pd(double(sphere.radius) * sphere.radius - double(f.a));
    f.cx = Broadcast(sphere.centre.x);
    f.cy = Broadcast(sphere.centre.y);
    f.cz = Broadcast(sphere.centre.z);
    f.inverse = Broadcast(float(1.0 / double(sphere.radius)));
    f.red = _mm256_set1_pd(sphere.red);
    f.green = _mm256_set1_pd(sphere.green);
    f.blue = _mm256_set1_pd(sphere.blue);
  }

  const __m256d ox = Broadcast(camera.origin.x), oy = Broadcast(camera.origin.y),
                oz = Broadcast(camera.origin.z);
  const __m256d lx = Broadcast(light.x), ly = Broadcast(light.y), lz = Broadcast(light.z);
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  const __m256d limit = _mm256_set1_pd(double(kDistanceLimit));
  const __m256d byteMax = _mm256_set1_pd(255.0);

  alignas(32) float dirX[kRowSpan], dirY[kRowSpan], dirZ[kRowSpan];

  for (std::int32_t y = RenderWindow::kBottom; y <= RenderWindow::kTop; ++y) {
    PixelQuad* row = &buffer.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(buffer.width)];
    ColumnRange ranges[3];
    std::int32_t first = RenderWindow::kRight + 1, last = RenderWindow::kLeft - 1;
    for (int k = 0; k < count; ++k) {
      ranges[k] = SphereColumns(frame[k].toCentre, frame[k].a,
                                spheres[static_cast<std::size_t>(k)].radius, y);
      if (ranges[k].first <= ranges[k].last) {
        first = std::min(first, ranges[k].first);
        last = std::max(last, ranges[k].last);
      }
    }
    // No ray outside [first, last] can hit a sphere.
    for (std::int32_t x = RenderWindow::kLeft; x <= RenderWindow::kRight; ++x) {
      if (x == first) x = last + 1;
      if (x > RenderWindow::kRight) break;
      StorePixel(row[x], LoadPixel(row[x]) & kReservedOnly);
    }
    if (first > last) continue;

    const Vector3* directions = &table.directions[static_cast<std::size_t>(y) * RayTable::kColumns];
    const std::int32_t span = last - first + 1;
    for (std::int32_t i = 0; i < span + kLanes - 1; ++i) {
      const Vector3& d = directions[first + i];
      dirX[i] = d.x;
      dirY[i] = d.y;
      dirZ[i] = d.z;
    }

    for (std::int32_t x0 = first; x0 <= last; x0 += kLanes) {
      const std::int32_t i = x0 - first;
      const __m256d dx = _mm256_cvtps_pd(_mm_loadu_ps(dirX + i));
      const __m256d dy = _mm256_cvtps_pd(_mm_loadu_ps(dirY + i));
      const __m256d dz = _mm256_cvtps_pd(_mm_loadu_ps(dirZ + i));

      // The search: the first sphere in index order whose hit lies below the limit.
      __m256d taken = zero;  // all bits set in a lane once a sphere is taken
      __m256d distance = zero;
      __m256d which[3] = {zero, zero, zero};
      for (int k = 0; k < count; ++k) {
        if (ranges[k].first > x0 + kLanes - 1 || ranges[k].last < x0) continue;
        const SphereFrame& f = frame[k];
        const __m256d b = ToFloat(_mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(f.vx, dx), _mm256_mul_pd(f.vy, dy)), _mm256_mul_pd(f.vz, dz)));
        const __m256d d = ToFloat(_mm256_add_pd(f.k, _mm256_mul_pd(b, b)));
        // Lanes that miss take the root of 0, so that no lane raises a flag.
        const __m256d root = _mm256_sqrt_pd(_mm256_max_pd(d, zero));
        const __m256d t = ToFloat(_mm256_sub_pd(b, root));
        __m256d hit = _mm256_and_pd(_mm256_cmp_pd(b, zero, _CMP_GE_OQ), _mm256_cmp_pd(d, zero, _CMP_GE_OQ));
        hit = _mm256_and_pd(hit, _mm256_cmp_pd(t, limit, _CMP_LT_OQ));
        hit = _mm256_andnot_pd(taken, hit);
        distance = Blend(distance, t, hit);
        which[k] = hit;
        taken = _mm256_or_pd(taken, hit);
      }

      const int lanesTaken = _mm256_movemask_pd(taken);
      __m128i shaded = _mm_setzero_si128();
      if (lanesTaken != 0) {
        // Each lane shades with the sphere it took; the others with sphere 0
        // at distance 0, kept harmless below.
        __m256d cx = frame[0].cx, cy = frame[0].cy, cz = frame[0].cz, inverse = frame[0].inverse;
        __m256d red = frame[0].red, green = frame[0].green, blue = frame[0].blue;
        for (int k = 1; k < count; ++k) {
          const __m256d m = which[k];
          cx = Blend(cx, frame[k].cx, m);
          cy = Blend(cy, frame[k].cy, m);
          cz = Blend(cz, frame[k].cz, m);
          inverse = Blend(inverse, frame[k].inverse, m);
          red = Blend(red, frame[k].red, m);
          green = Blend(green, frame[k].green, m);
          blue = Blend(blue, frame[k].blue, m);
        }
        const __m256d px = ToFloat(_mm256_add_pd(_mm256_mul_pd(dx, distance), ox));
        const __m256d py = ToFloat(_mm256_add_pd(_mm256_mul_pd(dy, distance), oy));
        const __m256d pz = ToFloat(_mm256_add_pd(_mm256_mul_pd(dz, distance), oz));
        const __m256d nx = ToFloat(_mm256_mul_pd(_mm256_sub_pd(px, cx), inverse));
        const __m256d ny = ToFloat(_mm256_mul_pd(_mm256_sub_pd(py, cy), inverse));
        const __m256d nz = ToFloat(_mm256_mul_pd(_mm256_sub_pd(pz, cz), inverse));
        __m256d tx = ToFloat(_mm256_sub_pd(lx, px));
        __m256d ty = ToFloat(_mm256_sub_pd(ly, py));
        __m256d tz = ToFloat(_mm256_sub_pd(lz, pz));
        __m256d length = _mm256_sqrt_pd(_mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(tx, tx), _mm256_mul_pd(ty, ty)), _mm256_mul_pd(tz, tz)));
        // Only a lane that hit may divide by a zero length: that is the fault.
        length = Blend(one, length, taken);
        const __m256d inverseLength = ToFloat(_mm256_div_pd(one, length));
        tx = ToFloat(_mm256_mul_pd(inverseLength, tx));
        ty = ToFloat(_mm256_mul_pd(inverseLength, ty));
        tz = ToFloat(_mm256_mul_pd(inverseLength, tz));
        __m256d cosine = ToFloat(_mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(nx, tx), _mm256_mul_pd(ny, ty)), _mm256_mul_pd(nz, tz)));
        cosine = Blend(cosine, zero, _mm256_cmp_pd(cosine, zero, _CMP_LT_OQ));
        cosine = _mm256_and_pd(cosine, taken);
        const __m256d r = Channel(red, cosine), g = Channel(green, cosine), bl = Channel(blue, cosine);
        // A product beyond the byte (or not a number) is an overflow of the conversion.
        const __m256d fits = _mm256_and_pd(
            _mm256_and_pd(_mm256_cmp_pd(r, byteMax, _CMP_LE_OQ), _mm256_cmp_pd(g, byteMax, _CMP_LE_OQ)),
            _mm256_cmp_pd(bl, byteMax, _CMP_LE_OQ));
        if ((_mm256_movemask_pd(fits) & lanesTaken) != lanesTaken) [[unlikely]] {
          platform::CheckFloatFaults();
          platform::RaiseRunTimeError(platform::RunTimeFault::IntegerOverflow);
        }
        shaded = _mm_or_si128(
            _mm_or_si128(_mm256_cvtpd_epi32(bl), _mm_slli_epi32(_mm256_cvtpd_epi32(g), 8)),
            _mm_slli_epi32(_mm256_cvtpd_epi32(r), 16));
      }

      // Taken lanes get their shade, the others lose blue, green and red; lanes
      // past the last column keep what they hold.
      const __m128i laneBits = _mm_setr_epi32(1, 2, 4, 8);
      const __m128i takenLanes =
          _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(lanesTaken), laneBits), laneBits);
      const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x0));
      __m128i pixels = _mm_blendv_epi8(_mm_and_si128(old, _mm_set1_epi32(int(kReservedOnly))), shaded,
                                       takenLanes);
      const std::int32_t inside = std::min(kLanes, last - x0 + 1);
      if (inside < kLanes) {
        const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
        const __m128i keep = _mm_cmpgt_epi32(_mm_set1_epi32(inside), lane);
        pixels = _mm_blendv_epi8(old, pixels, keep);
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x0), pixels);
    }
    platform::CheckFloatFaults();
  }
  camera.direction =
      table.directions[std::size_t{RenderWindow::kTop} * RayTable::kColumns + RenderWindow::kRight];
}
