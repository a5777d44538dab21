/*
 * Moves the spheres by turning each centre about the world origin once per frame. OrbitStep gets a
 * turn from the sphere's index alone and has RotateSphere overwrite the centre with the result.
 * The turn is the same in every frame, so the motion lives entirely in the stored centres, and
 * setting one afresh restarts its orbit from there.
 */
#include "scene/Orbit.h"

#include <cmath>

#include "platform/Checked.h"
#include "platform/FloatFaults.h"
#include "scene/BuiltInScene.h"

using platform::CheckedAdd;
using platform::CheckedMul;

OrbitTurn OrbitAngles(std::int32_t index) {
  platform::ClearFloatFaults();
  // Index 1 gives base 10 and turns of about -0.054, -0.054 and -0.100; index 0 gives a = 0, so
  // that sphere never turns about x.
  const std::int32_t base = CheckedMul(std::int32_t{10}, index);
  const OrbitTurn turn{
      float(0.1 * std::sin(double(base))),
      float(0.1 * std::sin(double(CheckedAdd(base, std::int32_t{2})))),
      float(0.1 * std::sin(double(CheckedAdd(base, std::int32_t{1})))),
  };
  platform::CheckFloatFaults();
  return turn;
}

void RotateSphere(Sphere& sphere, float a, float b, float c) {
  platform::ClearFloatFaults();
  // The factors are rounded to float, so a pair such as cb, sb is not exactly
  // of length 1 and the orbits drift slowly over long runs; that is the motion.
  const float ca = float(std::cos(double(a)));
  const float sa = float(std::sin(double(a)));
  const float cb = float(std::cos(double(b)));
  const float sb = float(std::sin(double(b)));
  const float cc = float(std::cos(double(c)));
  const float sc = float(std::sin(double(c)));

  Vector3& centre = sphere.centre;
  const float x = centre.x;
  const float y = centre.y;
  const float z = centre.z;

  // y1 and z1 both need the old y and z, so neither may replace its source before the other is
  // worked out. A quarter turn takes (0, 1, 0) to about (0, 0, 1).
  const float y1 = float(double(ca) * y - double(sa) * z);
  const float z1 = float(double(ca) * z + double(sa) * y);

  centre.z = float(double(cb) * z1 - double(sb) * x);
  // Takes z1, not the centre.z just stored, which is already turned about y.
  const float x1 = float(double(cb) * x + double(sb) * z1);

  centre.x = float(double(cc) * x1 - double(sc) * y1);
  centre.y = float(double(cc) * y1 + double(sc) * x1);
  platform::CheckFloatFaults();
}

void OrbitStep(SphereTable& spheres) {
  for (std::int32_t i = 0; i <= kLastSphereIndex; ++i) {
    const OrbitTurn turn = OrbitAngles(i);
    platform::CheckIndex(i, std::tuple_size_v<SphereTable>);
    RotateSphere(spheres[static_cast<std::size_t>(i)], turn.a, turn.b, turn.c);
  }
}
