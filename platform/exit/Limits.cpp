#include "platform/exit/Limits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstring>

#include "platform/exit/ProcFiles.h"
#include "platform/exit/Report.h"

namespace platform {

void RequireOpenFiles(unsigned needed) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= needed) return;
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= needed) {
    limit.rlim_cur = needed;
    if (setrlimit(RLIMIT_NOFILE, &limit) == 0) return;
  }
  EndWithReport("cannot run with a limit of %llu open files (ulimit -n): it needs %u",
                static_cast<unsigned long long>(limit.rlim_cur), needed);
}

namespace {

// The number after `field` ("\nUid:", "\nThreads:") in a /proc status text;
// -1 where it is missing.
long long StatusNumber(const char* text, const char* field) {
  const char* at = std::strstr(text, field);
  if (at == nullptr) return -1;
  at += std::strlen(field);
  return ReadNumber(at);
}

// The threads of every process whose real user is `user`, as the kernel
// counts them against the limit.
unsigned long long ThreadsOfUser(uid_t user) {
  unsigned long long threads = 0;
  ForEachNumberedFile("/proc", "status", [&](const char* text) {
    // "Uid:" gives the real, effective, saved and file system user.
    if (StatusNumber(text, "\nUid:") != static_cast<long long>(user)) return;
    const long long count = StatusNumber(text, "\nThreads:");
    threads += count > 0 ? static_cast<unsigned long long>(count) : 1;
  });
  return threads;
}

}  // namespace

bool ProcessLimitReached(unsigned long long& limit) {
  rlimit processes{};
  if (getrlimit(RLIMIT_NPROC, &processes) != 0 || processes.rlim_cur == RLIM_INFINITY) return false;
  const uid_t user = getuid();
  if (user == 0) return false;
  if (ThreadsOfUser(user) < processes.rlim_cur) return false;
  limit = processes.rlim_cur;
  return true;
}

}  // namespace platform
