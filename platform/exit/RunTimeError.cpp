#include "platform/exit/RunTimeError.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace platform {

namespace {
FaultDialog g_dialog = nullptr;
std::atomic<bool> g_raising{false};
pthread_t g_raisingThread{};
// The dialog belongs to the thread that runs the window.
pthread_t g_mainThread{};
bool g_mainThreadKnown = false;

const char* g_reportName = "GlowOrbs";
int g_reportFd = -1;  // -1: descriptor 2
int g_nullFd = -1;    // /dev/null, opened before anything else could fail to open it

// Made in advance, for the stack fault's handler.
char g_stackReport[128];
std::size_t g_stackReportLength = 0;

}  // namespace

// Only what is safe in a signal handler: descriptor 2 is pointed at
// /dev/null first, so that no other writer can follow our line there.
void WriteReportBytes(const char* text, unsigned long length) {
  int fd = g_reportFd >= 0 ? g_reportFd : STDERR_FILENO;
  bool dupped = false;
  if (g_nullFd >= 0) {
    if (fd == STDERR_FILENO) {
      const int copy = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
      if (copy >= 0) {
        fd = copy;
        dupped = true;
      }
    }
    if (fd != STDERR_FILENO) ::dup2(g_nullFd, STDERR_FILENO);
  }
  while (length > 0) {
    const ssize_t written = ::write(fd, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
  if (dupped) ::close(fd);
  if (g_nullFd >= 0 && fd == STDERR_FILENO) ::dup2(g_nullFd, STDERR_FILENO);
}

namespace {

void MakeStackReport() {
  const int length = std::snprintf(g_stackReport, sizeof g_stackReport,
                                   "%s: run-time error: out of stack space\n", g_reportName);
  g_stackReportLength =
      length > 0 ? std::min<std::size_t>(static_cast<std::size_t>(length), sizeof g_stackReport - 1)
                 : 0;
}

unsigned g_closedStreams = 0;  // bit fd: the caller left descriptor fd closed

// A closed standard stream gets /dev/null, so that the next file opened does
// not take its number. Standard output gets it for reading only: what is
// written there still fails as it would on the closed descriptor (EBADF),
// rather than vanishing as if it had been written.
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
}

}  // namespace

bool StandardStreamWasClosed(int fd) {
  return fd >= STDIN_FILENO && fd <= STDERR_FILENO && (g_closedStreams & (1u << fd)) != 0;
}

namespace {

// The main thread's stack, and how far below it a fault still counts as
// running out of it (the guard area and a frame's worth more).
std::uintptr_t g_stackLow = 0;
std::uintptr_t g_stackHigh = 0;
constexpr std::uintptr_t kStackSlack = 1 << 20;

// The report is made on a stack of its own, since the program's own is used
// up; only what is safe in a signal handler happens here.
void StackFault(int signal, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  // Subtracted, not added: a 32-bit stack can lie within the slack of the
  // address space's top.
  if (address < g_stackHigh && (address >= g_stackLow || g_stackLow - address <= kStackSlack)) {
    WriteReportBytes(g_stackReport, g_stackReportLength);
    ::_exit(1);
  }
  // Any other fault is not ours to explain: the system's default follows.
  ::signal(signal, SIG_DFL);
}

// A sanitizer reports faults itself, with more to say than we could.
#ifdef GLOWORBS_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

void InstallStackFaultHandler() {
  if (kSanitized) return;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
  void* low = nullptr;
  std::size_t size = 0;
  const bool known = pthread_attr_getstack(&attributes, &low, &size) == 0;
  pthread_attr_destroy(&attributes);
  if (!known) return;
  g_stackLow = reinterpret_cast<std::uintptr_t>(low);
  g_stackHigh = g_stackLow + size;

  static char alternate[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternate;
  stack.ss_size = sizeof alternate;
  if (sigaltstack(&stack, nullptr) != 0) return;
  struct sigaction action {};
  action.sa_sigaction = &StackFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
}

}  // namespace

const char* FaultText(RunTimeFault fault) {
  switch (fault) {
    case RunTimeFault::IntegerOverflow:
      return "integer overflow";
    case RunTimeFault::DivisionByZero:
      return "division by zero";
    case RunTimeFault::FloatOverflow:
      return "floating-point overflow";
    case RunTimeFault::InvalidOperation:
      return "invalid floating-point operation";
    case RunTimeFault::IndexOutOfBounds:
      return "index out of bounds";
    case RunTimeFault::OutOfMemory:
      return "out of memory";
    case RunTimeFault::OutOfStack:
      return "out of stack space";
    case RunTimeFault::ServiceFailure:
      return "window system service failed";
  }
  return "unknown fault";
}

void SetFaultDialog(FaultDialog dialog) { g_dialog = dialog; }

void SetReportName(const char* name) {
  g_reportName = name;
  MakeStackReport();
}

void SetReportDescriptor(int fd) { g_reportFd = fd; }

void WriteReport(const char* line) {
  char text[1024];
  const int length = std::snprintf(text, sizeof text, "%s: %s\n", g_reportName, line);
  if (length <= 0) return;
  std::size_t size = std::min<std::size_t>(static_cast<std::size_t>(length), sizeof text - 1);
  text[size - 1] = '\n';
  std::fflush(stderr);
  WriteReportBytes(text, size);
}

namespace {

// Once the report is out, a crash of what still runs (a dialog painted with
// the memory that ran out, in the font library) is not another end: status 1,
// nothing more said, no core. A thread other than the reporter's waits.
void FaultAfterReport(int) {
  if (pthread_equal(g_raisingThread, pthread_self())) ::_exit(1);
  for (;;) ::pause();
}

void GuardTheEnd() {
  if (kSanitized) return;
  struct sigaction action {};
  action.sa_handler = &FaultAfterReport;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
    sigaction(signal, &action, nullptr);
}

// The first report ends the run: a second one in the same thread (a fault
// inside the dialog, the display lost while it waits) ends it at once, and
// one in another thread (two of the window system's threads seeing its
// connection break) waits for the first to end the process.
void TakeTheLastWord() {
  if (g_raising.exchange(true)) {
    if (pthread_equal(g_raisingThread, pthread_self())) EndProcess(1);
    for (;;) ::pause();
  }
  g_raisingThread = pthread_self();
  GuardTheEnd();
}

}  // namespace

void EndWithReport(const char* format, ...) {
  char line[1024];
  std::va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  TakeTheLastWord();
  WriteReport(line);
  EndProcess(1);
}

void EndProcess(int status) {
  // Once a run-time error is being reported, no other way out hides it.
  if (g_raising) status = 1;
  std::fflush(stderr);
  std::_Exit(status);
}

void RaiseRunTimeError(RunTimeFault fault, const char* detail) {
  TakeTheLastWord();

  char message[256];
  if (detail != nullptr) {
    std::snprintf(message, sizeof message, "run-time error: %s: %s", FaultText(fault), detail);
  } else {
    std::snprintf(message, sizeof message, "run-time error: %s", FaultText(fault));
  }
  WriteReport(message);
  const bool onMainThread = g_mainThreadKnown && pthread_equal(g_mainThread, pthread_self());
  if (g_dialog != nullptr && onMainThread) g_dialog(message);
  EndProcess(1);
}

namespace {

// The standard streams reserved, /dev/null at hand for after the report, and
// allocation failures and escaped exceptions made run-time errors: as early
// as the libraries' initializers where the program asks for it, and again
// (it does nothing twice) when the handlers are installed.
void PrepareReports() {
  ReserveStandardStreams();
  // Under a file size limit a write past it fails (EFBIG) instead of ending
  // the process: the memory files that stand in for stderr while libraries
  // start are files, and so may be the stderr our line goes to.
  signal(SIGXFSZ, SIG_IGN);
  if (g_nullFd < 0) g_nullFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::set_new_handler([] { RaiseRunTimeError(RunTimeFault::OutOfMemory); });
  std::set_terminate([] {
    const char* what = "unexpected failure";
    std::string text;
    if (auto current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::bad_alloc&) {
        RaiseRunTimeError(RunTimeFault::OutOfMemory);
      } catch (const std::exception& e) {
        text = e.what();
        what = text.c_str();
      } catch (...) {
      }
    }
    RaiseRunTimeError(RunTimeFault::ServiceFailure, what);
  });
}

// Until main starts, what the libraries' initializers write to descriptor 2
// is kept in a memory file, and the real stderr aside for our line.
int g_earlyText = -1;
int g_earlyStderr = -1;
bool g_beforeMain = false;

// A library's initializer ended the process (libgomp's, where it cannot
// allocate): what it said first, in our line.
void EndedBeforeMain() {
  if (!g_beforeMain) return;
  char said[512] = {};
  if (::pread(g_earlyText, said, sizeof said - 1, 0) < 0) said[0] = '\0';
  char* begin = said;
  while (*begin == '\n' || *begin == ' ') ++begin;
  if (char* end = std::strchr(begin, '\n'); end != nullptr) *end = '\0';
  char line[600];
  std::snprintf(line, sizeof line, "cannot start: %s",
                *begin != '\0' ? begin : "a library ended the process as it was loaded");
  WriteReport(line);
  ::_exit(1);
}

}  // namespace

void BeforeLibrariesStart(const char* name) {
  SetReportName(name);
  PrepareReports();
  g_earlyText = memfd_create("glow-orbs-early-stderr", MFD_CLOEXEC);
  g_earlyStderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (g_earlyText >= 0 && g_earlyStderr >= 0 && ::dup2(g_earlyText, STDERR_FILENO) >= 0) {
    SetReportDescriptor(g_earlyStderr);
    g_beforeMain = true;
    std::atexit(&EndedBeforeMain);
    return;
  }
  if (g_earlyText >= 0) ::close(g_earlyText);
  if (g_earlyStderr >= 0) ::close(g_earlyStderr);
  g_earlyText = g_earlyStderr = -1;
}

void LibrariesStarted() {
  if (!g_beforeMain) return;
  g_beforeMain = false;
  ::dup2(g_earlyStderr, STDERR_FILENO);
  SetReportDescriptor(-1);
  ::close(g_earlyStderr);
  ::close(g_earlyText);
  g_earlyText = g_earlyStderr = -1;
}

void InstallRunTimeErrorHandlers() {
  PrepareReports();
  g_mainThread = pthread_self();
  g_mainThreadKnown = true;
  MakeStackReport();
  InstallStackFaultHandler();
}

}  // namespace platform
