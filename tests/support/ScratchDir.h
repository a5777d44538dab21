#pragma once

#include <string>

// A private directory (mode 0700) in the test build's own tree, so that even
// a killed test leaves nothing in /tmp; removed, with whatever the programs
// under test put there, when it goes, also where a test stopped before it
// could undo a mode of its own.

namespace testing_support {

class ScratchDir {
 public:
  enum class Access {
    kPrivate,        // 0700
    kOthersMayEnter  // 0755: for a test that runs a program as another user there
  };

  // `prefix` names it: "<build dir>/<prefix>-XXXXXX".
  explicit ScratchDir(const char* prefix, Access access = Access::kPrivate);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace testing_support
