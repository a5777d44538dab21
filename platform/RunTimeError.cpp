#include "platform/RunTimeError.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

namespace platform {

namespace {
FaultDialog g_dialog = nullptr;
bool g_raising = false;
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
