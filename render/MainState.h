#pragma once

#include <cstdint>

#include "platform/gdi/Gdi.h"
#include "render/PixelBuffer.h"
#include "render/RayTable.h"
#include "scene/Vector3.h"

// The main module's state: what the frame loop's set-up fills in once and
// every frame reads, all of it here, zero or empty when the program starts.

namespace mdlMain {

// The point light. The scroll bars move its x and y between frames; its z
// stays -400.
extern Vector3 Light;

// The primary ray: `origin` is the camera, `direction` is set per pixel.
extern Ray CameraRay;

extern ::RayTable RayTable;
extern ::PixelBuffer PixelBuffer;

extern std::uint32_t SurfaceDC;                   // the drawing area's device context
extern std::uint32_t SurfaceBitmap;               // its persistent bitmap
extern platform::BitmapInfoHeader SurfaceHeader;  // describes PixelBuffer

// All of the above put back as the program finds it when it starts.
void ResetToStart();

}  // namespace mdlMain
