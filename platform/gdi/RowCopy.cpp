// Compiled once for each instruction set Highway targets, and chosen at run
// time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/gdi/RowCopy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// Highway's own header follows the target loop.
#include <hwy/highway.h>

#include <algorithm>

#include "platform/gdi/RowCopy.h"

#ifndef GLOWORBS_ROW_COPY_ONCE
#define GLOWORBS_ROW_COPY_ONCE
namespace platform {

// What holds of a bitmap row once `copied` of it has been copied from a
// source row: the bitmap's row then has the source's colours. Known before, the span
// grows over the copied columns. Of a row nothing was known of, the colour
// of its first column is taken and the span is where the row has others
// (`notOfColour(colour)`, {0, 0} for nowhere); a span of the whole row
// again takes a colour anew on the next copy.
template <class NotOfColour>
void LearnRow(const std::uint32_t* from, std::int32_t pixels, ColumnSpan copied, KnownRow& known,
              NotOfColour notOfColour) {
  if (known.first <= 0 && known.end >= pixels) {
    known.colour = BitmapWord(from[0]) | kReservedByte;
    const ColumnSpan others = notOfColour(known.colour);
    known.first = others.first;
    known.end = others.end;
  } else if (copied.first < copied.end) {
    const bool none = known.first >= known.end;
    known.first = none ? copied.first : std::min(known.first, copied.first);
    known.end = none ? copied.end : std::max(known.end, copied.end);
  }
}

// Copies a block's rows one after another with `copyRow(from, to, pixels,
// known)`, each onto what its `known` says, and adds up what changed.
template <class CopyRow>
BlockChange CopyRows(const RowBlock& block, CopyRow copyRow) {
  BlockChange change{{block.pixels, 0}, -1, -1};
  for (std::int32_t i = 0; i < block.rows; ++i) {
    KnownRow unknown = UnknownRow(block.pixels);
    KnownRow& known = block.known != nullptr ? block.known[i * block.knownStride] : unknown;
    const ColumnSpan copied = copyRow(block.from + i * block.fromStride,
                                      block.to + i * block.toStride, block.pixels, known);
    if (copied.first == copied.end) continue;
    change.columns.first = std::min(change.columns.first, copied.first);
    change.columns.end = std::max(change.columns.end, copied.end);
    if (change.firstRow < 0) change.firstRow = i;
    change.lastRow = i;
  }
  return change;
}

}  // namespace platform
#endif  // GLOWORBS_ROW_COPY_ONCE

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

// Whether a picture's pixel has the colour of a bitmap's word.
HWY_INLINE bool SameColour(std::uint32_t picture, std::uint32_t bitmap) {
  return ((BitmapWord(picture) ^ bitmap) & ~kReservedByte) == 0;
}

// A row's columns in whole vectors, against what the bitmap's row holds:
// the bitmap's own pixels (kBitmap), or the one colour the row is known to
// hold there, which saves reading it. Its vectors start at column 0.
struct Against {
  const std::uint32_t* from;
  const std::uint32_t* to;  // unread where only the colour is compared
  std::uint32_t colour;     // the known colour

  template <bool kBitmap>
  HWY_INLINE hn::Vec<D> Difference(D d, std::int32_t x) const {
    if constexpr (kBitmap)
      return hn::Xor(LoadPicture(d, from + x), hn::LoadU(d, to + x));
    else
      return hn::Xor(LoadPicture(d, from + x), hn::Set(d, colour));
  }

  template <bool kBitmap>
  HWY_INLINE auto Differs(D d, std::int32_t x) const {
    return hn::Ne(hn::And(Difference<kBitmap>(d, x), hn::Set(d, ~kReservedByte)), hn::Zero(d));
  }

  // The first column of [x, end) whose colour differs, or `end`. Eight
  // vectors are tested at once, since most of a row is equal.
  template <bool kBitmap>
  HWY_INLINE std::int32_t First(D d, std::int32_t x, std::int32_t end) const {
    const auto lanes = static_cast<std::int32_t>(hn::Lanes(d));
    for (; x + 8 * lanes <= end; x += 8 * lanes) {
      const auto any = hn::Or(
          hn::Or(
              hn::Or(Difference<kBitmap>(d, x), Difference<kBitmap>(d, x + lanes)),
              hn::Or(Difference<kBitmap>(d, x + 2 * lanes), Difference<kBitmap>(d, x + 3 * lanes))),
          hn::Or(
              hn::Or(Difference<kBitmap>(d, x + 4 * lanes), Difference<kBitmap>(d, x + 5 * lanes)),
              hn::Or(Difference<kBitmap>(d, x + 6 * lanes),
                     Difference<kBitmap>(d, x + 7 * lanes))));
      if (!hn::AllFalse(d, hn::Ne(hn::And(any, hn::Set(d, ~kReservedByte)), hn::Zero(d)))) break;
    }
    for (; x < end; x += lanes) {
      const auto differs = Differs<kBitmap>(d, x);
      if (!hn::AllFalse(d, differs))
        return x + static_cast<std::int32_t>(hn::FindFirstTrue(d, differs));
    }
    return end;
  }

  // One past the last column of [begin, end) whose colour differs, or `begin`.
  template <bool kBitmap>
  HWY_INLINE std::int32_t Last(D d, std::int32_t begin, std::int32_t end) const {
    const auto lanes = static_cast<std::int32_t>(hn::Lanes(d));
    std::int32_t x = end;
    for (; x - 4 * lanes >= begin; x -= 4 * lanes) {
      const auto any = hn::Or(
          hn::Or(Difference<kBitmap>(d, x - lanes), Difference<kBitmap>(d, x - 2 * lanes)),
          hn::Or(Difference<kBitmap>(d, x - 3 * lanes), Difference<kBitmap>(d, x - 4 * lanes)));
      if (!hn::AllFalse(d, hn::Ne(hn::And(any, hn::Set(d, ~kReservedByte)), hn::Zero(d)))) break;
    }
    for (; x > begin; x -= lanes) {
      if (hn::AllFalse(d, Differs<kBitmap>(d, x - lanes))) continue;
      // The vector holds a difference; where, a column at a time.
      while (SameColour(from[x - 1], kBitmap ? to[x - 1] : colour)) --x;
      return x;
    }
    return begin;
  }
};

// The first and one past the last column whose colour is not `colour`;
// {0, 0} for none.
ColumnSpan NotOfColour(D d, const std::uint32_t* from, std::int32_t pixels, std::uint32_t colour) {
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(d));
  const std::int32_t whole = pixels - pixels % lanes;
  const Against row{from, nullptr, colour};
  std::int32_t first = row.First<false>(d, 0, whole);
  while (first < pixels && SameColour(from[first], colour)) ++first;
  if (first == pixels) return {0, 0};
  std::int32_t last = pixels;
  while (last > whole && SameColour(from[last - 1], colour)) --last;
  if (last == whole) last = row.Last<false>(d, 0, whole);
  return {first, last};
}

ColumnSpan CopyChangedColumnsVector(const std::uint32_t* from, std::uint32_t* to,
                                    std::int32_t pixels, KnownRow& known) {
  const D d;
  const auto lanes = static_cast<std::int32_t>(hn::Lanes(d));
  // Whole vectors from column 0: before the known span, over it, after it.
  const std::int32_t whole = pixels - pixels % lanes;
  const bool spanned = known.first < known.end;
  const std::int32_t spanFrom = spanned ? std::min(known.first - known.first % lanes, whole) : 0;
  const std::int32_t spanTo =
      spanned ? std::clamp((known.end + lanes - 1) / lanes * lanes, spanFrom, whole) : 0;
  const Against row{from, to, known.colour};
  auto learn = [&](ColumnSpan copied) {
    LearnRow(from, pixels, copied, known,
             [&](std::uint32_t colour) { return NotOfColour(d, from, pixels, colour); });
    return copied;
  };

  std::int32_t first = row.First<false>(d, 0, spanFrom);
  if (first == spanFrom) first = row.First<true>(d, spanFrom, spanTo);
  if (first == spanTo) first = row.First<false>(d, spanTo, whole);
  while (first < pixels && SameColour(from[first], to[first])) ++first;
  if (first == pixels) return learn({pixels, pixels});

  std::int32_t last = pixels;
  while (last > whole && SameColour(from[last - 1], to[last - 1])) --last;
  if (last == whole) last = row.Last<false>(d, spanTo, whole);
  if (last == spanTo) last = row.Last<true>(d, spanFrom, spanTo);
  if (last == spanFrom) last = row.Last<false>(d, 0, spanFrom);

  const auto reserved = hn::Set(d, kReservedByte);
  std::int32_t x = first;
  for (; x + lanes <= last; x += lanes)
    hn::StoreU(hn::Or(LoadPicture(d, from + x), reserved), d, to + x);
  for (; x < last; ++x) to[x] = BitmapWord(from[x]) | kReservedByte;
  return learn({first, last});
}

// The whole block in one call of the code for the CPU's instruction set.
BlockChange CopyChangedRowsVector(const RowBlock& block) {
  return CopyRows(block, CopyChangedColumnsVector);
}

}  // namespace HWY_NAMESPACE
}  // namespace platform
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace platform {

HWY_EXPORT(CopyChangedRowsVector);

BlockChange CopyChangedRows(const RowBlock& block) {
  return HWY_DYNAMIC_DISPATCH(CopyChangedRowsVector)(block);
}

namespace {

ColumnSpan CopyChangedColumnsPlain(const std::uint32_t* from, std::uint32_t* to,
                                   std::int32_t pixels, KnownRow& known) {
  auto same = [](std::uint32_t picture, std::uint32_t bitmap) {
    return ((BitmapWord(picture) ^ bitmap) & ~kReservedByte) == 0;
  };
  auto learn = [&](ColumnSpan copied) {
    LearnRow(from, pixels, copied, known, [&](std::uint32_t colour) {
      std::int32_t first = 0, last = pixels;
      while (first < pixels && same(from[first], colour)) ++first;
      if (first == pixels) return ColumnSpan{0, 0};
      while (same(from[last - 1], colour)) --last;
      return ColumnSpan{first, last};
    });
    return copied;
  };
  std::int32_t first = 0;
  while (first < pixels && same(from[first], to[first])) ++first;
  if (first == pixels) return learn({pixels, pixels});
  std::int32_t last = pixels;
  while (same(from[last - 1], to[last - 1])) --last;
  for (std::int32_t x = first; x < last; ++x) to[x] = BitmapWord(from[x]) | kReservedByte;
  return learn({first, last});
}

}  // namespace

BlockChange CopyChangedRowsPlain(const RowBlock& block) {
  return CopyRows(block, CopyChangedColumnsPlain);
}

}  // namespace platform
#endif  // HWY_ONCE
