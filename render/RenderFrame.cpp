/*
 * Casts one frame into the shared pixel buffer, calls the observer if one is set, and only then
 * presents, so the observer runs before the picture is shown.
 */
#include "render/RenderFrame.h"

#include "render/CastFrame.h"
#include "render/CastObserver.h"
#include "render/MainState.h"
#include "render/Surface.h"

CastObserver g_castObserver = nullptr;

void RenderFrame(const SphereTable& spheres, std::int16_t highest, const Vector3& light) {
  const std::int64_t cast = CastFrame(mdlMain::RayTable, mdlMain::CameraRay, mdlMain::PixelBuffer,
                                      spheres, highest, light);
  if (g_castObserver != nullptr) g_castObserver(cast);
  PresentFrame();
}
