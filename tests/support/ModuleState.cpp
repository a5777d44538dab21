/*
 * Resets mdlMain through its own function, but mdlFPS field by field here.
 */
#include "tests/support/ModuleState.h"

#include "app/mdlFPS.h"
#include "render/MainState.h"

void ResetModuleState() {
  mdlMain::ResetToStart();
  mdlFPS::LastTick = 0;
  mdlFPS::FrameCount = 0;
  mdlFPS::LastRate = 0;
}
