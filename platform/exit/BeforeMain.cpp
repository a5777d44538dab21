#include "platform/exit/BeforeMain.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/exit/CrashHandlers.h"
#include "platform/exit/LentStandardError.h"
#include "platform/exit/Report.h"

namespace platform {

namespace {

// Until main starts, what the libraries' initializers write to descriptor 2
// is kept in a memory file, and the real stderr aside for our line. Made in
// place, neither allocated nor destroyed at exit, where EndedBeforeMain
// still reads it.
alignas(LentStandardError) unsigned char g_earlyPlace[sizeof(LentStandardError)];
LentStandardError* g_early = nullptr;

// A library's initializer ended the process (libgomp's, where it cannot
// allocate): what it said first, in our line.
void EndedBeforeMain() {
  if (g_early == nullptr) return;
  char said[512] = {};
  g_early->ReadStart(said, sizeof said - 1);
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
  auto* early = new (g_earlyPlace) LentStandardError("glow-orbs-early-stderr");
  if (!early->Lent()) {
    early->~LentStandardError();
    return;
  }
  g_early = early;
  std::atexit(&EndedBeforeMain);
}

void LibrariesStarted() {
  if (g_early == nullptr) return;
  LentStandardError* early = g_early;
  g_early = nullptr;
  early->~LentStandardError();
}

}  // namespace platform
