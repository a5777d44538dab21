// The servers the tests start end with the test, however it ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/e2e/XSession.h"
#include "tests/support/Process.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Child;
using testing_support::SameFile;
using testing_support::XSession;

constexpr const char* kHold = "GLOW_TEST_HOLD_SESSIONS";

// Gone, or only a zombie that nobody reaped yet.
bool Gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto end = line.rfind(')');
  return end != std::string::npos && line.size() > end + 2 && line[end + 2] == 'Z';
}

bool GoneWithin(pid_t pid, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!Gone(pid)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::string ThisProgram() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "";
}

// A copy of this test program makes the sessions, says what it started and
// waits; it is ended by each of the signals a user or ctest's timeout would
// send, and what it started must end with it.
TEST(Sessions, ServersEndWithATestThatIsKilled) {
  if (std::getenv(kHold) != nullptr) {
    XSession x;
    std::fprintf(stderr, "started %d %d %s\n", x.ServerPid(), x.ManagerPid(), x.Display().c_str());
    std::this_thread::sleep_for(60s);
    return;
  }
  for (const int signal : {SIGKILL, SIGTERM, SIGINT}) {
    SCOPED_TRACE(testing::Message() << "signal " << signal);
    // A cross build's copy runs under the emulator too, which keeps its pid.
    std::vector<std::string> command = {ThisProgram(),
                                        "--gtest_filter=Sessions.ServersEndWithATestThatIsKilled"};
    const std::vector<std::string> emulator = testing_support::Emulator();
    command.insert(command.begin(), emulator.begin(), emulator.end());
    Child held(command.front(), {command.begin() + 1, command.end()}, {std::string(kHold) + "=1"});
    std::string said;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while ((said = held.Err()).find('\n') == std::string::npos && held.Running() &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(10ms);
    pid_t server = -1, manager = -1;
    char display[32] = "";
    ASSERT_EQ(std::sscanf(said.c_str(), "started %d %d %31s", &server, &manager, display), 3)
        << held.Describe();
    // Xvfb takes its socket with it. Another test's server may take the
    // same display number as soon as it is free, so the socket left is the
    // one this server made.
    const std::string socket = std::string("/tmp/.X11-unix/X") + (display + 1);
    struct stat made {};
    ASSERT_EQ(stat(socket.c_str(), &made), 0) << socket << " was never made";
    held.Signal(signal);
    const auto status = held.Wait(5s);
    EXPECT_TRUE(status.signalled) << testing_support::DescribeStatus(status);
    const bool serverGone = GoneWithin(server, 5s);
    EXPECT_TRUE(serverGone) << "Xvfb outlived the test";
    EXPECT_TRUE(GoneWithin(manager, 5s)) << "openbox outlived the test";
    const auto socketLeft = [&] {
      struct stat now {};
      return stat(socket.c_str(), &now) == 0 && SameFile(now, made);
    };
    if (serverGone) {
      EXPECT_FALSE(socketLeft()) << socket << " is left";
    }
    for (const pid_t pid : {server, manager})
      if (!Gone(pid)) kill(pid, SIGKILL);
    if (socketLeft()) unlink(socket.c_str());
  }
}

}  // namespace
