/*
 * Fills the table row by row, so the running index always equals row * kColumns + column, the
 * formula the casts read it by.
 */
#include "render/RayTable.h"

#include "platform/FloatFaults.h"
#include "scene/VectorOps.h"

RayTable BuildRayTable() {
  platform::ClearFloatFaults();
  RayTable table;
  table.directions.resize(std::size_t{RayTable::kColumns} * RayTable::kRows);
  std::size_t index = 0;
  for (std::int32_t row = 0; row < RayTable::kRows; ++row) {
    for (std::int32_t column = 0; column < RayTable::kColumns; ++column) {
      // Cell (0, 0) starts as (-320, -240, 255); the constant z keeps every length above zero for
      // the normalising.
      Vector3 direction{float(column - RayTable::kAxisColumn), float(row - RayTable::kAxisRow),
                        float(RayTable::kScreenDistance)};
      VecNormalize(direction);
      table.directions[index++] = direction;
    }
  }
  return table;
}
