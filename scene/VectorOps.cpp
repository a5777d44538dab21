/*
 * Brings a vector to unit length in place, then checks the arithmetic for float faults.
 */
#include "scene/VectorOps.h"

#include <cmath>

#include "platform/FloatFaults.h"

void VecNormalize(Vector3& v) {
  // In double the squares cannot overflow: even 3e38 squared is only about 9e76.
  const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
  const float inverse = float(1.0 / length);
  v.x = float(double(inverse) * v.x);
  v.y = float(double(inverse) * v.y);
  v.z = float(double(inverse) * v.z);
  platform::CheckFloatFaults();
}
