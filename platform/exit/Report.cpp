#include "platform/exit/Report.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/exit/FailedAllocations.h"
#include "platform/exit/RunTimeError.h"
#include "platform/exit/Sanitized.h"
#include "platform/exit/StandardStreams.h"

namespace platform {

namespace {

std::atomic<bool> g_raising{false};
pthread_t g_raisingThread{};

const char* g_reportName = nullptr;  // nullptr: the program's file name
int g_reportFd = -1;                 // -1: descriptor 2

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

}  // namespace

void SetReportName(const char* name) { g_reportName = name; }

const char* ReportName() {
  return g_reportName != nullptr ? g_reportName : program_invocation_short_name;
}

void SetReportDescriptor(int fd) { g_reportFd = fd; }

// Only what is safe in a signal handler: descriptor 2 is pointed at
// /dev/null first, so that no other writer can follow our line there.
void WriteReportBytes(const char* text, unsigned long length) {
  const int null = NullDescriptor();
  int fd = g_reportFd >= 0 ? g_reportFd : STDERR_FILENO;
  bool dupped = false;
  if (null >= 0) {
    if (fd == STDERR_FILENO) {
      const int copy = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
      if (copy >= 0) {
        fd = copy;
        dupped = true;
      }
    }
    if (fd != STDERR_FILENO) ::dup2(null, STDERR_FILENO);
  }
  while (length > 0) {
    const ssize_t written = ::write(fd, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
  if (dupped) ::close(fd);
  if (null >= 0 && fd == STDERR_FILENO) ::dup2(null, STDERR_FILENO);
}

namespace {

// The rest of EndWithReportBytes, once the last word is taken.
[[noreturn]] void SayTheLastWordAndEnd(const char* text, unsigned long length) {
  if (!AnAllocationFailed()) {
    WriteReportBytes(text, length);
    ::_exit(1);
  }
  // "<name>: run-time error: out of memory", put together without
  // formatting, as a signal handler may.
  char memory[128];
  std::size_t made = 0;
  for (const char* part :
       {ReportName(), ": run-time error: ", FaultText(RunTimeFault::OutOfMemory), "\n"}) {
    for (; *part != '\0' && made < sizeof memory - 1; ++part) memory[made++] = *part;
  }
  WriteReportBytes(memory, made);
  ::_exit(1);
}

}  // namespace

void EndWithReportBytes(const char* text, unsigned long length) {
  TakeTheLastWordInAHandler();
  SayTheLastWordAndEnd(text, length);
}

void EndWithReportBytesUnlessReporting(const char* text, unsigned long length) {
  // Taken at once or not at all: a handler that interrupted its own thread
  // between the report's taking the last word and its line must not end the
  // process in its stead, without the line.
  bool free = false;
  if (!g_raising.compare_exchange_strong(free, true)) return;
  g_raisingThread = pthread_self();
  SayTheLastWordAndEnd(text, length);
}

void OnOneLine(const char* text, char* out, unsigned long size) {
  if (size == 0) return;
  constexpr char kDigits[] = "0123456789abcdef";
  std::size_t made = 0;
  for (; *text != '\0'; ++text) {
    const auto byte = static_cast<unsigned char>(*text);
    char escaped[4] = {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 15]};
    std::size_t length = 4;
    if (byte >= 0x20 && byte != 0x7f) {
      escaped[0] = *text;
      length = 1;
    } else if (byte == '\n' || byte == '\t' || byte == '\r') {
      escaped[1] = byte == '\n' ? 'n' : byte == '\t' ? 't' : 'r';
      length = 2;
    }
    if (made + length >= size) break;
    for (std::size_t i = 0; i < length; ++i) out[made++] = escaped[i];
  }
  out[made] = '\0';
}

void WriteReport(const char* line) {
  char single[1024];
  OnOneLine(line, single, sizeof single);
  char text[1024];
  const int length = std::snprintf(text, sizeof text, "%s: %s\n", ReportName(), single);
  if (length <= 0) return;
  std::size_t size = std::min<std::size_t>(static_cast<std::size_t>(length), sizeof text - 1);
  text[size - 1] = '\n';
  std::fflush(stderr);
  WriteReportBytes(text, size);
}

void TakeTheLastWord() {
  if (g_raising.exchange(true)) {
    if (pthread_equal(g_raisingThread, pthread_self())) EndProcess(1);
    for (;;) ::pause();
  }
  g_raisingThread = pthread_self();
  GuardTheEnd();
}

bool Reporting() { return g_raising.load(); }

void TakeTheLastWordInAHandler() {
  if (g_raising.exchange(true)) FaultAfterReport(0);
  g_raisingThread = pthread_self();
}

void EndWithReport(const char* format, ...) {
  // Whatever fails after an allocation has failed (a connection a library
  // gave up, a plugin it could not load) fails for want of that memory.
  if (AnAllocationFailed()) RaiseRunTimeError(RunTimeFault::OutOfMemory);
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

}  // namespace platform
