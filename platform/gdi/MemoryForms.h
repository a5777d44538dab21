#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/gdi/GdiObjects.h"

// A window without a window: a drawing area of a given size backed by an
// in-memory persistent bitmap, for the command-line renderer, the tests and
// the benchmarks. Nothing here needs a display.

namespace platform {

class MemoryDrawingArea final : public DrawingArea {
 public:
  MemoryDrawingArea(int width, int height);
  std::uint32_t hDC() const override { return bitmap_.DcHandle(); }
  std::uint32_t ImageHandle() const override { return bitmap_.BitmapHandle(); }
  float ScaleWidth() const override { return static_cast<float>(Image().width()); }
  float ScaleHeight() const override { return static_cast<float>(Image().height()); }
  void Refresh() override { ++refreshes_; }

  // The picture as a window would show it, top row first.
  const QImage& Image() const { return bitmap_.Image(); }
  // The same picture as a PNG file's bytes; empty if it cannot be encoded,
  // with the encoder's reason in `problem`. Memory running out on the way is
  // a run-time error.
  std::vector<std::byte> PictureAsPng(std::string* problem = nullptr) const;
  long Refreshes() const { return refreshes_; }

 private:
  PersistentBitmap bitmap_;
  long refreshes_ = 0;
};

class MemoryForms final : public FormsRunTime {
 public:
  MemoryForms(int width, int height) : area_(width, height) {}
  DrawingArea& MainDrawingArea() override { return area_; }
  void SetMainCaption(const std::string& text) override { caption_ = text; }
  void DoEvents() override {}

  const MemoryDrawingArea& Area() const { return area_; }
  const std::string& Caption() const { return caption_; }

 private:
  MemoryDrawingArea area_;
  std::string caption_;
};

}  // namespace platform
