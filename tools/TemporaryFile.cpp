#include "tools/TemporaryFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

namespace tool {

namespace {

// The signals whose default action ends the process and that someone may send
// to stop a run; SIGKILL cannot be caught.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU};

// The temporary a signal handler removes: plain data, set only with the
// ending signals blocked.
volatile sig_atomic_t g_pending = 0;
int g_pendingFolder = -1;
char g_pendingName[NAME_MAX + 1];
struct sigaction g_previous[std::size(kEndingSignals)];

// Only what is safe in a signal handler: the temporary goes, then the signal
// takes its default course once this handler returns.
void RemoveAndEnd(int signal) {
  const int saved = errno;
  if (g_pending != 0) ::unlinkat(g_pendingFolder, g_pendingName, 0);
  g_pending = 0;
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  ::sigemptyset(&byDefault.sa_mask);
  ::sigaction(signal, &byDefault, nullptr);
  ::raise(signal);
  errno = saved;
}

sigset_t EndingSignals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int signal : kEndingSignals) ::sigaddset(&set, signal);
  return set;
}

// The handlers go in with the name recorded, and out with it cleared, while
// the signals are blocked: no signal sees a file that is not yet, or no
// longer, ours to remove.
void Watch(int folder, const std::string& name) {
  g_pendingFolder = folder;
  std::memcpy(g_pendingName, name.c_str(), name.size() + 1);
  g_pending = 1;
  struct sigaction handler {};
  handler.sa_handler = RemoveAndEnd;
  handler.sa_flags = SA_RESTART;
  handler.sa_mask = EndingSignals();
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    ::sigaction(kEndingSignals[i], nullptr, &g_previous[i]);
    // What the caller ignores (nohup, a background job) stays ignored.
    if (g_previous[i].sa_handler != SIG_IGN) ::sigaction(kEndingSignals[i], &handler, nullptr);
  }
}

void Unwatch() {
  g_pending = 0;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
    ::sigaction(kEndingSignals[i], &g_previous[i], nullptr);
}

class SignalsBlocked {
 public:
  SignalsBlocked() {
    const sigset_t set = EndingSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, &before_);
  }
  ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t before_{};
};

// Six letters or digits, different on each call.
std::string Suffix() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    static unsigned counter = 0;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long mixed = static_cast<unsigned long long>(now.tv_nsec) ^
                               (static_cast<unsigned long long>(::getpid()) << 20) ^ ++counter;
    for (unsigned char& byte : random) {
      mixed = mixed * 6364136223846793005ULL + 1442695040888963407ULL;
      byte = static_cast<unsigned char>(mixed >> 56);
    }
  }
  std::string suffix = ".";
  for (const unsigned char byte : random) suffix += kLetters[byte % (sizeof kLetters - 1)];
  return suffix;
}

// `base` cut so that it and the suffix fit in a name of the folder, at a
// character's start where the name is UTF-8.
std::string Stem(int folder, const std::string& base, std::size_t suffixLength) {
  long longest = ::fpathconf(folder, _PC_NAME_MAX);
  if (longest <= 0 || longest > NAME_MAX) longest = NAME_MAX;
  const auto room = static_cast<std::size_t>(longest) - suffixLength;
  std::size_t length = base.size() < room ? base.size() : room;
  while (length > 0 && length < base.size() &&
         (static_cast<unsigned char>(base[length]) & 0xc0u) == 0x80u)
    --length;
  return base.substr(0, length);
}

}  // namespace

int MakeTemporaryFile(int folder, const std::string& base, mode_t mode, TemporaryFile* made) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string suffix = Suffix();
    std::string name = Stem(folder, base, suffix.size()) + suffix;
    const SignalsBlocked blocked;
    const int fd =
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    Watch(folder, name);
    // Moved, not copied: no allocation that could fail with the file made.
    made->folder = folder;
    made->fd = fd;
    made->name = std::move(name);
    return 0;
  }
  return EEXIST;
}

int RenameTemporaryFile(TemporaryFile& file, const std::string& base) {
  const SignalsBlocked blocked;
  int error = 0;
  if (::renameat(file.folder, file.name.c_str(), file.folder, base.c_str()) != 0) {
    error = errno;
    ::unlinkat(file.folder, file.name.c_str(), 0);
  }
  Unwatch();
  return error;
}

void DiscardTemporaryFile(TemporaryFile& file) {
  const SignalsBlocked blocked;
  ::unlinkat(file.folder, file.name.c_str(), 0);
  Unwatch();
}

}  // namespace tool
