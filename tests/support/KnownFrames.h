#pragma once

#include <array>
#include <cstdint>
#include <optional>

// The pictures themselves, byte for byte, as this program made them on
// x86-64: a build for any other CPU, and the fast cast on any instruction
// set, must give the very same bytes. Frames and lights are spread over the
// orbits and the bars' range.
struct KnownFrame {
  int frames;
  // Where the bars move the light after set-up; none leaves it where set-up
  // puts it.
  std::optional<std::array<int, 2>> light;
  // A 64-bit FNV-1a digest of the frame loop's buffer in memory, if checked.
  std::optional<std::uint64_t> buffer;
  // SHA-256, in hex, of the renderer's buffer and picture files, if rendered.
  const char* raw;
  const char* png;
};

inline constexpr KnownFrame kKnownFrames[] = {
    {1, std::nullopt, 0xddcefe140e1f1950, nullptr, nullptr},
    {1, std::array{0, 0}, std::nullopt,
     "462c801ed9e1dc8bb97e49b7ac26ca45719bf3efa90260d69c570de863f45519",
     "9a25984158429c017c6e6311e80001082da5c3ff02aff40fec3a21560010d2c6"},
    {57, std::array{-600, 600}, 0x0f01189561eaee0d,
     "47eb1dcc0cc14fa88c8ce381dabfe903c13d42c1a3bc5b57d6a0b9b6d6851d82",
     "daf243e48f6f32b2386f3dce7de1869db4173fe0ee18a46559c29f80bc0d6bd6"},
    {150, std::array{600, -600}, 0xe739589b9c0353e5,
     "689438d67d01ea5e33ea3ab29aafc7e4f72fa725d7420a04fa6b605a37ad19ed",
     "0a3ed07e09d19cd814ffb60b7ea4d9fd541c5c2e7bb6404b27b26105157ec066"},
    {200, std::array{123, -45}, 0x58ab580ffb41b491,
     "50fbc11a0e00893a1e785242db7bb3447e9d300ec8c5a51e3f4f2fe01869e6e9",
     "4e97c77b49cb64f696a56c8a3fd7a41b8e4cb1f20bbc8bfd71ec03a22ba9f278"},
    {1000, std::nullopt, 0x77c40cc321e1816e, nullptr, nullptr},
};
