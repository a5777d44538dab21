// Put before the C library by LD_PRELOAD: the first flush of stderr takes
// GLOW_SLOW_REPORT_SECONDS seconds, asleep. A report flushes stderr once it
// has taken the last word and before it writes its line, so that a timer of
// the program's that fires meanwhile meets a report begun and not yet said.
#include <dlfcn.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

extern "C" int fflush(FILE* stream) {
  using Flush = int (*)(FILE*);
  static const auto real = reinterpret_cast<Flush>(dlsym(RTLD_NEXT, "fflush"));
  static std::atomic<bool> slowed{false};
  const char* seconds = std::getenv("GLOW_SLOW_REPORT_SECONDS");
  if (stream == stderr && seconds != nullptr && !slowed.exchange(true)) {
    // Signals that interrupt the sleep (the timer's) do not shorten it.
    timespec left{std::atol(seconds), 0};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
  return real(stream);
}
