#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// The inner step of SetDIBits: the rows of a 32-bit picture into the bitmap's
// rows, in the screen's form (the reserved byte set to 0xff), writing each row
// only from its first column that differs to its last. The bitmap's reserved
// bytes are always 0xff, so two pixels differ when their colour bytes do.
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

// Rows of `pixels` columns to copy: row i from `from + i * fromStride`
// onto the bitmap's row at `to + i * toStride` (strides in pixels; a bitmap
// standing bottom-up against its picture has a negative one), with what is
// known of that bitmap row at `known + i * knownStride`. With `known`
// nullptr nothing is known of any row, and nothing is kept.
struct RowBlock {
  const std::uint32_t* from;
  std::ptrdiff_t fromStride;
  std::uint32_t* to;
  std::ptrdiff_t toStride;
  KnownRow* known;
  std::ptrdiff_t knownStride;
  std::int32_t rows;
  std::int32_t pixels;
};

// What a block's copy changed: the columns copied in any row, from the
// first of them to one past the last, and the first and last row (by i)
// that had any; rows {-1, -1} and columns {pixels, 0} when none had.
struct BlockChange {
  ColumnSpan columns;
  std::int32_t firstRow;
  std::int32_t lastRow;
};

// Copies a block's rows, each onto a bitmap row that its `known` describes,
// reading the bitmap only inside the known span, writing a row only from its
// first column that differs to its last, and leaves in `known` what holds of each row afterwards.
// In vector code for the best of the CPU's instruction sets compiled in.
BlockChange CopyChangedRows(const RowBlock& block);

// The same, a pixel at a time and reading the whole bitmap row: what the
// vector code gives, to the byte, with the same `known` after it.
BlockChange CopyChangedRowsPlain(const RowBlock& block);

}  // namespace platform
