#pragma once

#include <gtest/gtest.h>
#include <hwy/highway.h>
#include <hwy/targets.h>
#include <hwy/tests/hwy_gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Highway's per-target fixture, over every instruction set the vector code
// was built for: one test for each, named after it. A CPU that lacks one
// skips its test, saying so, so that every CPU, native or emulated, lists the
// same tests and a run on one CPU cannot pass over another's in silence.
namespace testing_support {

// Best first, as the dispatch ranks them.
inline std::vector<std::int64_t> TargetsBuilt() {
  std::vector<std::int64_t> targets;
  for (std::int64_t rest = HWY_TARGETS; rest != 0; rest &= rest - 1)
    targets.push_back(rest & -rest);
  return targets;
}

class EveryTargetBuilt : public hwy::TestWithParamTarget {
 protected:
  void SetUp() override {
    if ((hwy::SupportedTargets() & GetParam()) == 0)
      GTEST_SKIP() << "this CPU does not run " << hwy::TargetName(GetParam());
    hwy::TestWithParamTarget::SetUp();
  }
  void TearDown() override {
    if (!IsSkipped()) hwy::TestWithParamTarget::TearDown();
  }
};

}  // namespace testing_support

// Instantiates `suite`, derived from EveryTargetBuilt, as Vector/<suite>.<test>/<SET>.
#define GLOW_INSTANTIATE_FOR_EVERY_TARGET_BUILT(suite)                                          \
  INSTANTIATE_TEST_SUITE_P(Vector, suite, testing::ValuesIn(::testing_support::TargetsBuilt()), \
                           ::hwy::TestParamTargetName)
