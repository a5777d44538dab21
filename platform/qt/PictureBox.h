#pragma once

#include <QImage>
#include <QWidget>

#include "platform/Forms.h"

// The drawing area: a borderless widget that keeps a persistent bitmap of its
// size, in pixels, and shows that bitmap on every repaint, whether asked for
// by Refresh or by the system.

namespace platform {

class PictureBox final : public QWidget, public DrawingArea {
 public:
  PictureBox(QWidget* parent, const QRect& geometry);

  std::uint32_t hDC() const override { return dc_; }
  std::uint32_t ImageHandle() const override { return bitmap_; }
  float ScaleWidth() const override { return static_cast<float>(image_.width()); }
  float ScaleHeight() const override { return static_cast<float>(image_.height()); }
  void Refresh() override;

  const QImage& Image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
  std::uint32_t dc_ = 0;
  std::uint32_t bitmap_ = 0;
};

}  // namespace platform
