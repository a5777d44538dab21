#pragma once

#include <cstdint>

// The rectangle of the pixel buffer cast every frame, bounds included, in
// buffer coordinates (y from the bottom): 151 columns by 201 rows. It does not
// follow the drawing area, which must be at least 401 x 351 to hold it.
struct RenderWindow {
  static constexpr std::int32_t kLeft = 250;
  static constexpr std::int32_t kRight = 400;
  static constexpr std::int32_t kBottom = 150;
  static constexpr std::int32_t kTop = 350;
  static constexpr std::int32_t kColumns = kRight - kLeft + 1;
  static constexpr std::int32_t kRows = kTop - kBottom + 1;
};

// Hits this far along a ray or farther are passed over.
inline constexpr float kDistanceLimit = 1'000'000.0f;
