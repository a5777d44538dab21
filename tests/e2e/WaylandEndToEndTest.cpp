// The real program on a private headless Wayland compositor.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <csignal>
#include <thread>

#include "tests/e2e/Frames.h"
#include "tests/e2e/WaylandSession.h"
#include "tests/support/Build.h"
#include "tests/support/Process.h"
#include "tests/support/ScratchDir.h"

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

// A compositor the test plays itself, on a socket in `folder`: it accepts
// each connection and closes it at once, or sends what is not Wayland.
class FakeCompositor {
 public:
  FakeCompositor(const std::string& folder, bool garbage) : garbage_(garbage) {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    (folder + "/" + kName).copy(address.sun_path, sizeof address.sun_path - 1);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(listener_, 8) == 0)
      server_ = std::thread([this] { Serve(); });
  }
  ~FakeCompositor() {
    stop_ = true;
    if (server_.joinable()) server_.join();
    close(listener_);
  }
  FakeCompositor(const FakeCompositor&) = delete;
  FakeCompositor& operator=(const FakeCompositor&) = delete;
  bool Listening() const { return server_.joinable(); }
  static constexpr const char* kName = "glow-fake-0";

 private:
  void Serve() {
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (poll(&waiting, 1, 100) <= 0) continue;
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // The display's error event (object 1, opcode 0), 12 bytes long:
      // shorter than its arguments.
      static const char kJunk[] = "\x01\0\0\0\0\0\x0c\0garbage garbage";
      if (garbage_ && write(client, kJunk, sizeof kJunk) < 0) {
        // The client gave up first.
      }
      close(client);
    }
  }
  bool garbage_;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::thread server_;
};

// A compositor that closes the connection as the program starts, or answers
// with what is not Wayland, ends start-up in one line that says so: no crash
// in Qt's first window on the broken connection, no silent status 1. Each
// many times, since where it breaks depends on timing.
TEST(Wayland, ABrokenConnectionEndsStartUpInOneLine) {
  SKIP_ACROSS_BYTE_ORDERS();
  const std::string start = std::string(
                                "GlowOrbs: cannot open a display: the Wayland compositor "
                                "WAYLAND_DISPLAY=") +
                            FakeCompositor::kName;
  const struct {
    const char* name;
    bool garbage;
    std::string report;
  } cases[] = {
      {"closes", false, start + " closed the connection as the window system started\n"},
      {"garbage", true,
       start + " broke the connection as the window system started: message too short, object "
               "(1), message error(ous)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing_support::ScratchDir runtime("glow-runtime");
    const FakeCompositor compositor(runtime.Path(), c.garbage);
    ASSERT_TRUE(compositor.Listening());
    for (int run = 0; run < 12; ++run) {
      SCOPED_TRACE(run);
      const auto result = testing_support::Run(
          kProgram, {},
          {"QT_QPA_PLATFORM=wayland", std::string("WAYLAND_DISPLAY=") + FakeCompositor::kName,
           "XDG_RUNTIME_DIR=" + runtime.Path(), "DISPLAY="},
          20s);
      EXPECT_EQ(testing_support::DescribeStatus(result.status), "exited with status 1");
      // Or Qt's plugin makes the window on the connection before it has
      // read that it was closed, and crashes there.
      if (result.err != c.report) {
        EXPECT_EQ(result.err,
                  "GlowOrbs: cannot open a display: the window system crashed while reaching the "
                  "Wayland compositor WAYLAND_DISPLAY=" +
                      std::string(FakeCompositor::kName) + " (segmentation fault)\n");
      } else {
        EXPECT_EQ(result.err, c.report);
      }
    }
  }
}

// The compositor killed at any moment of start-up, before the window is up or
// as it comes: one line of ours and status 1, never a crash of Qt's plugin on
// the dead connection, whatever it was doing then.
TEST(Wayland, ACompositorKilledDuringStartUpEndsInOneLine) {
  SKIP_WITHOUT_WESTON();
  SKIP_ACROSS_BYTE_ORDERS();
  // Start-up takes about a tenth of a second here: the moments cover it.
  for (int run = 0; run < 16; ++run) {
    const auto delay = std::chrono::milliseconds(run * 25);
    SCOPED_TRACE(testing::Message() << "killed after " << delay.count() << " ms");
    WaylandSession wayland;
    Child program(kProgram, {}, WaylandEnvironment(wayland));
    std::this_thread::sleep_for(delay);
    wayland.KillServer();
    const auto status = program.Wait(10s);
    EXPECT_EQ(testing_support::DescribeStatus(status), "exited with status 1");
    EXPECT_TRUE(testing_support::OneLineOfOurs(program.Err(), "GlowOrbs: ")) << program.Err();
  }
}

// Where the compositor dies before its first answer, Qt's plugin may make the
// window all the same and crash there, while descriptor 2 is lent. The probe
// crashes at that moment, whatever the timing: the run ends in our line in
// every build, a sanitizer's too, not in a report nobody sees.
TEST(Wayland, ACrashAsTheWindowIsMadeEndsInOneLine) {
  SKIP_WITHOUT_WESTON();
  SKIP_ACROSS_BYTE_ORDERS();
  WaylandSession wayland;
  auto environment = WaylandEnvironment(wayland);
  environment.push_back("GLOWORBS_PROBE_FAULT=crash-before-window");
  const auto result = testing_support::Run(GLOW_PROBE_PATH, {}, environment, 20s);
  EXPECT_EQ(testing_support::DescribeStatus(result.status), "exited with status 1");
  EXPECT_EQ(result.err,
            "GlowOrbs: cannot open a display: the window system crashed while reaching the "
            "Wayland compositor WAYLAND_DISPLAY=" +
                wayland.Socket() + " (segmentation fault)\n");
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
