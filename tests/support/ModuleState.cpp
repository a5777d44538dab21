#include "tests/support/ModuleState.h"

#include "app/mdlFPS.h"
#include "render/PixelBuffer.h"
#include "render/RayTable.h"
#include "render/Surface.h"
#include "scene/SceneState.h"

void ResetModuleState() {
  mdlMain::Light = {};
  mdlMain::CameraRay = {};
  mdlMain::RayTable = {};
  mdlMain::PixelBuffer = {};
  mdlMain::SurfaceDC = 0;
  mdlMain::SurfaceBitmap = 0;
  mdlMain::SurfaceHeader = {};
  mdlFPS::LastTick = 0;
  mdlFPS::FrameCount = 0;
  mdlFPS::LastRate = 0;
}
