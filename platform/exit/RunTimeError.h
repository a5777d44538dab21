#pragma once

// The run-time error: the one way a fault of the program's arithmetic, an index
// out of bounds or a failing platform service ends the run. Nothing in the
// program catches it; it is reported where it is raised and the process ends.

namespace platform {

enum class RunTimeFault {
  IntegerOverflow,
  DivisionByZero,
  FloatOverflow,
  InvalidOperation,
  IndexOutOfBounds,
  OutOfMemory,
  OutOfStack,      // the stack limit was reached
  ServiceFailure,  // a service of the window system failed; the detail says which
};

// The words that name the fault in the report, e.g. "division by zero".
const char* FaultText(RunTimeFault fault);

// Writes "<name>: run-time error: <fault>[: <detail>]" on stderr, shows it in
// a dialog where the window system has installed one, and ends the process with
// status 1. Never returns, never aborts, never dumps core. Raised on a second
// thread while the first reports, it waits for the first to end the process.
[[noreturn]] void RaiseRunTimeError(RunTimeFault fault, const char* detail = nullptr);

// A way to show the report to someone who can answer it. The forms layer
// installs one while its window is up and a display is there.
using FaultDialog = void (*)(const char* message);
void SetFaultDialog(FaultDialog dialog);

// The dialog belongs to the thread that runs the window: the calling one,
// from now on (see InstallRunTimeErrorHandlers).
void ShowDialogsOnThisThread();

}  // namespace platform
