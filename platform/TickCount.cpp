#include "platform/TickCount.h"

#include <chrono>

namespace platform {

namespace {

std::uint32_t SteadyClockTicks() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // Keeping the low 32 bits is the wrap after 2^32 ms.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

TickSource g_source = &SteadyClockTicks;

}  // namespace

std::uint32_t GetTickCount() { return g_source(); }

void SetTickSource(TickSource source) { g_source = source != nullptr ? source : &SteadyClockTicks; }

}  // namespace platform
