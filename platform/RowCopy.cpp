// Compiled once for each instruction set Highway targets, and chosen at run
// time.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this file again under this name, so the path must resolve from the
// include directories.
#define HWY_TARGET_INCLUDE "platform/RowCopy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// Highway's own header follows the target loop.
#include <hwy/highway.h>

#include "platform/RowCopy.h"

HWY_BEFORE_NAMESPACE();
namespace platform {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// These bits are ignored when pixels are compared and set in those copied: 0x00123456 and
// 0xff123456 count as equal.
constexpr std::uint32_t kReserved = 0xff000000u;

// The first column from `start` on whose colour differs, or `pixels`. Four
// vectors are tested at once, since most of a row is equal.
std::int32_t FirstDifference(const std::uint32_t* from, const std::uint32_t* to, std::int32_t start,
                             std::int32_t pixels) {
  const hn::ScalableTag<std::uint32_t> d;
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(d));
  const auto colour = hn::Set(d, ~kReserved);
  auto difference = [&](std::int32_t x) {
    return hn::Xor(hn::LoadU(d, from + x), hn::LoadU(d, to + x));
  };
  std::int32_t x = start;
  for (; x + 4 * lanes <= pixels; x += 4 * lanes) {
    const auto any = hn::Or(hn::Or(difference(x), difference(x + lanes)),
                            hn::Or(difference(x + 2 * lanes), difference(x + 3 * lanes)));
    // This tells only that one of the four vectors differs; x stays at the block's start and the
    // next loop finds the column.
    if (!hn::AllFalse(d, hn::Ne(hn::And(any, colour), hn::Zero(d)))) break;
  }
  for (; x + lanes <= pixels; x += lanes) {
    const auto differs = hn::Ne(hn::And(difference(x), colour), hn::Zero(d));
    if (!hn::AllFalse(d, differs))
      return x + static_cast<std::int32_t>(hn::FindFirstTrue(d, differs));
  }
  // Fewer than a vector's worth of columns remain. With 8 lanes and 45 equal pixels, the loops
  // above cover 0 to 31 and 32 to 39, and this one 40 to 44.
  for (; x < pixels; ++x)
    if (((from[x] ^ to[x]) & ~kReserved) != 0) return x;
  return pixels;
}

// One past the last column before `end` whose colour differs; column
// `first` is known to differ.
std::int32_t LastDifference(const std::uint32_t* from, const std::uint32_t* to, std::int32_t first,
                            std::int32_t end) {
  const hn::ScalableTag<std::uint32_t> d;
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(d));
  const auto colour = hn::Set(d, ~kReserved);
  std::int32_t x = end;
  // Equal vectors are dropped from the end without reading before `first`. The scalar loop that
  // follows has no bound of its own: it relies on column `first` differing, which stops it at
  // first + 1 at the latest.
  while (x - lanes >= first) {
    const auto differs = hn::Ne(
        hn::And(hn::Xor(hn::LoadU(d, from + x - lanes), hn::LoadU(d, to + x - lanes)), colour),
        hn::Zero(d));
    if (!hn::AllFalse(d, differs)) break;
    x -= lanes;
  }
  while (((from[x - 1] ^ to[x - 1]) & ~kReserved) == 0) --x;
  return x;
}

// Narrows the row to one half-open span, then copies all of it, equal columns in between included:
// differences at 3 and 7 give {3, 8}. Columns outside the span are not written, so their top byte
// in `to` stays as it was. An equal or empty row writes nothing and returns {pixels, pixels}.
ColumnSpan CopyChangedColumnsVector(const std::uint32_t* from, std::uint32_t* to,
                                    std::int32_t pixels) {
  const std::int32_t first = FirstDifference(from, to, 0, pixels);
  if (first == pixels) return {pixels, pixels};
  const std::int32_t last = LastDifference(from, to, first, pixels);
  const hn::ScalableTag<std::uint32_t> d;
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(d));
  const auto reserved = hn::Set(d, kReserved);
  // The span can start at any column, hence the unaligned loads and stores; both loops stop at
  // `last`.
  std::int32_t x = first;
  for (; x + lanes <= last; x += lanes)
    hn::StoreU(hn::Or(hn::LoadU(d, from + x), reserved), d, to + x);
  for (; x < last; ++x) to[x] = from[x] | kReserved;
  return {first, last};
}

}  // namespace HWY_NAMESPACE
}  // namespace platform
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace platform {

// Builds the table of per-target versions that the dispatch below picks from, so it belongs in the
// part compiled once.
HWY_EXPORT(CopyChangedColumnsVector);

ColumnSpan CopyChangedColumns(const std::uint32_t* from, std::uint32_t* to, std::int32_t pixels) {
  return HWY_DYNAMIC_DISPATCH(CopyChangedColumnsVector)(from, to, pixels);
}

// Gives the same span and the same pixels as the vector version, one column at a time; a change to
// either must be made in both.
ColumnSpan CopyChangedColumnsPlain(const std::uint32_t* from, std::uint32_t* to,
                                   std::int32_t pixels) {
  constexpr std::uint32_t kReserved = 0xff000000u;
  std::int32_t first = 0;
  while (first < pixels && ((from[first] ^ to[first]) & ~kReserved) == 0) ++first;
  if (first == pixels) return {pixels, pixels};
  std::int32_t last = pixels;
  while (((from[last - 1] ^ to[last - 1]) & ~kReserved) == 0) --last;
  for (std::int32_t x = first; x < last; ++x) to[x] = from[x] | kReserved;
  return {first, last};
}

}  // namespace platform
#endif  // HWY_ONCE
