#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Writes everything to `fd`, through short writes and interruptions; false
// with errno set on failure.
bool WriteAll(int fd, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

std::string Reason(int error) { return std::strerror(error); }

// A device, a pipe or standard output: there is no other name to write under.
std::string WriteInPlace(int fd, std::span<const std::byte> bytes, bool closeIt) {
  bool ok = WriteAll(fd, bytes);
  int error = ok ? 0 : errno;
  // A regular file or a device may only report a failure on fsync or close;
  // pipes and terminals cannot be synced, which is no failure.
  if (ok && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    ok = false;
    error = errno;
  }
  if (closeIt && ::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  return ok ? std::string() : Reason(error);
}

}  // namespace

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::string WriteWholeFile(const std::string& path, std::span<const std::byte> bytes) {
  if (IsStandardOutput(path)) return WriteInPlace(STDOUT_FILENO, bytes, false);

  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return Reason(errno);
    return WriteInPlace(fd, bytes, true);
  }

  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return Reason(errno);
  // mkstemp makes the file private; give it the mode a new file would get.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  std::string problem = WriteInPlace(fd, bytes, true);
  if (problem.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) problem = Reason(errno);
  if (!problem.empty()) ::unlink(temporary.c_str());
  return problem;
}

}  // namespace platform
