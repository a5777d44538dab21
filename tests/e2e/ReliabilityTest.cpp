#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "tests/e2e/XSession.h"
#include "tests/support/Process.h"
#include "tests/support/ScratchDir.h"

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
  if (std::getenv("GLOWORBS_SANITIZED") == nullptr) {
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
    for (int row = 0; row < 435; ++row) {
      for (int column = 0; column < 464; ++column) {
        const int sx = 2 * (3 + column), sy = 2 * (1 + row);
        const QRgb p = shot.pixel(sx, sy);
        const bool block = shot.pixel(sx + 1, sy) == p && shot.pixel(sx, sy + 1) == p &&
                           shot.pixel(sx + 1, sy + 1) == p;
        const bool inside = column >= 250 && column <= 400 && row >= 84 && row <= 284;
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
      {"memory", "out of memory"},
      {"crash-after-report", "index out of bounds"},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    // The address sanitizer's operator new reports a failed allocation
    // itself, and so does its handler a crash.
    const std::string_view name = fault.name;
    if ((name == "memory" || name == "crash-after-report") &&
        std::getenv("GLOWORBS_SANITIZED") != nullptr)
      continue;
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

// The renderer under valgrind's memory checker, for a few frames.
TEST(Reliability, RendererRunsCleanUnderValgrind) {
  if (std::system("command -v valgrind > /dev/null 2>&1") != 0) GTEST_SKIP() << "no valgrind";
  if (std::getenv("GLOWORBS_SANITIZED") != nullptr) GTEST_SKIP() << "a sanitizer build";
  if (testing_support::Emulated()) GTEST_SKIP() << "valgrind would check the emulator";
  const auto result = testing_support::Run(
      "/usr/bin/env",
      {"valgrind", "--error-exitcode=1", "--leak-check=full", "-q", kRender, "--frames", "3"}, {},
      300s);
  EXPECT_EQ(result.status.code, 0) << result.err;
}

bool Sanitized() { return std::getenv("GLOWORBS_SANITIZED") != nullptr; }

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

const std::string kCloseInherited = "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-;";

struct Surroundings {
  const char* name;
  std::vector<std::string> environment;  // on top of the X session's
  std::string prelude;                   // shell lines before the program starts
  std::string report;                    // the whole of stderr, one line
  bool sanitizerSafe = true;             // a sanitizer's own memory use cannot meet the limit
};

// Settings and limits that cannot work end the run at once: one line of ours,
// status 1, no core, no hang, nothing of Qt's.
TEST(Reliability, HostileSurroundingsEndInOneLineOfOurs) {
  XSession x;
  const PrivateLocale german("de_DE", "UTF-8");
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
  const Surroundings cases[] = {
      {"negative scale", {"QT_SCALE_FACTOR=-1"}, "", scale("QT_SCALE_FACTOR=-1", notANumber)},
      {"zero scale", {"QT_SCALE_FACTOR=0"}, "", scale("QT_SCALE_FACTOR=0", notANumber)},
      {"scale not a number", {"QT_SCALE_FACTOR=abc"}, "", scale("QT_SCALE_FACTOR=abc", notANumber)},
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
       false},
      {"too little memory to start",
       {},
       "ulimit -v 100000;",
       "GlowOrbs: run-time error: out of memory\n",
       false},
      // GLib ends the process with a core dump where it cannot open a pipe.
      // Descriptors a caller left open (ctest's log) would fill the few allowed.
      {"too few descriptors", {}, kCloseInherited + "ulimit -n 8;", fewFiles(8)},
      {"hardly any descriptors", {}, kCloseInherited + "ulimit -n 4;", fewFiles(4)},
      // The number to type is written as it is read, whatever the locale.
      {"scale message under a German locale",
       {"QT_SCALE_FACTOR=100", "LC_ALL=de_DE.UTF-8", "LOCPATH=" + german.Path()},
       "",
       scale("QT_SCALE_FACTOR=100", "this makes it 100")},
  };
  for (const Surroundings& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.sanitizerSafe && Sanitized()) continue;
    if (std::string_view(c.name).find("German") != std::string_view::npos &&
        german.Path().empty()) {
      std::printf("left out: %s (no de_DE locale source for localedef)\n", c.name);
      continue;
    }
    // Under an emulator a limit falls on the emulator's own memory, stack and
    // descriptors (qemu cannot map its code cache, or hangs), not on the program.
    if (!c.prelude.empty() && testing_support::Emulated()) {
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

// Qt's complaints about the surroundings that do not stop the program are not
// passed on: on success nothing is printed.
TEST(Reliability, QtsWarningsAboutTheSurroundingsAreNotPassedOn) {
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

// Where Qt cannot start the threads it paints with, the run ends with the
// report instead of waiting for them for ever (with no dialog, which would be
// painted with the same threads).
TEST(Reliability, AMemoryLimitThatStopsQtsThreadsEndsTheRun) {
  if (Sanitized()) GTEST_SKIP() << "a sanitizer's own memory use cannot meet the limit";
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

// A display that accepts the connection and then never speaks: start-up gives
// up after its deadline, naming the display.
TEST(Reliability, ADisplayThatNeverAnswersEndsStartUpAfterItsDeadline) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int number = -1;
  for (int candidate = 90; candidate < 190 && number < 0; ++candidate) {
    address.sin_port = htons(static_cast<std::uint16_t>(6000 + candidate));
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      number = candidate;
  }
  ASSERT_GE(number, 0) << "no free X port on the loopback";
  ASSERT_EQ(listen(listener, 4), 0);  // the kernel accepts; nobody answers
  const std::string display = "127.0.0.1:" + std::to_string(number);
  const auto start = std::chrono::steady_clock::now();
  const auto result = testing_support::Run(
      kProgram, {},
      {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
       "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=" + testing_support::PrivateRuntimeDir()},
      30s);
  const auto took = std::chrono::steady_clock::now() - start;
  close(listener);
  EXPECT_TRUE(result.status.exited) << testing_support::DescribeStatus(result.status);
  EXPECT_EQ(result.status.code, 1);
  EXPECT_EQ(result.err, "GlowOrbs: cannot open a display: the display DISPLAY=" + display +
                            " did not answer within 5 seconds\n");
  EXPECT_LT(took, 10s);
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
