#pragma once

#include <string>

// A private directory (mode 0700) in the test build's own tree, so that even
// a killed test leaves nothing in /tmp; removed, with whatever the programs
// under test put there, when it goes.

namespace testing_support {

class ScratchDir {
 public:
  // `prefix` names it: "<build dir>/<prefix>-XXXXXX".
  explicit ScratchDir(const char* prefix);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace testing_support
