#include "app/mdlFPS.h"

#include "platform/Checked.h"
#include "platform/TickCount.h"

namespace mdlFPS {
std::uint32_t LastTick = 0;
std::int32_t FrameCount = 0;
std::int32_t LastRate = 0;
}  // namespace mdlFPS

std::int32_t FramesPerSecond() {
  using namespace mdlFPS;
  const std::uint32_t now = platform::GetTickCount();
  // Unsigned difference: an interval across the clock's wrap measures like any other.
  if (now - LastTick < 1000u) {
    FrameCount = platform::CheckedAdd(FrameCount, std::int32_t{1});
    return LastRate;
  }
  LastTick = platform::GetTickCount();
  LastRate = platform::CheckedAdd(FrameCount, std::int32_t{1});
  FrameCount = 0;
  return LastRate;
}

std::string FrameRateCaption(std::int32_t rate) {
  return "GlowOrbs :: " + std::to_string(rate) + "fps";
}
