#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstring>
#include <iostream>
#include <limits>
#include <random>
#include <vector>

#include "render/CastFast.h"
#include "render/CastFrame.h"
#include "render/CastPlain.h"
#include "render/IntersectSphere.h"
#include "render/RenderWindow.h"
#include "render/RowBounds.h"
#include "scene/BuiltInScene.h"
#include "scene/Orbit.h"
#include "scene/VectorOps.h"
#include "tests/support/EdgeScenes.h"
#include "tests/support/EveryTarget.h"
#include "tests/support/Process.h"
#include "tests/support/TestScene.h"

namespace {

// A small sphere near a camera far out, where the rounding of the hit points
// lifts a cosine to 1.0032: a channel of 255 then rounds to 256.
constexpr Vector3 kFarOrigin{847217.812f, 818467.75f, -920683.875f};
constexpr Vector3 kFarCentre{847195.375f, 818436.875f, -920216.0f};
constexpr float kFarRadius = 10.4504089f;
constexpr Vector3 kFarLight{847093.938f, 818990.375f, -921083.875f};

// The fast cast on each instruction set it was built for, one test each.
class FastCast : public testing_support::EveryTargetBuilt {
 protected:
  static void SetUpTestSuite() {
    // Named on the output, so that a run on an emulated CPU can be held
    // against the tests that passed, which are named after their target.
    std::cout << "fast cast built for:";
    for (const std::int64_t target : testing_support::TargetsBuilt())
      std::cout << ' ' << hwy::TargetName(target);
    std::cout << '\n';
  }

  // Both casts from the same buffer contents (reserved bytes included) must
  // leave the same bytes, and the camera ray in the same state; a frame the
  // fast cast keeps is cast on the instruction set under test.
  void ExpectSameCast(const SphereTable& spheres, std::int16_t highest, const Vector3& light,
                      const Vector3& origin = kCameraPosition,
                      std::int32_t width = design::kPictureWidth,
                      std::int32_t height = design::kPictureHeight) {
    plain_ = Start(width, height);
    Ray plainRay{origin, {}};
    CastFramePlain(SharedRayTable(), plainRay, plain_, spheres, highest, light);
    fast_ = Start(width, height);
    Ray fastRay{origin, {}};
    const std::int64_t cast =
        CastFrameFast(SharedRayTable(), fastRay, fast_, spheres, highest, light);
    if (cast != kCastPlainly) {
      EXPECT_STREQ(CastTargetName(cast), hwy::TargetName(GetParam()));
    }
    static_assert(sizeof(PixelQuad) == 4, "a pixel is its four bytes");
    if (std::memcmp(plain_.pixels.data(), fast_.pixels.data(), plain_.pixels.size() * 4) != 0) {
      for (std::size_t i = 0; i < plain_.pixels.size(); ++i) {
        if (plain_.pixels[i] == fast_.pixels[i]) continue;
        const PixelQuad p = plain_.pixels[i], f = fast_.pixels[i];
        const auto columns = static_cast<std::size_t>(width);
        ADD_FAILURE() << "pixel (" << i % columns << ", " << i / columns << "): plain "
                      << int(p.red) << "," << int(p.green) << "," << int(p.blue) << ","
                      << int(p.reserved) << " fast " << int(f.red) << "," << int(f.green) << ","
                      << int(f.blue) << "," << int(f.reserved);
        return;
      }
    }
    EXPECT_EQ(plainRay.direction.x, fastRay.direction.x);
    EXPECT_EQ(plainRay.direction.y, fastRay.direction.y);
    EXPECT_EQ(plainRay.direction.z, fastRay.direction.z);
  }

  // On an emulated CPU, where a cast takes some fifty times as long, a sweep
  // checks every `stride`-th of its frames or scenes (all are still made, so
  // those checked are the same as here); natively every one.
  static int EmulatedStride(int stride) { return testing_support::Emulated() ? stride : 1; }

 private:
  // The contents both casts start from, made once for each size: a sweep's
  // cases then cost their casts, not the filling and the allocator, which
  // matters most on an emulated CPU. The two results reuse their storage.
  const PixelBuffer& Start(std::int32_t width, std::int32_t height) {
    if (start_.pixels.empty() || start_.width != width || start_.height != height) {
      start_ = CreatePixelBuffer(width, height);
      for (std::size_t i = 0; i < start_.pixels.size(); ++i)
        start_.pixels[i] = {static_cast<std::uint8_t>(i), 3, 5,
                            static_cast<std::uint8_t>(i % 3 == 0 ? 0xAB : 0)};
    }
    return start_;
  }

  PixelBuffer start_, plain_, fast_;
};
GLOW_INSTANTIATE_FOR_EVERY_TARGET_BUILT(FastCast);

TEST_P(FastCast, MatchesPlainOverTheLightsRange) {
  const int steps[] = {-600, -450, -300, -100, -1, 0, 1, 100, 300, 450, 600};
  std::vector<Vector3> lights;
  for (int x : steps)
    for (int y : steps) lights.push_back({float(x), float(y), -400.0f});

  SphereTable spheres = kBuiltInSpheres;
  for (int frame = 0; frame < 400; ++frame) {
    OrbitStep(spheres);
    if (frame % EmulatedStride(4) != 0) continue;
    SCOPED_TRACE(frame);
    ExpectSameCast(
        spheres, 2,
        frame < 250 ? kBuiltInLight : lights[static_cast<std::size_t>(frame) % lights.size()]);
    if (HasFailure()) return;
  }
  for (const Vector3& light : lights) {
    SCOPED_TRACE(testing::Message() << light.x << "," << light.y);
    ExpectSameCast(spheres, 2, light);
    if (HasFailure()) return;
  }
}

// Spheres anywhere, of any size, the camera inside some of them or behind
// them: the row bounds must never cut off a hit.
TEST_P(FastCast, MatchesPlainOnRandomScenes) {
  std::mt19937 random(20261222);
  std::uniform_real_distribution<float> side(-300, 300), depth(-900, 700), size(0.5f, 250),
      bright(0, 255), lightSide(-600, 600);
  for (int scene = 0; scene < 300; ++scene) {
    SphereTable spheres;
    for (Sphere& s : spheres)
      s = MakeSphere({side(random), side(random), depth(random)}, size(random),
                     static_cast<std::uint8_t>(bright(random)),
                     static_cast<std::uint8_t>(bright(random)),
                     static_cast<std::uint8_t>(bright(random)));
    const auto highest = static_cast<std::int16_t>(scene % 4 - 1);
    if (scene % EmulatedStride(3) != 0) continue;
    SCOPED_TRACE(scene);
    ExpectSameCast(spheres, highest, {lightSide(random), lightSide(random), -400.0f});
    if (HasFailure()) return;
  }
}

// The smallest drawing area that holds the render window ends with it: the
// last vector of a row must not reach past the buffer (the sanitizer build
// checks). Spheres over the window's right and top edges.
TEST_P(FastCast, MatchesPlainInTheSmallestBuffer) {
  const Sphere aside = MakeSphere({5000, 0, 0}, 1, 9, 9, 9);
  // Several offsets, so that the last run of a row ends a vector at every
  // lane on each instruction set.
  for (const Vector3 centre : {Vector3{190, 0, 0}, Vector3{190, 260, 0}, Vector3{193, 262, 0},
                               Vector3{197, 259, 0}, Vector3{201, 263, 0}, Vector3{0, 260, 0}}) {
    SCOPED_TRACE(testing::Message() << centre.x << "," << centre.y);
    ExpectSameCast({MakeSphere(centre, 60, 255, 128, 7), aside, aside}, 0, {0, 0, -400},
                   kCameraPosition, RenderWindow::kRight + 1, RenderWindow::kTop + 1);
    if (HasFailure()) return;
  }
  ExpectSameCast(kBuiltInSpheres, 2, kBuiltInLight, kCameraPosition, RenderWindow::kRight + 1,
                 RenderWindow::kTop + 1);
}

TEST_P(FastCast, MatchesPlainOnTheEdgeCases) {
  const Sphere aside = kSphereAside;
  // A tangent ray, a ray starting inside, a sphere behind the origin, a hit
  // beyond the limit, halves of a byte; then a sphere grazing the window's edge.
  for (const EdgeScene& e : kEdgeScenes) {
    SCOPED_TRACE(e.name);
    ExpectSameCast(e.spheres, e.highest, e.light, e.origin);
  }
  {
    // Within the fast cast's range of numbers: the far sphere's hits lie
    // beyond the limit, and the plain cast passes it over.
    SCOPED_TRACE("beyond the limit, in range");
    const Vector3 origin{0, 0, -500000};
    const Vector3 light{0, 0, -500400};
    const SphereTable spheres{MakeSphere({0, 0, 900000}, 300000, 255, 0, 0),
                              MakeSphere({0, 0, -499000}, 100, 0, 255, 0), aside};
    ASSERT_TRUE(FastCastApplies(SharedRayTable(), {origin, {}}, spheres, 1, light));
    ExpectSameCast(spheres, 1, light, origin);
  }
  {
    SCOPED_TRACE("grazing the edge");
    ExpectSameCast({MakeSphere({-165, 0, 0}, 30, 255, 255, 255), aside, aside}, 0, {0, 0, -400});
  }
  {
    // Far out, the rounding of the hit points lifts a cosine to 1.0032.
    SCOPED_TRACE("a cosine past 1");
    ExpectSameCast({MakeSphere(kFarCentre, kFarRadius, 200, 100, 50), aside, aside}, 0, kFarLight,
                   kFarOrigin);
  }
}

// The bounds of every row at once, in vector code, are those of each row
// worked out alone: spheres anywhere around the camera, large and small.
class FastCastRowBounds : public testing_support::EveryTargetBuilt {};
GLOW_INSTANTIATE_FOR_EVERY_TARGET_BUILT(FastCastRowBounds);

TEST_P(FastCastRowBounds, AllAtOnceMatchRowByRow) {
  std::mt19937 random(20261223);
  std::uniform_real_distribution<float> side(-400, 400), depth(-900, 900), size(0.5f, 300);
  for (int scene = 0; scene < 400; ++scene) {
    Vector3 toCentre{side(random), side(random), depth(random)};
    if (scene % 50 == 0) toCentre = {0, 0, scene == 0 ? 0.0f : 200.0f};
    const float radius = size(random);
    const SphereBounds bounds = BoundSphere(toCentre, VecDot(toCentre, toCentre), radius);
    ColumnRange rows[RenderWindow::kRows];
    SphereColumnsOfRows(bounds, rows);
    for (std::int32_t y = RenderWindow::kBottom; y <= RenderWindow::kTop; ++y) {
      const ColumnRange alone = SphereColumnsOfRow(bounds, y);
      const ColumnRange& atOnce = rows[y - RenderWindow::kBottom];
      ASSERT_TRUE(alone.first == atOnce.first && alone.last == atOnce.last)
          << "scene " << scene << ", row " << y << ": alone " << alone.first << ".." << alone.last
          << ", at once " << atOnce.first << ".." << atOnce.last;
    }
  }
}

// The instruction sets the fast cast is compiled for, best first: those the
// README promises for this architecture, each of them tested here or under
// an emulator, and on x86 Highway's portable code for the rest.
TEST(FastCastTargets, BuiltForEveryInstructionSetPromised) {
  std::string built;
  for (std::int64_t targets = FastCastTargetsBuilt(); targets != 0; targets &= targets - 1)
    built += std::string(built.empty() ? "" : " ") + CastTargetName(targets & -targets);
  // Highway's portable code is SCALAR where it finds that the compiler
  // cannot build EMU128.
  const std::string portable = HWY_BROKEN_EMU128 ? "SCALAR" : "EMU128";
#if defined(__x86_64__)
  EXPECT_EQ(built, "AVX3_DL AVX3 AVX2 SSE4 SSSE3 " + portable);
#elif defined(__i386__)  // Highway builds neither AVX-512 nor AVX2 code for 32-bit x86
  EXPECT_EQ(built, "SSE4 SSSE3 " + portable);
#elif defined(__aarch64__)
  EXPECT_EQ(built, "SVE2_128 SVE_256 SVE2 SVE NEON");
#else
  EXPECT_EQ(built, portable);
#endif
}

// Spheres laid so that a ray grazes their silhouette, their radius a few
// floats either way of the tangent's, near and far, small and large: every ray of
// the neighbourhood that the ray test calls a hit lies within the rows and
// columns the bounds allow, which the fast cast writes black unseen.
TEST(FastCastBounds, EveryGrazingHitLiesWithinTheBounds) {
  std::mt19937 random(20261224);
  std::uniform_int_distribution<std::int32_t> column(RenderWindow::kLeft, RenderWindow::kRight),
      row(RenderWindow::kBottom, RenderWindow::kTop);
  std::uniform_real_distribution<double> unit(-1, 1), logRadius(std::log(0.5), std::log(400.0));
  const Vector3 origin = kCameraPosition;
  const RayTable& table = SharedRayTable();
  int grazingHits = 0;
  for (int scene = 0; scene < 3000; ++scene) {
    const std::int32_t x = column(random), y = row(random);
    const Vector3 d = table.directions[std::size_t(y) * RayTable::kColumns + std::size_t(x)];
    const double size = std::exp(logRadius(random));
    const double along = size + 1 + (scene % 3 == 0 ? 40 : 4000) * (unit(random) + 1);
    // A centre off the ray by about the size, in a random direction across it.
    Vector3 centre{float(origin.x + along * d.x + size * unit(random)),
                   float(origin.y + along * d.y + size * unit(random)),
                   float(origin.z + along * d.z + size * unit(random))};
    // The radius that makes the ray a tangent, a few floats either way.
    const double cx = double(centre.x) - origin.x, cy = double(centre.y) - origin.y,
                 cz = double(centre.z) - origin.z;
    const double t = cx * d.x + cy * d.y + cz * d.z;
    const double ex = cx - t * d.x, ey = cy - t * d.y, ez = cz - t * d.z;
    float radius = float(std::sqrt(ex * ex + ey * ey + ez * ez));
    for (int step = int(random() % 7) - 3; step != 0; step += step < 0 ? 1 : -1)
      radius = std::nextafter(radius, step < 0 ? 0.0f : 1e9f);
    if (!(radius > 0.25f)) continue;
    const Sphere sphere = MakeSphere(centre, radius, 255, 255, 255);
    Vector3 toCentre;
    VecSub(sphere.centre, origin, toCentre);
    const SphereBounds bounds = BoundSphere(toCentre, VecDot(toCentre, toCentre), sphere.radius);
    for (std::int32_t ny = std::max(y - 2, RenderWindow::kBottom);
         ny <= std::min(y + 2, RenderWindow::kTop); ++ny) {
      const ColumnRange columns = SphereColumnsOfRow(bounds, ny);
      for (std::int32_t nx = std::max(x - 2, RenderWindow::kLeft);
           nx <= std::min(x + 2, RenderWindow::kRight); ++nx) {
        const Ray ray{origin,
                      table.directions[std::size_t(ny) * RayTable::kColumns + std::size_t(nx)]};
        if (IntersectSphere(ray, sphere).hit == 0) continue;
        grazingHits += nx == x && ny == y;
        ASSERT_TRUE(ny >= bounds.bottom && ny <= bounds.top && nx >= columns.first &&
                    nx <= columns.last)
            << "scene " << scene << ": hit at (" << nx << ", " << ny << ") outside rows "
            << bounds.bottom << ".." << bounds.top << ", columns " << columns.first << ".."
            << columns.last << " of a sphere of radius " << sphere.radius;
      }
    }
  }
  // About half the grazing rays hit: the test stands on the silhouette's edge.
  EXPECT_GT(grazingHits, 3000 / 4);
  EXPECT_LT(grazingHits, 3000 * 3 / 4);
}

TEST(FastCastDomain, LeavesOddScenesToThePlainCast) {
  const SphereTable ordinary = kBuiltInSpheres;
  const Ray camera{kCameraPosition, {}};
  EXPECT_TRUE(FastCastApplies(SharedRayTable(), camera, ordinary, 2, kBuiltInLight));
  SphereTable point = ordinary;
  point[1].radius = 0;
  EXPECT_FALSE(FastCastApplies(SharedRayTable(), camera, point, 2, kBuiltInLight));
  EXPECT_TRUE(FastCastApplies(SharedRayTable(), camera, point, 0, kBuiltInLight));
  SphereTable far = ordinary;
  far[2].centre.z = 3e38f;
  EXPECT_FALSE(FastCastApplies(SharedRayTable(), camera, far, 2, kBuiltInLight));
  EXPECT_FALSE(FastCastApplies(SharedRayTable(), camera, ordinary, 2,
                               {std::numeric_limits<float>::quiet_NaN(), 0, 0}));
  EXPECT_FALSE(FastCastApplies(RayTable{}, camera, ordinary, 2, kBuiltInLight));
}

class FastCastDeath : public testing_support::EveryTargetBuilt {};
GLOW_INSTANTIATE_FOR_EVERY_TARGET_BUILT(FastCastDeath);

TEST_P(FastCastDeath, FaultsStillEndTheRun) {
  const Sphere aside = MakeSphere({5000, 0, 0}, 1, 0, 0, 0);
  PixelBuffer buffer = PictureSizedBuffer();
  Ray camera{kCameraPosition, {}};
  const SphereTable lit{MakeSphere({0, 0, 0}, 100, 255, 0, 0), aside, aside};
  // The scene lit from afar is cast fast here, on the instruction set under
  // test; the faults below come from the same scene.
  ASSERT_STREQ(
      CastTargetName(CastFrameFast(SharedRayTable(), camera, buffer, lit, 0, {0, 0, -400})),
      hwy::TargetName(GetParam()));
  // The light on the hit point (0, 0, -100).
  EXPECT_EXIT(CastFrameFast(SharedRayTable(), camera, buffer, lit, 0, {0, 0, -100}),
              testing::ExitedWithCode(1), "^GlowOrbs: run-time error: division by zero\n$");
  EXPECT_EXIT(CastFrameFast(SharedRayTable(), camera, buffer, lit, 3, {0, 0, -400}),
              testing::ExitedWithCode(1), "index out of bounds");
  Ray far{kFarOrigin, {}};
  EXPECT_EXIT(CastFrameFast(SharedRayTable(), far, buffer,
                            {MakeSphere(kFarCentre, kFarRadius, 255, 255, 255), aside, aside}, 0,
                            kFarLight),
              testing::ExitedWithCode(1), "^GlowOrbs: run-time error: integer overflow\n$");
}

}  // namespace
