/*
 * Set-up fills the shared state in mdlMain and the caller's sphere table; each frame step then
 * moves those spheres, renders them and pumps events. The scroll bars' handlers write
 * mdlMain::Light during that pump, so a moved light shows from the next frame.
 */
#include "app/mdlMain.h"

#include "app/FaultProbe.h"
#include "app/mdlFPS.h"
#include "platform/Forms.h"
#include "render/MainState.h"
#include "render/PixelBuffer.h"
#include "render/RayTable.h"
#include "render/RenderFrame.h"
#include "render/Surface.h"
#include "scene/BuiltInScene.h"
#include "scene/Orbit.h"

void SetUpFrameLoop(SphereTable& spheres) {
  OpenSurface();
  mdlMain::PixelBuffer =
      CreatePixelBuffer(mdlMain::SurfaceHeader.biWidth, mdlMain::SurfaceHeader.biHeight);
  mdlMain::RayTable = BuildRayTable();
  spheres = kBuiltInSpheres;
  mdlMain::Light = kBuiltInLight;
  mdlMain::CameraRay.origin = kCameraPosition;
}

void RunFrameStep(SphereTable& spheres) {
  // Runs first, so what it changes goes through this frame's orbit and cast.
  RunFaultProbe(spheres);
  OrbitStep(spheres);
  RenderFrame(spheres, std::int16_t{kLastSphereIndex}, mdlMain::Light);
  platform::Forms().SetMainCaption(FrameRateCaption(FramesPerSecond()));
  platform::DoEvents();
}

#ifdef GLOWORBS_FAULT_PROBE
FaultProbe g_faultProbe = nullptr;
#endif

void RunFrameLoop() {
  SphereTable spheres{};
  SetUpFrameLoop(spheres);
  for (;;) RunFrameStep(spheres);
}
