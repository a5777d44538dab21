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
  const auto bottom = static_cast<std::int32_t>(height - 1 - start);
  const std::ptrdiff_t stride = target->bytesPerLine() / std::ptrdiff_t{sizeof(std::uint32_t)};
  const RowBlock block{source + std::int64_t{start} * width,
                       width,
                       reinterpret_cast<std::uint32_t*>(target->bits()) + bottom * stride,
                       -stride,
                       wholeRows ? &known[static_cast<std::size_t>(bottom)] : nullptr,
                       -1,
                       static_cast<std::int32_t>(lines),
                       columns};
  // Only what differs is written, and remembered for the next Refresh: most
  // rows of a frame are as they were.
  const BlockChange change = CopyChangedRows(block);
  KeepKnownRows(bitmap);
  if (change.firstRow >= 0)
    AddChangedArea(bitmap, QRect(QPoint(change.columns.first, bottom - change.lastRow),
                                 QPoint(change.columns.end - 1, bottom - change.firstRow)));
  return static_cast<std::int32_t>(lines);
}

}  // namespace platform
