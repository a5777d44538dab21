/*
 * Checks the plain cast through the colour of one pixel after a whole frame, the rounding of a
 * shaded channel, the results of a single intersection, and which bytes of the buffer a frame
 * touches. AxisPixelCases feeds the parameterised test, which pads the sphere table with kNone,
 * casts and reads the pixel at (kAxisX, kAxisY). Expected colours are exact bytes, so a change in
 * rounding or in search order shows up here.
 */
#include <gtest/gtest.h>

#include <vector>

#include "render/CastPlain.h"
#include "render/IntersectSphere.h"
#include "render/RenderWindow.h"
#include "render/ShadeHit.h"
#include "scene/BuiltInScene.h"
#include "tests/support/EdgeScenes.h"
#include "tests/support/TestScene.h"

namespace {

constexpr Vector3 kOrigin{0, 0, 0};
const Sphere kNone = kSphereAside;

struct PixelCase {
  const char* name;
  std::vector<Sphere> spheres;
  std::int16_t highest;
  Vector3 light;
  Vector3 origin;
  PixelQuad expected;
};

// GoogleTest finds this by its argument type and prints the case's name on failure, in place of
// the struct's raw bytes.
void PrintTo(const PixelCase& c, std::ostream* out) { *out << c.name; }

// Each case casts a whole frame and reads the pixel on the camera's axis,
// whose ray runs along (0, 0, 1).
class AxisPixel : public testing::TestWithParam<PixelCase> {};

TEST_P(AxisPixel, IsFirstHitShaded) {
  const PixelCase& c = GetParam();
  SphereTable spheres{kNone, kNone, kNone};
  for (std::size_t i = 0; i < c.spheres.size(); ++i) spheres[i] = c.spheres[i];
  PixelBuffer buffer = PictureSizedBuffer();
  Ray camera{c.origin, {}};
  CastFramePlain(SharedRayTable(), camera, buffer, spheres, c.highest, c.light);
  const PixelQuad pixel = PixelAt(buffer, kAxisX, kAxisY);
  EXPECT_EQ(pixel.red, c.expected.red);
  EXPECT_EQ(pixel.green, c.expected.green);
  EXPECT_EQ(pixel.blue, c.expected.blue);
  // The cast leaves this byte alone on a miss, so the black cases also need a buffer that starts
  // out with it zero.
  EXPECT_EQ(pixel.reserved, 0);
}

const Sphere kOrange = MakeSphere({0, 0, 0}, 100, 255, 132, 0);
constexpr PixelQuad kBlack{0, 0, 0, 0};

// The scenes of the ray test's and the shading's edges, which the fast cast
// is held to as well, among cases of the plain cast's own.
std::vector<PixelCase> AxisPixelCases() {
  // The camera is at z = -600 and kOrange's radius is 100, so the hit is at (0, 0, -100) with
  // normal (0, 0, -1). From there the light at (100, 100, -400) lies along (100, 100, -300), of
  // length 331.66: 300 / 331.66 = 0.904534, which takes 255 to 231 and 132 to 119. Expected pixels
  // list blue first.
  std::vector<PixelCase> cases = {
      {"LightInFrontKeepsTheColour", {kOrange}, 0, {0, 0, -400}, kCameraPosition, {0, 132, 255, 0}},
      // The cosine is 0.904534.
      {"LightAtAnAngleScales", {kOrange}, 0, {100, 100, -400}, kCameraPosition, {0, 119, 231, 0}},
      {"LightBehindIsBlack", {kOrange}, 0, {0, 0, 400}, kCameraPosition, kBlack},
      // Sphere 1 would be hit nearer (450) but sphere 0 (650) comes first.
      {"FirstInIndexOrderNotNearest",
       {MakeSphere({0, 0, 100}, 50, 255, 0, 0), MakeSphere({0, 0, -100}, 50, 0, 255, 0)},
       1,
       {0, 0, -600},
       kCameraPosition,
       {0, 0, 255, 0}},
      // Sphere 0 is hit on its dark side; the lit sphere behind it never shows.
      {"DarkSideHitEndsTheSearch",
       {MakeSphere({0, 0, -100}, 50, 255, 0, 0), MakeSphere({0, 0, 400}, 50, 0, 255, 0)},
       1,
       {0, 0, 200},
       kCameraPosition,
       kBlack},
  };
  for (const EdgeScene& e : kEdgeScenes)
    cases.push_back(
        {e.name, {e.spheres.begin(), e.spheres.end()}, e.highest, e.light, e.origin, e.axisPixel});
  cases.push_back(
      {"HighestIndexMinusOneTestsNone", {kOrange}, -1, {0, 0, -400}, kCameraPosition, kBlack});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(, AxisPixel, testing::ValuesIn(AxisPixelCases()),
                         [](const testing::TestParamInfo<PixelCase>& p) { return p.param.name; });

// A channel times the cosine, rounded to the nearest byte, halves to even.
TEST(Shade, ChannelsRoundToTheNearestByteHalvesToEven) {
  struct Case {
    std::uint8_t channel;
    float cosine;
    std::uint8_t expected;
  };
  // 33 x 0.5 = 16.5 goes to the even 16, and 255 x 0.5 = 127.5 to 128. 255 x 1.0019 = 255.48 still
  // rounds to 255: a cosine slightly over 1 must not carry the byte past its range.
  const Case cases[] = {
      {33, 0.5f, 16},    {255, 0.5f, 128}, {37, 0.5f, 18},      {1, 0.5f, 0},    {3, 0.5f, 2},
      {10, 0.25f, 2},    {14, 0.25f, 4},   {255, 0.25f, 64},    {51, 0.25f, 13}, {200, 0.0025f, 0},
      {200, 0.0026f, 1}, {255, 1.0f, 255}, {255, 1.0019f, 255}, {7, 0.0f, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(int(ScaleChannel(c.channel, c.cosine)), int(c.expected))
        << int(c.channel) << " x " << c.cosine;
}

TEST(Intersect, ReportsHitsAsMinusOneAndMissesAsZero) {
  const Ray axis{kCameraPosition, {0, 0, 1}};
  const HitResult hit = IntersectSphere(axis, kOrange);
  EXPECT_EQ(hit.hit, -1);
  EXPECT_EQ(hit.distance, 500.0f);
  const HitResult miss = IntersectSphere(axis, MakeSphere({500, 0, 0}, 10, 0, 0, 0));
  EXPECT_EQ(miss.hit, 0);
  EXPECT_EQ(miss.distance, 0.0f);
  const HitResult inside =
      IntersectSphere({kOrigin, {0, 0, 1}}, MakeSphere({0, 0, 10}, 50, 0, 0, 0));
  // The near crossing, 10 - 50 = -40, is reported although it lies behind the origin.
  EXPECT_EQ(inside.distance, -40.0f);
}

TEST(Cast, MissesKeepTheReservedByteAndTheRestIsNeverWritten) {
  PixelBuffer buffer = PictureSizedBuffer();
  // The values are markers: an untouched pixel still sums to 21 (3 x 7), and 0xAB shows whether
  // the reserved byte was written.
  for (PixelQuad& p : buffer.pixels) p = {7, 7, 7, 0xAB};
  SphereTable spheres{kOrange, kNone, kNone};
  Ray camera{kCameraPosition, {}};
  CastFramePlain(SharedRayTable(), camera, buffer, spheres, 0, {0, 0, -400});

  const PixelQuad hit = PixelAt(buffer, kAxisX, kAxisY);
  EXPECT_EQ(hit.reserved, 0);
  const PixelQuad miss = PixelAt(buffer, RenderWindow::kLeft, RenderWindow::kBottom);
  EXPECT_EQ(miss.blue, 0);
  EXPECT_EQ(miss.green, 0);
  EXPECT_EQ(miss.red, 0);
  EXPECT_EQ(miss.reserved, 0xAB);
  for (std::int32_t y = 0; y < buffer.height; ++y) {
    for (std::int32_t x = 0; x < buffer.width; ++x) {
      const bool inside = x >= RenderWindow::kLeft && x <= RenderWindow::kRight &&
                          y >= RenderWindow::kBottom && y <= RenderWindow::kTop;
      if (inside) continue;
      const PixelQuad p = PixelAt(buffer, x, y);
      ASSERT_EQ(p.blue + p.green + p.red, 21) << x << "," << y;
    }
  }
  // The camera keeps the last pixel's direction; its origin never moves.
  const Vector3& last = SharedRayTable().directions[350 * 640 + 400];
  // At 640 entries a row, the index above is row 350, column 400.
  EXPECT_EQ(camera.direction.x, last.x);
  EXPECT_EQ(camera.origin.z, -600.0f);
}

}  // namespace
