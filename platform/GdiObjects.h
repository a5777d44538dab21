#pragma once

#include <cstdint>

class QImage;
class QRect;

// The handle table behind SetDIBits: 32-bit handles issued for drawing areas
// (device contexts) and their persistent bitmaps, mapped back to the image.

namespace platform {

// Issues the handles of a drawing area whose persistent bitmap is `image`.
// The image must live as long as the handles are used.
struct DrawingAreaHandles {
  std::uint32_t dc;
  std::uint32_t bitmap;
};
DrawingAreaHandles IssueHandles(QImage& image);

// The persistent bitmap behind a handle; nullptr for an unknown one.
QImage* BitmapFromHandle(std::uint32_t bitmap);
bool IsDeviceContext(std::uint32_t dc);

// The part of a bitmap that SetDIBits has changed since the last call, in the
// bitmap's pixels (an empty rectangle when nothing changed); the record is
// cleared. Rows the copy found equal to what the bitmap held count for nothing.
QRect TakeChangedArea(std::uint32_t bitmap);
// Adds to that record; nothing for an unknown handle.
void AddChangedArea(std::uint32_t bitmap, const QRect& area);

// Forgets every handle (tests that build several drawing areas in one run).
void ReleaseAllHandles();

}  // namespace platform
