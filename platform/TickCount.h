#pragma once

#include <cstdint>

namespace platform {

// Milliseconds from a monotonic clock as an unsigned 32-bit count, which wraps
// to 0 after 2^32 ms. It never runs backwards except at that wrap.
std::uint32_t GetTickCount();

// Tests replace the clock with a scripted one; nullptr restores the real one.
using TickSource = std::uint32_t (*)();
void SetTickSource(TickSource source);

}  // namespace platform
