#pragma once

namespace platform {

// The process's one interval timer, ticking SIGALRM into `tick` every
// `intervalMicroseconds` (the first tick one interval from now). Start-up's
// watches take turns on it: before the libraries, then until the window is
// up, then while a fault dialog is shown.
void StartAlarmTicks(void (*tick)(int), long intervalMicroseconds);

// Stops the ticks and gives SIGALRM back its default. A tick the timer
// raised but that was not yet delivered is taken here, not left to end the
// process under the default (valgrind delivers signals late).
void StopAlarmTicks();

}  // namespace platform
