#pragma once

#include "scene/Vector3.h"

namespace mdlMain {

// The point light. The scroll bars move its x and y between frames; its z
// stays -400.
extern Vector3 Light;

// The primary ray: `origin` is the camera, `direction` is set per pixel.
extern Ray CameraRay;

}  // namespace mdlMain
