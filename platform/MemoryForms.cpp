#include "platform/MemoryForms.h"

#include "platform/GdiObjects.h"
#include "platform/RunTimeError.h"

namespace platform {

MemoryDrawingArea::MemoryDrawingArea(int width, int height)
    : image_(width, height, QImage::Format_RGB32) {
  if (image_.isNull()) RaiseRunTimeError(RunTimeFault::OutOfMemory);
  image_.fill(Qt::black);
  const DrawingAreaHandles handles = IssueHandles(image_);
  handles_dc_ = handles.dc;
  handles_bitmap_ = handles.bitmap;
}

}  // namespace platform
