#pragma once

namespace platform {

class Form;

// Builds the one window from its design.
using FormDesign = Form* (*)();

// How the window system is asked to work, before it starts; the benchmarks
// call it too, to measure the window as the program runs it.
void ChooseWindowSystemOptions();

// The program's whole run: starts the window system (one clear line on stderr
// and status 1 where no display can be reached), builds the window from
// `design` and raises its Load while it is still hidden. Load never returns;
// the run ends when the window is closed or a run-time error ends it.
[[noreturn]] void StartUp(FormDesign design);

// Raised by the window's first Show once it is on the screen: start-up is
// over, and what libraries and Qt say is no longer its cause.
void WindowIsOnTheScreen();

}  // namespace platform
