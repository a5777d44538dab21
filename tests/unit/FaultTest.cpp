#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "app/mdlMain.h"
#include "platform/Checked.h"
#include "platform/exit/CrashHandlers.h"
#include "platform/exit/Report.h"
#include "platform/exit/RunTimeError.h"
#include "render/CastPlain.h"
#include "render/MainState.h"
#include "render/PixelBuffer.h"
#include "render/RenderFrame.h"
#include "render/RenderWindow.h"
#include "scene/BuiltInScene.h"
#include "tests/support/MemoryLoop.h"
#include "tests/support/ModuleState.h"
#include "tests/support/TestScene.h"

namespace {

const Sphere kAside = MakeSphere({5000, 0, 0}, 1, 0, 0, 0);

void Cast(const SphereTable& spheres, std::int16_t highest, const Vector3& light) {
  PixelBuffer buffer = PictureSizedBuffer();
  Ray camera{kCameraPosition, {}};
  CastFramePlain(SharedRayTable(), camera, buffer, spheres, highest, light);
}

void FramesOnArea(int width, int height) { MemoryLoop(width, height).Frames(1); }

class FaultDeath : public ModuleStateAtStart<> {};
class Fault : public ModuleStateAtStart<> {};

const char* const kDivision = "^GlowOrbs: run-time error: division by zero\n$";
const char* const kBounds = "^GlowOrbs: run-time error: index out of bounds\n$";
const char* const kOverflow = "^GlowOrbs: run-time error: integer overflow\n$";

TEST_F(FaultDeath, ArithmeticFaultsEndTheRunWithTheReport) {
  // The axis ray touches a point sphere at its centre: 1 / radius divides by zero.
  EXPECT_EXIT(Cast({MakeSphere({0, 0, 0}, 0, 255, 0, 0), kAside, kAside}, 0, {0, 0, -400}),
              testing::ExitedWithCode(1), kDivision);
  // The light stands exactly on the hit point (0, 0, -100).
  EXPECT_EXIT(Cast({MakeSphere({0, 0, 0}, 100, 255, 0, 0), kAside, kAside}, 0, {0, 0, -100}),
              testing::ExitedWithCode(1), kDivision);
  // Sums beyond the float range.
  EXPECT_EXIT(Cast({MakeSphere({0, 0, 3e38f}, 1, 255, 0, 0), kAside, kAside}, 0, {0, 0, -400}),
              testing::ExitedWithCode(1), "floating-point overflow");
  EXPECT_EXIT(platform::CheckedAdd(std::numeric_limits<std::int16_t>::max(), std::int16_t{1}),
              testing::ExitedWithCode(1), kOverflow);
  EXPECT_EXIT(platform::CheckedNeg(std::numeric_limits<std::int32_t>::min()),
              testing::ExitedWithCode(1), kOverflow);
}

TEST_F(FaultDeath, IndicesOutOfBoundsEndTheRun) {
  const SphereTable spheres{kAside, kAside, kAside};
  EXPECT_EXIT(Cast(spheres, 3, {0, 0, -400}), testing::ExitedWithCode(1), kBounds);
  EXPECT_EXIT(FramesOnArea(400, 435), testing::ExitedWithCode(1), kBounds);
  EXPECT_EXIT(FramesOnArea(464, 350), testing::ExitedWithCode(1), kBounds);
  // Casting before the ray table is built.
  PixelBuffer buffer = PictureSizedBuffer();
  Ray camera{kCameraPosition, {}};
  EXPECT_EXIT(CastFramePlain(RayTable{}, camera, buffer, spheres, 2, {0, 0, -400}),
              testing::ExitedWithCode(1), kBounds);
}

// Once the report is out it is the last word on stderr: what the dialog's
// libraries write there afterwards (Fontconfig short of memory, say) goes
// nowhere, while the dialog still comes.
TEST_F(FaultDeath, NothingFollowsTheReport) {
  static bool shown = false;
  EXPECT_EXIT(
      {
        platform::InstallRunTimeErrorHandlers();
        platform::SetFaultDialog([](const char*) {
          static const char kChatter[] = "Fontconfig error: out of memory\n";
          shown = ::write(STDERR_FILENO, kChatter, sizeof kChatter - 1) > 0;
          std::fputs("more of it\n", stderr);
          if (!shown) std::_Exit(3);
        });
        platform::RaiseRunTimeError(platform::RunTimeFault::DivisionByZero);
      },
      testing::ExitedWithCode(1), kDivision);
}

// Threads that meet a fault at the same moment (two of the window system's
// seeing its connection break) make one report between them, whole. Racing,
// so tried in many runs.
TEST_F(FaultDeath, ThreadsReportingAtOnceMakeOneReport) {
  constexpr int kThreads = 8;
  auto race = [] {
    platform::InstallRunTimeErrorHandlers();
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&ready] {
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        platform::EndWithReport("the connection to the display was lost");
      });
    for (std::thread& thread : threads) thread.join();
  };
  for (int run = 0; run < 40; ++run)
    EXPECT_EXIT(race(), testing::ExitedWithCode(1),
                "^GlowOrbs: the connection to the display was lost\n$");
}

// The smallest area that holds the render window casts exactly what the
// designed area casts there, and presents every frame.
TEST_F(Fault, SmallestAreaThatHoldsTheRenderWindowRuns) {
  constexpr int kFrames = 5;
  PixelBuffer small;
  {
    MemoryLoop loop(401, 351);
    loop.Frames(kFrames);
    EXPECT_EQ(loop.Forms().Area().Refreshes(), kFrames);
    small = mdlMain::PixelBuffer;
  }
  MemoryLoop designed;
  designed.Frames(kFrames);
  ASSERT_EQ(small.width, 401);
  ASSERT_EQ(small.height, 351);
  int lit = 0, differing = 0;
  for (std::int32_t y = RenderWindow::kBottom; y <= RenderWindow::kTop; ++y) {
    for (std::int32_t x = RenderWindow::kLeft; x <= RenderWindow::kRight; ++x) {
      const PixelQuad a = PixelAt(small, x, y);
      const PixelQuad b = PixelAt(mdlMain::PixelBuffer, x, y);
      differing += std::memcmp(&a, &b, sizeof a) != 0;
      lit += (a.blue | a.green | a.red) != 0;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(lit, 1000);
}

}  // namespace
