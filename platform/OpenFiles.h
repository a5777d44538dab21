#pragma once

// The descriptors a run needs. The libraries under the window system end the
// process with a core dump when they cannot open a pipe; a limit too low for
// the run is found before anything starts.

namespace platform {

// Raises the limit on open files to `needed` where the hard limit allows it;
// where it does not, ends the run with one line naming the limit.
void RequireOpenFiles(unsigned needed);

}  // namespace platform
