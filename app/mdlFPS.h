#pragma once

#include <cstdint>
#include <string>

// Counts frames and gives the number that fell into the last completed
// interval of at least one second, measured with the tick count.

namespace mdlFPS {
extern std::uint32_t LastTick;  // tick count when the current interval began; 0 before the first
extern std::int32_t
    FrameCount;                // calls since the current interval began, not the one that began it
extern std::int32_t LastRate;  // the rate fixed when the current interval began; 0 before the first
}  // namespace mdlFPS

// Counts one frame and returns the rate to show. An interval ends on the first
// call 1000 ms or more after it began; the call that ends it is counted in it,
// and the next interval begins at a fresh reading of the clock.
std::int32_t FramesPerSecond();

// "GlowOrbs :: <rate>fps".
std::string FrameRateCaption(std::int32_t rate);
