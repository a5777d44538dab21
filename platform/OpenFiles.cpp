/*
 * Lifts the soft limit on open descriptors to what the run needs and ends the run when that fails;
 * a limit that cannot be read is let pass.
 */
#include "platform/OpenFiles.h"

#include <sys/resource.h>

#include "platform/RunTimeError.h"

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

}  // namespace platform
