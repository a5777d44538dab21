#pragma once

// What start-up checks of its surroundings before and after the window system
// starts, so that a setting or a display that cannot work ends the run with
// one line of ours and status 1, instead of a crash, a hang or Qt's chatter.

namespace platform {

// Refuses a QT_SCALE_FACTOR that is not a number above 0, and a scale (from
// any of Qt's settings) at which the window would be too small to make, or
// larger than the largest screen or than 32767 pixels a side, the most X11
// can make: a window of 4 GB that never shows a frame.
void CheckWindowScale(int windowWidth, int windowHeight);

// Before the window system starts: refuses an XAUTHORITY that names
// something other than a file (a device, a pipe), which Xlib would read for
// ever or wait on.
void CheckAuthorityFile();

// Once the window system runs: refuses a platform with no screen and a screen
// whose colour depth the drawing cannot be shown at.
void CheckScreens();

}  // namespace platform
