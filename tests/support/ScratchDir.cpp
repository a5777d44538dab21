#include "tests/support/ScratchDir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

namespace testing_support {

ScratchDir::ScratchDir(const char* prefix, Access access) {
  std::string name = std::string(GLOW_SCRATCH_DIR "/") + prefix + "-XXXXXX";
  if (mkdtemp(name.data()) == nullptr)
    throw std::runtime_error("cannot make a private directory in " GLOW_SCRATCH_DIR);
  path_ = name;
  if (access == Access::kOthersMayEnter && chmod(path_.c_str(), 0755) != 0)
    throw std::runtime_error("cannot open " + path_ + " to other users");
}

ScratchDir::~ScratchDir() {
  namespace fs = std::filesystem;
  std::error_code ignored;
  // A folder a test left unwritable or unsearchable is opened first: only
  // root could remove it as it is. Each folder is opened before it is entered.
  chmod(path_.c_str(), 0700);
  for (auto at = fs::recursive_directory_iterator(path_, ignored);
       at != fs::recursive_directory_iterator(); at.increment(ignored)) {
    if (at->is_directory(ignored) && !at->is_symlink(ignored)) chmod(at->path().c_str(), 0700);
  }
  fs::remove_all(path_, ignored);
}

}  // namespace testing_support
