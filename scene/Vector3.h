#pragma once

// A point, a direction or a surface normal in world units. x grows to the
// right on the screen, y upwards, z away from the viewer.
struct Vector3 {
  float x;
  float y;
  float z;
};

// A half-line; wherever the renderer uses one, `direction` has unit length.
struct Ray {
  Vector3 origin;
  Vector3 direction;
};
