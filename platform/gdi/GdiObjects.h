#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <span>

#include "platform/gdi/RowCopy.h"

class QRect;

// The handle table behind SetDIBits: 32-bit handles issued for drawing areas
// (device contexts) and their persistent bitmaps, mapped back to the image.

namespace platform {

// A drawing area's persistent bitmap, 32 bits a pixel, and the two handles
// that name it (its device context and the bitmap itself). The handles live
// exactly as long as the image: once it is gone they answer as unknown ones,
// and no other drawing area is ever given them again. Neither copied nor
// moved, so that a handle always names this one image.
class PersistentBitmap {
 public:
  // Memory running out for the image is a run-time error.
  explicit PersistentBitmap(QSize size);
  ~PersistentBitmap();
  PersistentBitmap(const PersistentBitmap&) = delete;
  PersistentBitmap& operator=(const PersistentBitmap&) = delete;
  PersistentBitmap(PersistentBitmap&&) = delete;
  PersistentBitmap& operator=(PersistentBitmap&&) = delete;

  QImage& Image() { return image_; }
  const QImage& Image() const { return image_; }
  std::uint32_t DcHandle() const { return dc_; }
  std::uint32_t BitmapHandle() const { return bitmap_; }

 private:
  QImage image_;
  std::uint32_t dc_;
  std::uint32_t bitmap_;
};

// The persistent bitmap behind a handle; nullptr for an unknown one.
QImage* BitmapFromHandle(std::uint32_t bitmap);
bool IsDeviceContext(std::uint32_t dc);

// The part of a bitmap that SetDIBits has changed since the last call, in the
// bitmap's pixels (an empty rectangle when nothing changed); the record is
// cleared. Rows the copy found equal to what the bitmap held count for nothing.
QRect TakeChangedArea(std::uint32_t bitmap);
// Adds to that record; nothing for an unknown handle.
void AddChangedArea(std::uint32_t bitmap, const QRect& area);

// What SetDIBits knows of each row of a bitmap's image (RowCopy.h), for it to
// read and update as it writes; empty for an unknown handle. Every row is
// unknown again once anything else has written to the image since
// KeepKnownRows: each write through the image's own functions changes its
// cache key.
std::span<KnownRow> KnownRows(std::uint32_t bitmap);
// Says that the rows known hold of the image as it is now, after SetDIBits's
// own writes.
void KeepKnownRows(std::uint32_t bitmap);

}  // namespace platform
