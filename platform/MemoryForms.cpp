/*
 * Backs a drawing area with a QImage that starts black, and encodes it as PNG on request.
 */
#include "platform/MemoryForms.h"

#include <QBuffer>
#include <QImageWriter>

#include "platform/GdiObjects.h"
#include "platform/RunTimeError.h"

namespace platform {

MemoryDrawingArea::MemoryDrawingArea(int width, int height)
    : image_(width, height, QImage::Format_RGB32) {
  // QImage signals a failed allocation or an invalid size by being null.
  if (image_.isNull()) RaiseRunTimeError(RunTimeFault::OutOfMemory);
  image_.fill(Qt::black);
  // The table keeps the address of image_, so this object must stay in place while its handles are
  // used.
  const DrawingAreaHandles handles = IssueHandles(image_);
  handles_dc_ = handles.dc;
  handles_bitmap_ = handles.bitmap;
}

std::vector<std::byte> MemoryDrawingArea::PictureAsPng() const {
  QByteArray encoded;
  QBuffer device(&encoded);
  device.open(QIODevice::WriteOnly);
  QImageWriter writer(&device, "png");
  // An empty vector tells the caller that encoding failed.
  if (!writer.write(image_)) return {};
  const auto* first = reinterpret_cast<const std::byte*>(encoded.constData());
  return {first, first + encoded.size()};
}

}  // namespace platform
