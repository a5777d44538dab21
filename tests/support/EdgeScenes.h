#pragma once

#include <cstdint>

#include "render/PixelQuad.h"
#include "scene/BuiltInScene.h"
#include "scene/Sphere.h"
#include "scene/Vector3.h"
#include "tests/support/TestScene.h"

// Far to the side, where no ray of the render window passes: it fills the
// spheres a scene does not use.
inline constexpr Sphere kSphereAside = MakeSphere({5000, 0, 0}, 1, 9, 9, 9);

// A scene at the edge of the ray test or the shading, and what the pixel on
// the camera's axis, whose ray runs along (0, 0, 1), shows in it.
struct EdgeScene {
  const char* name;
  SphereTable spheres;
  std::int16_t highest;
  Vector3 light;
  Vector3 origin;
  PixelQuad axisPixel;
};

inline constexpr EdgeScene kEdgeScenes[] = {
    // The centre lies behind the origin (b < 0), although the origin is inside.
    {"CentreBehindTheOriginIsAMiss",
     {MakeSphere({0, 0, -10}, 50, 255, 0, 0), MakeSphere({0, 0, 200}, 50, 0, 255, 0), kSphereAside},
     1,
     {0, 0, 0},
     {0, 0, 0},
     {0, 255, 0, 0}},
    // Starting inside with b >= 0: hit at -40, behind the origin, and shaded there.
    {"NegativeDistanceHitIsTaken",
     {MakeSphere({0, 0, 10}, 50, 255, 0, 0), MakeSphere({0, 0, 200}, 50, 0, 255, 0), kSphereAside},
     1,
     {0, 0, -400},
     {0, 0, 0},
     {0, 0, 255, 0}},
    // d is exactly 0: a hit at distance b, on the sphere's left pole.
    {"TangentRayHits",
     {MakeSphere({50, 0, 0}, 50, 0, 0, 255), kSphereAside, kSphereAside},
     0,
     {-400, 0, 0},
     kCameraPosition,
     {255, 0, 0, 0}},
    // Hit at exactly 2^20 = 1048576: passed over, so the next sphere shows.
    {"HitBeyondTheLimitIsPassedOver",
     {MakeSphere({0, 0, 2096552}, 1048576, 255, 0, 0), MakeSphere({0, 0, 0}, 100, 255, 132, 0),
      kSphereAside},
     1,
     {0, 0, -400},
     kCameraPosition,
     {0, 132, 255, 0}},
    // The light stands so that the cosine is 0.5 exactly: 33, 255 and 37
    // scale to 16.5, 127.5 and 18.5, which round to the even 16, 128, 18.
    {"HalvesRoundToEven",
     {MakeSphere({0, 0, 0}, 64, 33, 255, 37), kSphereAside, kSphereAside},
     0,
     {8.66025352f, 0, -69},
     kCameraPosition,
     {18, 128, 16, 0}},
};
