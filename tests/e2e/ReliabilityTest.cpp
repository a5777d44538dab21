#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLibraryInfo>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "platform/qt/FaultDialog.h"
#include "tests/e2e/Frames.h"
#include "tests/e2e/XSession.h"
#include "tests/support/Build.h"
#include "tests/support/Process.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/Terminal.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Child;
using testing_support::DisplayEnvironment;
using testing_support::ServerOptions;
using testing_support::WhatHappened;
using testing_support::WindowId;
using testing_support::XSession;

const std::string kProgram = GLOW_ORBS_PATH;
const std::string kProbe = GLOW_PROBE_PATH;
const std::string kRender = GLOW_RENDER_PATH;

bool IsRateTitle(const std::string& title) { return testing_support::RateInCaption(title) > 0; }

long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Half a minute of a restless user on both bars: arrows, page areas, thumbs
// dragged and let go, keys. Seeded, so that a failure can be replayed.
TEST(Reliability, SoakUnderRandomInput) {
  if (testing_support::Emulated())
    GTEST_SKIP() << "under emulation the resident memory is mostly the emulator's code cache";
  const unsigned seed = 20261222;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  XSession x;
  Child program(kProgram, {}, DisplayEnvironment(x));
  const auto window = x.WaitForWindow(program.Pid(), 10s);
  ASSERT_TRUE(window) << WhatHappened(x, program);
  ASSERT_GT(x.WaitForRate(*window, 3s), 0) << WhatHappened(x, program);

  const QRect client = x.ClientRect(*window);
  // The bars in root coordinates.
  const QRect horizontal(client.topLeft() + QPoint(2, 444), QSize(471, 14));
  const QRect vertical(client.topLeft() + QPoint(476, 4), QSize(14, 438));
  std::mt19937 random(seed);
  auto pointOn = [&](const QRect& bar) {
    return QPoint(bar.left() + int(random() % unsigned(bar.width())),
                  bar.top() + int(random() % unsigned(bar.height())));
  };
  const char* const keys[] = {"Left", "Right", "Up", "Down", "Prior", "Next", "Home", "End"};

  const auto start = std::chrono::steady_clock::now();
  long events = 0;
  long rssAfterWarmUp = -1;
  std::set<std::string> titles;
  while (std::chrono::steady_clock::now() - start < 32s) {
    const QRect& bar = random() % 2 ? horizontal : vertical;
    const bool isHorizontal = &bar == &horizontal;
    switch (random() % 5) {
      case 0:  // an arrow
        x.Click(isHorizontal ? QPoint(bar.right() - 5, bar.center().y())
                             : QPoint(bar.center().x(), bar.bottom() - 5));
        break;
      case 1:
        x.Click(isHorizontal ? QPoint(bar.left() + 5, bar.center().y())
                             : QPoint(bar.center().x(), bar.top() + 5));
        break;
      case 2:  // a page area or the thumb
        x.Click(pointOn(bar));
        break;
      case 3: {  // press, drag and let go
        x.MoveTo(pointOn(bar));
        x.Button(true);
        for (int step = 0; step < 5; ++step) {
          x.MoveTo(pointOn(bar));
          std::this_thread::sleep_for(3ms);
        }
        x.Button(false);
        events += 6;
        break;
      }
      default:
        x.Key(keys[random() % std::size(keys)]);
    }
    ++events;
    std::this_thread::sleep_for(8ms);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (rssAfterWarmUp < 0 && elapsed > 5s) rssAfterWarmUp = ResidentKilobytes(program.Pid());
    if (events % 25 == 0) titles.insert(x.Title(*window));
    ASSERT_TRUE(program.Running()) << WhatHappened(x, program);
  }
  const long rssAtEnd = ResidentKilobytes(program.Pid());
  std::printf("soak: %ld events, %zu titles, resident %ld kB after warm-up, %ld kB at the end\n",
              events, titles.size(), rssAfterWarmUp, rssAtEnd);
  EXPECT_GT(events, 1000);
  EXPECT_GE(titles.size(), 3u);  // the rate keeps being shown anew
  for (const std::string& title : titles) EXPECT_TRUE(IsRateTitle(title)) << title;
  // A sanitizer's quarantine keeps freed memory resident on purpose.
  if (!kSanitizedBuild) {
    EXPECT_LT(rssAtEnd - rssAfterWarmUp, 1024);
  }

  x.RequestClose(*window);
  const auto status = program.Wait(1s);
  EXPECT_FALSE(status.timedOut) << WhatHappened(x, program);
  EXPECT_EQ(status.code, 0) << testing_support::DescribeStatus(status);
}

TEST(Reliability, TheXServerGoingAwayEndsTheRunClearly) {
  XSession x({.windowManager = false});
  Child program(kProgram, {}, DisplayEnvironment(x));
  const auto window = x.WaitForWindow(program.Pid(), 10s);
  ASSERT_TRUE(window) << WhatHappened(x, program);
  ASSERT_GT(x.WaitForRate(*window, 3s), 0) << WhatHappened(x, program);
  x.KillServer();
  const auto status = program.Wait(1s);
  EXPECT_FALSE(status.timedOut) << WhatHappened(x, program);
  EXPECT_TRUE(status.exited);
  EXPECT_NE(status.code, 0);
  EXPECT_FALSE(status.coreDumped);
  EXPECT_NE(program.Err().find("GlowOrbs: the connection to the display was lost"),
            std::string::npos)
      << program.Err();
}

TEST(Reliability, OpensAndRunsOnAScreenSmallerThanTheWindow) {
  XSession x({.screen = "400x300x24"});
  Child program(kProgram, {}, DisplayEnvironment(x));
  const auto window = x.WaitForWindow(program.Pid(), 10s);
  ASSERT_TRUE(window) << WhatHappened(x, program);
  EXPECT_EQ(x.ClientRect(*window).size(), QSize(492, 459));
  EXPECT_GT(x.WaitForRate(*window, 3s), 0) << WhatHappened(x, program);
}

// At a scale factor of 2 every buffer pixel is a sharp 2 x 2 block and the
// render window stays where it belongs, at twice its place.
TEST(Reliability, ScaleFactorTwoDoublesThePictureCrisply) {
  XSession x({.screen = "1600x1200x24"});
  auto environment = DisplayEnvironment(x);
  environment.push_back("QT_SCALE_FACTOR=2");
  Child program(kProgram, {}, environment);
  const auto window = x.WaitForWindow(program.Pid(), 10s);
  ASSERT_TRUE(window) << WhatHappened(x, program);
  EXPECT_EQ(x.ClientRect(*window).size(), QSize(984, 918));
  ASSERT_GT(x.WaitForRate(*window, 3s), 0) << WhatHappened(x, program);

  // The first frames may come before the window is first exposed: look again
  // until the spheres are on screen.
  int lit = 0;
  std::string fault;
  for (int attempt = 0; attempt < 100 && lit <= 1000; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(30ms);
    const QImage shot = x.Grab(*window);
    shot.save(QStringLiteral(SCREENSHOT_DIR "/glow-orbs-scale2.png"));
    lit = 0;
    fault.clear();
    const QRect& area = testing_support::kPictureInClient;
    for (int row = 0; row < area.height(); ++row) {
      for (int column = 0; column < area.width(); ++column) {
        const int sx = 2 * (area.left() + column), sy = 2 * (area.top() + row);
        const QRgb p = shot.pixel(sx, sy);
        const bool block = shot.pixel(sx + 1, sy) == p && shot.pixel(sx, sy + 1) == p &&
                           shot.pixel(sx + 1, sy + 1) == p;
        const bool inside =
            testing_support::kRenderInClient.contains(area.left() + column, area.top() + row);
        if (fault.empty() && (!block || (!inside && (p & 0xffffffu) != 0)))
          fault = (block ? "lit outside the render window at " : "not a 2 x 2 block at ") +
                  std::to_string(column) + "," + std::to_string(row);
        lit += (p & 0xffffffu) != 0;
      }
    }
  }
  EXPECT_EQ(fault, "");
  EXPECT_GT(lit, 1000);
}

struct Fault {
  const char* name;
  const char* report;
  // The address sanitizer's operator new reports a failed allocation itself,
  // and so does its handler a crash: such a fault is ours only unsanitized.
  bool unsanitizedOnly = false;
};

// Every run-time error, provoked in the real program: one line, status 1,
// no core, no hang.
TEST(Reliability, EveryRunTimeErrorEndsTheRunTheSameWay) {
  const Fault faults[] = {
      {"division", "division by zero"},
      {"light-on-hit", "division by zero"},
      {"float-overflow", "floating-point overflow"},
      {"invalid", "invalid floating-point operation"},
      {"integer-overflow", "integer overflow"},
      {"bounds", "index out of bounds"},
      {"memory", "out of memory", true},
      {"crash-after-report", "index out of bounds", true},
      {"abort-after-report", "index out of bounds", true},
      {"crash", "window system service failed: a library crashed (segmentation fault)", true},
      {"abort", "window system service failed: a library crashed (aborted)", true},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    if (fault.unsanitizedOnly && kSanitizedBuild) continue;
    const auto result =
        testing_support::Run(kProbe, {},
                             {
                                 "QT_QPA_PLATFORM=offscreen",
                                 "XDG_RUNTIME_DIR=" + testing_support::PrivateRuntimeDir(),
                                 std::string("GLOWORBS_PROBE_FAULT=") + fault.name,
                             },
                             20s);
    EXPECT_TRUE(result.status.exited);
    EXPECT_EQ(result.status.code, 1);
    EXPECT_FALSE(result.status.coreDumped);
    EXPECT_EQ(result.err, std::string("GlowOrbs: run-time error: ") + fault.report + "\n");
  }
}

struct Streams {
  const char* name;
  std::string prelude;  // bash lines that set up the standard streams
  std::string report;   // what reaches the test's stderr file
};

// Where someone can answer, the report is also shown in a dialog, and the run
// ends when it is answered, whatever the standard streams are: closed ones
// are not taken by the display connection, a pipe nobody reads is a failed
// write and not the end.
TEST(Reliability, TheReportIsShownInADialogOnADesktop) {
  XSession x;
  const std::string report = "GlowOrbs: run-time error: index out of bounds\n";
  const Streams cases[] = {
      {"as they come", "", report},
      {"stderr closed", "exec 2>&-;", ""},
      {"stdin and stdout closed", "exec 0<&- 1>&-;", report},
      {"stderr into a pipe whose reader has gone", "exec 2> >(:); wait $!;", ""},
  };
  for (const Streams& c : cases) {
    SCOPED_TRACE(c.name);
    auto environment = DisplayEnvironment(x);
    environment.push_back("GLOWORBS_PROBE_FAULT=bounds");
    Child program("/bin/bash", {"-c", c.prelude + " exec \"$0\"", kProbe}, environment);
    const auto window = x.WaitForWindow(program.Pid(), 10s);
    ASSERT_TRUE(window) << WhatHappened(x, program);
    ASSERT_GT(x.WaitForRate(*window, 3s), 0) << WhatHappened(x, program);
    // The main window's title shows the rate now; the dialog is titled like
    // the window's design.
    const auto dialog = x.WaitForWindow(program.Pid(), 10s, "GlowOrbs");
    ASSERT_TRUE(dialog) << "no dialog" << WhatHappened(x, program);
    ASSERT_TRUE(program.Running()) << WhatHappened(x, program);
    EXPECT_EQ(program.Err(), c.report);
    x.Key("Return");
    const auto status = program.Wait(2s);
    EXPECT_FALSE(status.timedOut) << WhatHappened(x, program);
    EXPECT_EQ(status.code, 1);
  }
}

// A dialog shown waits for its answer for as long as it takes: past the
// time a dialog may take to be shown, and beside a busy machine.
TEST(Reliability, AShownDialogWaitsForItsAnswer) {
  XSession x;
  auto environment = DisplayEnvironment(x);
  environment.push_back("GLOWORBS_PROBE_FAULT=bounds");
  Child program(kProbe, {}, environment);
  const auto dialog = x.WaitForWindow(program.Pid(), 20s, "GlowOrbs");
  ASSERT_TRUE(dialog) << "no dialog" << WhatHappened(x, program);
  std::this_thread::sleep_for(std::chrono::seconds(2 * platform::kFaultDialogDeadlineSeconds));
  ASSERT_TRUE(program.Running()) << WhatHappened(x, program);
  x.Key("Return");
  EXPECT_EQ(testing_support::DescribeStatus(program.WaitUnlessStuck()), "exited with status 1");
}

// A dialog the display never shows (another client holds the X server, as
// where a library lost the reply the dialog waits for) does not hold the end
// of the run: it ends with the line and status 1, even on a loaded machine.
TEST(Reliability, ADialogTheDisplayNeverShowsEndsTheRun) {
  XSession x;
  auto environment = DisplayEnvironment(x);
  environment.push_back("GLOWORBS_PROBE_FAULT=bounds-on-a-held-display");
  Child program(kProbe, {}, environment);
  // Nothing of the test's own asks the held server anything meanwhile.
  const auto status = program.WaitUnlessStuck();
  EXPECT_EQ(testing_support::DescribeStatus(status), "exited with status 1");
  EXPECT_EQ(program.Err(), "GlowOrbs: run-time error: index out of bounds\n");
}

struct Destroyed {
  const char* name;
  std::string program;
  const char* fault;  // for the probe, "" for none
  const char* title;  // of the window destroyed; nullptr for the main one
  int status;
  std::string report;
};

// Another client destroying a window of ours (xdotool windowclose) ends the
// run at once: the main window as closing it would, the fault dialog as its
// answer would. With and without a window manager.
TEST(Reliability, AWindowDestroyedByAnotherClientEndsTheRun) {
  if (std::system("command -v xdotool > /dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
  const Destroyed cases[] = {
      {"the main window", kProgram, "", nullptr, 0, ""},
      {"the fault dialog", kProbe, "bounds", "GlowOrbs", 1,
       "GlowOrbs: run-time error: index out of bounds\n"},
  };
  for (const bool manager : {true, false}) {
    XSession x({.windowManager = manager});
    for (const Destroyed& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (manager ? ", with a window manager" : ", bare"));
      auto environment = DisplayEnvironment(x);
      environment.push_back(std::string("GLOWORBS_PROBE_FAULT=") + c.fault);
      Child program(c.program, {}, environment);
      const auto window = x.WaitForWindow(program.Pid(), 10s);
      ASSERT_TRUE(window) << WhatHappened(x, program);
      ASSERT_GT(x.WaitForRate(*window, 3s), 0) << WhatHappened(x, program);
      std::optional<WindowId> target = window;
      if (c.title != nullptr) target = x.WaitForWindow(program.Pid(), 10s, c.title);
      ASSERT_TRUE(target) << WhatHappened(x, program);
      const auto closed =
          testing_support::Run("/usr/bin/env", {"xdotool", "windowclose", std::to_string(*target)},
                               {"DISPLAY=" + x.Display()}, 10s);
      ASSERT_EQ(closed.status.code, 0) << closed.err;
      const auto status = program.Wait(2s);
      EXPECT_EQ(testing_support::DescribeStatus(status),
                "exited with status " + std::to_string(c.status));
      EXPECT_EQ(program.Err(), c.report);
    }
  }
}

struct SizeTold {
  const char* name;
  bool real;  // a resize by the X server, not only a notice
  QSize size;
};

// Whatever size another client tells the window it has (a synthetic
// ConfigureNotify, which anyone may send) or makes it where no window manager
// stands between, the window keeps its own: its memory stays as it was and
// the caption goes on counting frames. With and without a window manager.
TEST(Reliability, AnotherClientCannotChangeTheWindowsSize) {
  const SizeTold cases[] = {
      {"told 65535 x 65535", false, {65535, 65535}},
      {"told 30000 x 30000", false, {30000, 30000}},
      {"told 1 x 1", false, {1, 1}},
      {"resized to 32767 x 32767", true, {32767, 32767}},
      {"resized to 700 x 600", true, {700, 600}},
  };
  for (const bool manager : {false, true}) {
    XSession x({.windowManager = manager});
    for (const SizeTold& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (manager ? ", with a window manager" : ", bare"));
      Child program(kProgram, {}, DisplayEnvironment(x));
      const auto window = x.WaitForWindow(program.Pid(), 10s);
      ASSERT_TRUE(window) << WhatHappened(x, program);
      ASSERT_GT(x.WaitForRate(*window, 3s), 0) << WhatHappened(x, program);
      const long before = ResidentKilobytes(program.Pid());
      if (c.real) {
        x.Resize(*window, c.size);
      } else {
        x.TellSize(*window, c.size);
      }
      // Two captions more: frames were counted for a whole second since.
      std::string title = x.Title(*window);
      int captions = 0;
      const auto start = std::chrono::steady_clock::now();
      while (captions < 2 && std::chrono::steady_clock::now() - start < 10s) {
        std::this_thread::sleep_for(20ms);
        const std::string now = x.Title(*window);
        if (now != title && IsRateTitle(now)) ++captions;
        title = now;
      }
      EXPECT_EQ(captions, 2) << "the frames stopped" << WhatHappened(x, program);
      const long after = ResidentKilobytes(program.Pid());
      EXPECT_LT(after - before, 32 * 1024) << before << " kB before, " << after << " kB after";
      EXPECT_EQ(x.ClientRect(*window).size(), QSize(492, 459));
      x.RequestClose(*window);
      const auto status = program.Wait(2s);
      EXPECT_EQ(testing_support::DescribeStatus(status), "exited with status 0")
          << WhatHappened(x, program);
    }
  }
}

// The renderer under valgrind's memory checker, for a few frames.
TEST(Reliability, RendererRunsCleanUnderValgrind) {
  if (std::system("command -v valgrind > /dev/null 2>&1") != 0) GTEST_SKIP() << "no valgrind";
  if (kSanitizedBuild) GTEST_SKIP() << "a sanitizer build";
  if (testing_support::Emulated()) GTEST_SKIP() << "valgrind would check the emulator";
  const auto result = testing_support::Run(
      "/usr/bin/env",
      {"valgrind", "--error-exitcode=1", "--leak-check=full", "-q", kRender, "--frames", "3"}, {},
      300s);
  EXPECT_EQ(testing_support::DescribeStatus(result.status), "exited with status 0") << result.err;
}

// A locale of the test's own, made with localedef into a folder for LOCPATH,
// so that no result depends on the locales the machine has made; removed
// with the object. Path() is empty where it cannot be made.
class PrivateLocale {
 public:
  PrivateLocale(const std::string& language, const std::string& charset) {
    const auto made = testing_support::Run("/bin/sh",
                                           {"-c", "exec localedef -i \"$0\" -f \"$1\" \"$2/$0.$1\"",
                                            language, charset, folder_.Path()},
                                           {}, 60s);
    if (made.status.code == 0) path_ = folder_.Path();
  }
  const std::string& Path() const { return path_; }

 private:
  testing_support::ScratchDir folder_{"glow-locale"};
  std::string path_;
};

// Runs the program under `/bin/sh -c "<prelude> exec program"`, so that a
// limit set by the prelude applies to it alone.
std::vector<std::string> UnderShell(const std::string& prelude, const std::string& program) {
  return {"-c", prelude + " exec \"$0\"", program};
}

// What the display a test plays answers each connection's first request.
struct FakeAnswer {
  enum Kind {
    kSilence,      // nothing, ever (the kernel accepts the connection)
    kRefusal,      // the setup's failure, with `reason`, as a full server says it
    kRandomBytes,  // 4 KB of seeded random bytes, then the end
    kClose,        // the connection closed at once
    kTooShort,     // a success that holds no setup: 8 bytes
    kVersion,      // a whole setup of protocol `major`.0, then the end
  } kind = kSilence;
  const char* reason = "";
  unsigned major = 11;
};

// A display the test plays itself, on a free X port of the loopback, that
// answers each connection as `answer` says.
class LoopbackDisplay {
 public:
  explicit LoopbackDisplay(FakeAnswer answer = {}) : answer_(answer) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int candidate = 90; candidate < 190 && name_.empty(); ++candidate) {
      address.sin_port = htons(static_cast<std::uint16_t>(6000 + candidate));
      if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          listen(listener_, 8) == 0)
        name_ = "127.0.0.1:" + std::to_string(candidate);
    }
    if (!name_.empty() && answer_.kind != FakeAnswer::kSilence)
      server_ = std::thread([this] { Serve(); });
  }
  // Refuses every connection for `refusal`, as a server does that is at its
  // client limit or wants an authority.
  explicit LoopbackDisplay(const char* refusal)
      : LoopbackDisplay(FakeAnswer{FakeAnswer::kRefusal, refusal, 11}) {}
  ~LoopbackDisplay() {
    stop_ = true;
    if (server_.joinable()) server_.join();
    if (listener_ >= 0) close(listener_);
  }
  LoopbackDisplay(const LoopbackDisplay&) = delete;
  LoopbackDisplay& operator=(const LoopbackDisplay&) = delete;
  // "127.0.0.1:N" for DISPLAY; empty where no port was free.
  const std::string& Name() const { return name_; }
  int Listener() const { return listener_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (poll(&waiting, 1, 100) <= 0) continue;
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      char request[12] = {};
      pollfd reading{client, POLLIN, 0};
      const bool heard = poll(&reading, 1, 2000) > 0 && read(client, request, sizeof request) > 0;
      const std::string answer = Answer(!heard || request[0] == 'l');
      if (write(client, answer.data(), answer.size()) < 0) {
        // The client gave up first; the next one is answered all the same.
      }
      close(client);
    }
  }

  // A field of the answer: its value and its size in bytes.
  struct Field {
    unsigned value;
    int bytes;
  };

  // The bytes of the answer, in the client's byte order.
  std::string Answer(bool little) const {
    auto bytes = [little](std::initializer_list<Field> fields) {
      std::string to;
      for (const Field& field : fields) {
        for (int at = 0; at < field.bytes; ++at) {
          const int shift = 8 * (little ? at : field.bytes - 1 - at);
          to += static_cast<char>((field.value >> shift) & 0xff);
        }
      }
      return to;
    };
    switch (answer_.kind) {
      case FakeAnswer::kSilence:
      case FakeAnswer::kClose:
        return "";
      case FakeAnswer::kRefusal: {
        // Status 0, the reason's length, protocol 11.0, the reason's length
        // in units of four bytes, and the reason padded to them.
        std::string reason = answer_.reason;
        const auto length = static_cast<unsigned>(reason.size());
        reason.resize((reason.size() + 3) / 4 * 4, '\0');
        const auto units = static_cast<unsigned>(reason.size() / 4);
        return bytes({{0, 1}, {length, 1}, {11, 2}, {0, 2}, {units, 2}}) + reason;
      }
      case FakeAnswer::kRandomBytes: {
        std::mt19937 random(20261226);
        std::string noise;
        while (noise.size() < 4096) noise += static_cast<char>(random() & 0xff);
        return noise;
      }
      case FakeAnswer::kTooShort:
        return bytes({{1, 1}, {0, 1}, {11, 2}, {0, 2}, {0, 2}});
      case FakeAnswer::kVersion: {
        // The setup: a vendor of four letters, one pixmap format, one screen
        // of one depth with one visual.
        const std::string setup =
            bytes({{1, 4},
                   {0x200000, 4},
                   {0x1fffff, 4},
                   {256, 4},  // release, ids, motion
                   {4, 2},
                   {65535, 2},
                   {1, 1},
                   {1, 1},  // vendor, request, counts
                   {0, 4},
                   {8, 1},
                   {255, 1},
                   {0, 4}}) +  // orders, key codes
            "Fake" +
            bytes({{24, 1}, {32, 1}, {32, 1}, {0, 4}, {0, 1}}) +  // the format
            bytes({{0x100, 4},
                   {0x20, 4},
                   {0xffffff, 4},
                   {0, 4},
                   {0, 4},  // the screen
                   {1280, 2},
                   {1024, 2},
                   {300, 2},
                   {200, 2},
                   {1, 2},
                   {1, 2},
                   {0x21, 4},
                   {0, 1},
                   {0, 1},
                   {24, 1},
                   {1, 1}}) +
            bytes({{24, 1}, {0, 1}, {1, 2}, {0, 4}}) +  // its depth
            bytes({{0x21, 4},
                   {4, 1},
                   {8, 1},
                   {256, 2},  // its visual
                   {0xff0000, 4},
                   {0xff00, 4},
                   {0xff, 4},
                   {0, 4}});
        const auto units = static_cast<unsigned>(setup.size() / 4);
        return bytes({{1, 1}, {0, 1}, {answer_.major, 2}, {0, 2}, {units, 2}}) + setup;
      }
    }
    return "";
  }

  FakeAnswer answer_;
  int listener_ = -1;
  std::string name_;
  std::atomic<bool> stop_{false};
  std::thread server_;
};

const std::string kCloseInherited = "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-;";

// What a case of surroundings needs of the machine; where it is missing, the
// case is left out.
enum SurroundingsNeed : unsigned {
  kNeedsNothing = 0,
  // A build without sanitizers: their own memory and stack use cannot meet the limit.
  kUnsanitized = 1u << 0,
  // A user but root who may run the program: root is not bound by the limit.
  kAnotherUser = 1u << 1,
  // A private mount namespace: root's own, or one inside a user namespace.
  kMountNamespace = 1u << 2,
  // A de_DE locale, made from the locale sources.
  kGermanLocale = 1u << 3,
  // The program run natively: under an emulator a limit falls on the
  // emulator's own memory, stack and descriptors (qemu cannot map its code
  // cache, or hangs), not on the program.
  kNative = 1u << 4,
};

struct Surroundings {
  const char* name;
  std::vector<std::string> environment;  // on top of the X session's
  std::string prelude;                   // shell lines before the program starts
  std::string report;                    // the whole of stderr, one line
  unsigned needs = kNeedsNothing;        // SurroundingsNeed bits
};

// Settings and limits that cannot work end the run at once: one line of ours,
// status 1, no core, no hang, nothing of Qt's.
TEST(Reliability, HostileSurroundingsEndInOneLineOfOurs) {
  XSession x;
  const LoopbackDisplay full("Maximum number of clients reached");
  const PrivateLocale german("de_DE", "UTF-8");
  // Xlib reads XAUTHORITY to its end, or waits for a pipe's writer.
  const testing_support::ScratchDir scratch("glow-authority");
  const std::string pipe = scratch.Path() + "/pipe";
  mkfifo(pipe.c_str(), 0600);
  auto fewFiles = [](int limit) {
    return "GlowOrbs: cannot run with a limit of " + std::to_string(limit) +
           " open files (ulimit -n): it needs 64\n";
  };
  // The most the 1280 x 1024 screen holds: 1024 / 459 = 2.23.
  auto scale = [](const std::string& settings, const std::string& end) {
    return "GlowOrbs: cannot use " + settings +
           ": the window's scale must be from 0.01 to 2.23, so that the 492 x 459 window fits the "
           "largest screen (1280 x 1024 pixels); " +
           end + "\n";
  };
  const std::string notANumber = "that is not a number above 0";
  // Qt names its fallback runtime folder after the user the tests run as.
  const passwd* self = getpwuid(geteuid());
  const std::string userName = self != nullptr ? self->pw_name : "";
  const std::string plugins =
      QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms";
  bool waylandInstalled = false;
  std::error_code unlisted;
  for (const auto& entry : std::filesystem::directory_iterator(plugins, unlisted))
    waylandInstalled |= entry.path().filename().string().rfind("libqwayland", 0) == 0;
  // A private mount namespace: root's own, or for anyone else one inside a
  // user namespace of their own, where the kernel allows that.
  const std::string unshare = geteuid() == 0 ? "unshare -m" : "unshare -r -m";
  const bool namespaces =
      testing_support::Run("/bin/sh", {"-c", "exec " + unshare + " true"}).status.code == 0;
  // "exec <a shell as a user bound by ulimit -u> -c", and whether there is one.
  std::string unprivileged = "exec /bin/bash -c ";
  bool canBeUnprivileged = true;
  if (geteuid() == 0) {
    const passwd* user = getpwnam("tester");
    if (user == nullptr) user = getpwnam("nobody");
    if (user != nullptr) {
      unprivileged = "exec setpriv --reuid=" + std::to_string(user->pw_uid) +
                     " --regid=" + std::to_string(user->pw_gid) + " --clear-groups /bin/bash -c ";
    }
    canBeUnprivileged =
        user != nullptr &&
        testing_support::Run("/bin/sh", {"-c", unprivileged + "'test -x \"$0\"'", kProgram})
                .status.code == 0;
  }
  // An empty folder over Qt's platform plugins: only Wayland is asked for.
  const std::string hideWaylandPlugin =
      !waylandInstalled ? ""
                        : "exec " + unshare +
                              " /bin/sh -c 'mount -t tmpfs none \"$1\" || exit 9; exec "
                              "\"$0\"' \"$0\" " +
                              plugins + ";";
  const Surroundings cases[] = {
      {"negative scale", {"QT_SCALE_FACTOR=-1"}, "", scale("QT_SCALE_FACTOR=-1", notANumber)},
      {"zero scale", {"QT_SCALE_FACTOR=0"}, "", scale("QT_SCALE_FACTOR=0", notANumber)},
      {"scale not a number", {"QT_SCALE_FACTOR=abc"}, "", scale("QT_SCALE_FACTOR=abc", notANumber)},
      // A value's control characters are written out: the line stays one
      // line, and the terminal is sent no command.
      {"scale across lines, with a terminal's command",
       {"QT_SCALE_FACTOR=1\n\x1b[2J\t"},
       "",
       scale("QT_SCALE_FACTOR=1\\n\\x1b[2J\\t", notANumber)},
      // Too small to make a window of a pixel, or so large that the window
      // takes gigabytes and never shows a frame; from every setting that
      // sizes it.
      {"scale too large for X11",
       {"QT_SCALE_FACTOR=100"},
       "",
       scale("QT_SCALE_FACTOR=100", "this makes it 100")},
      {"scale just within X11's limit",
       {"QT_SCALE_FACTOR=66.59"},
       "",
       scale("QT_SCALE_FACTOR=66.59", "this makes it 66.59")},
      {"scale larger than the screen",
       {"QT_SCALE_FACTOR=2.5"},
       "",
       scale("QT_SCALE_FACTOR=2.5", "this makes it 2.5")},
      {"scale too small",
       {"QT_SCALE_FACTOR=0.001"},
       "",
       scale("QT_SCALE_FACTOR=0.001", "this makes it 0.001")},
      {"scale next to nothing",
       {"QT_SCALE_FACTOR=1e-300"},
       "",
       scale("QT_SCALE_FACTOR=1e-300", "this makes it 1e-300")},
      {"screen scale too small",
       {"QT_SCREEN_SCALE_FACTORS=0.0001"},
       "",
       scale("QT_SCREEN_SCALE_FACTORS=0.0001", "this makes it 0.0001")},
      {"screen scale too large",
       {"QT_SCREEN_SCALE_FACTORS=1e300"},
       "",
       scale("QT_SCREEN_SCALE_FACTORS=1e300", "this makes it 1e+300")},
      {"font resolution too high",
       {"QT_FONT_DPI=100000"},
       "",
       scale("QT_FONT_DPI=100000", "this makes it 1041.67")},
      {"frame buffer platform without a frame buffer",
       {"QT_QPA_PLATFORM=linuxfb"},
       "",
       "GlowOrbs: cannot start the window system: the linuxfb platform has no screen\n"},
      {"Wayland without a runtime directory",
       {"DISPLAY=", "WAYLAND_DISPLAY=wayland-0", "XDG_RUNTIME_DIR=", "QT_QPA_PLATFORM="},
       "",
       "GlowOrbs: cannot reach the Wayland compositor: XDG_RUNTIME_DIR is not set, and the "
       "compositor's socket WAYLAND_DISPLAY=wayland-0 is looked for there\n"},
      {"a tiny stack",
       {},
       "ulimit -s 32;",
       "GlowOrbs: run-time error: out of stack space\n",
       kUnsanitized | kNative},
      {"too little memory to start",
       {},
       "ulimit -v 100000;",
       "GlowOrbs: run-time error: out of memory\n",
       kUnsanitized | kNative},
      // Reached, and refused: Xlib prints the server's reason itself.
      {"a display that refuses",
       {"DISPLAY=" + full.Name()},
       "",
       "GlowOrbs: the X server DISPLAY=" + full.Name() +
           " refused the connection: 'Maximum number of clients reached'\n"},
      {"an authority file that is a device",
       {"XAUTHORITY=/dev/zero"},
       "",
       "GlowOrbs: cannot use XAUTHORITY=/dev/zero: it is not a file of X authorities (it is a "
       "device)\n"},
      {"an authority file that is a pipe",
       {"XAUTHORITY=" + pipe},
       "",
       "GlowOrbs: cannot use XAUTHORITY=" + pipe +
           ": it is not a file of X authorities (it is a pipe)\n"},
      // Qt would abort there with a core dump, and nothing said.
      {"Qt's warnings made fatal",
       {"QT_FATAL_WARNINGS=1", "XDG_RUNTIME_DIR="},
       "",
       "GlowOrbs: stopped at Qt's warning, as QT_FATAL_WARNINGS=1 asks: QStandardPaths: "
       "XDG_RUNTIME_DIR not set, defaulting to '" +
           testing_support::PrivateRuntimeDir() + "/runtime-" + userName + "'\n"},
      // The package is named, not "reinstalling the application". Where the
      // plugin is installed, a private mount namespace hides it.
      {"Wayland without Qt's Wayland plugin",
       {"WAYLAND_DISPLAY=wayland-0"},
       "export QT_QPA_PLATFORM=wayland;" + hideWaylandPlugin,
       "GlowOrbs: cannot start the window system: Qt's platform plugin \"wayland\" "
       "(QT_QPA_PLATFORM=wayland) is not installed: it comes with the package qt6-wayland\n",
       kNative | (waylandInstalled ? kMountNamespace : kNeedsNothing)},
      // Root is not bound by the limit: the program runs as another user.
      {"too few processes for Qt's threads",
       {},
       "export QT_QPA_PLATFORM=xcb;" + unprivileged + "'ulimit -u 1; exec \"$0\"' \"$0\";",
       "GlowOrbs: cannot start a thread: the user's processes and threads have reached the limit "
       "of 1 (ulimit -u)\n",
       kAnotherUser | kNative},
      // GLib ends the process with a core dump where it cannot open a pipe.
      // Descriptors a caller left open (ctest's log) would fill the few allowed.
      {"too few descriptors", {}, kCloseInherited + "ulimit -n 8;", fewFiles(8), kNative},
      {"hardly any descriptors", {}, kCloseInherited + "ulimit -n 4;", fewFiles(4), kNative},
      // The number to type is written as it is read, whatever the locale.
      {"scale message under a German locale",
       {"QT_SCALE_FACTOR=100", "LC_ALL=de_DE.UTF-8", "LOCPATH=" + german.Path()},
       "",
       scale("QT_SCALE_FACTOR=100", "this makes it 100"),
       kGermanLocale},
  };
  for (const Surroundings& c : cases) {
    SCOPED_TRACE(c.name);
    if ((c.needs & kUnsanitized) != 0 && kSanitizedBuild) continue;
    if ((c.needs & kAnotherUser) != 0 && !canBeUnprivileged) {
      std::printf("left out: %s (no user but root who may run the program)\n", c.name);
      continue;
    }
    if ((c.needs & kMountNamespace) != 0 && !namespaces) {
      std::printf("left out: %s (no private mount namespace: needs root or user namespaces)\n",
                  c.name);
      continue;
    }
    if ((c.needs & kGermanLocale) != 0 && german.Path().empty()) {
      std::printf("left out: %s (no de_DE locale source for localedef)\n", c.name);
      continue;
    }
    if ((c.needs & kNative) != 0 && testing_support::Emulated()) {
      std::printf("%s: not run under emulation\n", c.name);
      continue;
    }
    auto environment = DisplayEnvironment(x);
    // Whatever the caller's environment holds of the settings tried here.
    for (const char* setting : {"QT_SCREEN_SCALE_FACTORS=", "QT_FONT_DPI=", "QT_USE_PHYSICAL_DPI=",
                                "QT_ENABLE_HIGHDPI_SCALING=", "LOCPATH="})
      environment.push_back(setting);
    environment.insert(environment.end(), c.environment.begin(), c.environment.end());
    // Offscreen where a dialog would wait for an answer: the report is what
    // is checked here.
    if (!c.prelude.empty()) environment.push_back("QT_QPA_PLATFORM=offscreen");
    const auto result =
        testing_support::Run("/bin/sh", UnderShell(c.prelude, kProgram), environment, 20s);
    EXPECT_TRUE(result.status.exited) << testing_support::DescribeStatus(result.status);
    EXPECT_EQ(result.status.code, 1);
    EXPECT_EQ(result.err, c.report);
  }
}

struct OnTerminal {
  const char* name;
  std::vector<std::string> environment;
  std::string prelude;
  std::string report;  // the line; where it ends in "...", how it starts
};

// A user's terminal is left as it was found on every failure path, even on
// Qt's frame-buffer platforms, which hide its cursor through the controlling
// terminal: nothing but the one line reaches it, its settings unchanged. As
// an ordinary user, for whom /dev/tty0 is closed and /dev/tty is the
// terminal. A file size limit of nothing does not end a run by SIGXFSZ where
// a library speaks while standard error is kept in a memory file.
TEST(Reliability, FailuresLeaveTheTerminalAsTheyFoundIt) {
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
  if (geteuid() == 0) {
    const passwd* user = getpwnam("tester");
    if (user == nullptr) user = getpwnam("nobody");
    if (user == nullptr) GTEST_SKIP() << "no user but root who may run the program";
    uid = user->pw_uid;
    gid = user->pw_gid;
  }
  const testing_support::ScratchDir runtime("glow-terminal");
  if (uid != static_cast<uid_t>(-1)) {
    ASSERT_EQ(chown(runtime.Path().c_str(), uid, gid), 0);
  }
  const LoopbackDisplay full("Maximum number of clients reached");
  const std::string noDisplay =
      "GlowOrbs: cannot open a display: neither an X server nor a Wayland compositor can be "
      "reached (set DISPLAY or WAYLAND_DISPLAY, or run it under xvfb-run, of the package xvfb)";
  const OnTerminal cases[] = {
      {"the frame buffer platform",
       {"QT_QPA_PLATFORM=linuxfb"},
       "",
       "GlowOrbs: cannot start the window system: the linuxfb platform has no screen"},
      {"the EGL full-screen platform",
       {"QT_QPA_PLATFORM=eglfs"},
       "",
       "GlowOrbs: cannot start the window system: ..."},
      {"the VNC platform at a scale that cannot be",
       {"QT_QPA_PLATFORM=vnc:port=0", "QT_SCALE_FACTOR=abc"},
       "",
       "GlowOrbs: cannot use QT_SCALE_FACTOR=abc: ..."},
      {"no display", {}, "", noDisplay},
      {"a display that refuses",
       {"DISPLAY=" + full.Name()},
       "",
       "GlowOrbs: the X server DISPLAY=" + full.Name() +
           " refused the connection: 'Maximum number of clients reached'"},
      // Xlib writes the reason, where no file can take it.
      {"a display that refuses, under a file size limit of nothing",
       {"DISPLAY=" + full.Name()},
       "ulimit -f 0;",
       "GlowOrbs: ..."},
  };
  for (const OnTerminal& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> environment = {
        "DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=" + runtime.Path()};
    environment.insert(environment.end(), c.environment.begin(), c.environment.end());
    const auto run = testing_support::RunOnTerminal(kProgram, environment, c.prelude, uid, gid);
    EXPECT_EQ(testing_support::DescribeStatus(run.status), "exited with status 1");
    // The terminal turns each newline into a carriage return and a newline.
    if (c.report.ends_with("...")) {
      const std::string start = c.report.substr(0, c.report.size() - 3);
      EXPECT_TRUE(testing_support::OneLineOfOurs(run.shown, start) && run.shown.ends_with("\r\n"))
          << run.shown;
    } else {
      EXPECT_EQ(run.shown, c.report + "\r\n");
    }
    EXPECT_TRUE(run.modesKept);
  }
}

// Qt's complaints about the surroundings that do not stop the program are not
// passed on: on success nothing is printed.
TEST(Reliability, QtsWarningsOnTheSurroundingsAreNotPassedOn) {
  XSession x;
  const std::string wrongMode = testing_support::PrivateRuntimeDir() + "-open";
  mkdir(wrongMode.c_str(), 0755);
  chmod(wrongMode.c_str(), 0755);
  const std::vector<std::vector<std::string>> settings = {
      {"XDG_RUNTIME_DIR="},
      {"XDG_RUNTIME_DIR=" + wrongMode},
      // Wayland tried first, where its socket cannot be found, before X.
      {"XDG_SESSION_TYPE=wayland", "QT_QPA_PLATFORM=", "WAYLAND_DISPLAY=wayland-0",
       "XDG_RUNTIME_DIR="},
  };
  for (const auto& setting : settings) {
    SCOPED_TRACE(testing::PrintToString(setting));
    auto environment = DisplayEnvironment(x);
    environment.insert(environment.end(), setting.begin(), setting.end());
    Child program(kProgram, {}, environment);
    const auto window = x.WaitForWindow(program.Pid(), 10s);
    ASSERT_TRUE(window) << WhatHappened(x, program);
    ASSERT_GT(x.WaitForRate(*window, 3s), 0) << WhatHappened(x, program);
    x.RequestClose(*window);
    const auto status = program.Wait(2s);
    EXPECT_EQ(status.code, 0) << WhatHappened(x, program);
    EXPECT_EQ(program.Err(), "");
  }
  rmdir(wrongMode.c_str());
}

struct PlatformAsked {
  const char* asked;   // QT_QPA_PLATFORM
  const char* named;   // the plugin our line names as not installed, or nullptr
  std::string report;  // else the whole line
};

// A platform plugin that is not installed is told as such, however near its
// name is to one that is, in each form Qt reads (any case, "name:arguments",
// a list tried in its order), also where its name starts as Wayland's do and
// no runtime folder is set; a Wayland plugin that is installed is still
// told it has no runtime folder before it is tried.
TEST(Reliability, APlatformPluginNotInstalledIsNamed) {
  const std::string plugins =
      QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms";
  const bool waylandInstalled = std::filesystem::exists(plugins + "/libqwayland-egl.so");
  const std::string noRuntimeDir =
      "GlowOrbs: cannot reach the Wayland compositor: XDG_RUNTIME_DIR is not set, and the "
      "compositor's socket WAYLAND_DISPLAY=wayland-0 is looked for there\n";
  const PlatformAsked cases[] = {
      {"waylandjunk", "waylandjunk", ""},
      {"wayland-foo", "wayland-foo", ""},
      {"xcbx", "xcbx", ""},
      {"Xcbx:arg=1", "xcbx", ""},
      {"wayland-junk;xcbx", "wayland-junk", ""},
      {"offscreen-x:a:b;xcbjunk", "offscreen-x", ""},
      {"WAYLAND-EGL:x", nullptr, noRuntimeDir},
  };
  for (const PlatformAsked& c : cases) {
    SCOPED_TRACE(c.asked);
    if (c.named == nullptr && !waylandInstalled) {
      std::printf("left out: %s (Qt's Wayland plugin is not installed)\n", c.asked);
      continue;
    }
    const auto result = testing_support::Run(kProgram, {},
                                             {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=",
                                              std::string("QT_QPA_PLATFORM=") + c.asked,
                                              "TMPDIR=" + testing_support::PrivateRuntimeDir()},
                                             20s);
    EXPECT_EQ(testing_support::DescribeStatus(result.status), "exited with status 1");
    if (c.named == nullptr) {
      EXPECT_EQ(result.err, c.report);
      continue;
    }
    const std::string start = std::string(
                                  "GlowOrbs: cannot start the window system: there is no "
                                  "Qt platform plugin \"") +
                              c.named + "\" (QT_QPA_PLATFORM=" + c.asked +
                              "); those installed are: ";
    EXPECT_TRUE(testing_support::OneLineOfOurs(result.err, start)) << result.err;
  }
}

struct LoggingRules {
  const char* name;
  std::vector<std::string> environment;
  std::string ini;            // written to a file the environment names, where not empty
  bool inConfigHome = false;  // the file is XDG_CONFIG_HOME's QtProject/qtlogging.ini
  bool asksForDebug = false;  // Qt's debug messages, passed on once the window runs
};

// What start-up reads of Qt's warnings to tell why it failed is not hidden by
// the user's logging rules, from any of their sources: with no display, a
// display that refuses and a good one beside a Wayland socket that is not
// there, the run says the same one line, or succeeds as cleanly, as without
// rules. Rules that switch everything on add Qt's debug messages to a run
// that succeeds, and nothing to one that fails; rules that switch warnings
// off keep them from Qt's fatal count, as Qt would.
TEST(Reliability, LoggingRulesChangeNeitherLineNorSuccess) {
  XSession x;
  const LoopbackDisplay full("Maximum number of clients reached");
  ASSERT_NE(full.Name(), "") << "no free X port on the loopback";
  const testing_support::ScratchDir scratch("glow-rules");
  const LoggingRules rules[] = {
      {"none", {}, ""},
      {"*=false", {"QT_LOGGING_RULES=*=false"}, ""},
      {"qt.qpa.*=false", {"QT_LOGGING_RULES=qt.qpa.*=false"}, ""},
      {"xcb's off", {"QT_LOGGING_RULES=qt.*.debug=false;qt.qpa.xcb=false"}, ""},
      {"QT_LOGGING_CONF", {"QT_LOGGING_CONF=" + scratch.Path() + "/rules.ini"}, "*=false"},
      {"qtlogging.ini", {"XDG_CONFIG_HOME=" + scratch.Path()}, "qt.qpa.*=false", true},
      {"*=true", {"QT_LOGGING_RULES=*=true"}, "", false, true},
  };
  for (const LoggingRules& r : rules) {
    if (r.ini.empty()) continue;
    const std::string folder = r.inConfigHome ? scratch.Path() + "/QtProject" : scratch.Path();
    std::filesystem::create_directories(folder);
    std::ofstream(folder + (r.inConfigHome ? "/qtlogging.ini" : "/rules.ini")) << "[Rules]\n"
                                                                               << r.ini << "\n";
  }
  struct Place {
    const char* name;
    std::vector<std::string> environment;  // on top of the X session's
    std::string report;                    // empty: the window opens
  };
  const Place places[] = {
      {"no display",
       {"DISPLAY=", "QT_QPA_PLATFORM="},
       "GlowOrbs: cannot open a display: neither an X server nor a Wayland compositor can be "
       "reached (set DISPLAY or WAYLAND_DISPLAY, or run it under xvfb-run, of the package "
       "xvfb)\n"},
      {"a display that refuses",
       {"DISPLAY=" + full.Name()},
       "GlowOrbs: the X server DISPLAY=" + full.Name() +
           " refused the connection: 'Maximum number of clients reached'\n"},
      // Wayland tried first, where libwayland cannot look for its socket.
      {"a Wayland socket that is not there",
       {"XDG_SESSION_TYPE=wayland", "QT_QPA_PLATFORM=", "WAYLAND_DISPLAY=wayland-none",
        "XDG_RUNTIME_DIR="},
       ""},
  };
  // All at once, each in its own process: the windows share the display.
  struct Run {
    std::string name;
    const LoggingRules* rules;
    const Place* place;
    std::unique_ptr<Child> program;
  };
  // Whatever rules the caller's own and the system's qtlogging.ini hold.
  const std::string noConfig = scratch.Path() + "/no-config";
  std::vector<Run> runs;
  for (const LoggingRules& r : rules) {
    for (const Place& place : places) {
      auto environment = DisplayEnvironment(x);
      environment.insert(environment.end(),
                         {"XDG_CONFIG_HOME=" + noConfig, "XDG_CONFIG_DIRS=" + noConfig});
      environment.insert(environment.end(), place.environment.begin(), place.environment.end());
      environment.insert(environment.end(), r.environment.begin(), r.environment.end());
      runs.push_back({std::string(r.name) + ", " + place.name, &r, &place,
                      std::make_unique<Child>(kProgram, std::vector<std::string>{}, environment)});
    }
  }
  for (Run& run : runs) {
    SCOPED_TRACE(run.name);
    Child& program = *run.program;
    if (run.place->report.empty()) {
      const auto window = x.WaitForWindow(program.Pid(), 20s);
      ASSERT_TRUE(window) << WhatHappened(x, program);
      x.RequestClose(*window);
    }
    const auto status = program.Wait(20s);
    const std::string err = program.Err();
    EXPECT_EQ(testing_support::DescribeStatus(status),
              run.place->report.empty() ? "exited with status 0" : "exited with status 1");
    if (!run.place->report.empty()) {
      EXPECT_EQ(err, run.place->report);
    } else if (!run.rules->asksForDebug) {
      EXPECT_EQ(err, "");
    } else {
      // Qt's words, as Qt formats them: neither libwayland's nor Qt's warnings.
      EXPECT_NE(err.find("qt.qpa.xcb: "), std::string::npos) << "no debug message of Qt's";
      EXPECT_EQ(err.find("error: XDG_RUNTIME_DIR"), std::string::npos);
      EXPECT_EQ(err.find("Failed to create wl_display"), std::string::npos);
      EXPECT_FALSE(err.starts_with("GlowOrbs: ") || err.find("\nGlowOrbs: ") != std::string::npos);
    }
  }
  // Qt's fatal count counts only the warnings the rules let through: with
  // them all off, the warning on a missing runtime folder stops nothing.
  auto environment = DisplayEnvironment(x);
  environment.insert(environment.end(),
                     {"QT_FATAL_WARNINGS=1", "XDG_RUNTIME_DIR=", "QT_LOGGING_RULES=*=false",
                      "XDG_CONFIG_HOME=" + noConfig, "XDG_CONFIG_DIRS=" + noConfig});
  Child program(kProgram, {}, environment);
  const auto window = x.WaitForWindow(program.Pid(), 20s);
  ASSERT_TRUE(window) << WhatHappened(x, program);
  x.RequestClose(*window);
  EXPECT_EQ(testing_support::DescribeStatus(program.Wait(20s)), "exited with status 0");
  EXPECT_EQ(program.Err(), "");
}

// The runtime folder Qt makes where XDG_RUNTIME_DIR is unset (or names a
// folder that is not there) is gone again once the window system has started,
// whether the window opens or the screen is refused; one that was there
// before stays.
TEST(Reliability, TheRuntimeFolderQtMakesIsNotLeftBehind) {
  XSession x;
  XSession eightBit({.screen = "1280x1024x8"});
  const std::string user = getpwuid(geteuid())->pw_name;
  struct Case {
    const char* name;
    bool refused;      // on a screen the program refuses, else it opens its window
    bool setVariable;  // XDG_RUNTIME_DIR names the folder, else it is unset
    bool there;        // the folder is there before the run
  };
  const Case cases[] = {
      {"unset, a window", false, false, false},
      {"unset, a screen refused", true, false, false},
      {"named but not there, a window", false, true, false},
      {"unset, there before", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing_support::ScratchDir temporary("glow-tmpdir");
    const std::string folder =
        c.setVariable ? temporary.Path() + "/runtime" : temporary.Path() + "/runtime-" + user;
    if (c.there) {
      ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    }
    auto environment = DisplayEnvironment(c.refused ? eightBit : x);
    environment.insert(environment.end(),
                       {"TMPDIR=" + temporary.Path(),
                        c.setVariable ? "XDG_RUNTIME_DIR=" + folder : "XDG_RUNTIME_DIR="});
    Child program(kProgram, {}, environment);
    if (!c.refused) {
      const auto window = x.WaitForWindow(program.Pid(), 10s);
      ASSERT_TRUE(window) << WhatHappened(x, program);
      ASSERT_GT(x.WaitForRate(*window, 3s), 0) << WhatHappened(x, program);
      // Still running: gone once the window is up, not only at the end.
      EXPECT_EQ(std::filesystem::exists(folder), c.there);
      x.RequestClose(*window);
    }
    const auto status = program.WaitUnlessStuck();
    EXPECT_EQ(testing_support::DescribeStatus(status),
              c.refused ? "exited with status 1" : "exited with status 0");
    EXPECT_EQ(std::filesystem::exists(folder), c.there);
  }
}

// Where Qt cannot start the threads it paints with, the run ends with the
// report instead of waiting for them for ever (with no dialog, which would be
// painted with the same threads).
TEST(Reliability, AMemoryLimitThatStopsQtsThreadsEndsTheRun) {
  if (kSanitizedBuild) GTEST_SKIP() << "a sanitizer's own memory use cannot meet the limit";
  if (testing_support::Emulated())
    GTEST_SKIP() << "under emulation the limit falls on the emulator's own memory";
  XSession x;
  // 105 MB: enough to load the libraries and the platform plugin (below about
  // 85 MB they fail to map), too little for the stack of Qt's first thread on
  // any number of CPUs (at 150 MB a machine with two still runs, with fewer
  // threads and heaps than one with fifteen).
  // Where the memory runs out, and whether the font library speaks or
  // crashes after our line, follows the locale: under a German one it does
  // nearly every time.
  const PrivateLocale german("de_DE", "UTF-8");
  const std::vector<std::string> locales[] = {
      {},
      {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"},
      {"LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8", "LOCPATH=" + german.Path()}};
  for (const auto& locale : locales) {
    SCOPED_TRACE(testing::PrintToString(locale));
    if (!locale.empty() && locale.back().starts_with("LOCPATH=") && german.Path().empty()) {
      std::printf("left out: the German locale (no de_DE locale source for localedef)\n");
      continue;
    }
    auto environment = DisplayEnvironment(x);
    environment.insert(environment.end(), locale.begin(), locale.end());
    for (int run = 0; run < 3; ++run) {
      const auto result = testing_support::Run("/bin/sh", UnderShell("ulimit -v 105000;", kProgram),
                                               environment, 20s);
      EXPECT_TRUE(result.status.exited) << testing_support::DescribeStatus(result.status);
      EXPECT_EQ(result.status.code, 1);
      EXPECT_EQ(result.err, "GlowOrbs: run-time error: out of memory\n");
    }
  }
}

// Between the limit too small to start and one that is enough, every run
// either runs or ends with the one line, whatever part of start-up or of the
// first frames the limit meets: GLib's allocator does not abort with its own
// (at about 160 MB here), no library speaks after ours.
TEST(Reliability, EveryMemoryLimitEitherRunsOrEndsInOneLine) {
  if (kSanitizedBuild) GTEST_SKIP() << "a sanitizer's own memory use cannot meet the limit";
  if (testing_support::Emulated())
    GTEST_SKIP() << "under emulation the limit falls on the emulator's own memory";
  XSession x;
  // First, finely, the 3 MB above the smallest limit the libraries can be
  // mapped under: their initializers run there, before main, and would throw
  // (Qt's) or speak and end the process (libgomp's). Below it the dynamic
  // loader itself refuses, with status 127 and a line of its own, before any
  // code of ours runs: it cannot map a library, or, just above that, it has
  // mapped them all but cannot allocate its tables or the first thread's
  // (where those steps fall moves with the program's size). The probe is the
  // real program with a mark made by its first code: a run that ended with
  // 127 and no mark was the loader's refusal, whatever it said.
  const testing_support::ScratchDir scratch("memory-sweep");
  const std::string mark = scratch.Path() + "/started";
  int beforeMain = 0;
  for (int kilobytes = 60'000; kilobytes < 110'000 && beforeMain < 30; kilobytes += 100) {
    SCOPED_TRACE(testing::Message() << "ulimit -v " << kilobytes);
    std::filesystem::remove(mark);
    auto environment = DisplayEnvironment(x);
    environment.push_back("GLOWORBS_PROBE_STARTED=" + mark);
    const auto result = testing_support::RunUnlessStuck(
        "/bin/sh", UnderShell("ulimit -v " + std::to_string(kilobytes) + ";", kProbe), environment);
    const bool ourCodeRan = std::filesystem::exists(mark);
    const std::string status = testing_support::DescribeStatus(result.status);
    if (!ourCodeRan && status == "exited with status 127") continue;
    ++beforeMain;
    EXPECT_EQ(status, "exited with status 1");
    EXPECT_TRUE(testing_support::OneLineOfOurs(result.err, "GlowOrbs: ") &&
                result.err.find("memory") != std::string::npos)
        << result.err;
  }
  EXPECT_EQ(beforeMain, 30) << "the libraries could not be mapped under any limit below 110 MB";
  const PrivateLocale german("de_DE", "UTF-8");
  int ended = 0, ran = 0;
  for (const bool inGerman : {false, true}) {
    if (inGerman && german.Path().empty()) {
      std::printf("left out: the German locale (no de_DE locale source for localedef)\n");
      continue;
    }
    for (int megabytes = 110; megabytes <= 200; megabytes += 5) {
      SCOPED_TRACE(testing::Message()
                   << "ulimit -v " << megabytes << "000" << (inGerman ? ", German" : ""));
      auto environment = DisplayEnvironment(x);
      if (inGerman) {
        environment.insert(environment.end(),
                           {"LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8", "LOCPATH=" + german.Path()});
      }
      Child program("/bin/sh",
                    UnderShell("ulimit -v " + std::to_string(megabytes) + "000;", kProgram),
                    environment);
      // Runs until closed, or reports; a report made once the window is up
      // is also shown in a dialog, which is answered by closing it, wherever
      // the focus is. A start the machine is slow to give CPU to is waited
      // for: only a stuck run is a hang.
      testing_support::HangWatch watch(program.Pid());
      while (program.Running() && !watch.Stuck()) {
        const auto window = x.WaitForWindow(program.Pid(), 50ms);
        if (!window) continue;
        if (!program.Err().empty()) {
          if (const auto dialog = x.WaitForWindow(program.Pid(), 50ms, "GlowOrbs"))
            x.RequestClose(*dialog);
        } else if (testing_support::RateInCaption(x.Title(*window)) > 0) {
          x.RequestClose(*window);
          break;
        }
      }
      const auto status = program.WaitUnlessStuck(&watch);
      const std::string err = program.Err();
      ++(status.code == 0 ? ran : ended);
      EXPECT_EQ(testing_support::DescribeStatus(status),
                err.empty() ? "exited with status 0" : "exited with status 1");
      if (!err.empty()) {
        EXPECT_EQ(err, "GlowOrbs: run-time error: out of memory\n");
      }
    }
  }
  std::printf("memory limits: %d runs ended in the line, %d ran\n", ended, ran);
}

// A display that accepts the connection and then never speaks: start-up gives
// up after its deadline, naming the display.
TEST(Reliability, ADisplayThatNeverAnswersEndsAtTheDeadline) {
  const LoopbackDisplay silent;
  ASSERT_NE(silent.Name(), "") << "no free X port on the loopback";
  const std::string& display = silent.Name();
  const auto start = std::chrono::steady_clock::now();
  const auto result = testing_support::Run(
      kProgram, {},
      {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
       "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=" + testing_support::PrivateRuntimeDir()},
      30s);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(result.status.exited) << testing_support::DescribeStatus(result.status);
  EXPECT_EQ(result.status.code, 1);
  EXPECT_EQ(result.err, "GlowOrbs: cannot open a display: the display DISPLAY=" + display +
                            " did not answer within 5 seconds\n");
  EXPECT_LT(took, 10s);
}

// The deadline falling due while a report of start-up's is being made, after
// it took the last word and before its line (the report is held there for
// longer than the deadline, asleep, as if the machine had stopped it): the
// report's line ends the run, not the deadline's and not silence.
TEST(Reliability, TheDeadlineDueDuringAReportLeavesItsLine) {
  if (kSanitizedBuild) GTEST_SKIP() << "a sanitizer's runtime must be the first library loaded";
  if (testing_support::Emulated())
    GTEST_SKIP() << "under emulation the emulator itself would be given the library";
  const LoopbackDisplay full("Maximum number of clients reached");
  ASSERT_NE(full.Name(), "") << "no free X port on the loopback";
  const auto result = testing_support::Run(
      kProgram, {},
      {"DISPLAY=" + full.Name(), "QT_QPA_PLATFORM=xcb",
       "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=" + testing_support::PrivateRuntimeDir(),
       std::string("LD_PRELOAD=") + GLOW_SLOW_REPORT_PATH, "GLOW_SLOW_REPORT_SECONDS=7"},
      30s);
  EXPECT_EQ(testing_support::DescribeStatus(result.status), "exited with status 1");
  EXPECT_EQ(result.err, "GlowOrbs: the X server DISPLAY=" + full.Name() +
                            " refused the connection: 'Maximum number of clients reached'\n");
}

struct FakeServerCase {
  const char* name;
  FakeAnswer answer;
  std::string said;  // the line after "GlowOrbs: ", "%s" for DISPLAY
};

// What answers at DISPLAY and is no X server of ours to use is told for what
// it answered, in one line: bytes that are not the X protocol, a connection
// closed without a word, an acceptance that holds no setup, another version
// of the protocol, a refusal whose reason is quoted so that nothing in it
// reaches the terminal.
TEST(Reliability, AFakeXServerIsToldForWhatItAnswered) {
  const std::string notX = "cannot open a display: the display DISPLAY=%s is not an X server: ";
  const FakeServerCase cases[] = {
      {"random bytes",
       {FakeAnswer::kRandomBytes, "", 11},
       notX + "what it answered is not the X protocol"},
      {"closed at once",
       {FakeAnswer::kClose, "", 11},
       "cannot open a display: the display DISPLAY=%s closed the connection without answering"},
      {"a success too short for a setup",
       {FakeAnswer::kTooShort, "", 11},
       notX + "its acceptance of the connection holds no server's setup"},
      {"protocol 10",
       {FakeAnswer::kVersion, "", 10},
       "cannot open a display: the X server DISPLAY=%s speaks version 10.0 of the X protocol, "
       "not 11"},
      {"protocol 12",
       {FakeAnswer::kVersion, "", 12},
       "cannot open a display: the X server DISPLAY=%s speaks version 12.0 of the X protocol, "
       "not 11"},
      {"a refusal with a terminal's escape",
       {FakeAnswer::kRefusal, "Go \x1b[31maway", 11},
       "the X server DISPLAY=%s refused the connection: 'Go \\x1b[31maway'"},
  };
  for (const FakeServerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const LoopbackDisplay fake(c.answer);
    ASSERT_NE(fake.Name(), "") << "no free X port on the loopback";
    const auto result = testing_support::Run(
        kProgram, {},
        {"DISPLAY=" + fake.Name(), "QT_QPA_PLATFORM=xcb",
         "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=" + testing_support::PrivateRuntimeDir()},
        20s);
    std::string said = c.said;
    said.replace(said.find("%s"), 2, fake.Name());
    EXPECT_EQ(testing_support::DescribeStatus(result.status), "exited with status 1");
    EXPECT_EQ(result.err, "GlowOrbs: " + said + "\n");
  }
}

// A library on the way to the display that works without an end (Xlib
// reading an authority file of a terabyte of nothing) ends start-up once it
// has worked for 30 seconds, in one line.
TEST(Reliability, ALibraryCaughtInALoopEndsStartUpAfterItsWork) {
  // A 32-bit Xlib opens no file past 2 GiB (EOVERFLOW, and it goes on without
  // one), and one just below takes about the 30 seconds of work allowed to
  // read: too close to say which ends first.
  if (sizeof(void*) == 4)
    GTEST_SKIP() << "a 32-bit Xlib cannot open an authority file that would keep it reading";
  XSession x;
  const testing_support::ScratchDir scratch("glow-authority");
  const std::string authority = scratch.Path() + "/endless";
  std::ofstream(authority).close();
  const auto endless =
      static_cast<off_t>(std::min<long long>(1LL << 40, std::numeric_limits<off_t>::max()));
  ASSERT_EQ(truncate(authority.c_str(), endless), 0) << "no sparse files here";
  auto environment = DisplayEnvironment(x);
  environment.push_back("XAUTHORITY=" + authority);
  const auto result = testing_support::Run(kProgram, {}, environment, 120s);
  EXPECT_EQ(testing_support::DescribeStatus(result.status), "exited with status 1");
  EXPECT_EQ(result.err,
            "GlowOrbs: cannot open a display: reaching the display DISPLAY=" + x.Display() +
                " took 30 seconds of work without an end (a library on the way is "
                "caught in a loop)\n");
}

// Forwards one connection from `display` to the X server at `socketPath`
// after a silence of `delay`, until told to stop.
void ForwardAfter(const LoopbackDisplay& display, const std::string& socketPath,
                  std::chrono::milliseconds delay, std::atomic<bool>& accepted,
                  std::atomic<bool>& stop) {
  pollfd waiting{display.Listener(), POLLIN, 0};
  while (!stop && poll(&waiting, 1, 100) <= 0) {
  }
  if (stop) return;
  const int client = accept4(display.Listener(), nullptr, nullptr, SOCK_CLOEXEC);
  accepted = true;
  std::this_thread::sleep_for(delay);
  const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  if (client >= 0 && server >= 0 &&
      connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    char block[65536];
    while (!stop) {
      if (poll(ends, 2, 100) <= 0) continue;
      const int from = (ends[0].revents != 0) ? 0 : 1;
      const ssize_t got = read(ends[from].fd, block, sizeof block);
      if (got <= 0 || write(ends[1 - from].fd, block, static_cast<std::size_t>(got)) != got) break;
    }
  }
  if (server >= 0) close(server);
  if (client >= 0) close(client);
}

// The X session's display behind a forwarder on the loopback that keeps
// silent for `delay` once the program has connected.
class DelayedDisplay {
 public:
  DelayedDisplay(const XSession& x, std::chrono::milliseconds delay)
      : forwarder_(ForwardAfter, std::cref(proxy_), "/tmp/.X11-unix/X" + x.Display().substr(1),
                   delay, std::ref(accepted_), std::ref(stop_)) {}
  ~DelayedDisplay() { Close(); }
  DelayedDisplay(const DelayedDisplay&) = delete;
  DelayedDisplay& operator=(const DelayedDisplay&) = delete;

  // For DISPLAY; empty where no port was free.
  const std::string& Name() const { return proxy_.Name(); }
  // Whether the program connects within 10 seconds.
  bool WaitForConnection() const {
    const auto start = std::chrono::steady_clock::now();
    while (!accepted_ && std::chrono::steady_clock::now() - start < 10s)
      std::this_thread::sleep_for(1ms);
    return accepted_;
  }
  // Takes the display away.
  void Close() {
    stop_ = true;
    if (forwarder_.joinable()) forwarder_.join();
  }

 private:
  const LoopbackDisplay proxy_;
  std::atomic<bool> accepted_{false}, stop_{false};
  std::thread forwarder_;
};

// Start-up starved of CPU once the display has answered (an idle-class
// process beside a busy one on its CPU, for 8 s) is slow, not a silent
// display: the deadline does not blame the display, and the window opens once
// the CPU is given back. The display is silent for 2 s first, which counts.
TEST(Reliability, StartUpStarvedOfCpuStillOpensTheWindow) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::size_t cpu = 0;
  while (!CPU_ISSET(cpu, &allowed)) ++cpu;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);

  XSession x;
  DelayedDisplay display(x, 2000ms);
  ASSERT_NE(display.Name(), "") << "no free X port on the loopback";
  auto environment = DisplayEnvironment(x);
  environment.push_back("DISPLAY=" + display.Name());
  Child program(kProgram, {}, environment);
  const auto start = std::chrono::steady_clock::now();
  const bool accepted = display.WaitForConnection();
  // Only the main thread runs yet: Qt's threads inherit what it is given.
  const sched_param idle{};
  const bool starved = sched_setaffinity(program.Pid(), sizeof one, &one) == 0 &&
                       sched_setscheduler(program.Pid(), SCHED_IDLE, &idle) == 0;
  Child busy("/usr/bin/taskset", {"-c", std::to_string(cpu), "/bin/bash", "-c",
                                  "while [ $SECONDS -lt 8 ]; do :; done"});
  busy.Wait(20s);
  // Then the CPU is given back, to every thread Qt has started meanwhile, so
  // that the window does not wait on whatever else the machine runs.
  const sched_param normal{};
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator(
           "/proc/" + std::to_string(program.Pid()) + "/task", ignored)) {
    const pid_t thread = std::stoi(task.path().filename().string());
    sched_setscheduler(thread, SCHED_OTHER, &normal);
    sched_setaffinity(thread, sizeof allowed, &allowed);
  }
  const auto window = x.WaitForWindow(program.Pid(), 30s);
  const auto took = std::chrono::steady_clock::now() - start;
  // What it said while its display was there: closing the forwarder takes
  // the display away.
  const std::string said = program.Err();
  display.Close();
  ASSERT_TRUE(accepted) << "the program never connected" << program.Describe();
  ASSERT_TRUE(starved) << "cannot starve the program here";
  EXPECT_TRUE(window) << program.Describe();
  EXPECT_EQ(said, "");
  EXPECT_GE(took, 6s) << "start-up was not starved: the case tests nothing here";
}

// Stopped (SIGSTOP, as Ctrl-Z does) while the display is being reached, for
// longer than the display may be silent, and continued: the time it stood
// still is not the display's silence, and the window opens.
TEST(Reliability, AStartUpStoppedAndContinuedOpensTheWindow) {
  XSession x;
  DelayedDisplay display(x, 8000ms);
  ASSERT_NE(display.Name(), "") << "no free X port on the loopback";
  auto environment = DisplayEnvironment(x);
  environment.push_back("DISPLAY=" + display.Name());
  Child program(kProgram, {}, environment);
  const bool accepted = display.WaitForConnection();
  program.Signal(SIGSTOP);
  std::this_thread::sleep_for(7s);
  program.Signal(SIGCONT);
  const auto window = x.WaitForWindow(program.Pid(), 30s);
  const std::string said = program.Err();
  display.Close();
  ASSERT_TRUE(accepted) << "the program never connected" << program.Describe();
  EXPECT_TRUE(window) << program.Describe();
  EXPECT_EQ(said, "");
}

// An 8-bit screen keeps a colour map that the picture cannot be shown with.
TEST(Reliability, AnEightBitScreenIsRefusedInOneLine) {
  XSession x({.screen = "1280x1024x8"});
  const auto result = testing_support::Run(kProgram, {}, DisplayEnvironment(x), 20s);
  EXPECT_EQ(result.status.code, 1) << testing_support::DescribeStatus(result.status);
  EXPECT_EQ(result.err,
            "GlowOrbs: the screen's colour depth of 8 bits is not supported (it needs 15 bits or "
            "more)\n");
}

}  // namespace
