#pragma once

// The standard streams kept in their places: one the caller left closed is
// opened on /dev/null, so that no file opened later takes its number; and
// /dev/null is held open for the report to point descriptor 2 at once our
// line is out.

namespace platform {

// A closed standard stream gets /dev/null, standard output for reading only,
// so that writing it fails as it would have; then /dev/null is opened for the
// report. Does nothing twice.
void ReserveStandardStreams();

// Whether standard stream `fd` (0, 1 or 2) was closed when the process
// started, and so stands on /dev/null now.
bool StandardStreamWasClosed(int fd);

// /dev/null for writing, opened before anything else could fail to open it;
// -1 until the streams are reserved.
int NullDescriptor();

}  // namespace platform
