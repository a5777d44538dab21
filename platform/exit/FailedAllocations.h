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

}  // namespace platform
