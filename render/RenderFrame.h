#pragma once

#include <cstdint>

#include "scene/Sphere.h"

// One frame: casts the render window of mdlMain::PixelBuffer from
// mdlMain::RayTable, through mdlMain::CameraRay, and puts it on screen with
// PresentFrame before returning. Reads the spheres and the light only.
void RenderFrame(const SphereTable& spheres, std::int16_t highest, const Vector3& light);
