#include "platform/exit/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

unsigned g_closedStreams = 0;  // bit fd: the caller left descriptor fd closed
int g_nullFd = -1;

}  // namespace

// Standard output gets /dev/null for reading only: what is written there
// still fails as it would on the closed descriptor (EBADF), rather than
// vanishing as if it had been written.
void ReserveStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    g_closedStreams |= 1u << fd;
    const int opened = ::open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  if (g_nullFd < 0) g_nullFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
}

bool StandardStreamWasClosed(int fd) {
  return fd >= STDIN_FILENO && fd <= STDERR_FILENO && (g_closedStreams & (1u << fd)) != 0;
}

int NullDescriptor() { return g_nullFd; }

}  // namespace platform
