#pragma once

// The handlers that turn what would crash or abort into a run-time error: an
// allocation that fails, an exception that escapes, a stack that overflows,
// and a library's crash, once the program has said what it is doing.

namespace platform {

// Allocation failures, escaped exceptions and a stack overflow end the run as
// run-time errors, not through std::terminate, abort or a crash. Called first
// in every entry point, before anything opens a file: a standard stream the
// caller left closed is opened on /dev/null, so that nothing else (a display
// connection) takes its number and receives what is meant for that stream;
// standard output for reading only, so that writing it fails as it would have.
void InstallRunTimeErrorHandlers();

// What of that can run before main (see BeforeMain.h): the standard streams
// reserved, /dev/null at hand for after the report, and allocation failures
// and escaped exceptions made run-time errors. It does nothing twice.
void PrepareReports();

// What a crash (SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGTRAP in code not ours to
// mend: a library's) is reported as from then on: "<name>: <line> (<the
// signal's name>)", status 1, no core. `line` lives for the run; nullptr:
// the system's default.
void SetCrashReport(const char* line);

// In a sanitized build, where the sanitizer reports crashes itself: while the
// window system starts, descriptor 2 is lent and a sanitizer's report would
// go there, unseen, so a library's crash then is reported as in any build
// (SetCrashReport); after start-up the sanitizer's handlers are back. Nothing
// in other builds, whose handlers stay.
void ReportCrashesWhileStarting();
void LeaveCrashesToTheSanitizer();

}  // namespace platform
