#include "platform/exit/FailedAllocations.h"

#include <dlfcn.h>
#include <errno.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/exit/Report.h"

// A sanitizer's allocator stands in the same place, and notes more itself.
#ifndef GLOWORBS_SANITIZED

namespace {

std::atomic<bool> g_failed{false};

// The allocator that would have had the calls: the next definition after the
// program's (one put before the C library, or the C library's own).
struct Next {
  void* (*malloc)(std::size_t);
  void* (*calloc)(std::size_t, std::size_t);
  void* (*realloc)(void*, std::size_t);
  void (*free)(void*);
  void* (*memalign)(std::size_t, std::size_t);
  void* (*aligned_alloc)(std::size_t, std::size_t);
  int (*posix_memalign)(void**, std::size_t, std::size_t);
  void* (*valloc)(std::size_t);
  void* (*pvalloc)(std::size_t);
  std::size_t (*malloc_usable_size)(void*);
};
Next g_next{};
std::atomic<int> g_found{0};  // 0: not looked up, 1: being looked up, 2: found

// What the lookup itself allocates is served from here, and never freed.
alignas(64) char g_early[16384];
std::atomic<std::size_t> g_earlyUsed{0};

bool Early(const void* block) {
  const auto* byte = static_cast<const char*>(block);
  return byte >= g_early && byte < g_early + sizeof g_early;
}

void* EarlyBlock(std::size_t size, std::size_t alignment = alignof(std::max_align_t)) {
  // Each block starts with its size, for a realloc that moves it out.
  const std::size_t header = alignment < sizeof(std::size_t) ? sizeof(std::size_t) : alignment;
  std::size_t used = g_earlyUsed.load();
  for (;;) {
    const std::size_t start = (used + header + alignment - 1) / alignment * alignment;
    if (start + size > sizeof g_early) return nullptr;
    if (g_earlyUsed.compare_exchange_weak(used, start + size)) {
      std::memcpy(g_early + start - sizeof(std::size_t), &size, sizeof size);
      return g_early + start;
    }
  }
}

std::size_t EarlySize(const void* block) {
  std::size_t size = 0;
  std::memcpy(&size, static_cast<const char*>(block) - sizeof size, sizeof size);
  return size;
}

template <typename Function>
void Find(Function& function, const char* name) {
  function = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// True once the next allocator is known; false while it is being looked up.
bool Found() {
  if (g_found.load(std::memory_order_acquire) == 2) return true;
  int expected = 0;
  if (!g_found.compare_exchange_strong(expected, 1)) return false;
  Next next{};
  Find(next.malloc, "malloc");
  Find(next.calloc, "calloc");
  Find(next.realloc, "realloc");
  Find(next.free, "free");
  Find(next.memalign, "memalign");
  Find(next.aligned_alloc, "aligned_alloc");
  Find(next.posix_memalign, "posix_memalign");
  Find(next.valloc, "valloc");
  Find(next.pvalloc, "pvalloc");
  Find(next.malloc_usable_size, "malloc_usable_size");
  g_next = next;
  g_found.store(2, std::memory_order_release);
  return true;
}

void* Noted(void* block, std::size_t size) {
  if (block == nullptr && size != 0) g_failed.store(true, std::memory_order_relaxed);
  return block;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  if (!Found()) return EarlyBlock(size);
  return Noted(g_next.malloc(size), size);
}

void* calloc(std::size_t count, std::size_t size) {
  std::size_t bytes = 0;
  const bool tooMany = __builtin_mul_overflow(count, size, &bytes);
  // The early blocks are zero: none is ever used twice.
  if (!Found()) return tooMany ? nullptr : EarlyBlock(bytes);
  return Noted(g_next.calloc(count, size), tooMany ? 1 : bytes);
}

void* realloc(void* block, std::size_t size) {
  if (block != nullptr && Early(block)) {
    void* moved = malloc(size);
    if (moved != nullptr) std::memcpy(moved, block, std::min(size, EarlySize(block)));
    return moved;
  }
  if (!Found()) return block == nullptr ? EarlyBlock(size) : nullptr;
  // A realloc to 0 of a block frees it.
  return Noted(g_next.realloc(block, size), block != nullptr ? size : (size != 0 ? size : 1));
}

void* reallocarray(void* block, std::size_t count, std::size_t size) {
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) {
    errno = ENOMEM;
    return Noted(nullptr, 1);
  }
  return realloc(block, bytes);
}

void free(void* block) {
  if (block == nullptr || Early(block)) return;
  if (Found()) g_next.free(block);
}

void* memalign(std::size_t alignment, std::size_t size) {
  if (!Found()) return EarlyBlock(size, alignment);
  return Noted(g_next.memalign(alignment, size), size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  if (!Found()) return EarlyBlock(size, alignment);
  return Noted(g_next.aligned_alloc(alignment, size), size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  if (!Found()) {
    *block = EarlyBlock(size, alignment);
    return *block != nullptr ? 0 : ENOMEM;
  }
  const int failed = g_next.posix_memalign(block, alignment, size);
  if (failed == ENOMEM) g_failed.store(true, std::memory_order_relaxed);
  return failed;
}

void* valloc(std::size_t size) {
  if (!Found()) return EarlyBlock(size, 4096);
  return Noted(g_next.valloc(size), size);
}

void* pvalloc(std::size_t size) {
  if (!Found()) return EarlyBlock((size + 4095) / 4096 * 4096, 4096);
  return Noted(g_next.pvalloc(size), size);
}

// A library's assertion that fails once an allocation has failed (Xlib's,
// on the null pointer it was given) is the memory's doing: our line, not the
// assertion's. Any other is the C library's to report. The name is the C
// library's own, which the program stands in for as it does for malloc's.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
[[noreturn]] void __assert_fail(const char* assertion, const char* file, unsigned int line,
                                const char* function) noexcept {
  if (platform::AnAllocationFailed()) platform::EndWithReportBytes("", 0);
  using AssertFail = void (*)(const char*, const char*, unsigned int, const char*);
  const auto next = reinterpret_cast<AssertFail>(::dlsym(RTLD_NEXT, "__assert_fail"));
  if (next != nullptr) next(assertion, file, line, function);
  std::abort();
}

std::size_t malloc_usable_size(void* block) {
  if (block == nullptr) return 0;
  if (Early(block)) return EarlySize(block);
  return Found() ? g_next.malloc_usable_size(block) : 0;
}

}  // extern "C"

namespace platform {

bool AnAllocationFailed() { return g_failed.load(std::memory_order_relaxed); }

}  // namespace platform

#else

namespace platform {

bool AnAllocationFailed() { return false; }

}  // namespace platform

#endif
