#include "platform/qt/PictureBox.h"

#include <QPainter>

#include "platform/GdiObjects.h"
#include "platform/RunTimeError.h"

namespace platform {

PictureBox::PictureBox(QWidget* parent, const QRect& geometry)
    : QWidget(parent), image_(geometry.size(), QImage::Format_RGB32) {
  if (image_.isNull()) RaiseRunTimeError(RunTimeFault::OutOfMemory);
  setGeometry(geometry);
  setFixedSize(geometry.size());
  // Until the first frame the area shows the window's own background.
  image_.fill(palette().color(QPalette::Window));
  // The bitmap covers every pixel, so nothing needs to be cleared first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  const DrawingAreaHandles handles = IssueHandles(image_);
  dc_ = handles.dc;
  bitmap_ = handles.bitmap;
}

void PictureBox::Refresh() { repaint(); }

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // At a scale factor above 1 every bitmap pixel becomes a sharp block: no
  // smoothing is asked for.
  painter.drawImage(rect(), image_);
}

}  // namespace platform
