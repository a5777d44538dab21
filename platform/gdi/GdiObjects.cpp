#include "platform/gdi/GdiObjects.h"

#include <QRect>
#include <algorithm>
#include <vector>

#include "platform/exit/RunTimeError.h"

namespace platform {

namespace {

// Tags keep a DC from passing for a bitmap and 0 from being a valid handle.
constexpr std::uint32_t kDcTag = 0x0DC00000u;
constexpr std::uint32_t kBitmapTag = 0x0B100000u;
constexpr std::uint32_t kIndexMask = 0x000FFFFFu;

// A live persistent bitmap, the part of it changed since Refresh last asked,
// and what SetDIBits knows of its rows as of the image's cache key `knownAt`.
// Numbers are issued once: a released one is never issued again.
struct Bitmap {
  std::uint32_t number;
  QImage* image;
  QRect changed;
  std::vector<KnownRow> known;
  qint64 knownAt;
};

std::vector<Bitmap>& Bitmaps() {
  static std::vector<Bitmap> bitmaps;
  return bitmaps;
}

std::uint32_t g_lastNumber = 0;

Bitmap* Lookup(std::uint32_t handle, std::uint32_t tag) {
  if ((handle & ~kIndexMask) != tag) return nullptr;
  const std::uint32_t number = handle & kIndexMask;
  auto& bitmaps = Bitmaps();
  const auto found = std::find_if(bitmaps.begin(), bitmaps.end(),
                                  [number](const Bitmap& b) { return b.number == number; });
  return found != bitmaps.end() ? &*found : nullptr;
}

}  // namespace

PersistentBitmap::PersistentBitmap(QSize size) : image_(size, QImage::Format_RGB32) {
  if (image_.isNull()) RaiseRunTimeError(RunTimeFault::OutOfMemory);
  // Past the last number the index field holds, handles would pass for tags.
  if (g_lastNumber == kIndexMask) RaiseRunTimeError(RunTimeFault::OutOfMemory);
  const std::uint32_t number = ++g_lastNumber;
  Bitmaps().push_back({number, &image_, {}, {}, 0});
  dc_ = kDcTag | number;
  bitmap_ = kBitmapTag | number;
}

PersistentBitmap::~PersistentBitmap() {
  auto& bitmaps = Bitmaps();
  const std::uint32_t number = bitmap_ & kIndexMask;
  std::erase_if(bitmaps, [number](const Bitmap& b) { return b.number == number; });
}

QImage* BitmapFromHandle(std::uint32_t bitmap) {
  Bitmap* found = Lookup(bitmap, kBitmapTag);
  return found != nullptr ? found->image : nullptr;
}

bool IsDeviceContext(std::uint32_t dc) { return Lookup(dc, kDcTag) != nullptr; }

QRect TakeChangedArea(std::uint32_t bitmap) {
  Bitmap* found = Lookup(bitmap, kBitmapTag);
  if (found == nullptr) return {};
  const QRect changed = found->changed;
  found->changed = QRect();
  return changed;
}

void AddChangedArea(std::uint32_t bitmap, const QRect& area) {
  Bitmap* found = Lookup(bitmap, kBitmapTag);
  if (found != nullptr) found->changed |= area;
}

}  // namespace platform

namespace platform {

std::span<KnownRow> KnownRows(std::uint32_t bitmap) {
  Bitmap* found = Lookup(bitmap, kBitmapTag);
  if (found == nullptr) return {};
  const QImage& image = *found->image;
  if (found->knownAt != image.cacheKey() ||
      found->known.size() != static_cast<std::size_t>(image.height()))
    found->known.assign(static_cast<std::size_t>(image.height()), UnknownRow(image.width()));
  return found->known;
}

void KeepKnownRows(std::uint32_t bitmap) {
  Bitmap* found = Lookup(bitmap, kBitmapTag);
  if (found != nullptr) found->knownAt = found->image->cacheKey();
}

}  // namespace platform
