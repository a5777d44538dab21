#pragma once

#include <string>

// Connecting to the display has deadlines, so that start-up ends in one line
// of ours whatever the display or a library on the way does: a display that
// does not answer ends the run, naming it, once it has been silent for
// kStartDeadlineSeconds; a library that works on without an end (Xlib reading
// an authority file that never ends) once start-up has used kStartWorkSeconds
// of CPU time. Time in which the program waited for a CPU, or was stopped
// (SIGSTOP, Ctrl-Z), counts as neither.

namespace platform {

inline constexpr unsigned kStartDeadlineSeconds = 5;
// Start-up works a tenth of a second here, some seconds under an emulator.
inline constexpr unsigned kStartWorkSeconds = 30;

// The display start-up reaches for, as the lines of ours name it: "the
// display DISPLAY=:0" or "the Wayland compositor WAYLAND_DISPLAY=wayland-0".
std::string DisplayToReach();

void ArmStartDeadline();
void DisarmStartDeadline();

}  // namespace platform
