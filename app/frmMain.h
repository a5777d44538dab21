#pragma once

#include "platform/qt/Form.h"
#include "platform/qt/PictureBox.h"
#include "platform/qt/ScrollBar.h"

// The program's only window: the drawing area with a scroll bar to its right
// and one beneath it, which move the light; placed as WindowDesign.h says.
class frmMain final : public platform::Form {
 public:
  frmMain();

  // Shows the window, lets it paint, then runs the frame loop; never returns.
  void Load() override;
  // Closing the window ends the process at once.
  void Unload(std::int16_t& cancel) override;
  platform::DrawingArea& Picture() override { return picRay; }

  // The controls, created in the design's order.
  platform::ScrollBar scrlLightVer;
  platform::ScrollBar scrlLightHor;
  platform::PictureBox picRay;

 private:
  void scrlLightHor_Change();
  void scrlLightVer_Change();
};
