#pragma once

// The window as designed, in pixels of its client area: where each control
// stands (left, top, width, height) and how far the scroll bars move the
// light. The command-line renderer draws on a drawing area of the picture's
// size, with the same range for the light.

namespace design {

struct Rectangle {
  int left;
  int top;
  int width;
  int height;
};

inline constexpr int kClientWidth = 492;
inline constexpr int kClientHeight = 459;

inline constexpr Rectangle kPicture{3, 1, 464, 435};
inline constexpr Rectangle kVerticalBar{476, 4, 14, 438};
inline constexpr Rectangle kHorizontalBar{2, 444, 471, 14};

// The drawing area, and so the pixel buffer.
inline constexpr int kPictureWidth = kPicture.width;
inline constexpr int kPictureHeight = kPicture.height;

// Both bars run from -kLightRange to kLightRange.
inline constexpr int kLightRange = 600;

}  // namespace design
