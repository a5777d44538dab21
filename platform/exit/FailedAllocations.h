#pragma once

// Whether any allocation of the process has failed: the C library's
// allocator is reached through the program's own malloc and its kin, which
// only pass each call on to the allocator that would have had it and note a
// null result. What goes wrong after that (a library's crash on the null
// pointer, an assertion of its failing, its connection given up, its plugin
// not loaded) is the memory's doing, and is told so. Safe in a signal
// handler.

namespace platform {

bool AnAllocationFailed();

// Once an allocation has failed, a main thread that stands idle for five
// seconds before any report waits for what the memory's loss has stopped (a
// reply its library gave up reading): the run ends out of memory. A thread
// of its own watches, started by the window program; no signal is ever
// delivered to it.
void WatchForWaitsAfterAFailedAllocation();

}  // namespace platform
