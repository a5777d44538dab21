#pragma once

#include "scene/Sphere.h"

// Test builds only (GLOWORBS_FAULT_PROBE): a probe called at the start of every
// frame step, which may change the scene to provoke a run-time error end to
// end through the real program. The shipped program has no such hook.
#ifdef GLOWORBS_FAULT_PROBE
using FaultProbe = void (*)(SphereTable& spheres);
extern FaultProbe g_faultProbe;
#endif

// Calls the probe, if one is set; nothing at all in the shipped program.
inline void RunFaultProbe([[maybe_unused]] SphereTable& spheres) {
#ifdef GLOWORBS_FAULT_PROBE
  if (g_faultProbe != nullptr) g_faultProbe(spheres);
#endif
}
