#include "tests/support/ScratchDir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace testing_support {

ScratchDir::ScratchDir(const char* prefix) {
  std::string name = std::string(GLOW_SCRATCH_DIR "/") + prefix + "-XXXXXX";
  if (mkdtemp(name.data()) == nullptr)
    throw std::runtime_error("cannot make a private directory in " GLOW_SCRATCH_DIR);
  path_ = name;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace testing_support
