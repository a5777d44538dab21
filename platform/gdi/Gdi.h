#pragma once

#include <cstddef>
#include <cstdint>

// Our own stand-in for the one bitmap call of the window system that the
// pixel surface relies on: copying rows of a device-independent bitmap into a
// drawing area's persistent bitmap.

namespace platform {

// The 40-byte bitmap information header, field for field.
struct BitmapInfoHeader {
  std::uint32_t biSize;          // 40, the size of this header
  std::int32_t biWidth;          // pixels per row
  std::int32_t biHeight;         // rows; positive: bottom-up
  std::uint16_t biPlanes;        // 1
  std::uint16_t biBitCount;      // bits per pixel
  std::uint32_t biCompression;   // BI_RGB: uncompressed, no colour masks
  std::uint32_t biSizeImage;     // bytes of pixel rows
  std::int32_t biXPelsPerMeter;  // 0, unused
  std::int32_t biYPelsPerMeter;  // 0, unused
  std::uint32_t biClrUsed;       // 0: no colour table
  std::uint32_t biClrImportant;  // 0
};

static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(offsetof(BitmapInfoHeader, biWidth) == 4);
static_assert(offsetof(BitmapInfoHeader, biHeight) == 8);
static_assert(offsetof(BitmapInfoHeader, biPlanes) == 12);
static_assert(offsetof(BitmapInfoHeader, biBitCount) == 14);
static_assert(offsetof(BitmapInfoHeader, biCompression) == 16);
static_assert(offsetof(BitmapInfoHeader, biSizeImage) == 20);
static_assert(offsetof(BitmapInfoHeader, biXPelsPerMeter) == 24);
static_assert(offsetof(BitmapInfoHeader, biYPelsPerMeter) == 28);
static_assert(offsetof(BitmapInfoHeader, biClrUsed) == 32);
static_assert(offsetof(BitmapInfoHeader, biClrImportant) == 36);

inline constexpr std::uint32_t BI_RGB = 0;
inline constexpr std::uint32_t DIB_RGB_COLORS = 0;

// Copies `lines` rows of a 32-bit, uncompressed, bottom-up bitmap, starting at
// its row `start`, into the persistent bitmap `bitmap` of the drawing area
// whose device context is `dc`. Row j of the source lands on bitmap row
// height - 1 - j, so the picture stands upright with its top-left corner at the
// bitmap's. Returns the number of rows copied; 0, with the bitmap untouched,
// for anything it cannot honour. The copy is complete when it returns.
std::int32_t SetDIBits(std::uint32_t dc, std::uint32_t bitmap, std::uint32_t start,
                       std::uint32_t lines, const void* bits, const BitmapInfoHeader* header,
                       std::uint32_t usage);

}  // namespace platform
