#pragma once

#include <cstdint>

#include "render/RenderWindow.h"
#include "scene/Sphere.h"

// The hits of one row, sphere by sphere, resolved into runs: each column goes
// to the lowest-numbered sphere whose ray test passes there, as the cast's
// first-hit rule demands. Columns no sphere holds stay outside every run.

inline constexpr std::int32_t kWindowColumns = RenderWindow::kColumns;

// A set of the render window's columns, one bit each: bit i of the set is
// column kLeft + i, word by word.
struct RowColumns {
  std::uint64_t words[(kWindowColumns + 63) / 64] = {};
};

// Adds columns x0 + i for each bit i of `bits`; every such column lies in the
// render window. Inline: the cast calls it for every vector it tests.
inline void AddColumns(RowColumns& set, std::int32_t x0, std::uint64_t bits) {
  constexpr std::uint32_t kWords = sizeof(set.words) / sizeof(set.words[0]);
  const auto offset = static_cast<std::uint32_t>(x0 - RenderWindow::kLeft);
  const std::uint32_t word = offset / 64, shift = offset % 64;
  set.words[word] |= bits << shift;
  // Bits shifted out of this word belong to the next one.
  if (shift != 0 && word + 1 < kWords) set.words[word + 1] |= bits >> (64 - shift);
}

// Columns first..last of a row, both included, held by one sphere.
struct ColumnRun {
  std::int32_t sphere;
  std::int32_t first;
  std::int32_t last;
};

// Runs of different spheres are apart, so no row holds more runs than columns.
inline constexpr int kMostRuns = kWindowColumns;

// The runs of spheres 0..count-1 (count at most kSphereCount), written to
// `runs` in ascending order of columns; returns how many.
int ResolveRuns(const RowColumns* spheres, int count, ColumnRun* runs);
