#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/Process.h"

// A program run as a user runs it from a terminal: a pseudo-terminal is the
// controlling terminal of a shell that starts the program, and its standard
// streams; what reached the terminal is caught whole.

namespace testing_support {

struct TerminalRun {
  ExitStatus status;
  std::string shown;       // every byte written to the terminal
  bool modesKept = false;  // its settings afterwards as they were before
};

// Runs `/bin/sh -c '<prelude> "$0"'` on a new terminal, in the environment
// Run gives (with `env`), as the user `uid`:`gid` where they are not -1.
TerminalRun RunOnTerminal(const std::string& program, const std::vector<std::string>& env,
                          const std::string& prelude, uid_t uid, gid_t gid,
                          std::chrono::milliseconds deadline = std::chrono::seconds(60));

}  // namespace testing_support
