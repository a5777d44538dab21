/*
 * Words a fault and ends the run with it: the line is written before the dialog opens, so it is
 * out even if the dialog waits or faults.
 */
#include "platform/exit/RunTimeError.h"

#include <pthread.h>

#include <cstdio>

#include "platform/exit/Report.h"

namespace platform {

namespace {

FaultDialog g_dialog = nullptr;
pthread_t g_mainThread{};
// pthread_t has no value that means none, so this flag tells whether g_mainThread has been set.
bool g_mainThreadKnown = false;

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

void ShowDialogsOnThisThread() {
  g_mainThread = pthread_self();
  g_mainThreadKnown = true;
}

void RaiseRunTimeError(RunTimeFault fault, const char* detail) {
  // Comes first, so that a fault raised inside the dialog below ends the process here instead of
  // opening a second dialog.
  TakeTheLastWord();

  // On the stack, since the fault may be a lack of memory; a longer message is cut to 255
  // characters.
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

}  // namespace platform
