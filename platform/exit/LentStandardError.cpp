/*
 * Swaps descriptor 2 for a memory file and keeps a duplicate of the real one, to which reports go
 * until GiveBack restores it; the captured text stays readable until destruction.
 */
#include "platform/exit/LentStandardError.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/exit/Report.h"

namespace platform {

LentStandardError::LentStandardError(const char* name) {
  memory_ = memfd_create(name, MFD_CLOEXEC);
  if (memory_ < 0) return;
  // At 3 or above, so the copy cannot take a closed standard stream's number.
  saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_ < 0 || dup2(memory_, STDERR_FILENO) < 0) {
    if (saved_ >= 0) close(saved_);
    saved_ = -1;
    close(memory_);
    memory_ = -1;
    return;
  }
  SetReportDescriptor(saved_);
}

LentStandardError::~LentStandardError() {
  GiveBack();
  if (memory_ >= 0) close(memory_);
}

void LentStandardError::GiveBack() {
  if (saved_ < 0) return;
  dup2(saved_, STDERR_FILENO);
  // Reports leave the copy before it is closed, so none goes to a closed descriptor.
  SetReportDescriptor(-1);
  close(saved_);
  saved_ = -1;
}

std::string LentStandardError::Text() const {
  std::string text;
  if (memory_ < 0) return text;
  char block[4096];
  for (off_t at = 0; text.size() < 65536;) {
    // Reading by position leaves alone the offset shared with descriptor 2, where writes continue.
    const ssize_t got = pread(memory_, block, sizeof block, at);
    if (got <= 0) break;
    text.append(block, static_cast<std::size_t>(got));
    at += got;
  }
  return text;
}

std::size_t LentStandardError::ReadStart(char* text, std::size_t size) const {
  const ssize_t got = memory_ >= 0 ? pread(memory_, text, size, 0) : -1;
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

}  // namespace platform
