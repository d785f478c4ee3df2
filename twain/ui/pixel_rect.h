// A rectangle of whole pixels: left and top inside, right and bottom
// outside (as the system's RECT).
#pragma once
#include <cstdint>

struct PixelRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const noexcept { return right - left; }
  int32_t Height() const noexcept { return bottom - top; }
  bool Contains(int32_t x, int32_t y) const noexcept { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const PixelRect& o) const noexcept {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

// Truncation of a pixel coordinate that saturates far beyond any screen: a
// value from damaged data (not a number, or huge) gives no undefined
// conversion and no overflow in the sums that follow.
inline int32_t TruncPixels(float v) noexcept {
  constexpr float kFar = 1 << 28;
  if (!(v == v)) return 0;
  if (v > kFar) return static_cast<int32_t>(kFar);
  if (v < -kFar) return -static_cast<int32_t>(kFar);
  return static_cast<int32_t>(v);
}
