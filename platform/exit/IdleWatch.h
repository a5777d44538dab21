#pragma once

namespace platform {

// Once an allocation has failed, a main thread that stands idle for five
// seconds before any report waits for what the memory's loss has stopped (a
// reply its library gave up reading): the run ends out of memory. A thread
// of its own watches, started by the window program; no signal is ever
// delivered to it.
void WatchForWaitsAfterAFailedAllocation();

}  // namespace platform
