#include "platform/qt/Surroundings.h"

#include <QtGui/qguiapplication_platform.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSizeF>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/exit/Report.h"

namespace platform {

namespace {

// The largest window side X11 can make (a 16-bit signed coordinate).
constexpr double kLargestSide = 32767;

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

void CheckAuthorityFile() {
  const std::string authority = Variable("XAUTHORITY");
  struct stat file {};
  // One that is not there, or cannot be read, Xlib passes over.
  if (authority.empty() || ::stat(authority.c_str(), &file) != 0 || S_ISREG(file.st_mode) ||
      S_ISDIR(file.st_mode))
    return;
  EndWithReport("cannot use XAUTHORITY=%s: it is not a file of X authorities (it is %s)",
                authority.c_str(),
                S_ISFIFO(file.st_mode)                           ? "a pipe"
                : S_ISCHR(file.st_mode) || S_ISBLK(file.st_mode) ? "a device"
                : S_ISSOCK(file.st_mode)                         ? "a socket"
                                                                 : "not a regular file");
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
