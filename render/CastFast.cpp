// Compiled once for each instruction set Highway targets, and chosen at run
// time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "render/CastFast.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// Highway's own header follows the target loop.
#include <hwy/highway.h>
// The row bounds' vector code, on the instruction set compiled for here.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>

#include "platform/FloatFaults.h"
#include "render/CastFast.h"
#include "render/CastPlain.h"
#include "render/FastFrame.h"
#include "render/PixelQuad.h"
#include "render/RenderWindow.h"
#include "render/RowBounds-inl.h"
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
using DU = hn::Rebind<std::uint32_t, D>;
using VD = hn::Vec<D>;
using VF = hn::Vec<DF>;

// A vector's hit mask is one 64-bit word (TestSphere): at most 64 lanes.
static_assert(hn::MaxLanes(D()) <= 64, "more lanes than a mask word holds");
// LoadInterleaved3 reads the ray table as one stream of floats: x, y and z of
// each direction in turn, nothing between them.
static_assert(sizeof(Vector3) == 3 * sizeof(float) && offsetof(Vector3, y) == sizeof(float) &&
                  offsetof(Vector3, z) == 2 * sizeof(float),
              "a direction is not three floats in a row");

// The tail rule. A pass covers a span of a row's columns with whole vectors
// from its first column; the last vector reaches up to kReach columns past
// the span's last, always into memory that has room for it. Those lanes are
// worked like the others, on values that raise no float flag and fail no
// check the plain cast would not: the ray test finds the table's own
// directions of those columns (the rays are read in the grid's vectors
// that hold every sphere's span), whose products stay far inside float's range within the
// fast cast's range of numbers; the hit pass, whose square root would not,
// gives them the span's first column's ray (FromFirst); the later passes
// find a hit's values there. Only the pixels, which leave the working
// values, are cut to the span's own columns (BlendedStore, which may
// rewrite the lanes it leaves out, and so needs the room as much as a whole
// store).
//
// The ray test alone works whole vectors on the lanes' grid, from the vector
// that holds its span's first column, and keeps every lane's answer: each
// lane tests its own column's ray as the plain test does, so a hit it finds
// outside the span is a hit the plain cast finds too (the bounds say there
// is none). Only columns past the window's right edge are cut from the hits.
//
// The room: the ray table's rows, the row values' arrays, and the buffer's
// rows, which go on into the next row, all but the last row of a buffer that
// ends with the window: that row's pixels are worked in the row values'
// room, and copied.
//
// The runs of a row come in ascending order of columns, each pass over all
// of them before the next pass begins, so a later run's hit pass may
// overwrite an earlier run's lanes past its end with its own hits: either
// way the later passes find a hit's values there, and a later run's passes
// overwrite what an earlier run's passes leave in its columns.

using DP = hn::ScalableTag<std::uint32_t>;  // pixels, as BlackenRow works them

// The farthest a vector reaches past its span's last column: the pixel
// vectors are the widest.
constexpr std::int32_t kReach = static_cast<std::int32_t>(hn::MaxLanes(DP())) - 1;
static_assert(hn::MaxLanes(DP()) >= hn::MaxLanes(D()), "a vector wider than the pixel vectors");
static_assert(RenderWindow::kRight + kReach < RayTable::kColumns,
              "a row's last vector reaches past the ray table's row");
static_assert(hn::MaxLanes(D()) - 1 <= static_cast<std::size_t>(kReach),
              "the rays read past a span reach past the row values' room");

// Columns first..last of a row, counted from the render window's left edge.
struct Span {
  std::int32_t first;
  std::int32_t last;
};

HWY_INLINE Span InWindow(std::int32_t first, std::int32_t last) {
  return {first - RenderWindow::kLeft, last - RenderWindow::kLeft};
}

// How many lanes of the vector at column i lie within the span: all of them
// if this is at least the vector's lanes.
HWY_INLINE std::int32_t OwnLanes(Span span, std::int32_t i) { return span.last - i + 1; }

// The vectors that cover a span from its first column, in turn:
// body(i, whole) for the vector at column i, `whole` std::true_type for
// those whose lanes all lie within the span and std::false_type for the last
// one where it reaches past, so that only that one pays for its tail. Stops
// where the body returns false, and says whether it ran to the end.
template <class Body>
HWY_INLINE bool EachVector(Span span, const Body& body) {
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(D()));
  std::int32_t i = span.first;
  for (; i <= span.last - (lanes - 1); i += lanes)
    if (!body(i, std::true_type())) return false;
  return i > span.last || body(i, std::false_type());
}

// `vector` from column i with its lanes past the span given the span's
// first column's `value`.
template <class Whole, class Tag, typename T>
HWY_INLINE hn::Vec<Tag> FromFirst(Whole, Tag tag, Span span, std::int32_t i, hn::Vec<Tag> vector,
                                  T value) {
  if constexpr (Whole::value) return vector;
  return hn::IfThenElse(hn::FirstN(tag, static_cast<std::size_t>(OwnLanes(span, i))), vector,
                        hn::Set(tag, value));
}

// `vector`'s lanes within the span, stored from column i.
template <class Whole, class Tag>
HWY_INLINE void StoreOwn(Whole, Tag tag, Span span, std::int32_t i, hn::Vec<Tag> vector,
                         hn::TFromD<Tag>* values) {
  if constexpr (Whole::value)
    hn::StoreU(vector, tag, values + i);
  else
    hn::BlendedStore(vector, hn::FirstN(tag, static_cast<std::size_t>(OwnLanes(span, i))), tag,
                     values + i);
}

// One row's working values, by column of the render window, with room past
// its right edge: the rays' directions; per sphere b and d as the plain test
// rounds them; then for every hit the point, the reciprocal of the distance
// to the light and the cosine; the pixels of a row whose buffer has no room
// for them.
constexpr std::int32_t kRowRoom = kWindowColumns + kReach;
struct RowValues {
  HWY_ALIGN double dx[kRowRoom], dy[kRowRoom], dz[kRowRoom];  // the rays, float values
  HWY_ALIGN double b[kSphereCount][kRowRoom];                 // float values
  HWY_ALIGN float d[kSphereCount][kRowRoom];
  HWY_ALIGN float px[kRowRoom], py[kRowRoom], pz[kRowRoom];
  HWY_ALIGN float inverseLength[kRowRoom];
  HWY_ALIGN float cosine[kRowRoom];
  HWY_ALIGN std::uint32_t pixels[kRowRoom];
};

// A cosine up to this gives no channel above 255 * 1.0019 < 255.5; beyond
// it (or not a number) the plain cast decides.
constexpr float kMostCosine = 1.0019f;

HWY_INLINE const float* Components(const Vector3* directions, std::int32_t i) {
  return &directions[i].x;
}

// The rays of a span of the row whose directions start at the window's left
// edge, as doubles into `v`: read once for every sphere's test.
void ReadRays(const Vector3* directions, Span span, RowValues& v) {
  const D dd;
  const DF df;
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(dd));
  for (std::int32_t i = span.first; i <= span.last; i += lanes) {
    VF fx, fy, fz;
    hn::LoadInterleaved3(df, Components(directions, i), fx, fy, fz);
    hn::StoreU(hn::PromoteTo(dd, fx), dd, v.dx + i);
    hn::StoreU(hn::PromoteTo(dd, fy), dd, v.dy + i);
    hn::StoreU(hn::PromoteTo(dd, fz), dd, v.dz + i);
  }
}

// The first column of the whole vector on the lanes' grid that holds column i.
HWY_INLINE std::int32_t OnGrid(std::int32_t i) {
  return i & -static_cast<std::int32_t>(hn::Lanes(D()));
}

// The window's columns of the set's last word.
constexpr std::int32_t kWordsOfRow = sizeof(RowColumns::words) / sizeof(RowColumns::words[0]);
constexpr std::uint64_t kLastWordColumns = ~std::uint64_t{0} >> (64 * kWordsOfRow - kWindowColumns);

// The ray test of sphere `s` over a span of the row whose rays `v` holds,
// from the grid's vector that holds its first column: b and d into `v`, the
// passing columns into `hits`.
void TestSphere(const FastSphere& s, int sphere, Span span, RowValues& v, RowColumns& hits) {
  const D dd;
  const DF df;
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(dd));
  const VD vx = hn::Set(dd, s.vx), vy = hn::Set(dd, s.vy), vz = hn::Set(dd, s.vz);
  const VD k = hn::Set(dd, s.k);
  const VF zero = hn::Zero(df);
  // The hits gather in a register, one word of the set at a time, and go to
  // the set as each word fills: an update in memory a vector would wait on
  // the one before. On the grid, a vector's lanes lie in one word (a
  // vector's lanes are a power of two, at most 64).
  if (span.first > span.last) return;
  const std::int32_t from = OnGrid(span.first);
  std::int32_t word = from / 64;
  std::uint64_t gathered = 0;
  for (std::int32_t i = from; i <= span.last; i += lanes) {
    const VD dx = hn::LoadU(dd, v.dx + i), dy = hn::LoadU(dd, v.dy + i),
             dz = hn::LoadU(dd, v.dz + i);
    const VF bf = hn::DemoteTo(df, hn::MulAdd(vz, dz, hn::MulAdd(vy, dy, hn::Mul(vx, dx))));
    const VD bd = hn::PromoteTo(dd, bf);
    const VF dfv = hn::DemoteTo(df, hn::MulAdd(bd, bd, k));
    hn::StoreU(bd, dd, v.b[sphere] + i);
    hn::StoreU(dfv, df, v.d[sphere] + i);
    const auto hit = hn::And(hn::Ge(bf, zero), hn::Ge(dfv, zero));
    std::uint8_t bytes[8];
    const std::size_t written = hn::StoreMaskBits(df, hit, bytes);
    // Byte by byte: a wide load of narrow stores would wait for them.
    std::uint64_t bits = bytes[0];
    for (std::size_t j = 1; j < written; ++j) bits |= std::uint64_t{bytes[j]} << (8 * j);
    gathered |= bits << (i & 63);
    if (((i + lanes) & 63) == 0) {
      hits.words[word++] |= gathered;
      gathered = 0;
    }
  }
  if (word < kWordsOfRow) hits.words[word] |= gathered;
  hits.words[kWordsOfRow - 1] &= kLastWordColumns;
}

// A row's runs are shaded in short passes, each over every run of the row
// before the next begins: the vectors of a pass do not wait on one another,
// and each is short enough that many of them are in flight at once, so
// their square roots, divisions and conversions overlap. Each pass takes
// the row's runs, so that what the frame fixes is set up once a row.

// The near root and the hit point. False if a distance reaches the limit:
// the plain cast passes that sphere over. Where no distance can reach it
// (FastFrame), the distances are not held to it.
template <bool kMayReachLimit>
bool FindPoints(const FastFrame& f, const ColumnRun* runs, int count, RowValues& v) {
  const D dd;
  const DF df;
  const VD ox = hn::Set(dd, f.ox), oy = hn::Set(dd, f.oy), oz = hn::Set(dd, f.oz);
  const VF limit = hn::Set(df, kDistanceLimit);
  for (const ColumnRun& run : std::span(runs, static_cast<std::size_t>(count))) {
    const double* b = v.b[run.sphere];
    const float* d = v.d[run.sphere];
    const Span span = InWindow(run.first, run.last);
    const std::int32_t j = span.first;
    const bool inRange = EachVector(span, [&](std::int32_t i, auto whole) {
      const VD dx = FromFirst(whole, dd, span, i, hn::LoadU(dd, v.dx + i), v.dx[j]);
      const VD dy = FromFirst(whole, dd, span, i, hn::LoadU(dd, v.dy + i), v.dy[j]);
      const VD dz = FromFirst(whole, dd, span, i, hn::LoadU(dd, v.dz + i), v.dz[j]);
      const VD bd = FromFirst(whole, dd, span, i, hn::LoadU(dd, b + i), b[j]);
      const VF dfv = FromFirst(whole, df, span, i, hn::LoadU(df, d + i), d[j]);
      const VF distance = hn::DemoteTo(df, hn::Sub(bd, hn::Sqrt(hn::PromoteTo(dd, dfv))));
      if constexpr (kMayReachLimit) {
        if (!hn::AllTrue(df, hn::Lt(distance, limit))) return false;
      }
      const VD t = hn::PromoteTo(dd, distance);
      const VF px = hn::DemoteTo(df, hn::MulAdd(dx, t, ox));
      const VF py = hn::DemoteTo(df, hn::MulAdd(dy, t, oy));
      const VF pz = hn::DemoteTo(df, hn::MulAdd(dz, t, oz));
      hn::StoreU(px, df, v.px + i);
      hn::StoreU(py, df, v.py + i);
      hn::StoreU(pz, df, v.pz + i);
      return true;
    });
    if (!inRange) return false;
  }
  return true;
}

// The float reciprocal of the distance to the light. light - point is one
// float subtraction: done in float, it rounds alike.
void FindInverseLengths(const FastFrame& f, const ColumnRun* runs, int count, RowValues& v) {
  const D dd;
  const DF df;
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(dd));
  const VD one = hn::Set(dd, 1.0);
  // Set here once: the stores below might otherwise be taken to change them.
  const VF lx = hn::Set(df, static_cast<float>(f.lx)), ly = hn::Set(df, static_cast<float>(f.ly)),
           lz = hn::Set(df, static_cast<float>(f.lz));
  for (const ColumnRun& run : std::span(runs, static_cast<std::size_t>(count))) {
    const Span span = InWindow(run.first, run.last);
    for (std::int32_t i = span.first; i <= span.last; i += lanes) {
      const VD tx = hn::PromoteTo(dd, hn::Sub(lx, hn::LoadU(df, v.px + i)));
      const VD ty = hn::PromoteTo(dd, hn::Sub(ly, hn::LoadU(df, v.py + i)));
      const VD tz = hn::PromoteTo(dd, hn::Sub(lz, hn::LoadU(df, v.pz + i)));
      const VD squared = hn::MulAdd(tz, tz, hn::MulAdd(ty, ty, hn::Mul(tx, tx)));
      hn::StoreU(hn::DemoteTo(df, hn::Div(one, hn::Sqrt(squared))), df, v.inverseLength + i);
    }
  }
}

// The cosine between the normal, (point - centre) * float(1 / radius), not
// normalised again, and the vector towards the light scaled by that
// reciprocal. False if a cosine leaves the range where no channel can pass
// 255.
bool FindCosines(const FastFrame& f, const ColumnRun* runs, int count, RowValues& v) {
  const D dd;
  const DF df;
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(dd));
  const VF mostCosine = hn::Set(df, kMostCosine);
  const VF lx = hn::Set(df, static_cast<float>(f.lx)), ly = hn::Set(df, static_cast<float>(f.ly)),
           lz = hn::Set(df, static_cast<float>(f.lz));
  auto inRange = hn::FirstN(df, static_cast<std::size_t>(lanes));
  for (const ColumnRun& run : std::span(runs, static_cast<std::size_t>(count))) {
    const FastSphere& s = f.spheres[run.sphere];
    const VD cx = hn::Set(dd, s.cx), cy = hn::Set(dd, s.cy), cz = hn::Set(dd, s.cz);
    const VD inverseRadius = hn::Set(dd, s.inverseRadius);
    auto normal = [&](VF p, VD c) {
      return hn::PromoteTo(
          dd, hn::DemoteTo(df, hn::Mul(hn::Sub(hn::PromoteTo(dd, p), c), inverseRadius)));
    };
    const Span span = InWindow(run.first, run.last);
    EachVector(span, [&](std::int32_t i, auto whole) {
      const VF px = hn::LoadU(df, v.px + i), py = hn::LoadU(df, v.py + i),
               pz = hn::LoadU(df, v.pz + i);
      const VF inverseLength = hn::LoadU(df, v.inverseLength + i);
      // light - point is one float subtraction: done in float, it rounds alike.
      const VD ux = hn::PromoteTo(dd, hn::Mul(inverseLength, hn::Sub(lx, px)));
      const VD uy = hn::PromoteTo(dd, hn::Mul(inverseLength, hn::Sub(ly, py)));
      const VD uz = hn::PromoteTo(dd, hn::Mul(inverseLength, hn::Sub(lz, pz)));
      const VF cosine =
          hn::DemoteTo(df, hn::MulAdd(normal(pz, cz), uz,
                                      hn::MulAdd(normal(py, cy), uy, hn::Mul(normal(px, cx), ux))));
      // Lanes past the span may hold a later run's points against this
      // run's sphere: that run's own pass decides their cosines.
      auto fits = hn::Le(cosine, mostCosine);
      if constexpr (!decltype(whole)::value)
        fits = hn::Or(fits, hn::Not(hn::FirstN(df, static_cast<std::size_t>(OwnLanes(span, i)))));
      inRange = hn::And(inRange, fits);
      hn::StoreU(cosine, df, v.cosine + i);
      return true;
    });
  }
  return hn::AllTrue(df, inRange);
}

// The pixels of the run's own columns in the row that starts at the window's
// left edge: the channels scaled by the cosine (clamped at 0), rounded half
// to even and packed as the pixel's word, 0x00RRGGBB; big-endian packs
// 0x00BBGGRR and moves it up a byte. A channel's product is exact (a byte
// times a float), and adding kWholes to it, where a double's step is 1,
// rounds it once, half to even as the sum's last bit is the number's, and
// leaves the number in the sum's low bits. Every value is a whole number
// below 2^24 there, so the packing is exact, and the word is the low half of
// kWholes + word.
constexpr double kWholes = 0x1.8p52;

void WritePixels(const FastFrame& f, const ColumnRun* runs, int count, const RowValues& v,
                 std::uint32_t* row) {
  const D dd;
  const DF df;
  const DU du;
  const hn::Rebind<std::uint64_t, D> dw;
  const VF zero = hn::Zero(df);
  const VD wholes = hn::Set(dd, kWholes);
  const VD highPlace = hn::Set(dd, 65536.0), greenPlace = hn::Set(dd, 256.0);
  for (const ColumnRun& run : std::span(runs, static_cast<std::size_t>(count))) {
    const FastSphere& s = f.spheres[run.sphere];
    const VD high = hn::Set(dd, kPixelWordLittle ? s.red : s.blue), green = hn::Set(dd, s.green),
             low = hn::Set(dd, kPixelWordLittle ? s.blue : s.red);
    const Span span = InWindow(run.first, run.last);
    EachVector(span, [&](std::int32_t i, auto whole) {
      const VD lit = hn::PromoteTo(dd, hn::Max(hn::LoadU(df, v.cosine + i), zero));
      const VD packed = hn::MulAdd(hn::Sub(hn::MulAdd(high, lit, wholes), wholes), highPlace,
                                   hn::MulAdd(hn::Sub(hn::MulAdd(green, lit, wholes), wholes),
                                              greenPlace, hn::MulAdd(low, lit, wholes)));
      auto word = hn::TruncateTo(du, hn::BitCast(dw, packed));
      if constexpr (!kPixelWordLittle) word = hn::ShiftLeft<8>(word);
      StoreOwn(whole, du, span, i, word, row);
      return true;
    });
  }
}

// The misses of a row that starts at the window's left edge: blue, green
// and red become 0, the reserved byte stays.
void BlackenRow(std::uint32_t* row) {
  const DP dp;
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(dp));
  const auto keep = hn::Set(dp, kPixelReservedBits);
  // Whole vectors, the last ending at the row's last column, over the one
  // before it: read before the others are stored, so that its load waits
  // on no store it overlaps.
  static_assert(hn::MaxLanes(DP()) <= static_cast<std::size_t>(kWindowColumns),
                "a pixel vector wider than the window");
  const std::int32_t lastStart = kWindowColumns - lanes;
  const auto last = hn::And(hn::LoadU(dp, row + lastStart), keep);
  // Unrolled: a vector is a load, an And and a store, as few as its loop's count.
#pragma GCC unroll 4
  for (std::int32_t i = 0; i < lastStart; i += lanes)
    hn::StoreU(hn::And(hn::LoadU(dp, row + i), keep), dp, row + i);
  hn::StoreU(last, dp, row + lastStart);
}

// Casts the frame; false if the plain cast must cast it again.
bool CastVector(const RayTable& table, PixelBuffer& buffer, const FastFrame& frame) {
  // Zeroed once, before the first frame: a vector past a span may load
  // columns no pass of the row has written (FromFirst replaces them).
  static RowValues values;
  ColumnRun runs[kMostRuns];
  ColumnRange columns[kSphereCount][row_bounds::kRows];
  // Held here: the row values' stores might otherwise be taken to change it.
  const int spheres = frame.count;
  for (int k = 0; k < spheres; ++k)
    row_bounds::HWY_NAMESPACE::ColumnsOfRows(frame.spheres[k].bounds, columns[k]);
  const auto width = static_cast<std::size_t>(buffer.width);
  for (std::int32_t y = RenderWindow::kBottom; y <= RenderWindow::kTop; ++y) {
    // The row and its rays from the window's left edge, each pixel as one
    // word (PixelQuad.h).
    const std::size_t left = static_cast<std::size_t>(y) * width + RenderWindow::kLeft;
    const bool room = buffer.pixels.size() - left >= std::size_t{kRowRoom};
    std::uint32_t* row = values.pixels;
    if (room)
      row = reinterpret_cast<std::uint32_t*>(&buffer.pixels[left]);
    else
      std::memcpy(row, &buffer.pixels[left], kWindowColumns * sizeof(PixelQuad));
    const Vector3* directions =
        &table.directions[static_cast<std::size_t>(y) * RayTable::kColumns + RenderWindow::kLeft];
    // The spheres whose bounds reach the row, and the rays their tests read:
    // the grid's vectors that hold them.
    int reaching[kSphereCount];
    Span spans[kSphereCount];
    int reached = 0;
    Span rays{kWindowColumns, -1};
    for (int k = 0; k < spheres; ++k) {
      const ColumnRange& range = columns[k][y - RenderWindow::kBottom];
      if (range.first > range.last) continue;
      const Span span = InWindow(range.first, range.last);
      reaching[reached] = k;
      spans[reached++] = span;
      rays = {std::min(rays.first, span.first), std::max(rays.last, span.last)};
    }
    int count = 0;
    if (reached > 0) {
      ReadRays(directions, {OnGrid(rays.first), rays.last}, values);
      RowColumns hits[kSphereCount];
      for (int r = 0; r < reached; ++r) {
        const int k = reaching[r];
        TestSphere(frame.spheres[k], k, spans[r], values, hits[k]);
      }
      count = ResolveRuns(hits, spheres, runs);
    }
    BlackenRow(row);
    if (count == 0) {
      // A row no sphere can reach, or whose tests all missed, is all misses.
      if (!room) std::memcpy(&buffer.pixels[left], row, kWindowColumns * sizeof(PixelQuad));
      continue;
    }
    if (frame.mayReachLimit ? !FindPoints<true>(frame, runs, count, values)
                            : !FindPoints<false>(frame, runs, count, values))
      return false;
    FindInverseLengths(frame, runs, count, values);
    if (!FindCosines(frame, runs, count, values)) return false;
    // Pixels are written only once every distance and cosine of the row is
    // known to be in range, so that a frame cast again by the plain cast
    // finds the reserved bytes of its misses as they were.
    WritePixels(frame, runs, count, values, row);
    if (!room) std::memcpy(&buffer.pixels[left], row, kWindowColumns * sizeof(PixelQuad));
  }
  return !platform::FloatFaultsRaised();
}

#endif  // HWY_HAVE_FLOAT64

std::int64_t CastFrameVector(const RayTable& table, Ray& camera, PixelBuffer& buffer,
                             const SphereTable& spheres, std::int16_t highest,
                             const Vector3& light) {
#if HWY_HAVE_FLOAT64
  platform::ClearFloatFaults();
  CheckCastBounds(table, buffer, highest);
  const FastFrame frame = PrepareFastFrame(camera.origin, spheres, highest, light);
  if (CastVector(table, buffer, frame)) {
    camera.direction = table.directions[std::size_t{RenderWindow::kTop} * RayTable::kColumns +
                                        RenderWindow::kRight];
    return HWY_TARGET;
  }
#endif
  // A frame the vector code could not vouch for is cast again, every window
  // pixel, so that the plain cast reports the first fault in its own order
  // or finds none and leaves its own bytes; without double lanes it is the
  // plain cast's from the start.
  CastFramePlain(table, camera, buffer, spheres, highest, light);
  return kCastPlainly;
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

const char* CastTargetName(std::int64_t target) { return hwy::TargetName(target); }

std::int64_t CastFrameFast(const RayTable& table, Ray& camera, PixelBuffer& buffer,
                           const SphereTable& spheres, std::int16_t highest, const Vector3& light) {
  // Named unqualified: with one target the dispatch is HWY_NAMESPACE::name.
  using namespace fast_cast;
  return HWY_DYNAMIC_DISPATCH(CastFrameVector)(table, camera, buffer, spheres, highest, light);
}
#endif  // HWY_ONCE
