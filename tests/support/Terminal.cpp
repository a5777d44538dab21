/*
 * Runs a program under /bin/sh on a new pseudo-terminal and records what it showed and how the
 * shell ended. The parent drains the master until it closes or the deadline passes, then reaps the
 * shell and compares the terminal's settings with those read after the fork. The master stays open
 * until that comparison is done.
 */
#include "tests/support/Terminal.h"

#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace {

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace

TerminalRun RunOnTerminal(const std::string& program, const std::vector<std::string>& env,
                          const std::string& prelude, uid_t uid, gid_t gid,
                          std::chrono::milliseconds deadline) {
  std::vector<std::string> environment = ChildEnvironment(env);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // The shell stays the session's leader, as a login shell is; the program
  // is its child.
  const std::string line = prelude + " \"$0\"; exit $?";
  // The program's path arrives as $0 instead of being pasted into the line, so spaces or quotes in
  // it need no escaping; `prelude` is shell text and is parsed as such.
  const char* argv[] = {"/bin/sh", "-c", line.c_str(), program.c_str(), nullptr};

  int master = -1;
  const pid_t parent = getpid();
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    // Groups go first, then gid, then uid: once setuid has given up root, the other two would be
    // refused. An id of -1 leaves its step out.
    if (gid != static_cast<gid_t>(-1) && (setgroups(0, nullptr) != 0 || setgid(gid) != 0))
      _exit(126);
    if (uid != static_cast<uid_t>(-1) && setuid(uid) != 0) _exit(126);
    execve("/bin/sh", const_cast<char**>(argv), envp.data());
    _exit(127);
  }
  termios before{};
  tcgetattr(master, &before);

  TerminalRun run;
  const auto end = std::chrono::steady_clock::now() + deadline;
  int raw = 0;
  // Until the terminal is closed by every process that had it, or the end.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 100))) > 0) {
      char block[4096];
      const ssize_t got = read(master, block, sizeof block);
      if (got <= 0) break;  // EIO: the last slave descriptor was closed
      run.shown.append(block, static_cast<std::size_t>(got));
    }
  }
  // The terminal closes as the shell ends; then it is reaped.
  const auto reapBy = std::max(end, std::chrono::steady_clock::now() + std::chrono::seconds(10));
  // reapBy lies at least ten seconds after reading stops, so a shell that is just ending is not
  // killed.
  while (waitpid(pid, &raw, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() >= reapBy) {
      kill(pid, SIGKILL);
      waitpid(pid, &raw, 0);
      run.status.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Kept aside, since the decoded status replaces the whole struct, flag included.
  const bool timedOut = run.status.timedOut;
  run.status = DecodeWaitStatus(raw);
  run.status.timedOut = timedOut;
  termios after{};
  run.modesKept = tcgetattr(master, &after) == 0 && SameModes(before, after);
  close(master);
  return run;
}

}  // namespace testing_support
