#pragma once

#include <concepts>
#include <cstdint>
#include <limits>

#include "platform/exit/RunTimeError.h"

// Integer arithmetic and indexing that raise the run-time error instead of
// wrapping or reading out of bounds. Done in 64 bits and range-checked, which
// is exact for the 16- and 32-bit integers the program uses.

namespace platform {

template <std::signed_integral T>
requires(sizeof(T) <= 4) constexpr T CheckedNarrow(std::int64_t wide) {
  if (wide < std::numeric_limits<T>::min() || wide > std::numeric_limits<T>::max()) [[unlikely]]
    RaiseRunTimeError(RunTimeFault::IntegerOverflow);
  return static_cast<T>(wide);
}

template <std::signed_integral T>
constexpr T CheckedAdd(T a, T b) {
  return CheckedNarrow<T>(std::int64_t{a} + std::int64_t{b});
}

template <std::signed_integral T>
constexpr T CheckedMul(T a, T b) {
  return CheckedNarrow<T>(std::int64_t{a} * std::int64_t{b});
}

template <std::signed_integral T>
constexpr T CheckedNeg(T a) {
  return CheckedNarrow<T>(-std::int64_t{a});
}

// Tests 0 <= index < size before an element is touched.
constexpr void CheckIndex(std::int64_t index, std::int64_t size) {
  if (index < 0 || index >= size) [[unlikely]]
    RaiseRunTimeError(RunTimeFault::IndexOutOfBounds);
}

}  // namespace platform
