#pragma once

#include "scene/Sphere.h"

// The frame driver. The program, its tests and the command-line renderer all
// run the same set-up and the same frame step; RunFrameLoop is the program's
// endless loop around them.

// Once, in this order: the surface, the pixel buffer of the drawing area's
// size, the ray table, then the built-in scene into `spheres`, the light and
// the camera.
void SetUpFrameLoop(SphereTable& spheres);

// One frame: the orbit step, the cast and its presentation, the caption, and
// the pending window events (where closing the window ends the process).
void RunFrameStep(SphereTable& spheres);

// Set-up, then frames for as long as the process lives. Never returns.
[[noreturn]] void RunFrameLoop();
