#include "render/RowRuns.h"

#include <bit>

namespace {
constexpr int kWords = sizeof(RowColumns::words) / sizeof(std::uint64_t);
}  // namespace

int ResolveRuns(const RowColumns* spheres, int count, ColumnRun* runs) {
  std::uint64_t taken[kWords] = {};
  int n = 0;
  for (int k = 0; k < count; ++k) {
    bool open = false;  // the last run reaches the end of the word before
    for (int w = 0; w < kWords; ++w) {
      std::uint64_t own = spheres[k].words[w] & ~taken[w];
      taken[w] |= spheres[k].words[w];
      const std::int32_t base = RenderWindow::kLeft + 64 * w;
      if (open && (own & 1) == 0) open = false;
      while (own != 0) {
        const int from = std::countr_zero(own);
        const int length = std::countr_one(own >> from);
        const std::int32_t last = base + from + length - 1;
        if (open && from == 0)
          runs[n - 1].last = last;
        else
          runs[n++] = {k, base + from, last};
        const int end = from + length;
        open = end == 64;
        own = open ? 0 : own & (~std::uint64_t{0} << end);
      }
    }
  }
  return n;
}
