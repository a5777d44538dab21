// Compiled once for each instruction set Highway targets, and chosen at run
// time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/gdi/RowCopy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// Highway's own header follows the target loop.
#include <hwy/highway.h>

#include "platform/gdi/RowCopy.h"

HWY_BEFORE_NAMESPACE();
namespace platform {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<std::uint32_t>;

// The picture's pixels as the bitmap's words (BitmapWord).
HWY_INLINE hn::Vec<D> LoadPicture(D d, const std::uint32_t* from) {
  const auto v = hn::LoadU(d, from);
  if constexpr (!kPictureWordReversed) return v;
  const auto middle = hn::Set(d, 0xff00u);
  return hn::Or(hn::Or(hn::ShiftLeft<24>(v), hn::ShiftLeft<8>(hn::And(v, middle))),
                hn::Or(hn::And(hn::ShiftRight<8>(v), middle), hn::ShiftRight<24>(v)));
}

// The lanes whose colour bytes differ; `colour` masks them.
HWY_INLINE auto ColourDiffers(D d, hn::Vec<D> colour, const std::uint32_t* from,
                              const std::uint32_t* to) {
  return hn::Ne(hn::And(hn::Xor(LoadPicture(d, from), hn::LoadU(d, to)), colour), hn::Zero(d));
}

bool SameColour(const std::uint32_t* from, const std::uint32_t* to, std::int32_t x) {
  return ((BitmapWord(from[x]) ^ to[x]) & ~kReservedByte) == 0;
}

// The first column whose colour differs, or `pixels`. Four vectors are
// tested at once, since most of a row is equal.
std::int32_t FirstDifference(const std::uint32_t* from, const std::uint32_t* to,
                             std::int32_t pixels) {
  const D d;
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(d));
  const auto colour = hn::Set(d, ~kReservedByte);
  auto difference = [&](std::int32_t x) {
    return hn::Xor(LoadPicture(d, from + x), hn::LoadU(d, to + x));
  };
  std::int32_t x = 0;
  for (; x + 4 * lanes <= pixels; x += 4 * lanes) {
    const auto any = hn::Or(hn::Or(difference(x), difference(x + lanes)),
                            hn::Or(difference(x + 2 * lanes), difference(x + 3 * lanes)));
    if (!hn::AllFalse(d, hn::Ne(hn::And(any, colour), hn::Zero(d)))) break;
  }
  for (; x + lanes <= pixels; x += lanes) {
    const auto differs = ColourDiffers(d, colour, from + x, to + x);
    if (!hn::AllFalse(d, differs))
      return x + static_cast<std::int32_t>(hn::FindFirstTrue(d, differs));
  }
  while (x < pixels && SameColour(from, to, x)) ++x;
  return x;
}

// One past the last column before `end` whose colour differs; column
// `first` is known to differ.
std::int32_t LastDifference(const std::uint32_t* from, const std::uint32_t* to, std::int32_t first,
                            std::int32_t end) {
  const D d;
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(d));
  const auto colour = hn::Set(d, ~kReservedByte);
  std::int32_t x = end;
  while (x - lanes >= first &&
         hn::AllFalse(d, ColourDiffers(d, colour, from + x - lanes, to + x - lanes)))
    x -= lanes;
  while (SameColour(from, to, x - 1)) --x;
  return x;
}

ColumnSpan CopyChangedColumnsVector(const std::uint32_t* from, std::uint32_t* to,
                                    std::int32_t pixels) {
  const std::int32_t first = FirstDifference(from, to, pixels);
  if (first == pixels) return {pixels, pixels};
  const std::int32_t last = LastDifference(from, to, first, pixels);
  const D d;
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(d));
  const auto reserved = hn::Set(d, kReservedByte);
  std::int32_t x = first;
  for (; x + lanes <= last; x += lanes)
    hn::StoreU(hn::Or(LoadPicture(d, from + x), reserved), d, to + x);
  for (; x < last; ++x) to[x] = BitmapWord(from[x]) | kReservedByte;
  return {first, last};
}

}  // namespace HWY_NAMESPACE
}  // namespace platform
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace platform {

HWY_EXPORT(CopyChangedColumnsVector);

ColumnSpan CopyChangedColumns(const std::uint32_t* from, std::uint32_t* to, std::int32_t pixels) {
  return HWY_DYNAMIC_DISPATCH(CopyChangedColumnsVector)(from, to, pixels);
}

ColumnSpan CopyChangedColumnsPlain(const std::uint32_t* from, std::uint32_t* to,
                                   std::int32_t pixels) {
  auto same = [&](std::int32_t x) { return ((BitmapWord(from[x]) ^ to[x]) & ~kReservedByte) == 0; };
  std::int32_t first = 0;
  while (first < pixels && same(first)) ++first;
  if (first == pixels) return {pixels, pixels};
  std::int32_t last = pixels;
  while (same(last - 1)) --last;
  for (std::int32_t x = first; x < last; ++x) to[x] = BitmapWord(from[x]) | kReservedByte;
  return {first, last};
}

}  // namespace platform
#endif  // HWY_ONCE
