#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/gdi/RowCopy.h"
#include "tests/support/EveryTarget.h"

namespace {

using platform::ColumnSpan;

// A row of `pixels` and the bitmap's row it is copied onto, alike but for a
// few differences: colour bytes or only the reserved byte.
struct RowCase {
  std::vector<std::uint32_t> from;
  std::vector<std::uint32_t> to;
};

RowCase MakeCase(std::mt19937& random, std::int32_t pixels) {
  RowCase c;
  for (std::int32_t x = 0; x < pixels; ++x) {
    const std::uint32_t colour = random() & 0x00ffffffu;
    c.to.push_back(colour | 0xff000000u);
    c.from.push_back(colour | (random() % 2 ? 0u : (random() & 0xff000000u)));
  }
  const int changes = static_cast<int>(random() % 4);  // none at all in a quarter of the rows
  for (int k = 0; k < changes; ++k) {
    const auto at = static_cast<std::size_t>(random() % static_cast<unsigned>(pixels));
    c.from[at] ^= 1u << (random() % 24);
  }
  return c;
}

// The vector code on each instruction set it was built for, one test each.
class RowCopy : public testing_support::EveryTargetBuilt {};
GLOW_INSTANTIATE_FOR_EVERY_TARGET_BUILT(RowCopy);

// The copy gives the plain copy's span and bytes, for rows of every length
// against the vectors' widths and differences at every place, the edges
// included.
TEST_P(RowCopy, MatchesThePlainCopy) {
  std::mt19937 random(20261222);
  std::vector<RowCase> cases;
  for (std::int32_t pixels = 1; pixels <= 140; ++pixels)
    for (int repeat = 0; repeat < 8; ++repeat) cases.push_back(MakeCase(random, pixels));
  for (int repeat = 0; repeat < 200; ++repeat) cases.push_back(MakeCase(random, 464));
  // A difference in the first and in the last column alone.
  for (const std::int32_t at : {0, 463}) {
    RowCase c = MakeCase(random, 464);
    c.from = std::vector<std::uint32_t>(c.to.begin(), c.to.end());
    c.from[static_cast<std::size_t>(at)] ^= 0x10u;
    cases.push_back(c);
  }

  int mismatches = 0;
  for (const RowCase& c : cases) {
    const auto pixels = static_cast<std::int32_t>(c.from.size());
    std::vector<std::uint32_t> plain = c.to, vector = c.to;
    const ColumnSpan expected =
        platform::CopyChangedColumnsPlain(c.from.data(), plain.data(), pixels);
    const ColumnSpan got = platform::CopyChangedColumns(c.from.data(), vector.data(), pixels);
    mismatches += got.first != expected.first || got.last != expected.last || vector != plain;
    // What the copy leaves is the row in the screen's form.
    for (std::int32_t x = 0; x < pixels; ++x)
      mismatches +=
          plain[static_cast<std::size_t>(x)] != (c.from[static_cast<std::size_t>(x)] | 0xff000000u);
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
