#pragma once

#include <bit>
#include <cstdint>

// The inner step of SetDIBits: one row of a 32-bit picture into the bitmap's
// row, in the screen's form (the reserved byte set to 0xff), writing only the
// columns that differ. The bitmap's reserved bytes are always 0xff, so two
// pixels differ when their colour bytes do.
//
// The picture's pixels lie blue, green, red, reserved in memory; the
// bitmap's are one native word 0xffRRGGBB. On a little-endian CPU the two
// are the same word; on a big-endian one each picture word is read reversed.

namespace platform {

// The reserved byte of a bitmap pixel, always set.
inline constexpr std::uint32_t kReservedByte = 0xff000000u;

// Whether a picture's word must have its bytes reversed to be the bitmap's.
inline constexpr bool kPictureWordReversed = std::endian::native == std::endian::big;

// A picture's pixel as the bitmap's word, its reserved byte aside.
inline constexpr std::uint32_t BitmapWord(std::uint32_t picture) {
  if constexpr (kPictureWordReversed)
    return picture << 24 | (picture & 0xff00u) << 8 | (picture >> 8 & 0xff00u) | picture >> 24;
  return picture;
}

// The columns copied, [first, end), half-open where the render side's runs
// and ranges hold first..last; first == end when the row was equal.
struct ColumnSpan {
  std::int32_t first;
  std::int32_t end;
};

// What the copy knows of a bitmap row without reading it: every column
// outside [first, end) holds `colour` (reserved byte set). A span of the
// whole row knows nothing; an empty one, that the row is all `colour`.
struct KnownRow {
  std::uint32_t colour;
  std::int32_t first;
  std::int32_t end;
};

// A row of `pixels` columns of which nothing is known.
inline KnownRow UnknownRow(std::int32_t pixels) { return {0, 0, pixels}; }

// Copies a row of `pixels` columns onto a bitmap row that `known` describes,
// reading the bitmap only inside its span, and leaves in `known` what holds
// of the row afterwards. In vector code for the best of the CPU's
// instruction sets compiled in.
ColumnSpan CopyChangedColumns(const std::uint32_t* from, std::uint32_t* to, std::int32_t pixels,
                              KnownRow& known);

// The same, a pixel at a time and reading the whole bitmap row: what the
// vector code gives, to the byte, with the same `known` after it.
ColumnSpan CopyChangedColumnsPlain(const std::uint32_t* from, std::uint32_t* to,
                                   std::int32_t pixels, KnownRow& known);

}  // namespace platform
