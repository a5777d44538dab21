// The real program on a private headless Wayland compositor.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <csignal>
#include <thread>

#include "tests/e2e/Frames.h"
#include "tests/e2e/WaylandSession.h"
#include "tests/support/Process.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Child;
using testing_support::RenderedFrame;
using testing_support::WaitForLine;
using testing_support::WaylandEnvironment;
using testing_support::WaylandSession;

const std::string kProgram = GLOW_ORBS_PATH;

#define SKIP_WITHOUT_WESTON()                                                           \
  if (!testing_support::WestonInstalled())                                              \
  GTEST_SKIP() << "weston is not installed (tools/quickstart.sh test installs it with " \
                  "qt6-wayland)"

// Wayland's messages are in the byte order of the CPU that sends them, and
// qemu-user passes a big-endian program's through as they are: it cannot
// talk to this machine's little-endian compositor. (A big-endian machine's
// own compositor would do; the X tests cover the byte order here.)
#define SKIP_ACROSS_BYTE_ORDERS()                                                           \
  if (std::endian::native == std::endian::big && testing_support::Emulated())               \
  GTEST_SKIP() << "a big-endian program under qemu-user cannot speak Wayland's host-order " \
                  "wire format to a little-endian compositor"

std::string WhatHappened(const WaylandSession& session, Child& program) {
  std::string titles;
  for (const std::string& title : session.Titles()) titles.append(" \"").append(title) += '"';
  std::string text(1, '\n');
  text += program.Describe();
  text.append("\ntitles:").append(titles).append("\ncompositor's log:\n").append(session.Log());
  return text;
}

// It runs without a word, counts its frames in the caption once a second, and
// when the compositor goes away it ends with one line of ours.
TEST(Wayland, CountsFramesSilentlyAndEndsWithTheCompositor) {
  SKIP_WITHOUT_WESTON();
  SKIP_ACROSS_BYTE_ORDERS();
  WaylandSession wayland;
  Child program(kProgram, {}, WaylandEnvironment(wayland));
  // The first rate covers part of a second; the next ones whole seconds.
  const std::vector<int> rates = wayland.WaitForRates(3, 15s);
  ASSERT_EQ(rates.size(), 3u) << WhatHappened(wayland, program);
  EXPECT_GT(rates[1], 10) << WhatHappened(wayland, program);
  EXPECT_GT(rates[2], 10) << WhatHappened(wayland, program);
  ASSERT_TRUE(program.Running()) << WhatHappened(wayland, program);
  EXPECT_EQ(program.Err(), "");

  wayland.KillServer();
  const auto status = program.Wait(2s);
  EXPECT_FALSE(status.timedOut) << program.Describe();
  EXPECT_TRUE(status.exited) << testing_support::DescribeStatus(status);
  EXPECT_EQ(status.code, 1);
  EXPECT_EQ(program.Err(),
            "GlowOrbs: the connection to the display was lost (the X server or Wayland "
            "compositor went away)\n");
}

// A compositor named that is not there: one line of ours, whether Wayland was
// asked for or chosen by Qt.
TEST(Wayland, ACompositorThatCannotBeReachedEndsInOneLine) {
  SKIP_WITHOUT_WESTON();
  const testing_support::ScratchDir runtime("glow-runtime");
  for (const char* platform : {"QT_QPA_PLATFORM=wayland", "QT_QPA_PLATFORM="}) {
    SCOPED_TRACE(platform);
    const auto result = testing_support::Run(kProgram, {},
                                             {platform, "WAYLAND_DISPLAY=glow-nothing-here",
                                              "XDG_RUNTIME_DIR=" + runtime.Path(), "DISPLAY="},
                                             10s);
    EXPECT_TRUE(result.status.exited) << testing_support::DescribeStatus(result.status);
    EXPECT_EQ(result.status.code, 1);
    EXPECT_EQ(result.err.rfind("GlowOrbs: cannot open a display", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
}

// The compositor's screen shows the frame the renderer makes, pixel for
// pixel: after 120 frames, and after a frame whose change reaches a corner
// of the drawing area.
TEST(Wayland, TheScreenShowsTheWholeFrame) {
  SKIP_WITHOUT_WESTON();
  SKIP_ACROSS_BYTE_ORDERS();
  WaylandSession wayland;
  auto environment = WaylandEnvironment(wayland);
  environment.push_back("GLOWORBS_PROBE_FAULT=hold-for-screenshots");
  Child program(GLOW_PROBE_PATH, {}, environment);
  // The program holds each of frames 120 to 122 until it is let go.
  for (const auto& [frames, whiteCorner] :
       {std::pair{120, false}, std::pair{121, false}, std::pair{122, true}}) {
    SCOPED_TRACE(testing::Message() << "after frame " << frames);
    ASSERT_TRUE(WaitForLine(program, "holding after frame " + std::to_string(frames), 20s))
        << WhatHappened(wayland, program);
    const QImage want = RenderedFrame(frames, whiteCorner);
    // The compositor shows a new picture at its next repaint, which a loaded
    // machine can put off for a while.
    QPoint at(-1, -1);
    QImage screen;
    for (int shot = 0; shot < 50 && at.x() < 0; ++shot) {
      if (shot > 0) std::this_thread::sleep_for(100ms);
      screen = wayland.Screenshot();
      ASSERT_FALSE(screen.isNull()) << "no screenshot" << WhatHappened(wayland, program);
      at = testing_support::Find(screen, want);
    }
    if (frames == 120) screen.save(QStringLiteral(SCREENSHOT_DIR "/glow-orbs-wayland.png"));
    EXPECT_GE(at.x(), 0) << "the frame is nowhere on the screen" << WhatHappened(wayland, program);
    program.Signal(SIGUSR1);
  }
}

}  // namespace
