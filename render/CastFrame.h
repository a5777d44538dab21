#pragma once

#include <cstdint>

#include "render/PixelBuffer.h"
#include "render/RayTable.h"
#include "scene/Sphere.h"

// Casting one frame of the render window into a pixel buffer, without
// presenting it. Every pixel takes the shaded colour of the first sphere in
// index order (0 up to `highest`) that its ray hits below the distance limit;
// a pixel whose ray hits none gets blue, green and red 0 and keeps its reserved
// byte. Pixels outside the render window are never written. `camera.direction`
// is left at the last pixel's direction.
//
// The cast the program uses: the fast one (CastFast.h) where the scene allows
// it, otherwise the plain one (CastPlain.h); both give the same buffer.
// Returns which cast it was, as CastFrameFast does: a Highway target bit, or
// kCastPlainly.
std::int64_t CastFrame(const RayTable& table, Ray& camera, PixelBuffer& buffer,
                       const SphereTable& spheres, std::int16_t highest, const Vector3& light);

// Coordinates within +-1e6 and radii within 1e-6..1e6: there the fast cast's
// bounds hold and nothing it works out ahead of the rays, or in lanes that
// hit nothing, can fault where the plain cast would not.
bool FastCastApplies(const RayTable& table, const Ray& camera, const SphereTable& spheres,
                     std::int16_t highest, const Vector3& light);
