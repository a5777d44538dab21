#include "platform/Terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {
int g_savedInput = -1;
}

void KeepTheTerminalFromTheWindowSystem() {
  const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal >= 0) {
    // A session leader giving it up hangs up its foreground group, which
    // holds this process: that hang-up is not for us.
    struct sigaction ignore {
    }, saved{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    const bool leader = ::getsid(0) == ::getpid();
    if (leader) sigaction(SIGHUP, &ignore, &saved);
    ::ioctl(terminal, TIOCNOTTY);
    if (leader) sigaction(SIGHUP, &saved, nullptr);
    ::close(terminal);
  }
  if (::isatty(STDIN_FILENO) == 0) return;
  const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (nothing < 0) return;
  g_savedInput = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  if (g_savedInput >= 0) ::dup2(nothing, STDIN_FILENO);
  ::close(nothing);
}

void TerminalLentBack() {
  if (g_savedInput < 0) return;
  ::dup2(g_savedInput, STDIN_FILENO);
  ::close(g_savedInput);
  g_savedInput = -1;
}

}  // namespace platform
