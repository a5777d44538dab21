#pragma once

#include <cstdint>

#include "render/PixelBuffer.h"
#include "render/RayTable.h"
#include "scene/Sphere.h"

// The plain cast, the reference: one ray at a time through IntersectSphere and
// ShadeHit, with every pixel as CastFrame describes it. The fast cast gives
// the same buffer bit for bit.
void CastFramePlain(const RayTable& table, Ray& camera, PixelBuffer& buffer,
                    const SphereTable& spheres, std::int16_t highest, const Vector3& light);

// The indices a cast reads, tested once before its loops: the ray table is
// built, the render window lies inside the buffer and `highest` names spheres
// of the table.
void CheckCastBounds(const RayTable& table, const PixelBuffer& buffer, std::int16_t highest);
