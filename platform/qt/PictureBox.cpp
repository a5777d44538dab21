#include "platform/qt/PictureBox.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRect>

namespace platform {

PictureBox::PictureBox(QWidget* parent, const QRect& geometry)
    : QWidget(parent), bitmap_(geometry.size()) {
  setGeometry(geometry);
  setFixedSize(geometry.size());
  // Until the first frame the area shows the window's own background.
  bitmap_.Image().fill(palette().color(QPalette::Window));
  // The bitmap covers every pixel, so nothing needs to be cleared first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
}

void PictureBox::Refresh() {
  // Only what the last copies changed goes to the screen, at once; the rest
  // of the screen already shows the bitmap.
  const QRect changed = TakeChangedArea(bitmap_.BitmapHandle());
  if (!changed.isEmpty()) repaint(changed);
}

void PictureBox::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // The bitmap has the area's size in its own pixels, so the area asked for
  // is the same rectangle of the bitmap. At a scale factor above 1 every
  // bitmap pixel becomes a sharp block: no smoothing is asked for.
  const QRect area = event->rect();
  painter.drawImage(area, Image(), area);
}

}  // namespace platform
