/*
 * Checks the shared table of view directions against exact floats at three cells, and every cell
 * for unit length and a z above zero.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/TestScene.h"

namespace {

TEST(RayTable, HoldsAUnitDirectionPerCell) {
  const RayTable& table = SharedRayTable();
  ASSERT_EQ(table.directions.size(), 640u * 480u);

  // Cells lie row by row, 640 to a row, so column 320 of row 240 is index 153920.
  const Vector3& axis = table.directions[240 * 640 + 320];
  EXPECT_EQ(axis.x, 0.0f);
  EXPECT_EQ(axis.y, 0.0f);
  EXPECT_EQ(axis.z, 1.0f);

  const Vector3& corner = table.directions[0];
  EXPECT_EQ(corner.x, -0.674581766f);
  EXPECT_EQ(corner.y, -0.505936325f);
  EXPECT_EQ(corner.z, 0.537557304f);

  // Column 639, row 479: the far corner, right and up.
  const Vector3& far = table.directions[479 * 640 + 639];
  EXPECT_EQ(far.x, 0.674150467f);
  EXPECT_EQ(far.y, 0.505084515f);
  EXPECT_EQ(far.z, 0.538897693f);
  for (const Vector3& d : table.directions) {
    ASSERT_NEAR(std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z), 1.0, 1e-6);
    ASSERT_GT(d.z, 0.0f);
  }
}

}  // namespace
