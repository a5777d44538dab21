#pragma once

namespace platform {

class Form;

// Builds the one window from its design.
using FormDesign = Form* (*)();

// The program's whole run: starts the window system (one clear line on stderr
// and status 1 where no display can be reached), builds the window from
// `design` and raises its Load while it is still hidden. Load never returns;
// the run ends when the window is closed or a run-time error ends it.
[[noreturn]] void StartUp(FormDesign design);

}  // namespace platform
