#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// Starting the real programs from tests: arguments, extra environment,
// captured output, and an exit status that says how the child ended.

namespace testing_support {

struct ExitStatus {
  bool exited = false;  // ended through exit, with `code`
  int code = -1;
  bool signalled = false;  // killed by `signal`
  int signal = 0;
  bool coreDumped = false;
  bool timedOut = false;  // still running at the deadline, then killed
  bool stuck = false;     // judged stuck by a HangWatch, then killed
  std::string stuckWhy;   // the watch's reason: "idle for 20004 ms"
};

struct RunResult {
  ExitStatus status;
  std::string out;
  std::string err;
};

// fork(), with the child sent `signal` when the calling thread ends: a server
// a test starts dies with the test, even one killed itself. Returns as fork()
// does; throws if it fails.
pid_t ForkDyingWithParent(int signal = SIGKILL);

// Ends a child of ours: SIGTERM, SIGKILL if it still runs two seconds later;
// reaps it and sets `pid` to -1. Nothing for a pid of 0 or less.
void Terminate(pid_t& pid);

// The emulator this build's programs run under (a cross build) and its
// arguments, or none: then limits and memory figures are the emulator's as
// much as the program's.
std::vector<std::string> Emulator();
bool Emulated();

// "exited with status 1", "killed by signal 11 (core dumped)", ...
std::string DescribeStatus(const ExitStatus& status);

// Whether `text` is one line of ours: it starts with `start`, and its only
// newline ends it.
bool OneLineOfOurs(const std::string& text, std::string_view start);

// Whether a running child is stuck, judged by the time its threads ran or
// stood ready to run (waiting for a CPU), which a loaded machine cannot make
// small, rather than by the wall clock: one that has been occupied less than
// a hundredth of `idle` in the last `idle` waits for something that will not
// come (a wake-up now and then, a timer's, does not hide that); one that has
// run `busy` spins (a start uses well under a second). What it was doing when
// judged is in Why().
class HangWatch {
 public:
  explicit HangWatch(pid_t pid, std::chrono::milliseconds idle = std::chrono::seconds(20),
                     std::chrono::milliseconds busy = std::chrono::seconds(60));
  // Samples the child's times; true once it is stuck.
  bool Stuck();
  // "idle for 20 s", "ran 60 s": why it was judged stuck; empty before.
  const std::string& Why() const { return why_; }

 private:
  pid_t pid_;
  std::chrono::milliseconds idle_, busy_;
  std::chrono::nanoseconds occupiedSince_{-1};
  std::chrono::steady_clock::time_point since_;
  std::string why_;
};

// The programs get the caller's environment without what chooses the
// display, the locale or Qt's behaviour (DISPLAY, WAYLAND_*, XDG_*, QT_*,
// LANG, LC_*, ...), then `env`: "NAME=value" sets, "NAME=" removes.

// How a child ended, from waitpid's status.
ExitStatus DecodeWaitStatus(int raw);

// That environment, as "NAME=value" entries.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& env);

// Runs a program to its end or the deadline.
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& env = {},
              std::chrono::milliseconds deadline = std::chrono::seconds(60));

// Runs a program to its end, or until a HangWatch finds it stuck.
RunResult RunUnlessStuck(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {});

// A program left running; its output goes to files read on demand.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args,
        const std::vector<std::string>& env = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  bool Running();
  // Waits for the end up to the deadline; kills the child if it has not ended.
  ExitStatus Wait(std::chrono::milliseconds deadline);
  // Waits for the end for as long as the child is not stuck, by `watch` (one
  // of its own if none is given); kills it if it is.
  ExitStatus WaitUnlessStuck(HangWatch* watch = nullptr);
  void Signal(int signal);
  std::string Err() const;
  // For a failing test: whether the child runs or how it ended, and its stderr.
  std::string Describe();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  ExitStatus status_;
  int errFd_ = -1;
};

}  // namespace testing_support
