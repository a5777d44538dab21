#include "tools/OutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace tool {

namespace {

// Writes everything to `fd`, through short writes and interruptions; false
// with errno set on failure.
bool WriteAll(int fd, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      // A reader that has gone ends the writer quietly, as it ends the
      // standard tools, even where SIGPIPE was ignored.
      if (errno == EPIPE) {
        ::signal(SIGPIPE, SIG_DFL);
        ::raise(SIGPIPE);
      }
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

// Follows symbolic links at the end of `path`: the file a link names is the
// one written, the link itself stays.
std::string FinalName(const std::string& path) {
  std::string name = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat link {};
    if (::lstat(name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return name;
    char target[PATH_MAX];
    const ssize_t length = ::readlink(name.c_str(), target, sizeof target - 1);
    if (length <= 0) return name;
    const std::string to(target, static_cast<std::size_t>(length));
    const std::size_t slash = name.rfind('/');
    if (to.front() == '/' || slash == std::string::npos) {
      name = to;
    } else {
      name.resize(slash + 1);
      name += to;
    }
  }
  return name;
}

// The name with its folder made absolute, for comparing names of files that
// do not exist yet.
std::string AbsoluteName(const std::string& path) {
  std::string name = FinalName(path);
  const std::size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr) return name;
  std::string absolute(resolved);
  absolute += '/';
  absolute += slash == std::string::npos ? name : name.substr(slash + 1);
  return absolute;
}

}  // namespace

bool SameOutput(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  const bool aExists =
      IsStandardOutput(a) ? ::fstat(STDOUT_FILENO, &first) == 0 : ::stat(a.c_str(), &first) == 0;
  const bool bExists =
      IsStandardOutput(b) ? ::fstat(STDOUT_FILENO, &second) == 0 : ::stat(b.c_str(), &second) == 0;
  if (aExists && bExists) {
    // Anything written to /dev/null or the like is not lost to the other.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino &&
           !S_ISCHR(first.st_mode);
  }
  if (aExists || bExists) return false;
  return AbsoluteName(a) == AbsoluteName(b);
}

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::string WriteWholeFile(const std::string& path, std::span<const std::byte> bytes) {
  if (IsStandardOutput(path)) return WriteInPlace(STDOUT_FILENO, bytes, false);

  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return Reason(errno);
    return WriteInPlace(fd, bytes, true);
  }

  // Made beside the file itself, so that renaming it into place replaces
  // that file and not a link to it.
  const std::string target = FinalName(path);
  std::string temporary = target + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return Reason(errno);
  // mkstemp makes the file private; give it the mode a new file would get.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  std::string problem = WriteInPlace(fd, bytes, true);
  if (problem.empty() && ::rename(temporary.c_str(), target.c_str()) != 0) problem = Reason(errno);
  if (!problem.empty()) ::unlink(temporary.c_str());
  return problem;
}

}  // namespace tool
