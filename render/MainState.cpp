/*
 * Holds the state the frames share; a reset empties the table and buffer but only zeroes the
 * surface handles, without releasing what they name.
 */
#include "render/MainState.h"

namespace mdlMain {

Vector3 Light{};
Ray CameraRay{};
::RayTable RayTable;
::PixelBuffer PixelBuffer;
std::uint32_t SurfaceDC = 0;
std::uint32_t SurfaceBitmap = 0;
platform::BitmapInfoHeader SurfaceHeader{};

void ResetToStart() {
  Light = {};
  CameraRay = {};
  RayTable = {};
  PixelBuffer = {};
  SurfaceDC = 0;
  SurfaceBitmap = 0;
  SurfaceHeader = {};
}

}  // namespace mdlMain
