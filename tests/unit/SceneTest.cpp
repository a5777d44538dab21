/*
 * Checks the scene's vector arithmetic and the orbits of its spheres, mostly against exact float
 * results, so that a change of precision or of rounding order shows. Three of the orbit tests step
 * a copy of the built-in spheres with OrbitStep. Each step turns the centres the last one left, so
 * rounding errors pile up from frame to frame.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "scene/BuiltInScene.h"
#include "scene/Orbit.h"
#include "scene/VectorOps.h"

namespace {

// Works in double, so that measuring adds next to no rounding to the float coordinates being
// judged.
double DistanceFromOrigin(const Vector3& v) {
  return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
}

TEST(VectorOps, SubtractsAndDots) {
  Vector3 out{};
  VecSub({1, 2, 3}, {4, 5, 6}, out);
  EXPECT_EQ(out.x, -3.0f);
  EXPECT_EQ(out.y, -3.0f);
  EXPECT_EQ(out.z, -3.0f);
  EXPECT_EQ(VecDot({1, 2, 3}, {4, 5, 6}), 32.0f);
}

TEST(VectorOps, DotRoundsOnceFromDouble) {
  // In float, 2^24 + 1 is lost before the -2^24 comes in; in double it is kept.
  EXPECT_EQ(VecDot({16777216.0f, 1.0f, -16777216.0f}, {1.0f, 1.0f, 1.0f}), 1.0f);
}

TEST(VectorOps, NormalizesByTheFloatReciprocal) {
  Vector3 axis{0, 0, 255};
  VecNormalize(axis);
  EXPECT_EQ(axis.x, 0.0f);
  EXPECT_EQ(axis.y, 0.0f);
  EXPECT_EQ(axis.z, 1.0f);

  // A 3-4-5 triangle: the length is 5, so the parts become 0.6 and 0.8.
  Vector3 v{3, 4, 0};
  VecNormalize(v);
  EXPECT_EQ(v.x, 0.6f);
  EXPECT_EQ(v.y, 0.8f);
  EXPECT_EQ(v.z, 0.0f);
}

TEST(VectorOpsDeath, NormalizingZeroEndsTheRun) {
  Vector3 zero{0, 0, 0};
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program. The
  // pattern is anchored at both ends: this line must be all of the error output. Its name is the
  // one set in ReportName.cpp.
  EXPECT_EXIT(VecNormalize(zero), testing::ExitedWithCode(1),
              "^GlowOrbs: run-time error: division by zero\n$");
}

TEST(Orbit, AnglesMatchTheTable) {
  struct Row {
    std::int32_t index;
    float a, b, c;
  };
  // The values are close to a tenth of a sine in radians: of 10 * index for a, with 2 added for b
  // and 1 for c. For index 1, b is about sin(12) / 10 = -0.05366.
  const Row rows[] = {
      {0, 0.0f, 0.0909297392f, 0.0841470957f},
      {1, -0.0544021092f, -0.0536572933f, -0.099999018f},
      {2, 0.0912945271f, -0.000885130954f, 0.0836655647f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    const OrbitTurn turn = OrbitAngles(row.index);
    EXPECT_EQ(turn.a, row.a);
    EXPECT_EQ(turn.b, row.b);
    EXPECT_EQ(turn.c, row.c);
  }
}

TEST(Orbit, FirstStepMovesTheCentres) {
  const Vector3 expected[] = {{1.51866901f, 100.483177f, -0.908044875f},
                              {-21.1514874f, -97.1382217f, 24.8350563f},
                              {-100.48317f, 1.56665874f, 0.823164105f}};
  SphereTable spheres = kBuiltInSpheres;
  OrbitStep(spheres);
  for (std::size_t i = 0; i < spheres.size(); ++i) {
    SCOPED_TRACE(i);
    const Sphere& sphere = spheres[i];
    EXPECT_EQ(sphere.centre.x, expected[i].x);
    EXPECT_EQ(sphere.centre.y, expected[i].y);
    EXPECT_EQ(sphere.centre.z, expected[i].z);
    EXPECT_EQ(sphere.radius, kBuiltInSpheres[i].radius);
    EXPECT_EQ(sphere.red, kBuiltInSpheres[i].red);
  }
}

TEST(Orbit, ZeroTurnAboutXKeepsYAndZ) {
  Sphere sphere{{0.0f, 100.0f, -7.0f}, 1.0f, 0, 0, 0};
  RotateSphere(sphere, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(sphere.centre.x, 0.0f);
  EXPECT_EQ(sphere.centre.y, 100.0f);
  EXPECT_EQ(sphere.centre.z, -7.0f);
}

TEST(Orbit, ComesBackNearButNeverOnTheStart) {
  SphereTable spheres = kBuiltInSpheres;
  std::array<double, kSphereCount> closest;
  closest.fill(1e9);
  for (int frame = 1; frame <= 60; ++frame) {
    OrbitStep(spheres);
    // An early frame can be near the start just because the centre has not gone far yet, so only
    // frames 45 to 60 count.
    if (frame < 45) continue;
    for (std::size_t i = 0; i < spheres.size(); ++i) {
      const Sphere& sphere = spheres[i];
      const Vector3& start = kBuiltInSpheres[i].centre;
      const Vector3 d{sphere.centre.x - start.x, sphere.centre.y - start.y,
                      sphere.centre.z - start.z};
      closest[i] = std::min(closest[i], DistanceFromOrigin(d));
    }
  }
  for (double gap : closest) {
    EXPECT_GT(gap, 0.0);
    EXPECT_LT(gap, 10.0);
  }
}

// The rounding of the six factors makes the orbits drift; the size of the
// drift after a million steps tells float arithmetic from double, and the
// centres themselves show every rounding on the way.
TEST(Orbit, MillionStepsDriftAsTheArithmeticDictates) {
  SphereTable spheres = kBuiltInSpheres;
  for (int frame = 0; frame < 1'000'000; ++frame) OrbitStep(spheres);
  const double expected[] = {1.9, -3.6, -0.8};
  const Vector3 centres[] = {{62.0895195f, 36.3283806f, 72.9438248f},
                             {-42.8749771f, -83.4962616f, 31.2081966f},
                             {-29.2885265f, -61.2403564f, -73.0337982f}};
  for (std::size_t i = 0; i < spheres.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(spheres[i].centre.x, centres[i].x);
    EXPECT_EQ(spheres[i].centre.y, centres[i].y);
    EXPECT_EQ(spheres[i].centre.z, centres[i].z);
    // A true rotation about the origin keeps the distance, so the change measures rounding alone;
    // a positive one means the centre has moved outwards.
    const double change =
        DistanceFromOrigin(spheres[i].centre) - DistanceFromOrigin(kBuiltInSpheres[i].centre);
    EXPECT_NEAR(change, expected[i], 0.1);
  }
}

}  // namespace
