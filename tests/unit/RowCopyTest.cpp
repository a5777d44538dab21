#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/gdi/RowCopy.h"
#include "tests/support/EveryTarget.h"

namespace {

using platform::BlockChange;
using platform::KnownRow;
using platform::RowBlock;

bool operator!=(const BlockChange& a, const BlockChange& b) {
  return a.columns.first != b.columns.first || a.columns.end != b.columns.end ||
         a.firstRow != b.firstRow || a.lastRow != b.lastRow;
}

RowBlock OneRow(const std::uint32_t* from, std::uint32_t* to, std::int32_t pixels,
                KnownRow* known) {
  return {from, pixels, to, pixels, known, 1, 1, pixels};
}

// A row of `pixels` and the bitmap's row it is copied onto, alike but for a
// few differences: colour bytes or only the reserved byte; and what the copy
// knows of the bitmap's row: nothing, or one colour outside a span. The
// row's pixels are bytes in memory (blue, green, red, reserved), the
// bitmap's are words 0xffRRGGBB, on either byte order.
struct RowCase {
  std::vector<std::uint32_t> from;
  std::vector<std::uint32_t> to;
  KnownRow known;
};

// A pixel of the row from its colour 0xRRGGBB and its reserved byte.
std::uint32_t Picture(std::uint32_t colour, std::uint8_t reserved) {
  const std::array<std::uint8_t, 4> bytes{static_cast<std::uint8_t>(colour),
                                          static_cast<std::uint8_t>(colour >> 8),
                                          static_cast<std::uint8_t>(colour >> 16), reserved};
  std::uint32_t word = 0;
  std::memcpy(&word, bytes.data(), sizeof word);
  return word;
}

// A row pixel's colour, 0xRRGGBB, read off its bytes.
std::uint32_t Colour(std::uint32_t picture) {
  std::array<std::uint8_t, 4> bytes{};
  std::memcpy(bytes.data(), &picture, sizeof picture);
  return std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[1]} << 8 | bytes[0];
}

// Flips one bit of the pixel's blue, green or red byte.
void FlipColourBit(std::uint32_t& picture, unsigned byte, unsigned bit) {
  std::array<std::uint8_t, 4> bytes{};
  std::memcpy(bytes.data(), &picture, sizeof picture);
  bytes[byte] = static_cast<std::uint8_t>(bytes[byte] ^ (1u << bit));
  std::memcpy(&picture, bytes.data(), sizeof picture);
}

RowCase MakeCase(std::mt19937& random, std::int32_t pixels) {
  RowCase c;
  c.known = platform::UnknownRow(pixels);
  const auto place = [&] {
    return static_cast<std::int32_t>(random() % (static_cast<std::uint32_t>(pixels) + 1));
  };
  if (random() % 3 != 0) {
    // Known: a span anywhere, empty in some rows, with edges against the
    // vectors' widths at every place.
    const std::int32_t a = place(), b = place();
    c.known = {static_cast<std::uint32_t>(random() & 0x00ffffffu) | 0xff000000u, std::min(a, b),
               std::max(a, b)};
  }
  for (std::int32_t x = 0; x < pixels; ++x) {
    const bool inSpan = x >= c.known.first && x < c.known.end;
    const std::uint32_t colour =
        inSpan ? static_cast<std::uint32_t>(random() & 0x00ffffffu) : c.known.colour & 0x00ffffffu;
    c.to.push_back(colour | 0xff000000u);
    c.from.push_back(Picture(colour, random() % 2 ? 0 : static_cast<std::uint8_t>(random())));
  }
  const int changes = static_cast<int>(random() % 4);  // none at all in a quarter of the rows
  for (int k = 0; k < changes; ++k) {
    const auto at = static_cast<std::size_t>(random() % static_cast<unsigned>(pixels));
    const auto byte = static_cast<unsigned>(random() % 3);
    FlipColourBit(c.from[at], byte, static_cast<unsigned>(random() % 8));
  }
  return c;
}

// The vector code on each instruction set it was built for, one test each.
class RowCopy : public testing_support::EveryTargetBuilt {};
GLOW_INSTANTIATE_FOR_EVERY_TARGET_BUILT(RowCopy);

// The copy gives the plain copy's span, bytes and knowledge of the row, for
// rows of every length against the vectors' widths, known and unknown, and
// differences at every place, the edges included; what it knows afterwards
// holds of the row.
TEST_P(RowCopy, MatchesThePlainCopy) {
  std::mt19937 random(20261222);
  std::vector<RowCase> cases;
  for (std::int32_t pixels = 1; pixels <= 140; ++pixels)
    for (int repeat = 0; repeat < 12; ++repeat) cases.push_back(MakeCase(random, pixels));
  for (int repeat = 0; repeat < 300; ++repeat) cases.push_back(MakeCase(random, 464));
  // A difference in the first and in the last column alone.
  for (const std::int32_t at : {0, 463}) {
    RowCase c = MakeCase(random, 464);
    for (std::size_t x = 0; x < c.to.size(); ++x) c.from[x] = Picture(c.to[x] & 0xffffffu, 0);
    FlipColourBit(c.from[static_cast<std::size_t>(at)], 0, 4);
    cases.push_back(c);
  }

  int mismatches = 0;
  for (const RowCase& c : cases) {
    const auto pixels = static_cast<std::int32_t>(c.from.size());
    std::vector<std::uint32_t> plain = c.to, vector = c.to;
    KnownRow plainKnown = c.known, vectorKnown = c.known;
    const BlockChange expected =
        platform::CopyChangedRowsPlain(OneRow(c.from.data(), plain.data(), pixels, &plainKnown));
    const BlockChange got =
        platform::CopyChangedRows(OneRow(c.from.data(), vector.data(), pixels, &vectorKnown));
    mismatches += got != expected || vector != plain;
    mismatches += vectorKnown.colour != plainKnown.colour ||
                  vectorKnown.first != plainKnown.first || vectorKnown.end != plainKnown.end;
    // What the copy leaves is the row in the screen's form, its colours the
    // row's bytes, and of the colour it knows outside the span it knows.
    for (std::int32_t x = 0; x < pixels; ++x) {
      const auto at = static_cast<std::size_t>(x);
      mismatches += plain[at] != (Colour(c.from[at]) | 0xff000000u);
      if (x < plainKnown.first || x >= plainKnown.end) mismatches += plain[at] != plainKnown.colour;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// A block of rows lands bottom-up, each row on its own bitmap row and known
// row, and its change adds up the rows' spans; the same with nothing known.
TEST_P(RowCopy, ABlockMatchesThePlainCopy) {
  std::mt19937 random(20261226);
  constexpr std::int32_t kPixels = 131, kRows = 40;
  std::vector<std::uint32_t> from, bitmap;
  std::vector<KnownRow> known;
  // Row i of the picture lands on bitmap row kRows - 1 - i.
  for (std::int32_t i = 0; i < kRows; ++i) {
    RowCase c = MakeCase(random, kPixels);
    // Equal rows at the ends; the first and last rows changed, by a bit.
    if (i <= 5 || i >= kRows - 8)
      for (std::size_t x = 0; x < c.to.size(); ++x) c.from[x] = Picture(c.to[x] & 0xffffffu, 0);
    if (i == 5 || i == kRows - 8) FlipColourBit(c.from[random() % kPixels], 1, 3);
    from.insert(from.end(), c.from.begin(), c.from.end());
    bitmap.insert(bitmap.begin(), c.to.begin(), c.to.end());
    known.insert(known.begin(), c.known);
  }
  for (const bool anyKnown : {true, false}) {
    SCOPED_TRACE(anyKnown ? "rows known" : "nothing known");
    std::vector<std::uint32_t> plain = bitmap, vector = bitmap;
    std::vector<KnownRow> plainKnown = known, vectorKnown = known;
    const auto block = [&](std::vector<std::uint32_t>& to, std::vector<KnownRow>& rows) {
      return RowBlock{from.data(),
                      kPixels,
                      to.data() + (kRows - 1) * kPixels,
                      -kPixels,
                      anyKnown ? rows.data() + (kRows - 1) : nullptr,
                      -1,
                      kRows,
                      kPixels};
    };
    const BlockChange expected = platform::CopyChangedRowsPlain(block(plain, plainKnown));
    const BlockChange got = platform::CopyChangedRows(block(vector, vectorKnown));
    EXPECT_EQ(got.firstRow, expected.firstRow);
    EXPECT_EQ(got.lastRow, expected.lastRow);
    EXPECT_EQ(got.columns.first, expected.columns.first);
    EXPECT_EQ(got.columns.end, expected.columns.end);
    EXPECT_EQ(vector, plain);
    for (std::size_t y = 0; y < known.size(); ++y) {
      EXPECT_EQ(vectorKnown[y].colour, plainKnown[y].colour) << y;
      EXPECT_EQ(vectorKnown[y].first, plainKnown[y].first) << y;
      EXPECT_EQ(vectorKnown[y].end, plainKnown[y].end) << y;
    }
    // What the plain copy leaves: the picture, bottom-up, in the screen's form.
    for (std::int32_t i = 0; i < kRows; ++i)
      for (std::int32_t x = 0; x < kPixels; ++x)
        EXPECT_EQ(plain[static_cast<std::size_t>((kRows - 1 - i) * kPixels + x)],
                  Colour(from[static_cast<std::size_t>(i * kPixels + x)]) | 0xff000000u);
    EXPECT_EQ(expected.firstRow, 5);
    EXPECT_EQ(expected.lastRow, kRows - 8);
  }
}

}  // namespace
