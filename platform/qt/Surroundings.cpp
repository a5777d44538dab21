#include "platform/qt/Surroundings.h"

#include <signal.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/RunTimeError.h"

namespace platform {

namespace {

// The largest window side X11 can make (a 16-bit signed coordinate).
constexpr double kLargestSide = 32767;

// Written by the deadline's signal handler, so made beforehand.
char g_deadlineMessage[512];
std::size_t g_deadlineLength = 0;

void DeadlinePassed(int) {
  ssize_t ignored = ::write(STDERR_FILENO, g_deadlineMessage, g_deadlineLength);
  static_cast<void>(ignored);
  ::_exit(1);
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

void CheckScaleFactor(int windowWidth, int windowHeight) {
  const std::string text = Variable("QT_SCALE_FACTOR");
  if (text.empty()) return;
  const double largest = kLargestSide / std::max(windowWidth, windowHeight);
  double factor = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), factor);
  const bool number = error == std::errc{} && end == text.data() + text.size();
  if (number && std::isfinite(factor) && factor > 0 && factor <= largest) return;
  std::fprintf(stderr,
               "GlowOrbs: cannot use QT_SCALE_FACTOR=%s: the scale must be a number above 0 and at "
               "most %.2f, so that the %d x %d window fits within %.0f pixels a side\n",
               text.c_str(), std::floor(largest * 100) / 100, windowWidth, windowHeight,
               kLargestSide);
  EndProcess(1);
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
  action.sa_handler = &DeadlinePassed;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  alarm(kStartDeadlineSeconds);
}

void DisarmStartDeadline() {
  alarm(0);
  signal(SIGALRM, SIG_DFL);
}

void CheckScreens() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    std::fprintf(stderr,
                 "GlowOrbs: cannot start the window system: the %s platform has no screen\n",
                 qPrintable(QGuiApplication::platformName()));
    EndProcess(1);
  }
  // The picture is 32-bit colour; below 15 bits a screen has a colour map
  // that Qt's drawing does not serve.
  if (screen->depth() < 15) {
    std::fprintf(stderr,
                 "GlowOrbs: the screen's colour depth of %d bits is not supported (it needs 15 "
                 "bits or more)\n",
                 screen->depth());
    EndProcess(1);
  }
}

}  // namespace platform
