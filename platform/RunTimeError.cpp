#include "platform/RunTimeError.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

namespace platform {

namespace {
FaultDialog g_dialog = nullptr;
bool g_raising = false;

// The main thread's stack, and how far below it a fault still counts as
// running out of it (the guard area and a frame's worth more).
std::uintptr_t g_stackLow = 0;
std::uintptr_t g_stackHigh = 0;
constexpr std::uintptr_t kStackSlack = 1 << 20;

// The report is made on a stack of its own, since the program's own is used
// up; only what is safe in a signal handler happens here.
void StackFault(int signal, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (address + kStackSlack >= g_stackLow && address < g_stackHigh) {
    static const char kReport[] = "GlowOrbs: run-time error: out of stack space\n";
    ssize_t ignored = ::write(STDERR_FILENO, kReport, sizeof kReport - 1);
    static_cast<void>(ignored);
    ::_exit(1);
  }
  // Any other fault is not ours to explain: the system's default follows.
  ::signal(signal, SIG_DFL);
}

// A sanitizer reports faults itself, with more to say than we could.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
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

void EndProcess(int status) {
  // Once a run-time error is being reported, no other way out hides it.
  if (g_raising) status = 1;
  std::fflush(stderr);
  std::_Exit(status);
}

void RaiseRunTimeError(RunTimeFault fault, const char* detail) {
  // A fault inside the dialog itself must not report twice or loop.
  if (g_raising) EndProcess(1);
  g_raising = true;

  char message[256];
  if (detail != nullptr) {
    std::snprintf(message, sizeof message, "run-time error: %s: %s", FaultText(fault), detail);
  } else {
    std::snprintf(message, sizeof message, "run-time error: %s", FaultText(fault));
  }
  std::fprintf(stderr, "GlowOrbs: %s\n", message);
  std::fflush(stderr);
  if (g_dialog != nullptr) g_dialog(message);
  EndProcess(1);
}

void InstallRunTimeErrorHandlers() {
  InstallStackFaultHandler();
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

}  // namespace platform
