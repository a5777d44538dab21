#pragma once

#include <QImage>
#include <QWidget>

#include "platform/Forms.h"
#include "platform/gdi/GdiObjects.h"

// The drawing area: a borderless widget that keeps a persistent bitmap of its
// size, in pixels, and shows that bitmap on every repaint, whether asked for
// by Refresh or by the system.

namespace platform {

class PictureBox final : public QWidget, public DrawingArea {
 public:
  PictureBox(QWidget* parent, const QRect& geometry);

  std::uint32_t hDC() const override { return bitmap_.DcHandle(); }
  std::uint32_t ImageHandle() const override { return bitmap_.BitmapHandle(); }
  float ScaleWidth() const override { return static_cast<float>(Image().width()); }
  float ScaleHeight() const override { return static_cast<float>(Image().height()); }
  void Refresh() override;

  const QImage& Image() const { return bitmap_.Image(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PersistentBitmap bitmap_;
};

}  // namespace platform
