#include "platform/GdiObjects.h"

#include <QImage>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/Gdi.h"

namespace platform {

namespace {

// Tags keep a DC from passing for a bitmap and 0 from being a valid handle.
constexpr std::uint32_t kDcTag = 0x0DC00000u;
constexpr std::uint32_t kBitmapTag = 0x0B100000u;
constexpr std::uint32_t kIndexMask = 0x000FFFFFu;

std::vector<QImage*>& Bitmaps() {
  static std::vector<QImage*> bitmaps;
  return bitmaps;
}

QImage* Lookup(std::uint32_t handle, std::uint32_t tag) {
  if ((handle & ~kIndexMask) != tag) return nullptr;
  const std::uint32_t index = handle & kIndexMask;
  auto& bitmaps = Bitmaps();
  if (index == 0 || index > bitmaps.size()) return nullptr;
  return bitmaps[index - 1];
}

// One row: the reserved byte becomes 0xff, which an RGB32 image requires.
void CopyRow(const std::uint32_t* from, std::uint32_t* to, std::int32_t pixels) {
  for (std::int32_t x = 0; x < pixels; ++x) to[x] = from[x] | 0xff000000u;
}

}  // namespace

DrawingAreaHandles IssueHandles(QImage& image) {
  auto& bitmaps = Bitmaps();
  bitmaps.push_back(&image);
  const auto index = static_cast<std::uint32_t>(bitmaps.size());
  return {kDcTag | index, kBitmapTag | index};
}

QImage* BitmapFromHandle(std::uint32_t bitmap) { return Lookup(bitmap, kBitmapTag); }

bool IsDeviceContext(std::uint32_t dc) { return Lookup(dc, kDcTag) != nullptr; }

void ReleaseAllHandles() { Bitmaps().clear(); }

std::int32_t SetDIBits(std::uint32_t dc, std::uint32_t bitmap, std::uint32_t start,
                       std::uint32_t lines, const void* bits, const BitmapInfoHeader* header,
                       std::uint32_t usage) {
  QImage* target = BitmapFromHandle(bitmap);
  if (target == nullptr || !IsDeviceContext(dc) || bits == nullptr || header == nullptr) return 0;
  if (header->biSize != sizeof(BitmapInfoHeader) || header->biPlanes != 1 ||
      header->biBitCount != 32 || header->biCompression != BI_RGB || usage != DIB_RGB_COLORS)
    return 0;
  const std::int64_t width = header->biWidth;
  const std::int64_t height = header->biHeight;
  // Bottom-up rows only: a negative height (top-down) is not ours to honour.
  if (width <= 0 || height <= 0 || lines == 0) return 0;
  if (std::int64_t{start} + lines > height) return 0;
  // Source row j lands on row height - 1 - j; the highest of them is start's.
  if (height - 1 - start >= target->height() || target->format() != QImage::Format_RGB32) return 0;

  const auto columns = static_cast<std::int32_t>(std::min<std::int64_t>(width, target->width()));
  const auto* source = static_cast<const std::uint32_t*>(bits);
  uchar* destination = target->bits();
  const auto stride = target->bytesPerLine();
  for (std::int64_t j = start; j < std::int64_t{start} + lines; ++j) {
    auto* row = reinterpret_cast<std::uint32_t*>(destination + (height - 1 - j) * stride);
    CopyRow(source + j * width, row, columns);
  }
  return static_cast<std::int32_t>(lines);
}

}  // namespace platform
