#pragma once

#include <cstdint>

#include "app/WindowDesign.h"
#include "render/PixelBuffer.h"
#include "render/RayTable.h"
#include "scene/Sphere.h"

// The ray table is the same for every test; building it once keeps them fast.
inline const RayTable& SharedRayTable() {
  static const RayTable table = BuildRayTable();
  return table;
}

// A black buffer of the drawing area's size.
inline PixelBuffer PictureSizedBuffer() {
  return CreatePixelBuffer(design::kPictureWidth, design::kPictureHeight);
}

// Pixel (320, 240) looks straight down the camera's axis, (0, 0, 1) exactly.
inline constexpr std::int32_t kAxisX = 320;
inline constexpr std::int32_t kAxisY = 240;

inline constexpr Sphere MakeSphere(Vector3 centre, float radius, std::uint8_t red,
                                   std::uint8_t green, std::uint8_t blue) {
  return Sphere{centre, radius, red, green, blue};
}
