#pragma once

#include <cstdint>

#include "render/PixelBuffer.h"
#include "render/RayTable.h"
#include "scene/Sphere.h"

// The fast cast, in portable vector code: a row at a time, each sphere's ray
// test runs over the columns where it can be hit (RowBounds.h), the row is
// resolved into runs of one sphere each (RowRuns.h), and each run is shaded
// over its contiguous columns. Every value the plain cast stores as a float
// is rounded to float at the same point, so the buffer comes out the same
// bit for bit. Built for each instruction set Highway targets, chosen at run
// time; where an instruction set has no double-precision lanes it is the
// plain cast.
//
// Only for scenes whose numbers lie where the bounds are proven
// (FastCastApplies); CastFrame picks it. A frame the vector code cannot vouch
// for (a float flag raised, a cosine or a distance out of its range) is cast
// again by the plain cast, which then reports what it finds.
//
// Returns how the frame was cast: the Highway target bit of the vector code
// that kept it, or kCastPlainly where the plain cast cast it.
std::int64_t CastFrameFast(const RayTable& table, Ray& camera, PixelBuffer& buffer,
                           const SphereTable& spheres, std::int16_t highest, const Vector3& light);

// No Highway target: the frame was the plain cast's.
inline constexpr std::int64_t kCastPlainly = 0;

// The instruction sets the fast cast was compiled for, as Highway target bits.
std::int64_t FastCastTargetsBuilt();

// The name of a Highway target bit ("AVX2", "NEON", ...).
const char* CastTargetName(std::int64_t target);
