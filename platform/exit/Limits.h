#pragma once

// The descriptors and threads a run needs. The libraries under the window
// system end the process with a core dump when they cannot open a pipe; a
// limit too low for the run is found before anything starts. A thread that
// cannot be started is told apart by its cause.

namespace platform {

// Raises the limit on open files to `needed` where the hard limit allows it;
// where it does not, ends the run with one line naming the limit.
void RequireOpenFiles(unsigned needed);

// Whether the user's processes and threads together have reached the limit
// on them (ulimit -u), which binds every user but root: a thread that cannot
// be started for that is not a lack of memory. Sets `limit` where they have.
// Reads /proc without allocating.
bool ProcessLimitReached(unsigned long long& limit);

}  // namespace platform
