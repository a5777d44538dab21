/*
 * Keeps a process-wide table of bitmaps and builds each handle from a tag and a 1-based index into
 * it. Changed rectangles gather in an entry until they are taken, which resets them.
 */
#include "platform/GdiObjects.h"

#include <QImage>
#include <QRect>
#include <vector>

namespace platform {

namespace {

// Tags keep a DC from passing for a bitmap and 0 from being a valid handle.
constexpr std::uint32_t kDcTag = 0x0DC00000u;
constexpr std::uint32_t kBitmapTag = 0x0B100000u;
constexpr std::uint32_t kIndexMask = 0x000FFFFFu;

// A persistent bitmap, and the part of it changed since Refresh last asked.
struct Bitmap {
  QImage* image;
  QRect changed;
};

std::vector<Bitmap>& Bitmaps() {
  static std::vector<Bitmap> bitmaps;
  return bitmaps;
}

// Gives nullptr for a wrong tag, index 0 or an index past the end; 0x0B100002 with the bitmap tag
// finds element 1. The pointer holds only until the next IssueHandles, whose push_back may move
// the entries.
Bitmap* Lookup(std::uint32_t handle, std::uint32_t tag) {
  if ((handle & ~kIndexMask) != tag) return nullptr;
  const std::uint32_t index = handle & kIndexMask;
  auto& bitmaps = Bitmaps();
  if (index == 0 || index > bitmaps.size()) return nullptr;
  return &bitmaps[index - 1];
}

}  // namespace

DrawingAreaHandles IssueHandles(QImage& image) {
  auto& bitmaps = Bitmaps();
  bitmaps.push_back({&image, {}});
  // Taken after the push, so the first area gets 0x0DC00001 and 0x0B100001.
  const auto index = static_cast<std::uint32_t>(bitmaps.size());
  return {kDcTag | index, kBitmapTag | index};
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
  // The union is a bounding rectangle, so it can also cover unchanged pixels between two areas.
  if (found != nullptr) found->changed |= area;
}

void ReleaseAllHandles() { Bitmaps().clear(); }

}  // namespace platform
