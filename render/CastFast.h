#pragma once

#include <cstdint>

#include "render/PixelBuffer.h"
#include "render/RayTable.h"
#include "scene/Sphere.h"

// The fast cast: four rays at a time in double-precision AVX2 lanes, every
// stored value rounded to float exactly where the plain cast rounds it, so the
// buffer comes out the same bit for bit. Per row, a conservative column range
// per sphere (RowBounds.h) lets rays that cannot hit anything be written black
// without arithmetic, and only rays that hit are shaded.
//
// Only for CPUs with AVX2 and scenes whose numbers lie where the bounds are
// proven (FastCastApplies); CastFrame picks it. Built where GLOWORBS_FAST_CAST
// is 1 (x86-64).
void CastFrameFast(const RayTable& table, Ray& camera, PixelBuffer& buffer,
                   const SphereTable& spheres, std::int16_t highest, const Vector3& light);

// Coordinates within +-1e6 and radii within 1e-6..1e6: there the bounds hold
// and nothing the fast cast works out ahead of the rays, or in lanes that
// hit nothing, can fault where the plain cast would not.
bool FastCastApplies(const RayTable& table, const Ray& camera, const SphereTable& spheres,
                     std::int16_t highest, const Vector3& light);

bool CpuHasAvx2();

// Rays cast together, and groups of them searched side by side: the search
// reads up to kFastCastLanes * kFastCastSearchGroups - 1 directions past the
// render window's right edge.
inline constexpr int kFastCastLanes = 4;
inline constexpr int kFastCastSearchGroups = 2;
