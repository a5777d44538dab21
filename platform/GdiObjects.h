#pragma once

#include <cstdint>

class QImage;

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

// Forgets every handle (tests that build several drawing areas in one run).
void ReleaseAllHandles();

}  // namespace platform
