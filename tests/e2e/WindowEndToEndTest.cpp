#include <gtest/gtest.h>

#include <QGuiApplication>
#include <regex>
#include <thread>

#include "tests/e2e/XSession.h"
#include "tests/support/Process.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Child;
using testing_support::DisplayEnvironment;
using testing_support::WhatHappened;
using testing_support::XSession;

const std::string kProgram = GLOW_ORBS_PATH;

// The caption once frames are counted: "GlowOrbs :: <n>fps".
int RateInTitle(const std::string& title) {
  static const std::regex pattern("^GlowOrbs :: ([0-9]+)fps$");
  std::smatch match;
  return std::regex_match(title, match, pattern) ? std::stoi(match[1]) : -1;
}

int WaitForRate(XSession& x, testing_support::WindowId window, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (const int rate = RateInTitle(x.Title(window)); rate > 0) return rate;
    std::this_thread::sleep_for(20ms);
  }
  return -1;
}

TEST(EndToEnd, WindowOpensCentredShowsTheSpheresAndClosesCleanly) {
  XSession x;
  Child program(kProgram, {}, DisplayEnvironment(x));
  const auto window = x.WaitForWindow(program.Pid(), 10s);
  ASSERT_TRUE(window) << WhatHappened(x, program);

  const QRect client = x.ClientRect(*window);
  EXPECT_EQ(client.size(), QSize(492, 459));
  const QSize screen = x.ScreenSize();
  // Centred up to the window manager's frame around the client area.
  EXPECT_NEAR(client.center().x(), screen.width() / 2, 12);
  EXPECT_NEAR(client.center().y(), screen.height() / 2, 30);
  const auto [min, max] = x.SizeHints(*window);
  EXPECT_EQ(min, QSize(492, 459));
  EXPECT_EQ(max, QSize(492, 459));

  const int rate = WaitForRate(x, *window, 3s);
  EXPECT_GT(rate, 0) << WhatHappened(x, program);

  // The drawing area, at (3, 1) in the client area: black but for the render
  // window at client columns 253..403, rows 85..285, where the spheres are.
  // The spheres pass in front of each other, so a few pictures show them all;
  // pictures taken before the window was first exposed show no sphere and
  // are passed over.
  int red = 0, green = 0, blue = 0, frames = 0;
  bool saved = false;
  for (int shot = 0; shot < 100 && (red < 500 || green < 200 || blue < 50 || !saved); ++shot) {
    if (shot > 0) std::this_thread::sleep_for(30ms);
    const QImage picture = x.Grab(*window);
    int r = 0, g = 0, b = 0;
    std::string outside;
    for (int row = 1; row <= 435; ++row) {
      for (int column = 3; column <= 466; ++column) {
        const QRgb p = picture.pixel(column, row);
        const bool inside = column >= 253 && column <= 403 && row >= 85 && row <= 285;
        if (!inside) {
          if ((p & 0xffffffu) != 0 && outside.empty())
            outside = std::to_string(column) + "," + std::to_string(row);
          continue;
        }
        r += qRed(p) > 120 && qGreen(p) < 40 && qBlue(p) < 40;
        g += qGreen(p) > 120 && qRed(p) < 40 && qBlue(p) < 40;
        b += qBlue(p) > 120 && qGreen(p) > 40 && qRed(p) < 40;
      }
    }
    if (r + g + b == 0) continue;
    // Kept for the documentation: the first picture that shows all three whole.
    if (frames++ == 0 || (!saved && r > 2000 && g > 900 && b > 300)) {
      picture.save(QStringLiteral(SCREENSHOT_DIR "/glow-orbs-window.png"));
      saved = r > 2000 && g > 900 && b > 300;
    }
    EXPECT_EQ(outside, "") << "lit outside the render window";
    red += r;
    green += g;
    blue += b;
  }
  EXPECT_GE(red, 500);
  EXPECT_GE(green, 200);
  EXPECT_GE(blue, 50);

  x.RequestClose(*window);
  const auto status = program.Wait(1s);
  EXPECT_FALSE(status.timedOut) << WhatHappened(x, program);
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.code, 0) << testing_support::DescribeStatus(status);
  EXPECT_EQ(program.Err(), "");
}

TEST(EndToEnd, WithoutADisplayItSaysSoInOneLineAndEnds) {
  for (const char* display : {"DISPLAY=", "DISPLAY=:4242"}) {
    SCOPED_TRACE(display);
    const auto result =
        testing_support::Run(kProgram, {}, {display, "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}, 10s);
    EXPECT_TRUE(result.status.exited);
    EXPECT_EQ(result.status.code, 1);
    EXPECT_FALSE(result.status.coreDumped);
    EXPECT_NE(result.err.find("GlowOrbs: cannot open a display"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("xvfb-run"), std::string::npos);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
}

}  // namespace
