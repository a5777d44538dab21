#pragma once

#include "scene/Sphere.h"
#include "scene/Vector3.h"

// Red, green and light blue, each about 100 from the origin.
inline constexpr SphereTable kBuiltInSpheres{{
    {{10.0f, 100.0f, 0.0f}, 75.0f, 255, 0, 0},
    {{-10.0f, -100.0f, 20.0f}, 50.0f, 0, 255, 0},
    {{-100.0f, 10.0f, 0.0f}, 30.0f, 0, 132, 255},
}};

inline constexpr Vector3 kBuiltInLight{100.0f, 100.0f, -400.0f};

// The camera looks along +z at the origin from 600 in front of it.
inline constexpr Vector3 kCameraPosition{0.0f, 0.0f, -600.0f};

// The sphere index the orbit step and the caster stop at.
inline constexpr int kLastSphereIndex = kSphereCount - 1;
