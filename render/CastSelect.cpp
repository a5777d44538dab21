#include "render/CastFrame.h"

void CastFrame(const RayTable& table, Ray& camera, PixelBuffer& buffer, const SphereTable& spheres,
               std::int16_t highest, const Vector3& light) {
  CastFramePlain(table, camera, buffer, spheres, highest, light);
}
