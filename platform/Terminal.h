#pragma once

// Some window systems take the terminal the program was started from: Qt's
// frame-buffer platforms hide its cursor, stop its blanking and switch its
// keyboard off, through the controlling terminal (/dev/tty) and standard
// input, and undo it only in destructors that a run ending at once never
// reaches. The terminal is kept from them, so that the user's terminal is
// left as it was found whatever way the run ends.

namespace platform {

// Gives up the controlling terminal (the process group, and so Ctrl-C and
// Ctrl-Z, stay as they are) and lends standard input to /dev/null until
// TerminalLentBack.
void KeepTheTerminalFromTheWindowSystem();
void TerminalLentBack();

}  // namespace platform
