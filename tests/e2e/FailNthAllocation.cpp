// Put before the C library by LD_PRELOAD: makes the N-th allocation of the
// process fail, as an allocator that has run out of memory fails it (a null
// pointer and ENOMEM), and every other succeed. Every way into the C
// library's allocator is counted, from the dynamic loader's first call on:
// malloc, calloc, realloc, reallocarray, posix_memalign, aligned_alloc,
// memalign, valloc and pvalloc; operator new in all its forms reaches them.
//
//   GLOW_FAIL_ALLOCATION=N       the allocation to fail, from 1; 0 or unset: none
//   GLOW_ALLOCATION_COUNTER=FILE a file kept up to date while the process runs
//                                (AllocationCounter below), so that a test reads
//                                it during the run and after any end
//
// The counting is per process: a forked child neither counts nor fails, and
// a program started under it later counts only where it is the first to
// take the file.
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tests/e2e/AllocationCounter.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
}

namespace {

using testing_support::AllocationCounter;

std::atomic<int> g_state{0};  // 0: not read yet, 1: being read, 2: read
std::uint64_t g_failAt = 0;
pid_t g_pid = 0;
AllocationCounter* g_counter = nullptr;
// Counted before the settings could be read, and where no file is shared.
std::atomic<std::uint64_t> g_count{0};

long RawCall(long number, long a, long b, long c) { return ::syscall(number, a, b, c); }

// The value of `name` in the process's environment as it was started, read
// from the kernel: nothing of the C library's is ready this early.
bool ReadSetting(const char* name, char* value, std::size_t room) {
  const int fd = static_cast<int>(
      RawCall(SYS_openat, AT_FDCWD, reinterpret_cast<long>("/proc/self/environ"), O_RDONLY));
  if (fd < 0) return false;
  static char text[65536];
  std::size_t size = 0;
  for (long got;
       size < sizeof text - 1 && (got = RawCall(SYS_read, fd, reinterpret_cast<long>(text + size),
                                                static_cast<long>(sizeof text - 1 - size))) > 0;)
    size += static_cast<std::size_t>(got);
  RawCall(SYS_close, fd, 0, 0);
  text[size] = '\0';
  const std::size_t length = std::strlen(name);
  for (std::size_t at = 0; at < size; at += std::strlen(text + at) + 1) {
    if (std::strncmp(text + at, name, length) != 0 || text[at + length] != '=') continue;
    const char* from = text + at + length + 1;
    if (std::strlen(from) >= room) return false;
    std::strcpy(value, from);
    return true;
  }
  return false;
}

void ReadSettings() {
  char value[4096];
  if (ReadSetting("GLOW_FAIL_ALLOCATION", value, sizeof value))
    for (const char* digit = value; *digit >= '0' && *digit <= '9'; ++digit)
      g_failAt = g_failAt * 10 + static_cast<std::uint64_t>(*digit - '0');
  if (!ReadSetting("GLOW_ALLOCATION_COUNTER", value, sizeof value)) return;
  const int fd = static_cast<int>(
      RawCall(SYS_openat, AT_FDCWD, reinterpret_cast<long>(value), O_RDWR | O_CLOEXEC));
  if (fd < 0) return;
  void* shared =
      ::mmap(nullptr, sizeof(AllocationCounter), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  RawCall(SYS_close, fd, 0, 0);
  if (shared == MAP_FAILED) return;
  auto* counter = static_cast<AllocationCounter*>(shared);
  std::int32_t unclaimed = 0;
  if (!__atomic_compare_exchange_n(&counter->pid, &unclaimed, g_pid, false, __ATOMIC_SEQ_CST,
                                   __ATOMIC_SEQ_CST)) {
    // Another process's file: this one counts, and fails, nothing.
    g_failAt = 0;
    ::munmap(shared, sizeof(AllocationCounter));
    return;
  }
  g_counter = counter;
}

// Whether this allocation is the one to fail; counts it.
bool FailThisOne() {
  int state = g_state.load(std::memory_order_acquire);
  if (state != 2) {
    int expected = 0;
    if (state == 0 && g_state.compare_exchange_strong(expected, 1)) {
      g_pid = static_cast<pid_t>(RawCall(SYS_getpid, 0, 0, 0));
      ReadSettings();
      g_state.store(2, std::memory_order_release);
    } else {
      // The settings are being read by another thread: this one is counted
      // but never failed.
      g_count.fetch_add(1);
      return false;
    }
  }
  if (static_cast<pid_t>(RawCall(SYS_getpid, 0, 0, 0)) != g_pid) return false;
  const std::uint64_t number = g_count.fetch_add(1) + 1;
  if (g_counter != nullptr) __atomic_store_n(&g_counter->count, number, __ATOMIC_RELAXED);
  if (number != g_failAt) return false;
  if (g_counter != nullptr) __atomic_store_n(&g_counter->failed, number, __ATOMIC_SEQ_CST);
  return true;
}

void* Failed() {
  errno = ENOMEM;
  return nullptr;
}

bool PowerOfTwo(std::size_t value) { return value != 0 && (value & (value - 1)) == 0; }

}  // namespace

extern "C" {

[[gnu::visibility("default")]] void* malloc(std::size_t size) {
  return FailThisOne() ? Failed() : __libc_malloc(size);
}

[[gnu::visibility("default")]] void* calloc(std::size_t count, std::size_t size) {
  return FailThisOne() ? Failed() : __libc_calloc(count, size);
}

// A realloc to 0 frees: it cannot run out of memory.
[[gnu::visibility("default")]] void* realloc(void* block, std::size_t size) {
  if ((block == nullptr || size != 0) && FailThisOne()) return Failed();
  return __libc_realloc(block, size);
}

[[gnu::visibility("default")]] void* reallocarray(void* block, std::size_t count,
                                                  std::size_t size) {
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) return Failed();
  return realloc(block, bytes);
}

[[gnu::visibility("default")]] void* memalign(std::size_t alignment, std::size_t size) {
  return FailThisOne() ? Failed() : __libc_memalign(alignment, size);
}

[[gnu::visibility("default")]] void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return memalign(alignment, size);
}

[[gnu::visibility("default")]] int posix_memalign(void** block, std::size_t alignment,
                                                  std::size_t size) {
  if (!PowerOfTwo(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  const int saved = errno;
  void* got = memalign(alignment, size);
  if (got == nullptr) return ENOMEM;
  errno = saved;
  *block = got;
  return 0;
}

[[gnu::visibility("default")]] void* valloc(std::size_t size) {
  return FailThisOne() ? Failed() : __libc_valloc(size);
}

[[gnu::visibility("default")]] void* pvalloc(std::size_t size) {
  return FailThisOne() ? Failed() : __libc_pvalloc(size);
}

}  // extern "C"
