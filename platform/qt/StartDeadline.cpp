#include "platform/qt/StartDeadline.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/exit/AlarmTicks.h"
#include "platform/exit/ProcFiles.h"
#include "platform/exit/Report.h"
#include "platform/qt/StartFailures.h"

namespace platform {

namespace {

// Written by the deadline's signal handler, so made beforehand.
char g_silentMessage[512];
std::size_t g_silentLength = 0;
char g_workMessage[512];
std::size_t g_workLength = 0;

// The kernel keeps, per thread, the time it ran and the time it stood ready
// to run (waiting for a CPU, as beside busy programs). Silence is what is
// left of the clock's time: time in which no thread of ours ran or could.
constexpr long long kSecond = 1'000'000'000;
constexpr long long kTick = kSecond;
// A tick comes late only where the process could not take it: it was
// stopped, or starved before the kernel counted its wait. A silent display
// does not delay it, so no more than a tick and a half counts.
constexpr long long kLongestTick = kTick + kTick / 2;

struct Occupied {
  long long ran = -1;  // -1: not known
  long long waited = 0;
};

long long g_silence = 0;  // nanoseconds counted so far
long long g_lastWall = 0;
Occupied g_last;

long long Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * kSecond + now.tv_nsec;
}

// The sums over our threads, from /proc/self/task/*/schedstat. Only what is
// safe in a signal handler.
Occupied ReadOccupied() {
  Occupied total{0, 0};
  bool any = false;
  const bool listed = ForEachNumberedFile("/proc/self/task", "schedstat", [&](const char* text) {
    // "<time run> <time waited> <slices>", in nanoseconds
    total.ran += ReadNumber(text);
    total.waited += ReadNumber(text);
    any = true;
  });
  return listed && any ? total : Occupied{};
}

// The work counted from the first tick's figures.
long long g_firstRan = -1;

// A report begun meanwhile (the display refused us) is the run's end, and
// says its own line.
void Say(const char* text, std::size_t length) { EndWithReportBytesUnlessReporting(text, length); }

void DeadlineTick(int) {
  const int saved = errno;
  const long long wall = Now();
  const Occupied now = ReadOccupied();
  const bool known = now.ran >= 0 && g_last.ran >= 0;
  // Without the kernel's figures, the deadline counts the clock.
  const long long busy =
      known ? std::max(0LL, (now.ran - g_last.ran) + (now.waited - g_last.waited)) : 0;
  g_silence += std::clamp(wall - g_lastWall - busy, 0LL, kLongestTick);
  g_lastWall = wall;
  g_last = now;
  if (g_silence >= kStartDeadlineSeconds * kSecond) Say(g_silentMessage, g_silentLength);
  if (g_firstRan >= 0 && now.ran - g_firstRan >= kStartWorkSeconds * kSecond)
    Say(g_workMessage, g_workLength);
  errno = saved;
}

// The variable's value for a line of ours, on one line.
std::string VariableOnOneLine(const char* name) {
  const char* value = std::getenv(name);
  char single[512];
  OnOneLine(value != nullptr ? value : "", single, sizeof single);
  return single;
}

// The length of what snprintf made in a buffer of `size`.
std::size_t Made(std::size_t size, int length) {
  return std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), size - 1);
}

}  // namespace

std::string DisplayToReach() {
  if (WaylandIsTriedFirst())
    return "the Wayland compositor WAYLAND_DISPLAY=" + VariableOnOneLine("WAYLAND_DISPLAY");
  return "the display DISPLAY=" + VariableOnOneLine("DISPLAY");
}

void ArmStartDeadline() {
  const std::string display = DisplayToReach();
  g_silentLength = Made(sizeof g_silentMessage,
                        std::snprintf(g_silentMessage, sizeof g_silentMessage,
                                      "%s: cannot open a display: %s did not answer within "
                                      "%u seconds\n",
                                      ReportName(), display.c_str(), kStartDeadlineSeconds));
  g_workLength = Made(sizeof g_workMessage,
                      std::snprintf(g_workMessage, sizeof g_workMessage,
                                    "%s: cannot open a display: reaching %s took %u seconds "
                                    "of work without an end (a library on the way is caught in "
                                    "a loop)\n",
                                    ReportName(), display.c_str(), kStartWorkSeconds));
  g_silence = 0;
  g_lastWall = Now();
  g_last = ReadOccupied();
  g_firstRan = g_last.ran;
  StartAlarmTicks(&DeadlineTick, 1'000'000);
}

void DisarmStartDeadline() { StopAlarmTicks(); }

}  // namespace platform
