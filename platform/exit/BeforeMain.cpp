#include "platform/exit/BeforeMain.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/exit/AlarmTicks.h"
#include "platform/exit/CrashHandlers.h"
#include "platform/exit/FailedAllocations.h"
#include "platform/exit/LentStandardError.h"
#include "platform/exit/Report.h"
#include "platform/exit/Sanitized.h"

namespace platform {

namespace {

// Until main starts, what the libraries' initializers write to descriptor 2
// is kept in a memory file, and the real stderr aside for our line. Made in
// place, neither allocated nor destroyed at exit, where EndedBeforeMain
// still reads it.
alignas(LentStandardError) unsigned char g_earlyPlace[sizeof(LentStandardError)];
LentStandardError* g_early = nullptr;

// The first line a library's initializer wrote, cut to `room`; nothing
// here allocates.
const char* EarlyWords(char* said, std::size_t room) {
  said[g_early->ReadStart(said, room - 1)] = '\0';
  char* begin = said;
  while (*begin == '\n' || *begin == ' ') ++begin;
  for (char* end = begin; *end != '\0'; ++end)
    if (*end == '\n') *end = '\0';
  return begin;
}

void Append(char* line, std::size_t& length, std::size_t room, const char* part) {
  while (*part != '\0' && length < room - 1) line[length++] = *part++;
}

// Our line for an end before main: out of memory where an allocation had
// failed, and what the library said first, in its own words. Only what is
// safe in a signal handler.
[[noreturn]] void EndBeforeMain(const char* otherwise) {
  char said[512];
  const char* words = EarlyWords(said, sizeof said);
  char line[700];
  std::size_t length = 0;
  Append(line, length, sizeof line, ReportName());
  Append(line, length, sizeof line, ": ");
  if (AnAllocationFailed()) {
    Append(line, length, sizeof line, "run-time error: out of memory");
    if (*words != '\0') Append(line, length, sizeof line, ": ");
  } else {
    Append(line, length, sizeof line, "cannot start: ");
    if (*words == '\0') words = otherwise;
  }
  Append(line, length, sizeof line, words);
  line[length++] = '\n';
  WriteReportBytes(line, length);
  ::_exit(1);
}

// A library's initializer ended the process (libgomp's, where it cannot
// allocate).
void EndedBeforeMain() {
  if (g_early != nullptr) EndBeforeMain("a library ended the process as it was loaded");
}

// A library's initializer crashed or gave up (GLib's and EGL's, where an
// allocation fails).
void CrashedBeforeMain(int) { EndBeforeMain("a library crashed as it was loaded"); }

void SetCrashHandlers(void (*handler)(int)) {
  if (kSanitized) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP})
    sigaction(signal, &action, nullptr);
}

// A library's initializer that waits on itself (GLib's, where an allocation
// fails while it holds its own lock) would hold the start for ever: the
// libraries get 10 s, counted in half-second ticks, so that time in which the
// process was stopped counts once.
constexpr int kEarlyTicks = 20;
volatile sig_atomic_t g_earlyTicks = 0;

void EarlyTick(int) {
  g_earlyTicks = g_earlyTicks + 1;
  if (g_earlyTicks >= kEarlyTicks)
    EndBeforeMain("the libraries did not finish starting within 10 seconds");
}

}  // namespace

void BeforeLibrariesStart(const char* name) {
  SetReportName(name);
  PrepareReports();
  auto* early = new (g_earlyPlace) LentStandardError("glow-orbs-early-stderr");
  if (!early->Lent()) {
    early->~LentStandardError();
    return;
  }
  g_early = early;
  std::atexit(&EndedBeforeMain);
  SetCrashHandlers(&CrashedBeforeMain);
  StartAlarmTicks(&EarlyTick, 500'000);
}

void LibrariesStarted() {
  if (g_early == nullptr) return;
  SetCrashHandlers(SIG_DFL);
  StopAlarmTicks();
  LentStandardError* early = g_early;
  g_early = nullptr;
  early->~LentStandardError();
}

}  // namespace platform
