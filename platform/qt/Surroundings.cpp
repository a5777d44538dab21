#include "platform/qt/Surroundings.h"

#include <QtGui/qguiapplication_platform.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSizeF>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/ProcFiles.h"
#include "platform/RunTimeError.h"

namespace platform {

namespace {

// The largest window side X11 can make (a 16-bit signed coordinate).
constexpr double kLargestSide = 32767;

// Written by the deadline's signal handler, so made beforehand.
char g_deadlineMessage[512];
std::size_t g_deadlineLength = 0;

// The deadline counts the display's silence, not our own slowness: time in
// which a thread of ours ran or stood ready to run (waiting for a CPU, as
// beside busy programs) is not silence. The kernel keeps both per thread.
constexpr long long kSecond = 1'000'000'000;
long long g_silence = 0;        // nanoseconds counted so far
long long g_lastWall = 0;       // at the last tick
long long g_lastOccupied = -1;  // -1: not known at the last tick

long long Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * kSecond + now.tv_nsec;
}

// The sum over our threads of the time run and the time waited for a CPU,
// from /proc/self/task/*/schedstat; -1 where it cannot be read. Only what is
// safe in a signal handler.
long long OccupiedNanoseconds() {
  long long total = 0;
  bool any = false;
  const bool listed = ForEachNumberedFile("/proc/self/task", "schedstat", [&](const char* text) {
    // "<time run> <time waited> <slices>", in nanoseconds
    total += ReadNumber(text);
    total += ReadNumber(text);
    any = true;
  });
  return listed && any ? total : -1;
}

void DeadlineTick(int) {
  const int saved = errno;
  const long long wall = Now();
  const long long occupied = OccupiedNanoseconds();
  const long long elapsed = wall - g_lastWall;
  // Without the kernel's figures, the deadline counts the clock.
  const long long busy =
      occupied >= 0 && g_lastOccupied >= 0 ? std::max(0LL, occupied - g_lastOccupied) : 0;
  g_silence += std::max(0LL, elapsed - busy);
  g_lastWall = wall;
  g_lastOccupied = occupied;
  if (g_silence >= kStartDeadlineSeconds * kSecond) {
    WriteReportBytes(g_deadlineMessage, g_deadlineLength);
    ::_exit(1);
  }
  errno = saved;
}

// Numbers for the command line or the environment in the C form, whatever
// the locale: "66.59", never "66,59".
std::string Fixed(double value, int decimals) {
  char text[64];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return error == std::errc{} ? std::string(text, end) : std::string("?");
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

namespace {

// Below this the window is a few pixels a side, and below one pixel Qt
// makes none at all.
constexpr double kSmallestScale = 0.01;

std::string Shortest(double value) {
  char text[64];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  return error == std::errc{} ? std::string(text, end) : std::string("?");
}

// The screen's size in its own pixels, whatever scale Qt works at: on X11
// the root window's, since Qt's own figures are rounded at the scale.
QSize PixelSize(const QScreen& screen) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  // The offscreen platform answers too, with no connection.
  if (x11 != nullptr && x11->connection() != nullptr) {
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(x11->connection())).data;
    if (root != nullptr) return {root->width_in_pixels, root->height_in_pixels};
  }
  return (QSizeF(screen.geometry().size()) * screen.devicePixelRatio()).toSize();
}

// The settings that decide the scale, as the user wrote them.
std::string ScaleSettings() {
  std::string named;
  for (const char* name :
       {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI", "QT_USE_PHYSICAL_DPI"}) {
    const std::string value = Variable(name);
    if (value.empty()) continue;
    named += (named.empty() ? "" : " and ") + std::string(name) + "=" + value;
  }
  return named.empty() ? "the screen's own scale" : named;
}

}  // namespace

void CheckWindowScale(int windowWidth, int windowHeight) {
  const QScreen* primary = QGuiApplication::primaryScreen();
  QSize largest = PixelSize(*primary);
  for (const QScreen* screen : QGuiApplication::screens())
    largest = largest.expandedTo(PixelSize(*screen));
  // A window larger than every screen only by its own design still opens.
  const double widest = std::min(kLargestSide, double(std::max(largest.width(), windowWidth)));
  const double tallest = std::min(kLargestSide, double(std::max(largest.height(), windowHeight)));
  const double most = std::min(widest / windowWidth, tallest / windowHeight);

  const std::string factor = Variable("QT_SCALE_FACTOR");
  double parsed = 1;
  const auto [end, error] = std::from_chars(factor.data(), factor.data() + factor.size(), parsed);
  const bool number = factor.empty() ||
                      (error == std::errc{} && end == factor.data() + factor.size() && parsed > 0);
  const double scale = primary->devicePixelRatio();
  if (number && scale >= kSmallestScale && scale <= most) return;
  EndWithReport(
      "cannot use %s: the window's scale must be from %s to %s, so that the %d x %d window fits "
      "the largest screen (%d x %d pixels); %s",
      number ? ScaleSettings().c_str() : ("QT_SCALE_FACTOR=" + factor).c_str(),
      Shortest(kSmallestScale).c_str(), Fixed(std::floor(most * 100) / 100, 2).c_str(), windowWidth,
      windowHeight, largest.width(), largest.height(),
      number ? ("this makes it " + Shortest(scale)).c_str() : "that is not a number above 0");
}

void ArmStartDeadline() {
  const std::string platform = Variable("QT_QPA_PLATFORM");
  std::string display;
  if (platform.rfind("wayland", 0) == 0 || (platform.empty() && Variable("DISPLAY").empty())) {
    display = "the Wayland compositor WAYLAND_DISPLAY=" + Variable("WAYLAND_DISPLAY");
  } else {
    display = "the display DISPLAY=" + Variable("DISPLAY");
  }
  const int length = std::snprintf(g_deadlineMessage, sizeof g_deadlineMessage,
                                   "GlowOrbs: cannot open a display: %s did not answer within %u "
                                   "seconds\n",
                                   display.c_str(), kStartDeadlineSeconds);
  g_deadlineLength = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)),
                                           sizeof g_deadlineMessage - 1);
  struct sigaction action {};
  action.sa_handler = &DeadlineTick;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  g_silence = 0;
  g_lastWall = Now();
  g_lastOccupied = OccupiedNanoseconds();
  itimerval ticks{};
  ticks.it_value.tv_sec = 1;
  ticks.it_interval.tv_sec = 1;
  setitimer(ITIMER_REAL, &ticks, nullptr);
}

void DisarmStartDeadline() {
  const itimerval stopped{};
  setitimer(ITIMER_REAL, &stopped, nullptr);
  signal(SIGALRM, SIG_DFL);
}

void CheckScreens() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    EndWithReport("cannot start the window system: the %s platform has no screen",
                  qPrintable(QGuiApplication::platformName()));
  }
  // The picture is 32-bit colour; below 15 bits a screen has a colour map
  // that Qt's drawing does not serve.
  if (screen->depth() < 15) {
    EndWithReport(
        "the screen's colour depth of %d bits is not supported (it needs 15 bits or more)",
        screen->depth());
  }
}

}  // namespace platform
