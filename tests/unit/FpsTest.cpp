#include <gtest/gtest.h>

#include <vector>

#include "app/mdlFPS.h"
#include "platform/TickCount.h"
#include "tests/support/ModuleState.h"

namespace {

// The clock hands out these readings, one per call.
std::vector<std::uint32_t> g_readings;
std::size_t g_taken = 0;
std::uint32_t ScriptedTicks() {
  return g_taken < g_readings.size() ? g_readings[g_taken++] : 0xDEADu;
}

struct Call {
  std::vector<std::uint32_t> readings;  // what the clock gives during this call
  std::int32_t rate;                    // what the call returns
};

struct Script {
  const char* name;
  std::vector<Call> calls;
};

void PrintTo(const Script& s, std::ostream* out) { *out << s.name; }

// The counter from the program's start, on the scripted clock.
template <class Base>
class OnScriptedTicks : public ModuleStateAtStart<Base> {
 protected:
  OnScriptedTicks() { platform::SetTickSource(&ScriptedTicks); }
  ~OnScriptedTicks() override { platform::SetTickSource(nullptr); }
};

class FrameRate : public OnScriptedTicks<testing::TestWithParam<Script>> {};
class FrameRateCount : public OnScriptedTicks<testing::Test> {};

// Each call reads the clock once, and a second time when it ends an interval.
TEST_P(FrameRate, FollowsTheScript) {
  int index = 0;
  for (const Call& call : GetParam().calls) {
    SCOPED_TRACE(index++);
    g_readings = call.readings;
    g_taken = 0;
    EXPECT_EQ(FramesPerSecond(), call.rate);
    EXPECT_EQ(g_taken, call.readings.size());
    if (call.readings.size() == 2) {
      EXPECT_EQ(mdlFPS::LastTick, call.readings[1]);
      EXPECT_EQ(mdlFPS::FrameCount, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    , FrameRate,
    testing::Values(
        Script{"FirstCallAfterASecondShowsOne", {{{5000, 5003}, 1}, {{5500}, 1}}},
        Script{"FirstSecondShowsZero", {{{999}, 0}, {{999}, 0}, {{1000, 1000}, 3}}},
        Script{"ExactlyASecondEndsTheInterval",
               {{{2000, 2000}, 1}, {{2999}, 1}, {{3000, 3001}, 2}, {{4000}, 2}, {{4001, 4001}, 2}}},
        Script{"AFrameEvery1500msShowsOne",
               {{{1500, 1500}, 1}, {{3000, 3000}, 1}, {{4500, 4500}, 1}}},
        Script{"AFrameEvery600msShowsTwo",
               {{{1000, 1000}, 1}, {{1600}, 1}, {{2200, 2200}, 2}, {{2800}, 2}, {{3400, 3400}, 2}}},
        Script{"IntervalOverTheWrapIsASecond",
               {{{4294967000u, 4294967295u}, 1}, {{998}, 1}, {{999, 999}, 2}}}),
    [](const testing::TestParamInfo<Script>& p) { return p.param.name; });

// More frames than a 16-bit counter holds are counted, not an overflow.
TEST_F(FrameRateCount, CountsPastSixteenBits) {
  g_readings.assign(1, 5000);
  g_readings.push_back(5000);
  g_readings.insert(g_readings.end(), 40'000, 5500);
  g_readings.push_back(6000);
  g_readings.push_back(6000);
  g_taken = 0;
  for (int frame = 0; frame < 40'001; ++frame) ASSERT_EQ(FramesPerSecond(), 1);
  EXPECT_EQ(FramesPerSecond(), 40'001);
}

TEST(FrameRateCaption, JoinsPrefixRateAndUnit) {
  EXPECT_EQ(FrameRateCaption(57), "GlowOrbs :: 57fps");
  EXPECT_EQ(FrameRateCaption(0), "GlowOrbs :: 0fps");
  EXPECT_EQ(FrameRateCaption(40001), "GlowOrbs :: 40001fps");
}

TEST(TickCount, RealClockNeverRunsBackwards) {
  std::uint32_t last = platform::GetTickCount();
  for (int i = 0; i < 100000; ++i) {
    const std::uint32_t now = platform::GetTickCount();
    ASSERT_LT(now - last, 1000u);  // unsigned: a step backwards would be huge
    last = now;
  }
}

}  // namespace
