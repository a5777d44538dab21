#include <gtest/gtest.h>

#include <vector>

#include "render/RenderWindow.h"
#include "render/RowRuns.h"

namespace {

constexpr std::int32_t kLeft = RenderWindow::kLeft;
constexpr std::int32_t kRight = RenderWindow::kRight;

struct Stretch {
  std::int32_t first, last;
};

// The columns of stretches, added a vector of `lanes` at a time as the cast
// adds them.
RowColumns Columns(const std::vector<Stretch>& stretches, std::int32_t lanes = 4) {
  RowColumns set;
  for (const Stretch& s : stretches)
    for (std::int32_t x0 = s.first; x0 <= s.last; x0 += lanes) {
      std::uint64_t bits = 0;
      for (std::int32_t i = 0; i < lanes && x0 + i <= s.last; ++i) bits |= std::uint64_t{1} << i;
      AddColumns(set, x0, bits);
    }
  return set;
}

// The owner of every column by the first-hit rule, -1 for none.
std::vector<int> Owners(const std::vector<std::vector<Stretch>>& spheres) {
  std::vector<int> owner(kRight + 1, -1);
  for (int k = static_cast<int>(spheres.size()) - 1; k >= 0; --k)
    for (const Stretch& s : spheres[static_cast<std::size_t>(k)])
      for (std::int32_t x = s.first; x <= s.last; ++x) owner[static_cast<std::size_t>(x)] = k;
  return owner;
}

TEST(RowRuns, ColumnsGoInOrderToTheLowestSphereHittingThem) {
  const std::vector<std::vector<std::vector<Stretch>>> cases = {
      {},
      {{}},
      {{{kLeft, kRight}}},
      {{{kLeft, kLeft}}, {{kRight, kRight}}},
      // Stretches across the 64-column words, one column on each side.
      {{{kLeft + 63, kLeft + 64}}, {{kLeft + 60, kLeft + 130}}},
      {{{kLeft + 127, kLeft + 128}, {kLeft + 140, kLeft + 141}}},
      // A lower sphere in front of a higher one, cutting it in three.
      {{{300, 310}, {320, 330}}, {{290, 340}}},
      {{{300, 310}}, {{305, 360}}, {{250, 400}}},
      // Adjacent stretches of different spheres, and scattered single columns.
      {{{300, 300}, {302, 302}, {304, 304}}, {{301, 301}, {303, 303}}, {{299, 305}}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    const auto& spheres = cases[c];
    RowColumns sets[3];
    for (std::size_t k = 0; k < spheres.size(); ++k) sets[k] = Columns(spheres[k]);
    ColumnRun runs[kMostRuns];
    const int count = ResolveRuns(sets, static_cast<int>(spheres.size()), runs);
    std::vector<int> got(kRight + 1, -1);
    for (int r = 0; r < count; ++r) {
      const ColumnRun& run = runs[r];
      ASSERT_LE(kLeft, run.first);
      ASSERT_LE(run.first, run.last);
      ASSERT_LE(run.last, kRight);
      for (std::int32_t x = run.first; x <= run.last; ++x) {
        EXPECT_EQ(got[static_cast<std::size_t>(x)], -1) << "column " << x << " in two runs";
        got[static_cast<std::size_t>(x)] = run.sphere;
      }
      // In ascending order of columns, which the cast's passes rely on, and
      // as long as they can be: a run's neighbour is not its sphere's.
      if (r > 0) {
        EXPECT_LT(runs[r - 1].last, run.first);
      }
      if (r > 0 && runs[r - 1].sphere == run.sphere) {
        EXPECT_LT(runs[r - 1].last + 1, run.first);
      }
    }
    EXPECT_EQ(got, Owners(spheres));
  }
}

}  // namespace
