#include "platform/exit/IdleWatch.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>

#include "platform/exit/FailedAllocations.h"
#include "platform/exit/ProcFiles.h"
#include "platform/exit/Report.h"

namespace platform {

namespace {

constexpr int kIdleSeconds = 5;
// A second in which the main thread ran or waited for a CPU less than this
// was idle.
constexpr long long kIdleNanoseconds = 10'000'000;

void* Watch(void*) {
  long long last = -1;
  int idle = 0;
  for (;;) {
    // A stopped process's second ends once, however long it was stopped.
    timespec second{1, 0};
    while (::nanosleep(&second, &second) != 0 && errno == EINTR) {
    }
    if (!AnAllocationFailed() || Reporting()) {
      last = -1;
      idle = 0;
      continue;
    }
    const long long now = MainThreadOccupied();
    idle = now >= 0 && last >= 0 && now - last < kIdleNanoseconds ? idle + 1 : 0;
    last = now;
    if (idle >= kIdleSeconds) EndWithReportBytes("", 0);
  }
  return nullptr;
}

}  // namespace

void WatchForWaitsAfterAFailedAllocation() {
  static bool started = false;
  if (started) return;
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  if (pthread_sigmask(SIG_SETMASK, &all, &before) != 0) return;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) == 0) {
    pthread_attr_setstacksize(&attributes, std::size_t{64} * 1024);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t watch;
    // Where no thread can be had, nothing watches.
    started = pthread_create(&watch, &attributes, &Watch, nullptr) == 0;
    pthread_attr_destroy(&attributes);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace platform
