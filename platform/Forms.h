#pragma once

#include <cstdint>
#include <string>

// The forms services the frame loop and the pixel surface call, free of any
// window-system type. The real window and the in-memory drawing area of the
// tools and tests both stand behind this seam.

namespace platform {

// The drawing area of the one window.
class DrawingArea {
 public:
  virtual ~DrawingArea() = default;
  // Its device context, a handle valid for the whole run.
  virtual std::uint32_t hDC() const = 0;
  // The handle of its persistent bitmap, which every repaint shows.
  virtual std::uint32_t ImageHandle() const = 0;
  // Its inside in pixels.
  virtual float ScaleWidth() const = 0;
  virtual float ScaleHeight() const = 0;
  // Repaints it from the persistent bitmap before returning.
  virtual void Refresh() = 0;
};

// The window as the frame loop reaches it.
class FormsRunTime {
 public:
  virtual ~FormsRunTime() = default;
  virtual DrawingArea& MainDrawingArea() = 0;
  virtual void SetMainCaption(const std::string& text) = 0;
  // Runs every pending window event and returns without waiting.
  virtual void DoEvents() = 0;
};

// The one forms run time of the process; raises the run-time error if none
// has been installed.
FormsRunTime& Forms();
void InstallForms(FormsRunTime* forms);

inline void DoEvents() { Forms().DoEvents(); }

}  // namespace platform
