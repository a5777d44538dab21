/*
 * Keeps one tally for the whole process, changed only by the two record functions; its plain
 * counters need calls from one thread at a time.
 */
#include "render/CastRecord.h"

#include <hwy/targets.h>

namespace {
CastRecord g_record;
}  // namespace

const CastRecord& CastsSoFar() { return g_record; }

void RecordFastCast(std::int64_t target) {
  ++g_record.fastFrames;
  g_record.lastFastTarget = target;
}

void RecordPlainCast() { ++g_record.plainFrames; }

const char* CastTargetName(std::int64_t target) { return hwy::TargetName(target); }
