/*
 * Drives the frame loop's set-up and step functions against an in-memory form and checks what they
 * leave behind. Each test calls SetUpFrameLoop before the first RunFrameStep, then reads the
 * results from the sphere table, the form and the shared mdlMain state. The pixel buffer is part
 * of that shared state, so a picture needed later has to be copied or digested before the next
 * cast.
 */
#include <gtest/gtest.h>

#include "app/WindowDesign.h"
#include "app/mdlMain.h"
#include "render/CastPlain.h"
#include "render/MainState.h"
#include "render/RenderWindow.h"
#include "render/Surface.h"
#include "scene/BuiltInScene.h"
#include "scene/Orbit.h"
#include "tests/support/KnownFrames.h"
#include "tests/support/MemoryLoop.h"
#include "tests/support/ModuleState.h"

namespace {

// The frame loop's set-up and steps on an in-memory drawing area of the
// window's size, as the program runs them.
class FrameLoop : public ModuleStateAtStart<> {
 protected:
  // Later leaves the set-up to each test, so that one can disturb the state first.
  MemoryLoop loop_{design::kPictureWidth, design::kPictureHeight, MemoryLoop::Start::Later};
  SphereTable& spheres_ = loop_.spheres;
};

TEST_F(FrameLoop, SetUpSizesTheBufferAndStoresTheScene) {
  mdlMain::Light = {1, 2, 3};  // as a scroll bar in Load's first event pump would
  SetUpFrameLoop(spheres_);
  EXPECT_EQ(mdlMain::PixelBuffer.width, 464);
  EXPECT_EQ(mdlMain::PixelBuffer.height, 435);
  EXPECT_EQ(mdlMain::PixelBuffer.pixels.size(), 464u * 435u);
  EXPECT_EQ(mdlMain::Light.x, kBuiltInLight.x);
  EXPECT_EQ(mdlMain::Light.y, kBuiltInLight.y);
  EXPECT_EQ(mdlMain::Light.z, kBuiltInLight.z);
  EXPECT_EQ(mdlMain::CameraRay.origin.z, -600.0f);
  EXPECT_EQ(spheres_[2].centre.x, -100.0f);
}

TEST_F(FrameLoop, EveryFrameTurnsEachSphereOnceAndIsPresented) {
  SetUpFrameLoop(spheres_);
  // A separate copy, turned by OrbitStep alone. Both tables start equal and take the same steps,
  // so the floats can be compared exactly.
  SphereTable expected = kBuiltInSpheres;
  for (int frame = 1; frame <= 3; ++frame) {
    RunFrameStep(spheres_);
    OrbitStep(expected);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(spheres_[i].centre.x, expected[i].centre.x);
      EXPECT_EQ(spheres_[i].centre.y, expected[i].centre.y);
      EXPECT_EQ(spheres_[i].centre.z, expected[i].centre.z);
    }
    EXPECT_EQ(loop_.Forms().Area().Refreshes(), frame);
  }
  // rfind from position 0 can match only at the start, so this tests the prefix. The rate in
  // between depends on the clock and is left open.
  EXPECT_EQ(loop_.Forms().Caption().rfind("GlowOrbs :: ", 0), 0u);
  EXPECT_EQ(loop_.Forms().Caption().substr(loop_.Forms().Caption().size() - 3), "fps");
}

TEST_F(FrameLoop, TheFirstPictureAlreadyShowsOneOrbitStep) {
  SetUpFrameLoop(spheres_);
  RunFrameStep(spheres_);
  // A copy, because the cast below draws over the shared buffer.
  PixelBuffer first = mdlMain::PixelBuffer;

  SphereTable unmoved = kBuiltInSpheres;
  Ray camera{kCameraPosition, {}};
  CastFramePlain(mdlMain::RayTable, camera, mdlMain::PixelBuffer, unmoved, 2, kBuiltInLight);
  EXPECT_NE(first.pixels, mdlMain::PixelBuffer.pixels);
}

TEST_F(FrameLoop, OutsideTheRenderWindowStaysBlackForTheWholeRun) {
  SetUpFrameLoop(spheres_);
  // The frames share one buffer, so a stray write in an early frame also shows at the end unless a
  // later one blackens it.
  for (int frame = 0; frame < 300; ++frame) RunFrameStep(spheres_);
  int lit = 0;
  for (std::int32_t y = 0; y < mdlMain::PixelBuffer.height; ++y) {
    for (std::int32_t x = 0; x < mdlMain::PixelBuffer.width; ++x) {
      const PixelQuad p = PixelAt(mdlMain::PixelBuffer, x, y);
      const bool inside = x >= RenderWindow::kLeft && x <= RenderWindow::kRight &&
                          y >= RenderWindow::kBottom && y <= RenderWindow::kTop;
      if (inside) {
        lit += (p.red | p.green | p.blue) != 0;
        // No sphere ever reaches the window's border.
        if (x == RenderWindow::kLeft || x == RenderWindow::kRight || y == RenderWindow::kBottom ||
            y == RenderWindow::kTop) {
          ASSERT_EQ(p.red | p.green | p.blue, 0) << x << "," << y;
        }
      } else {
        ASSERT_EQ(p.red | p.green | p.blue | p.reserved, 0) << x << "," << y;
      }
    }
  }
  // An entirely black picture would pass the checks above.
  EXPECT_GT(lit, 1000);
}

// A 64-bit FNV-1a digest of the whole buffer.
std::uint64_t Digest(const PixelBuffer& buffer) {
  std::uint64_t hash = 14695981039346656037u;
  for (const PixelQuad& p : buffer.pixels) {
    // Naming the bytes in a fixed order keeps the digest independent of how PixelQuad lays them
    // out.
    for (const std::uint8_t byte : {p.blue, p.green, p.red, p.reserved}) {
      hash ^= byte;
      hash *= 1099511628211u;
    }
  }
  return hash;
}

// The known pictures after so many frames, with the light left where set-up
// puts it or moved as the bars would move it.
TEST_F(FrameLoop, MakesTheKnownPicturesByteForByte) {
  for (const KnownFrame& c : kKnownFrames) {
    if (!c.buffer) continue;
    SCOPED_TRACE(testing::Message() << c.frames << " frames");
    // Set-up is repeated for each case, since the previous one has moved the spheres and perhaps
    // the light.
    SetUpFrameLoop(spheres_);
    // This has to follow set-up, which overwrites the light. Only x and y change; z stays as
    // set-up left it.
    if (c.light) {
      mdlMain::Light.x = float((*c.light)[0]);
      mdlMain::Light.y = float((*c.light)[1]);
    }
    for (int frame = 0; frame < c.frames; ++frame) RunFrameStep(spheres_);
    EXPECT_EQ(Digest(mdlMain::PixelBuffer), *c.buffer) << std::hex << Digest(mdlMain::PixelBuffer);
  }
}

}  // namespace
