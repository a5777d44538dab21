/*
 * Starts programs as children of the test, catches their output in memory files and reports how
 * they ended. Spawn filters the environment, forks, redirects the standard streams and executes
 * the program; Reap then polls waitpid. Run, RunUnlessStuck and Child build on these two and
 * differ in what makes them give up: a deadline on the wall clock, or a HangWatch sampling the
 * child's times in /proc. A pid may be signalled only until it is reaped, because the kernel can
 * then reuse the number; Child keeps reaped_ for that.
 */
#include "tests/support/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_support {

namespace {

// Output is caught in anonymous memory files: nothing is left on disk,
// however the test ends.
int CaptureFile(const char* what) {
  const int fd = memfd_create(what, MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("memfd_create failed");
  return fd;
}

// Reads from offset 0 with pread, so the file position stays put. A forked child shares that
// position through its copy of the descriptor: moving it would change where the child writes next,
// and Child::Err reads while the child may still run.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, at);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
  return text;
}

// What of the caller's environment would choose the display, the locale or
// Qt's behaviour for the program under test: a test names what it wants.
bool ShapesTheRun(const char* entry) {
  static const char* const kPrefixes[] = {
      "DISPLAY=", "WAYLAND_", "XAUTHORITY=", "XDG_", "DESKTOP_SESSION=", "QT_",
      "QML",      "LANG=",    "LANGUAGE=",   "LC_",  "GLOWORBS_PROBE_",
  };
  for (const char* prefix : kPrefixes)
    if (std::strncmp(entry, prefix, std::strlen(prefix)) == 0) return true;
  return false;
}

}  // namespace

// A raw status of 256 gives code 1, and 139 gives signal 11 with a core dump (128 + 11). timedOut
// and stuck are false in the result, so callers that assign it must set them afterwards.
ExitStatus DecodeWaitStatus(int raw) {
  ExitStatus status;
  if (WIFEXITED(raw)) {
    status.exited = true;
    status.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    status.signalled = true;
    status.signal = WTERMSIG(raw);
    status.coreDumped = WCOREDUMP(raw);
  }
  return status;
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& env) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e)
    if (!ShapesTheRun(*e)) environment.emplace_back(*e);
  for (const std::string& entry : env) {
    // The key keeps its '=', which an entry must therefore contain: "LANG=C" replaces LANG and
    // leaves LANGUAGE alone. As older matches are erased first, "A=1" followed by "A=2" leaves
    // only "A=2".
    const std::string key = entry.substr(0, entry.find('=') + 1);
    std::erase_if(environment, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
    if (entry.back() != '=') environment.push_back(entry);  // "NAME=" removes NAME
  }
  return environment;
}

namespace {

pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env, int outFd, int errFd) {
  // What allocates is done before the fork: in a child forked from a threaded process, another
  // thread may have held the heap's lock. The pointer arrays borrow from program, args and
  // environment, which must stay unchanged until execve has copied them.
  std::vector<std::string> environment = ChildEnvironment(env);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const pid_t pid = ForkDyingWithParent();
  if (pid == 0) {
    const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    dup2(devnull, 0);
    dup2(outFd >= 0 ? outFd : devnull, 1);
    dup2(errFd, 2);
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only if execve fails. _exit skips the exit handlers and the unflushed stdio buffers
    // inherited from the test; the caller sees an ordinary exit with code 127.
    _exit(127);
  }
  return pid;
}

// Looks before it checks the clock, so even a zero deadline collects a child that has already
// ended. On false, `status` is untouched and the child still needs reaping.
bool Reap(pid_t pid, ExitStatus& status, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) {
      status = DecodeWaitStatus(raw);
      return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The time the threads of the process `pid` ran and stood ready to run, from
// the kernel's per-thread figures; where it keeps none, its CPU time (then a
// wait for a CPU counts as idle). A ran of -1 once it is gone.
struct Occupied {
  std::chrono::nanoseconds ran{-1};
  std::chrono::nanoseconds waited{0};
};

std::chrono::nanoseconds CpuTime(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return std::chrono::nanoseconds(-1);
  // The command's name, in parentheses, may hold spaces: fields are counted
  // from its end. utime and stime are the 14th and 15th fields.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::chrono::nanoseconds(-1);
  // Skipping ") " makes the first word field 3, the state, which is why the count starts at 3.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long ticks = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number)
    if (number >= 14) ticks += std::stol(field);
  // With 100 ticks a second one tick is 10,000,000 ns, so 250 ticks are 2.5 s.
  return std::chrono::nanoseconds(ticks * (1'000'000'000 / sysconf(_SC_CLK_TCK)));
}

Occupied OccupiedTime(pid_t pid) {
  std::error_code failed;
  Occupied total{std::chrono::nanoseconds(0)};
  bool any = false;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", failed)) {
    std::ifstream schedstat(task.path() / "schedstat");
    long long ran = 0, waited = 0;
    if (!(schedstat >> ran >> waited)) continue;
    total.ran += std::chrono::nanoseconds(ran);
    total.waited += std::chrono::nanoseconds(waited);
    any = true;
  }
  // Nothing was read if the process is gone or the kernel has no such figures; CpuTime tells the
  // two apart by returning -1 for the first.
  return any ? total : Occupied{CpuTime(pid)};
}

}  // namespace

HangWatch::HangWatch(pid_t pid, std::chrono::milliseconds idle, std::chrono::milliseconds busy)
    : pid_(pid), idle_(idle), busy_(busy), since_(std::chrono::steady_clock::now()) {}

bool HangWatch::Stuck() {
  const Occupied now = OccupiedTime(pid_);
  if (now.ran.count() < 0) return false;  // ended: the caller reaps it
  const auto clock = std::chrono::steady_clock::now();
  const auto occupied = now.ran + now.waited;
  // The window starts again once the child has been occupied a hundredth of it.
  if (occupiedSince_.count() < 0 || occupied - occupiedSince_ >= idle_ / 100) {
    // With an `idle` of 20 s the threshold is 200 ms. The mark moves only here, so short wake-ups
    // add up: four of 50 ms restart the window if they come before it has run out. The initial -1
    // makes the first sample set the mark.
    occupiedSince_ = occupied;
    since_ = clock;
  }
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  if (clock - since_ >= idle_) {
    why_ =
        "idle for " + std::to_string(duration_cast<milliseconds>(clock - since_).count()) + " ms";
  } else if (now.ran >= busy_) {
    why_ = "ran " + std::to_string(duration_cast<milliseconds>(now.ran).count()) + " ms";
  }
  return !why_.empty();
}

pid_t ForkDyingWithParent(int signal) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Killed when the forking thread ends, as the test's main thread does
    // however the test ends; a parent gone before the request shows as a
    // new parent.
    prctl(PR_SET_PDEATHSIG, signal);
    if (getppid() != parent) _exit(127);
  }
  return pid;
}

void Terminate(pid_t& pid) {
  // To kill(), 0 means the caller's process group and -1 every process it may signal, so neither
  // must get through. The -1 set below makes a second call do nothing.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

std::vector<std::string> Emulator() {
  std::vector<std::string> words;
  std::istringstream in(GLOW_EMULATOR);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool Emulated() { return !Emulator().empty(); }

bool OneLineOfOurs(const std::string& text, std::string_view start) {
  // find gives the first newline, so finding it in the last place rules out another: in "ab\n" it
  // is at 2, and the size is 3.
  return text.starts_with(start) && text.find('\n') == text.size() - 1;
}

std::string DescribeStatus(const ExitStatus& status) {
  std::string text;
  if (status.exited) text = "exited with status " + std::to_string(status.code);
  if (status.signalled) {
    text = "killed by signal " + std::to_string(status.signal);
    if (status.coreDumped) text += " (core dumped)";
  }
  if (status.timedOut) text = "still running at the deadline, " + text;
  if (status.stuck) text = "stuck (" + status.stuckWhy + "), " + text;
  return text;
}

RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& env, std::chrono::milliseconds deadline) {
  const int outFd = CaptureFile("glow-test-out");
  const int errFd = CaptureFile("glow-test-err");
  const pid_t pid = Spawn(program, args, env, outFd, errFd);
  RunResult result;
  if (!Reap(pid, result.status, deadline)) {
    kill(pid, SIGKILL);
    Reap(pid, result.status, std::chrono::seconds(10));
    // Set after Reap, which replaces the whole status.
    result.status.timedOut = true;
  }
  // Memory files take output with nobody reading, so this can wait until the child has ended; a
  // full pipe would have blocked the child.
  result.out = ReadAll(outFd);
  result.err = ReadAll(errFd);
  close(outFd);
  close(errFd);
  return result;
}

RunResult RunUnlessStuck(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env) {
  const int outFd = CaptureFile("glow-test-out");
  const int errFd = CaptureFile("glow-test-err");
  const pid_t pid = Spawn(program, args, env, outFd, errFd);
  RunResult result;
  HangWatch watch(pid);
  while (!Reap(pid, result.status, std::chrono::milliseconds(50))) {
    if (watch.Stuck()) {
      kill(pid, SIGKILL);
      Reap(pid, result.status, std::chrono::seconds(10));
      result.status.stuck = true;
      result.status.stuckWhy = watch.Why();
      break;
    }
  }
  result.out = ReadAll(outFd);
  result.err = ReadAll(errFd);
  close(outFd);
  close(errFd);
  return result;
}

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& env)
    : errFd_(CaptureFile("glow-test-err")) {
  pid_ = Spawn(program, args, env, -1, errFd_);
}

Child::~Child() {
  if (!reaped_) {
    kill(pid_, SIGKILL);
    Reap(pid_, status_, std::chrono::seconds(10));
  }
  close(errFd_);
}

// Reaps as a side effect: the call that finds the child ended stores its status, and later calls
// answer from reaped_.
bool Child::Running() {
  if (reaped_) return false;
  int raw = 0;
  if (waitpid(pid_, &raw, WNOHANG) == pid_) {
    reaped_ = true;
    status_ = DecodeWaitStatus(raw);
    return false;
  }
  return true;
}

ExitStatus Child::Wait(std::chrono::milliseconds deadline) {
  if (reaped_) return status_;
  if (!Reap(pid_, status_, deadline)) {
    kill(pid_, SIGKILL);
    Reap(pid_, status_, std::chrono::seconds(10));
    status_.timedOut = true;
  }
  reaped_ = true;
  return status_;
}

ExitStatus Child::WaitUnlessStuck(HangWatch* watch) {
  // A watch passed in brings its window with it, so idle time before this call counts. It must
  // watch this same child.
  HangWatch own(pid_);
  if (watch == nullptr) watch = &own;
  while (Running()) {
    if (watch->Stuck()) {
      kill(pid_, SIGKILL);
      Reap(pid_, status_, std::chrono::seconds(10));
      reaped_ = true;
      status_.stuck = true;
      status_.stuckWhy = watch->Why();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

void Child::Signal(int signal) {
  // Until it is reaped, an ended child keeps its pid, so a late signal reaches no other process.
  if (!reaped_) kill(pid_, signal);
}

std::string Child::Err() const { return ReadAll(errFd_); }

std::string Child::Describe() {
  // Running() comes first: it fills status_ for DescribeStatus, and for an ended child the stderr
  // read afterwards holds what it wrote up to its end.
  const std::string state = Running() ? "still running" : DescribeStatus(status_);
  const std::string err = Err();
  return "the program (pid " + std::to_string(pid_) + "): " + state +
         "; stderr: " + (err.empty() ? "(empty)" : "\n" + err);
}

}  // namespace testing_support
