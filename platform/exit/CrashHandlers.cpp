#include "platform/exit/CrashHandlers.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <new>
#include <string>

#include "platform/exit/FailedAllocations.h"
#include "platform/exit/Report.h"
#include "platform/exit/RunTimeError.h"
#include "platform/exit/Sanitized.h"
#include "platform/exit/StandardStreams.h"

namespace platform {

namespace {

// The main thread's stack, and how far below it a fault still counts as
// running out of it (the guard area and a frame's worth more).
std::uintptr_t g_stackLow = 0;
std::uintptr_t g_stackHigh = 0;
constexpr std::uintptr_t kStackSlack = 1 << 20;

// What a crash is reported as; nullptr: the system's default.
std::atomic<const char*> g_crashReport{nullptr};

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "segmentation fault";
    case SIGBUS:
      return "bus error";
    case SIGILL:
      return "illegal instruction";
    case SIGABRT:
      return "aborted";
    case SIGTRAP:
      return "trap";
  }
  return "signal";
}

// A library that crashes, gives up (aborts, traps) or faults on the null
// pointer an allocation gave it: where an allocation failed, the run ends out
// of memory; where the program has said what it is doing (SetCrashReport),
// in that line, naming the signal, put together without formatting, as a
// signal handler may; otherwise the system's default follows, as if no
// handler were there.
void Crashed(int signal) {
  if (AnAllocationFailed()) EndWithReportBytes("", 0);
  const char* line = g_crashReport;
  if (line == nullptr) {
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  char text[640];
  std::size_t length = 0;
  for (const char* part : {ReportName(), ": ", line, " (", SignalName(signal), ")\n"}) {
    for (; *part != '\0' && length < sizeof text - 1; ++part) text[length++] = *part;
  }
  EndWithReportBytes(text, length);
}

// "<name>: run-time error: out of stack space", put together without
// formatting, as a signal handler may.
void WriteStackReport() {
  char text[128];
  std::size_t length = 0;
  for (const char* part :
       {ReportName(), ": run-time error: ", FaultText(RunTimeFault::OutOfStack), "\n"}) {
    for (; *part != '\0' && length < sizeof text - 1; ++part) text[length++] = *part;
  }
  WriteReportBytes(text, length);
}

// The report is made on a stack of its own, since the program's own is used
// up; only what is safe in a signal handler happens here.
void StackFault(int signal, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  // Subtracted, not added: a 32-bit stack can lie within the slack of the
  // address space's top.
  if (address < g_stackHigh && (address >= g_stackLow || g_stackLow - address <= kStackSlack)) {
    TakeTheLastWordInAHandler();
    WriteStackReport();
    ::_exit(1);
  }
  // Any other fault is a crash.
  Crashed(signal);
}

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

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGTRAP};

void SetCrashed(int signal, struct sigaction* before) {
  struct sigaction action {};
  action.sa_handler = &Crashed;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, before);
}

void InstallCrashHandlers() {
  if (kSanitized) return;
  // SIGSEGV: StackFault, which passes on what is not the stack's.
  for (const int signal : kCrashSignals)
    if (signal != SIGSEGV) SetCrashed(signal, nullptr);
}

// The sanitizer's own, while ours stand in for them.
struct sigaction g_sanitizers[std::size(kCrashSignals)];
bool g_standingIn = false;

// Our own ends never run the exit handlers (EndProcess): one that runs was
// called by a library (Xlib's, where its connection fails), silent about the
// cause while its words go to the lent stderr.
void LibraryEndedTheRun() {
  if (AnAllocationFailed()) EndWithReportBytes("", 0);
}

}  // namespace

void SetCrashReport(const char* line) { g_crashReport = line; }

void ReportCrashesWhileStarting() {
  if (!kSanitized || g_standingIn) return;
  for (std::size_t at = 0; at < std::size(kCrashSignals); ++at)
    SetCrashed(kCrashSignals[at], &g_sanitizers[at]);
  g_standingIn = true;
}

void LeaveCrashesToTheSanitizer() {
  if (!g_standingIn) return;
  for (std::size_t at = 0; at < std::size(kCrashSignals); ++at)
    sigaction(kCrashSignals[at], &g_sanitizers[at], nullptr);
  g_standingIn = false;
}

void PrepareReports() {
  ReserveStandardStreams();
  // Under a file size limit a write past it fails (EFBIG) instead of ending
  // the process: the memory files that stand in for stderr while libraries
  // start are files, and so may be the stderr our line goes to.
  signal(SIGXFSZ, SIG_IGN);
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

void InstallRunTimeErrorHandlers() {
  static const bool once = std::atexit(&LibraryEndedTheRun) == 0;
  static_cast<void>(once);
  PrepareReports();
  ShowDialogsOnThisThread();
  InstallCrashHandlers();
  InstallStackFaultHandler();
}

}  // namespace platform
