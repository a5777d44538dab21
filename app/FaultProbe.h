#pragma once

#include <cstdint>

#include "scene/Sphere.h"

// Test builds only (GLOWORBS_FAULT_PROBE): a probe called at the start of every
// frame step, which may change the scene to provoke a run-time error end to
// end through the real program. The shipped program has no such hook.
// A second probe is told, after every frame's cast, which cast made it
// (RenderFrame's result).
#ifdef GLOWORBS_FAULT_PROBE
using FaultProbe = void (*)(SphereTable& spheres);
extern FaultProbe g_faultProbe;
using CastProbe = void (*)(std::int64_t cast);
extern CastProbe g_castProbe;
#endif

// Calls the probe, if one is set; nothing at all in the shipped program.
inline void RunFaultProbe([[maybe_unused]] SphereTable& spheres) {
#ifdef GLOWORBS_FAULT_PROBE
  if (g_faultProbe != nullptr) g_faultProbe(spheres);
#endif
}

// Likewise for the cast's probe.
inline void RunCastProbe([[maybe_unused]] std::int64_t cast) {
#ifdef GLOWORBS_FAULT_PROBE
  if (g_castProbe != nullptr) g_castProbe(cast);
#endif
}
