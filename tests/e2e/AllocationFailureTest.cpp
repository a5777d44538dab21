#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/AllocationCounter.h"
#include "tests/e2e/XSession.h"
#include "tests/support/Build.h"
#include "tests/support/Process.h"
#include "tests/support/ScratchDir.h"

// The real program (with the fault probe, which ends it as its 20th frame
// begins) made to fail one allocation, the N-th of its process, by
// FailNthAllocation: whichever it is, in a library's initialiser before main,
// while the window system starts or in the first frames, the run either
// goes on as if nothing had happened or ends in one line of ours with
// status 1, saying "out of memory": never a crash, a hang, another's words
// or a wrong cause.

namespace {

using namespace std::chrono_literals;
using testing_support::AllocationCounter;
using testing_support::Child;
using testing_support::DisplayEnvironment;
using testing_support::XSession;

const std::string kProbe = GLOW_PROBE_PATH;
const std::string kFailNth = GLOW_FAIL_ALLOCATION_PATH;

// The counter file a run shares with the test.
class Counter {
 public:
  explicit Counter(const std::string& path) : path_(path) {}
  void Reset() {
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0) << path_;
    const AllocationCounter zero{};
    EXPECT_EQ(::write(fd, &zero, sizeof zero), static_cast<ssize_t>(sizeof zero));
    ::close(fd);
  }
  AllocationCounter Read() const {
    AllocationCounter counter{};
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      EXPECT_EQ(::read(fd, &counter, sizeof counter), static_cast<ssize_t>(sizeof counter));
      ::close(fd);
    }
    return counter;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

struct Outcome {
  std::string status;
  std::string err;
  AllocationCounter counter;
};

// One run failing the `failAt`-th allocation (none for 0). A report made once
// the window is up comes with a dialog, which is answered by closing it.
Outcome RunFailing(XSession& x, Counter& counter, std::uint64_t failAt,
                   const char* end = "end-at-frame-20") {
  counter.Reset();
  auto environment = DisplayEnvironment(x);
  environment.insert(environment.end(),
                     {std::string("GLOWORBS_PROBE_FAULT=") + end, "LD_PRELOAD=" + kFailNth,
                      "GLOW_FAIL_ALLOCATION=" + std::to_string(failAt),
                      "GLOW_ALLOCATION_COUNTER=" + counter.Path()});
  Child program(kProbe, {}, environment);
  testing_support::HangWatch watch(program.Pid());
  while (program.Running() && !watch.Stuck()) {
    if (program.Err().empty()) {
      usleep(20'000);
      continue;
    }
    if (const auto dialog = x.WaitForWindow(program.Pid(), 50ms, "GlowOrbs"))
      x.RequestClose(*dialog);
  }
  const auto status = program.WaitUnlessStuck(&watch);
  return {testing_support::DescribeStatus(status), program.Err(), counter.Read()};
}

// The allocations to fail, from 1 to `count`: as many chosen at random in
// equal parts of the range as in parts that grow by a constant factor, so
// that the few before main and in the libraries' start are tried as often as
// the many of the window's. `strata` 0: every one.
std::vector<std::uint64_t> Chosen(std::uint64_t count, int strata, unsigned seed) {
  std::vector<std::uint64_t> chosen;
  if (strata == 0) {
    for (std::uint64_t n = 1; n <= count; ++n) chosen.push_back(n);
    return chosen;
  }
  std::mt19937_64 random(seed);
  std::set<std::uint64_t> picked;
  const auto pick = [&](double from, double to) {
    const auto low = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(from));
    const auto high = std::max(low, std::min(count, static_cast<std::uint64_t>(to)));
    picked.insert(std::uniform_int_distribution<std::uint64_t>(low, high)(random));
  };
  const int half = std::max(1, strata / 2);
  const double factor = std::pow(static_cast<double>(count), 1.0 / half);
  for (int part = 0; part < half; ++part) {
    pick(std::pow(factor, part), std::pow(factor, part + 1));
    pick(static_cast<double>(count) * part / half + 1,
         static_cast<double>(count) * (part + 1) / half);
  }
  chosen.assign(picked.begin(), picked.end());
  return chosen;
}

// GLOWORBS_ALLOCATION_SWEEP: the number of parts to choose from, over the
// start and 20 frames ("all": every allocation); unset, 24 there and 24 of
// the fewer before main. GLOWORBS_ALLOCATION_SEED: the choice's seed.
const char* SweepAsked() {
  const char* asked = std::getenv("GLOWORBS_ALLOCATION_SWEEP");
  return asked != nullptr && *asked != '\0' ? asked : nullptr;
}

int StrataAsked() {
  const char* asked = SweepAsked();
  if (asked == nullptr) return 24;
  if (std::string(asked) == "all") return 0;
  return std::max(2, std::atoi(asked));
}

unsigned SeedAsked() {
  const char* asked = std::getenv("GLOWORBS_ALLOCATION_SEED");
  return asked != nullptr && *asked != '\0' ? static_cast<unsigned>(std::strtoul(asked, nullptr, 0))
                                            : std::random_device{}();
}

TEST(AllocationFailures, EachEndsInTheLineOrIsSurvived) {
  if (kSanitizedBuild) GTEST_SKIP() << "a sanitizer's allocator is the one that counts";
  if (testing_support::Emulated())
    GTEST_SKIP() << "under emulation the allocations would be the emulator's";
  XSession x;
  const testing_support::ScratchDir scratch("allocation-sweep");
  Counter counter(scratch.Path() + "/counter");
  const unsigned seed = SeedAsked();

  // The libraries' initialisers, where a failure ends the run before any
  // window: a few hundred, as many tried as of the thousands of the window
  // system's start and the frames.
  std::vector<const char*> ends = {"end-at-frame-20"};
  if (SweepAsked() == nullptr) ends.insert(ends.begin(), "end-at-main");
  std::map<std::string, int> outcomes;
  for (const char* const end : ends) {
    const Outcome whole = RunFailing(x, counter, 0, end);
    ASSERT_EQ(whole.status, "exited with status 0") << whole.err;
    ASSERT_EQ(whole.err, "");
    const std::uint64_t count = whole.counter.count;
    ASSERT_GT(count, 100u) << "the allocations were not counted";

    const auto chosen = Chosen(count, StrataAsked(), seed);
    std::printf("%zu of the %llu allocations %s, seed %u (GLOWORBS_ALLOCATION_SEED)\n",
                chosen.size(), static_cast<unsigned long long>(count),
                std::string_view(end) == "end-at-main" ? "before main" : "of a start and 20 frames",
                seed);
    for (const std::uint64_t failAt : chosen) {
      SCOPED_TRACE(testing::Message() << "GLOW_FAIL_ALLOCATION=" << failAt << " of " << count);
      const Outcome run = RunFailing(x, counter, failAt, end);
      const bool failed = run.counter.failed == failAt;
      if (run.status == "exited with status 0") {
        EXPECT_EQ(run.err, "");
        ++outcomes[failed ? "survived" : "not reached"];
        continue;
      }
      ++outcomes["ended"];
      EXPECT_EQ(run.status, "exited with status 1") << run.err;
      EXPECT_TRUE(testing_support::OneLineOfOurs(run.err, "GlowOrbs: ")) << run.err;
      if (failed) {
        EXPECT_NE(run.err.find("out of memory"), std::string::npos) << run.err;
      }
    }
  }
  for (const auto& [outcome, runs] : outcomes) std::printf("%s: %d\n", outcome.c_str(), runs);
}

// With the window up, what a library does with the null pointer of a failed
// allocation: crashes on it, gives up, fails an assertion (and says so on
// stderr), or ends the process itself.
TEST(AllocationFailures, WhatALibraryDoesNextEndsOutOfMemory) {
  if (kSanitizedBuild) GTEST_SKIP() << "a sanitizer reports the crash itself";
  for (const char* fault : {"crash-after-failed-allocation", "abort-after-failed-allocation",
                            "assert-after-failed-allocation", "exit-after-failed-allocation"}) {
    SCOPED_TRACE(fault);
    const auto result = testing_support::RunUnlessStuck(
        kProbe, {},
        {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + testing_support::PrivateRuntimeDir(),
         std::string("GLOWORBS_PROBE_FAULT=") + fault});
    EXPECT_EQ(testing_support::DescribeStatus(result.status), "exited with status 1");
    EXPECT_EQ(result.err, "GlowOrbs: run-time error: out of memory\n");
  }
}

}  // namespace
