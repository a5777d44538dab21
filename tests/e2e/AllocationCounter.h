#pragma once

#include <cstdint>

// The file a process run under FailNthAllocation keeps up to date, shared
// with the test that started it (GLOW_ALLOCATION_COUNTER): the test makes it,
// zeroed, at this size.

namespace testing_support {

struct AllocationCounter {
  std::uint64_t count;   // allocations asked for so far
  std::uint64_t failed;  // the number of the one made to fail, 0 while none has
  std::int32_t pid;      // the process counting, the first to take the file
  std::int32_t unused;
};

}  // namespace testing_support
