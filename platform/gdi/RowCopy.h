#pragma once

#include <cstdint>

// The inner step of SetDIBits: one row of a 32-bit picture into the bitmap's
// row, in the screen's form (the reserved byte set to 0xff), writing only the
// columns that differ. The bitmap's reserved bytes are always 0xff, so two
// pixels differ when their colour bytes do.

namespace platform {

// The reserved byte of a bitmap pixel, always set.
inline constexpr std::uint32_t kReservedByte = 0xff000000u;

// The columns copied, [first, last); first == last when the row was equal.
struct ColumnSpan {
  std::int32_t first;
  std::int32_t last;
};

// In vector code for the best of the CPU's instruction sets compiled in.
ColumnSpan CopyChangedColumns(const std::uint32_t* from, std::uint32_t* to, std::int32_t pixels);

// The same, a pixel at a time: what the vector code gives, to the byte.
ColumnSpan CopyChangedColumnsPlain(const std::uint32_t* from, std::uint32_t* to,
                                   std::int32_t pixels);

}  // namespace platform
