#include "tools/OutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/exit/StandardStreams.h"
#include "tools/TemporaryFile.h"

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

// Writes `bytes` to `fd` through to its close; 0 or the errno of the failure.
int WriteThrough(int fd, std::span<const std::byte> bytes, bool closeIt) {
  int error = WriteAll(fd, bytes) ? 0 : errno;
  // A regular file or a device may only report a failure on fsync or close;
  // pipes and terminals cannot be synced, which is no failure.
  if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) error = errno;
  if (closeIt && ::close(fd) != 0 && error == 0) error = errno;
  return error;
}

// A device, a pipe or standard output: there is no other name to write under.
std::string WriteInPlace(int fd, std::span<const std::byte> bytes, bool closeIt) {
  const int error = WriteThrough(fd, bytes, closeIt);
  return error == 0 ? std::string() : Reason(error);
}

// What a symbolic link at the end of `name` points to, as a name; nothing
// where it is not a link.
std::optional<std::string> LinkTarget(const std::string& name) {
  struct stat link {};
  if (::lstat(name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return std::nullopt;
  char target[PATH_MAX];
  const ssize_t length = ::readlink(name.c_str(), target, sizeof target - 1);
  if (length <= 0) return std::nullopt;
  const std::string to(target, static_cast<std::size_t>(length));
  const std::size_t slash = name.rfind('/');
  if (to.front() == '/' || slash == std::string::npos) return to;
  return name.substr(0, slash + 1) + to;
}

// Follows symbolic links at the end of `path`: the file a link names is the
// one written, the link itself stays.
std::string FinalName(const std::string& path) {
  std::string name = path;
  for (int hops = 0; hops < 40; ++hops) {
    auto next = LinkTarget(name);
    if (!next) break;
    name = std::move(*next);
  }
  return name;
}

// Whether `name` is one of this process's descriptors 0 to 2 as /proc shows
// them (/proc/self/fd/1, reached also as /dev/fd/1), one that the caller left
// closed.
bool ClosedStreamName(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (base.size() != 1 || base[0] < '0' || base[0] > '2' ||
      !platform::StandardStreamWasClosed(base[0] - '0'))
    return false;
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : name.substr(0, slash);
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr) return false;
  const std::string at(resolved);
  const std::string own = "/proc/" + std::to_string(::getpid());
  return at == own + "/fd" || (at.starts_with(own + "/task/") && at.ends_with("/fd"));
}

// Whether `path`, through its links (/dev/stdout), names a standard stream
// the caller left closed: the shell's `>` would find no such file there, not
// the /dev/null that stands in for it.
bool ThroughAClosedStream(const std::string& path) {
  std::string name = path;
  for (int hops = 0; hops < 40; ++hops) {
    if (ClosedStreamName(name)) return true;
    auto next = LinkTarget(name);
    if (!next) break;
    name = std::move(*next);
  }
  return false;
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

// The folder a name's file is in, opened for the *at calls, and the file's
// name within it, through links.
struct Place {
  int folder = -1;
  std::string base;
  std::string name;  // the whole, links followed
};

int OpenPlace(const std::string& path, Place* place) {
  place->name = FinalName(path);
  const std::string& target = place->name;
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  place->base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (place->base.empty()) return EISDIR;
  // O_PATH: a folder the user may write in but not list is no obstacle.
  place->folder = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return place->folder < 0 ? errno : 0;
}

void ClosePlace(Place& place) {
  if (place.folder >= 0) ::close(place.folder);
  place.folder = -1;
}

// Where the folder takes no new name (not writable, sticky, /proc) the file
// is written where it is, as the shell's `>` writes it.
bool FolderRefusesName(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ENOENT ||
         error == EINVAL || error == EOPNOTSUPP || error == EBUSY || error == EXDEV;
}

// Emptied and written as the shell's `>` does: a failure part way leaves a
// part.
std::string WriteOver(const std::string& path, std::span<const std::byte> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return Reason(errno);
  return WriteInPlace(fd, bytes, true);
}

// Written whole under a temporary name, then renamed into place. Returns the
// reason of a failure, and in `renameError` that of the rename.
std::string WriteAndRename(const Place& place, TemporaryFile& temporary,
                           std::span<const std::byte> bytes, int* renameError) {
  *renameError = 0;
  // Removed before the reason is put in words, which may find no memory.
  if (const int error = WriteThrough(temporary.fd, bytes, true); error != 0) {
    DiscardTemporaryFile(temporary);
    return Reason(error);
  }
  *renameError = RenameTemporaryFile(temporary, place.base);
  return *renameError == 0 ? std::string() : Reason(*renameError);
}

std::string WriteNewFile(const std::string& path, std::span<const std::byte> bytes) {
  Place place;
  if (const int error = OpenPlace(path, &place); error != 0) return Reason(error);
  TemporaryFile temporary;
  // The mode the shell's `>` would create it with.
  std::string problem;
  if (const int error = MakeTemporaryFile(place.folder, place.base, 0666, &temporary); error != 0) {
    problem = Reason(error);
  } else {
    int renameError = 0;
    problem = WriteAndRename(place, temporary, bytes, &renameError);
  }
  ClosePlace(place);
  return problem;
}

// The access list and the user's own extended attributes of the file `from`
// go to `to`, where they can be read and set; the system's labels are the
// system's to give. On the stack: the temporary exists meanwhile.
void CopyAttributes(const char* from, int to) {
  char names[4096];
  const ssize_t length = ::llistxattr(from, names, sizeof names);
  for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    const char* name = names + at;
    if (std::strncmp(name, "user.", 5) != 0 && std::strcmp(name, "system.posix_acl_access") != 0)
      continue;
    char value[4096];
    const ssize_t size = ::lgetxattr(from, name, value, sizeof value);
    if (size >= 0) ::fsetxattr(to, name, value, static_cast<std::size_t>(size), 0);
  }
}

// An existing regular file `existing` under `path`, which the user may write.
std::string ReplaceFile(const std::string& path, const struct stat& existing,
                        std::span<const std::byte> bytes) {
  Place place;
  struct stat named {};
  // Replaced only where its name is the file opened, which a name through
  // /proc/self/fd need not be (a deleted file, another mount namespace's), and
  // where it has no other name, which would go on showing the old picture.
  if (existing.st_nlink > 1 || OpenPlace(path, &place) != 0 ||
      ::fstatat(place.folder, place.base.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      named.st_dev != existing.st_dev || named.st_ino != existing.st_ino) {
    ClosePlace(place);
    return WriteOver(path, bytes);
  }
  TemporaryFile temporary;
  if (const int error = MakeTemporaryFile(place.folder, place.base, 0600, &temporary); error != 0) {
    ClosePlace(place);
    return FolderRefusesName(error) ? WriteOver(path, bytes) : Reason(error);
  }
  // The file keeps its owner and group where the user may give them, then
  // its mode, which a change of owner would clear of its set-id bits.
  struct stat made {};
  if (::fstat(temporary.fd, &made) == 0 &&
      (made.st_uid != existing.st_uid || made.st_gid != existing.st_gid) &&
      ::fchown(temporary.fd, existing.st_uid, existing.st_gid) != 0 &&
      ::fchown(temporary.fd, static_cast<uid_t>(-1), existing.st_gid) != 0) {
    // Neither is the user's to give: the new file is theirs.
  }
  ::fchmod(temporary.fd, existing.st_mode & 07777);
  CopyAttributes(place.name.c_str(), temporary.fd);
  int renameError = 0;
  std::string problem = WriteAndRename(place, temporary, bytes, &renameError);
  ClosePlace(place);
  // A sticky folder keeps others' files from being replaced, not written.
  if (renameError != 0 && FolderRefusesName(renameError)) return WriteOver(path, bytes);
  return problem;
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
  // A name that ends in a slash can only be a folder's, which the shell's
  // `>` would not write either.
  if (path.ends_with('/')) return Reason(EISDIR);
  if (ThroughAClosedStream(path)) return Reason(ENOENT);

  // Opened as the shell's `>` opens it, less the creating and the emptying:
  // what it refuses, for whatever reason, is refused here with that reason.
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) return WriteNewFile(path, bytes);
  // A pipe no one reads yet: wait for a reader, as the shell does.
  if (fd < 0 && errno == ENXIO) fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Reason(errno);
  struct stat existing {};
  if (::fstat(fd, &existing) != 0 || !S_ISREG(existing.st_mode)) {
    // A device, a pipe or a terminal is written as the stream it is.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return WriteInPlace(fd, bytes, true);
  }
  ::close(fd);
  // The shell opens with O_CREAT, which in a sticky folder may refuse a file
  // that opens without it (fs.protected_regular).
  fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return Reason(errno);
  ::close(fd);
  return ReplaceFile(path, existing, bytes);
}

}  // namespace tool
