#include "platform/gdi/Gdi.h"

#include <QImage>
#include <QRect>
#include <algorithm>

#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/RowCopy.h"

namespace platform {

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
  // What is known of the bitmap's rows spares reading most of them; it
  // describes whole rows, so a narrower source forgets it.
  const std::span<KnownRow> known = KnownRows(bitmap);
  const bool wholeRows = columns == target->width();
  if (!wholeRows) std::fill(known.begin(), known.end(), UnknownRow(target->width()));
  uchar* destination = target->bits();
  const auto stride = target->bytesPerLine();
  // Only what differs is written, and remembered for the next Refresh: most
  // rows of a frame are as they were.
  std::int32_t left = columns, right = 0, top = -1, bottom = -1;
  for (std::int64_t j = start; j < std::int64_t{start} + lines; ++j) {
    const auto y = static_cast<std::int32_t>(height - 1 - j);
    auto* row = reinterpret_cast<std::uint32_t*>(destination + y * stride);
    KnownRow unknown = UnknownRow(columns);
    KnownRow& rowKnown = wholeRows ? known[static_cast<std::size_t>(y)] : unknown;
    const auto [first, end] = CopyChangedColumns(source + j * width, row, columns, rowKnown);
    if (first == end) continue;
    left = std::min(left, first);
    right = std::max(right, end);
    if (bottom < 0) bottom = y;
    top = y;
  }
  KeepKnownRows(bitmap);
  if (top >= 0) AddChangedArea(bitmap, QRect(QPoint(left, top), QPoint(right - 1, bottom)));
  return static_cast<std::int32_t>(lines);
}

}  // namespace platform
