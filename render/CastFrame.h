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
// The plain cast is the reference: one ray at a time through IntersectSphere
// and ShadeHit. The fast cast gives the same buffer bit for bit.
void CastFramePlain(const RayTable& table, Ray& camera, PixelBuffer& buffer,
                    const SphereTable& spheres, std::int16_t highest, const Vector3& light);

// The cast the program uses: the fast one where the CPU offers it.
void CastFrame(const RayTable& table, Ray& camera, PixelBuffer& buffer, const SphereTable& spheres,
               std::int16_t highest, const Vector3& light);

// The indices a cast reads, tested once before its loops: the ray table is
// built, the render window lies inside the buffer and `highest` names spheres
// of the table.
void CheckCastBounds(const RayTable& table, const PixelBuffer& buffer, std::int16_t highest);
