#include "render/RowRuns.h"

#include <bit>

namespace {
constexpr int kWords = sizeof(RowColumns::words) / sizeof(std::uint64_t);
}  // namespace

int ResolveRuns(const RowColumns* spheres, int count, ColumnRun* runs) {
  int n = 0;
  for (int w = 0; w < kWords; ++w) {
    // Each sphere's own columns of the word: those no lower sphere holds.
    std::uint64_t own[kSphereCount] = {};
    std::uint64_t rest = 0;
    for (int k = 0; k < count; ++k) {
      own[k] = spheres[k].words[w] & ~rest;
      rest |= spheres[k].words[w];
    }
    const std::int32_t base = RenderWindow::kLeft + 64 * w;
    while (rest != 0) {
      const int from = std::countr_zero(rest);
      int k = 0;
      while ((own[k] >> from & 1) == 0) ++k;
      const int end = from + std::countr_one(own[k] >> from);
      const std::int32_t first = base + from, last = base + end - 1;
      // A run that reaches the word's end may go on in the next.
      if (n > 0 && runs[n - 1].sphere == k && runs[n - 1].last == first - 1)
        runs[n - 1].last = last;
      else
        runs[n++] = {k, first, last};
      rest = end == 64 ? 0 : rest & (~std::uint64_t{0} << end);
    }
  }
  return n;
}
