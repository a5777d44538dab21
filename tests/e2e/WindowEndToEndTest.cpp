#include <gtest/gtest.h>
#include <hwy/detect_targets.h>
#if defined(__aarch64__)
#include <sys/auxv.h>
#include <sys/prctl.h>
#endif

#include <QGuiApplication>
#include <csignal>
#include <cstdio>
#include <set>
#include <thread>

#include "tests/e2e/Frames.h"
#include "tests/e2e/XSession.h"
#include "tests/support/Process.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Child;
using testing_support::DesignRect;
using testing_support::DisplayEnvironment;
using testing_support::kPictureInClient;
using testing_support::kRenderInClient;
using testing_support::RenderedFrame;
using testing_support::WaitForLine;
using testing_support::WhatHappened;
using testing_support::XSession;

const std::string kProgram = GLOW_ORBS_PATH;
const std::string kProbe = GLOW_PROBE_PATH;

// What the program's test build reports with GLOWORBS_PROBE_FAULT=`mode`, run
// without a display.
testing_support::RunResult Report(const char* mode) {
  return testing_support::Run(
      kProbe, {},
      {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + testing_support::PrivateRuntimeDir(),
       std::string("GLOWORBS_PROBE_FAULT=") + mode},
      30s);
}

// The best of the instruction sets the fast cast is built for that this CPU
// runs, as Highway names it.
std::string BestInstructionSet() {
  // Highway's portable code is SCALAR where it finds that the compiler
  // cannot build EMU128.
  const std::string portable = HWY_BROKEN_EMU128 ? "SCALAR" : "EMU128";
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
#if defined(__x86_64__)  // Highway builds neither AVX-512 nor AVX2 code for 32-bit x86
  // Highway's AVX-512 sets: the foundation with its VL, DQ and BW parts, and
  // that with the Ice Lake additions.
  const bool avx3 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                    __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
  if (avx3 && __builtin_cpu_supports("avx512vnni") && __builtin_cpu_supports("vpclmulqdq") &&
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
      __builtin_cpu_supports("vaes") && __builtin_cpu_supports("avx512vpopcntdq") &&
      __builtin_cpu_supports("avx512bitalg"))
    return "AVX3_DL";
  if (avx3) return "AVX3";
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
      __builtin_cpu_supports("bmi2"))
    return "AVX2";
#endif
  if (__builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("pclmul") &&
      __builtin_cpu_supports("aes"))
    return "SSE4";
  if (__builtin_cpu_supports("ssse3")) return "SSSE3";
  return portable;
#elif defined(__aarch64__)
  // SVE's two fixed vector lengths that Highway has targets of their own for.
  const bool sve = (getauxval(AT_HWCAP) & HWCAP_SVE) != 0;
  const bool sve2 = sve && (getauxval(AT_HWCAP2) & HWCAP2_SVE2) != 0;
  const int bytes = sve ? prctl(PR_SVE_GET_VL) & PR_SVE_VL_LEN_MASK : 0;
  if (sve2 && bytes == 16) return "SVE2_128";
  if (sve && bytes == 32) return "SVE_256";
  if (sve2) return "SVE2";
  if (sve) return "SVE";
  return "NEON";
#else
  return portable;
#endif
}

// Every frame of the program is cast by the fast cast, on the best
// instruction set it was built for that the CPU has.
TEST(EndToEnd, CastsEveryFrameFastOnTheBestInstructionSet) {
  const auto result = Report("report-cast");
  std::printf("%s", result.err.c_str());  // which target this CPU was given, for the log
  EXPECT_EQ(result.status.code, 0) << testing_support::DescribeStatus(result.status);
  EXPECT_EQ(result.err, "cast: fast 30 plain 0 target " + BestInstructionSet() + "\n");
}

// The caption's rate follows the real clock: it is about as many frames as
// a second of the probe's own clock saw (not a speed: any rate will do).
TEST(EndToEnd, TheCaptionCountsTheFramesOfARealSecond) {
  const auto result = Report("report-rate");
  EXPECT_EQ(result.status.code, 0) << testing_support::DescribeStatus(result.status);
  int caption = -1, counted = -1;
  double milliseconds = -1;
  ASSERT_EQ(std::sscanf(result.err.c_str(), "rate: caption %d counted %d in %lf ms", &caption,
                        &counted, &milliseconds),
            3)
      << result.err;
  EXPECT_EQ(caption, counted) << result.err;
  const double perSecond = counted * 1000.0 / milliseconds;
  EXPECT_GE(caption, perSecond / 2) << result.err;
  EXPECT_LE(caption, perSecond * 2) << result.err;
}

TEST(EndToEnd, OpensCentredShowsTheSpheresAndClosesCleanly) {
  XSession x;
  Child program(kProgram, {}, DisplayEnvironment(x));
  const auto window = x.WaitForWindow(program.Pid(), 10s);
  ASSERT_TRUE(window) << WhatHappened(x, program);

  const int rate = x.WaitForRate(*window, 3s);
  EXPECT_GT(rate, 0) << WhatHappened(x, program);

  // Placed once the window manager's frame was known, before the first frame.
  x.Sync();
  const QRect client = x.ClientRect(*window);
  EXPECT_EQ(client.size(), QSize(design::kClientWidth, design::kClientHeight));
  // The whole window, frame included, is centred: up to the rounding of an
  // odd size.
  const QMargins extents = x.FrameExtents(*window);
  EXPECT_GT(extents.top(), 0) << "no frame extents from the window manager";
  const QRect frame = client.marginsAdded(extents);
  const QSize screen = x.ScreenSize();
  EXPECT_NEAR(frame.left(), screen.width() - 1 - frame.right(), 1)
      << "frame at " << frame.x() << "," << frame.y() << WhatHappened(x, program);
  EXPECT_NEAR(frame.top(), screen.height() - 1 - frame.bottom(), 1)
      << "frame at " << frame.x() << "," << frame.y() << WhatHappened(x, program);
  const auto [min, max] = x.SizeHints(*window);
  EXPECT_EQ(min, QSize(design::kClientWidth, design::kClientHeight));
  EXPECT_EQ(max, QSize(design::kClientWidth, design::kClientHeight));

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
    for (int row = kPictureInClient.top(); row <= kPictureInClient.bottom(); ++row) {
      for (int column = kPictureInClient.left(); column <= kPictureInClient.right(); ++column) {
        const QRgb p = picture.pixel(column, row);
        const bool inside = kRenderInClient.contains(column, row);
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

// Every screen depth the picture is promised on shows the three spheres in
// their colours (a 15- or 16-bit screen with fewer shades of each) and ends
// cleanly; 8 bits is refused (Reliability).
TEST(EndToEnd, EveryScreenDepthFrom15BitsShowsTheSpheres) {
  for (const int depth : {15, 16, 24, 30}) {
    SCOPED_TRACE(testing::Message() << depth << "-bit screen");
    XSession x({.screen = "1280x1024x" + std::to_string(depth)});
    Child program(kProgram, {}, DisplayEnvironment(x));
    const auto window = x.WaitForWindow(program.Pid(), 10s);
    ASSERT_TRUE(window) << WhatHappened(x, program);
    EXPECT_GT(x.WaitForRate(*window, 3s), 0) << WhatHappened(x, program);
    // The spheres pass in front of each other: a few pictures show them all.
    int red = 0, green = 0, blue = 0;
    for (int shot = 0; shot < 100 && (red == 0 || green == 0 || blue == 0); ++shot) {
      if (shot > 0) std::this_thread::sleep_for(30ms);
      const QImage picture = x.Grab(*window);
      for (int row = kRenderInClient.top(); row <= kRenderInClient.bottom(); ++row) {
        for (int column = kRenderInClient.left(); column <= kRenderInClient.right(); ++column) {
          const QRgb p = picture.pixel(column, row);
          red += qRed(p) > 120 && qGreen(p) < 40 && qBlue(p) < 40;
          green += qGreen(p) > 120 && qRed(p) < 40 && qBlue(p) < 40;
          blue += qBlue(p) > 120 && qGreen(p) > 40 && qRed(p) < 40;
        }
      }
    }
    EXPECT_GT(red, 0) << "no red sphere";
    EXPECT_GT(green, 0) << "no green sphere";
    EXPECT_GT(blue, 0) << "no light-blue sphere";
    x.RequestClose(*window);
    const auto status = program.Wait(5s);
    EXPECT_EQ(testing_support::DescribeStatus(status), "exited with status 0")
        << WhatHappened(x, program);
    EXPECT_EQ(program.Err(), "");
  }
}

// The window manager's view of the window: it cannot be resized or
// maximised, and the window asks for no minimise or maximise box. (openbox
// offers to minimise every normal window whatever its hints say, so that is
// not asked of it.)
TEST(EndToEnd, TheWindowManagerKeepsTheWindowAsDesigned) {
  XSession x;
  Child program(kProgram, {}, DisplayEnvironment(x));
  const auto window = x.WaitForWindow(program.Pid(), 10s);
  ASSERT_TRUE(window) << WhatHappened(x, program);

  const std::vector<std::string> actions = x.AllowedActions(*window);
  ASSERT_FALSE(actions.empty()) << "the window manager sets no allowed actions";
  for (const char* refused :
       {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
    EXPECT_EQ(std::count(actions.begin(), actions.end(), refused), 0) << refused;
  EXPECT_EQ(std::count(actions.begin(), actions.end(), "_NET_WM_ACTION_CLOSE"), 1);
  // Motif hints: functions minimise 0x8 and maximise 0x10, decorations
  // minimise 0x20 and maximise 0x40.
  const auto motif = x.Motif(*window);
  EXPECT_NE(motif.functions, 0u);
  EXPECT_EQ(motif.functions & 0x18u, 0u);
  EXPECT_EQ(motif.decorations & 0x60u, 0u);

  x.RequestResize(*window, {700, 600});
  x.RequestMaximise(*window);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(x.ClientRect(*window).size(), QSize(design::kClientWidth, design::kClientHeight));
  EXPECT_TRUE(program.Running()) << WhatHappened(x, program);
}

// The horizontal bar's thumb, as the screen shows it: the middle column of the
// run of pixels along the bar's middle row that differ from the bare groove.
int ThumbCentre(const QImage& client) {
  constexpr design::Rectangle bar = design::kHorizontalBar;
  const int row = bar.top + bar.height / 2;
  const int first = bar.left + 20, last = bar.left + bar.width - 21;  // inside the arrows
  const QRgb groove = client.pixel(first, row);
  int left = -1, right = -1;
  for (int column = first; column <= last; ++column) {
    if (client.pixel(column, row) == groove) continue;
    if (left < 0) left = column;
    right = column;
  }
  return left < 0 ? -1 : (left + right) / 2;
}

// Right on the real horizontal bar moves its thumb, and the light, to the
// right.
TEST(EndToEnd, TheRightKeyMovesTheHorizontalThumbRight) {
  XSession x;
  Child program(kProgram, {}, DisplayEnvironment(x));
  const auto window = x.WaitForWindow(program.Pid(), 10s);
  ASSERT_TRUE(window) << WhatHappened(x, program);
  ASSERT_GT(x.WaitForRate(*window, 3s), 0) << WhatHappened(x, program);
  const QRect client = x.ClientRect(*window);
  // A click on the thumb gives the bar the focus and commits no new value.
  constexpr design::Rectangle bar = design::kHorizontalBar;
  x.Click(client.topLeft() + QPoint(bar.left + bar.width / 2, bar.top + bar.height / 2));
  x.Sync();
  std::this_thread::sleep_for(200ms);
  const int before = ThumbCentre(x.Grab(*window));
  ASSERT_GT(before, 0);
  for (int press = 0; press < 60; ++press) x.Key("Right");
  x.Sync();
  int after = before;
  for (int look = 0; look < 50 && after <= before + 5; ++look) {
    std::this_thread::sleep_for(20ms);
    after = ThumbCentre(x.Grab(*window));
  }
  x.Grab(*window).save(QStringLiteral(SCREENSHOT_DIR "/glow-orbs-right-key.png"));
  EXPECT_GT(after, before + 5) << "the thumb went from column " << before << " to " << after;
}

// A right click on either bar opens nothing that holds the frame loop: the
// spheres keep moving.
TEST(EndToEnd, ARightClickOnABarLeavesTheFramesRunning) {
  XSession x;
  Child program(kProgram, {}, DisplayEnvironment(x));
  const auto window = x.WaitForWindow(program.Pid(), 10s);
  ASSERT_TRUE(window) << WhatHappened(x, program);
  ASSERT_GT(x.WaitForRate(*window, 3s), 0) << WhatHappened(x, program);
  const QRect client = x.ClientRect(*window);
  const QRect render = kRenderInClient;
  constexpr design::Rectangle across = design::kHorizontalBar, down = design::kVerticalBar;
  for (const QPoint bar : {QPoint(across.left + 100, across.top + across.height / 2),
                           QPoint(down.left + down.width / 2, down.top + 100)}) {
    SCOPED_TRACE(testing::Message() << "right click at " << bar.x() << "," << bar.y());
    x.Click(client.topLeft() + bar, 3);
    x.Sync();
    std::this_thread::sleep_for(300ms);
    const QImage first = x.Grab(*window).copy(render);
    bool moved = false;
    for (int look = 0; look < 20 && !moved; ++look) {
      std::this_thread::sleep_for(50ms);
      moved = x.Grab(*window).copy(render) != first;
    }
    EXPECT_TRUE(moved) << "the picture stood still after the right click";
    // Whatever a click may have opened goes away with Escape.
    x.Key("Escape");
  }
  EXPECT_TRUE(program.Running()) << WhatHappened(x, program);
}

// Before the first picture, the window shows its controls and the drawing
// area's background, not a black hole.
TEST(EndToEnd, TheWindowIsPaintedBeforeTheFirstFrame) {
  XSession x;
  auto environment = DisplayEnvironment(x);
  environment.push_back("GLOWORBS_PROBE_FAULT=hold-first-frame");
  Child program(GLOW_PROBE_PATH, {}, environment);
  const auto window = x.WaitForWindow(program.Pid(), 10s);
  ASSERT_TRUE(window) << WhatHappened(x, program);
  // The first frame waits three seconds; well inside them:
  std::this_thread::sleep_for(500ms);
  const QImage shown = x.Grab(*window);
  shown.save(QStringLiteral(SCREENSHOT_DIR "/glow-orbs-before-first-frame.png"));
  EXPECT_EQ(x.Title(*window), "GlowOrbs") << "a frame was made already";
  const QRgb background = shown.pixel(kPictureInClient.topLeft());
  EXPECT_NE(background & 0xffffffu, 0u) << "the drawing area is black";
  int unlike = 0;
  for (int row = kPictureInClient.top(); row <= kPictureInClient.bottom(); ++row)
    for (int column = kPictureInClient.left(); column <= kPictureInClient.right(); ++column)
      unlike += shown.pixel(column, row) != background;
  EXPECT_EQ(unlike, 0) << "the drawing area is not its plain background";
  // Each bar shows more than one colour: arrows, groove and thumb.
  for (const QRect bar : {DesignRect(design::kHorizontalBar), DesignRect(design::kVerticalBar)}) {
    std::set<QRgb> colours;
    for (int row = bar.top(); row <= bar.bottom(); ++row)
      for (int column = bar.left(); column <= bar.right(); ++column)
        colours.insert(shown.pixel(column, row));
    EXPECT_GT(colours.size(), 2u) << "a bar is not painted";
  }
}

// The drawing area as the screen shows it, pixel for pixel against the
// picture the renderer makes of the same frame: each picture pixel a
// `scale` x `scale` block. The first mismatch, or "".
std::string CompareArea(const QImage& client, const QImage& picture, int scale) {
  for (int row = 0; row < picture.height(); ++row) {
    for (int column = 0; column < picture.width(); ++column) {
      const QRgb want = picture.pixel(column, row) & 0xffffffu;
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx)
          if ((client.pixel(scale * (kPictureInClient.left() + column) + dx,
                            scale * (kPictureInClient.top() + row) + dy) &
               0xffffffu) != want)
            return std::to_string(column) + "," + std::to_string(row);
    }
  }
  return "";
}

// Presenting only what changed leaves the screen as a whole repaint would:
// after frames, after the window was covered and uncovered (the system's
// repaint), after a frame whose change reaches a corner of the drawing area,
// and at a scale factor of 2. The program holds its frames until each
// screenshot is taken, so no step depends on how fast either side runs.
TEST(EndToEnd, TheScreenShowsTheWholeFrameEveryTime) {
  const QImage frame120 = RenderedFrame(120, false);
  const QImage frame121 = RenderedFrame(121, false);
  const QImage frame122 = RenderedFrame(122, true);
  for (const int scale : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    XSession x({.screen = "1600x1200x24"});
    auto environment = DisplayEnvironment(x);
    environment.push_back("GLOWORBS_PROBE_FAULT=hold-for-screenshots");
    if (scale != 1) environment.push_back("QT_SCALE_FACTOR=" + std::to_string(scale));
    Child program(GLOW_PROBE_PATH, {}, environment);
    const auto window = x.WaitForWindow(program.Pid(), 10s);
    ASSERT_TRUE(window) << WhatHappened(x, program);

    ASSERT_TRUE(WaitForLine(program, "holding after frame 120", 20s)) << WhatHappened(x, program);
    QImage shown = x.Grab(*window);
    EXPECT_EQ(CompareArea(shown, frame120, scale), "") << "after 120 frames";
    // Covered and uncovered while the frames are held: the uncovering is
    // answered in the next event pump, after frame 121. Qt's connection
    // thread takes the event off the socket while the frame is held; it is
    // given a moment for that, however slowly the program runs (an emulator).
    x.CoverAndUncover(x.ClientRect(*window));
    std::this_thread::sleep_for(300ms);
    program.Signal(SIGUSR1);

    ASSERT_TRUE(WaitForLine(program, "holding after frame 121", 20s)) << WhatHappened(x, program);
    shown = x.Grab(*window);
    shown.save(QStringLiteral(SCREENSHOT_DIR "/glow-orbs-uncovered.png"));
    EXPECT_EQ(CompareArea(shown, frame121, scale), "") << "after uncovering";
    program.Signal(SIGUSR1);

    ASSERT_TRUE(WaitForLine(program, "holding after frame 122", 20s)) << WhatHappened(x, program);
    shown = x.Grab(*window);
    EXPECT_EQ(CompareArea(shown, frame122, scale), "") << "with the white corner";
    program.Signal(SIGUSR1);
  }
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
    EXPECT_NE(result.err.find("xvfb-run, of the package xvfb"), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
}

}  // namespace
