#pragma once

#include <cstdint>

// How the frames so far were cast: by the fast cast, and on which of the
// instruction sets it was built for, or by the plain one. The program reads
// no options, so this is how its test build shows which path it takes.
struct CastRecord {
  std::int64_t fastFrames = 0;
  std::int64_t plainFrames = 0;
  std::int64_t lastFastTarget = 0;  // a Highway target bit, 0 before the first fast frame
};

const CastRecord& CastsSoFar();
void RecordFastCast(std::int64_t target);
void RecordPlainCast();

// The name of a Highway target bit ("AVX2", "NEON", ...).
const char* CastTargetName(std::int64_t target);
