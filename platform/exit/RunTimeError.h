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

// Writes "GlowOrbs: run-time error: <fault>[: <detail>]" on stderr, shows it in
// a dialog where the window system has installed one, and ends the process with
// status 1. Never returns, never aborts, never dumps core. Raised on a second
// thread while the first reports, it waits for the first to end the process.
[[noreturn]] void RaiseRunTimeError(RunTimeFault fault, const char* detail = nullptr);

// The name that starts every line of ours: "GlowOrbs" unless a tool sets its own.
void SetReportName(const char* name);

// Writes "<name>: <line>" on stderr as the process's last word: from then on
// whatever else the process writes to descriptor 2 is discarded.
void WriteReport(const char* line);
// The line as it is, its name and newline included; safe in a signal handler.
void WriteReportBytes(const char* text, unsigned long length);
// The same, formatted as printf does, then ends the process with status 1.
[[noreturn]] void EndWithReport(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While descriptor 2 is lent to something else (see StartUp), our lines go to
// `fd` instead; -1 returns them to descriptor 2.
void SetReportDescriptor(int fd);

// A way to show the report to someone who can answer it. The forms layer
// installs one while its window is up and a display is there.
using FaultDialog = void (*)(const char* message);
void SetFaultDialog(FaultDialog dialog);

// Ends the process at once with the given status, nothing flushed or freed.
[[noreturn]] void EndProcess(int status);

// Allocation failures, escaped exceptions and a stack overflow end the run as
// run-time errors, not through std::terminate, abort or a crash. Called first
// in every entry point, before anything opens a file: a standard stream the
// caller left closed is opened on /dev/null, so that nothing else (a display
// connection) takes its number and receives what is meant for that stream;
// standard output for reading only, so that writing it fails as it would have.
void InstallRunTimeErrorHandlers();

// Whether standard stream `fd` (0, 1 or 2) was closed when the process
// started, and so stands on /dev/null now.
bool StandardStreamWasClosed(int fd);

// For a program's .preinit_array (see GLOW_BEFORE_LIBRARIES_START): before the
// libraries' own initializers run, which under a memory limit throw (Qt's) or
// end the process with a line of their own (libgomp's), our name is set, the
// standard streams are reserved, an escaped exception is a run-time error, and
// descriptor 2 is lent to a memory file: a run that ends before main ends in
// our line. LibrariesStarted, first in main, gives descriptor 2 back.
void BeforeLibrariesStart(const char* name);
void LibrariesStarted();

}  // namespace platform

// Names the program in its reports from before its libraries start.
#define GLOW_BEFORE_LIBRARIES_START(name)                                                 \
  [[gnu::used, gnu::section(".preinit_array")]] static void (*const glowBeforeLibraries)( \
      int, char**, char**) = [](int, char**, char**) { platform::BeforeLibrariesStart(name); }
