#pragma once

#include <cstdint>
#include <vector>

#include "scene/Vector3.h"

// The unit direction of the primary ray through every cell of a virtual screen
// of 640 x 480 cells, 255 cell widths in front of the camera and centred on its
// axis at cell (320, 240). Cell (column c, row r) is at index r * 640 + c;
// columns grow with world x, rows with world y. Built once, then only read.
struct RayTable {
  static constexpr std::int32_t kColumns = 640;
  static constexpr std::int32_t kRows = 480;
  static constexpr std::int32_t kScreenDistance = 255;
  static constexpr std::int32_t kAxisColumn = 320;  // the cell on the camera's axis
  static constexpr std::int32_t kAxisRow = 240;
  std::vector<Vector3> directions;  // empty until built
};

RayTable BuildRayTable();
