// glow-signal-in-write SIGNAL BYTES PROGRAM [ARGS...]
//
// Runs PROGRAM and sends it SIGNAL while it is inside its first write() of
// BYTES bytes or more, held there by a seccomp listener: an interruption part
// way through writing a file, at the same point on every run. Where PROGRAM
// ignores the signal, the write is let go on. Ends as PROGRAM ended: its
// status, or killed by its signal. Status 125 and a line if the listener
// cannot be set up (an emulator, a kernel without it).

#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr unsigned kArch = AUDIT_ARCH_I386;
#elif defined(__s390x__)
constexpr unsigned kArch = AUDIT_ARCH_S390X;
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned kArch = AUDIT_ARCH_PPC64LE;
#else
constexpr unsigned kArch = 0;
#endif

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "glow-signal-in-write: %s: %s\n", what, std::strerror(errno));
  std::exit(125);
}

// write() with a count of at least `bytes` waits for the listener.
int InstallListener(unsigned bytes) {
  constexpr unsigned kCount = offsetof(seccomp_data, args) + 2 * sizeof(__u64);
  constexpr unsigned kLow = std::endian::native == std::endian::little ? kCount : kCount + 4;
  constexpr unsigned kHigh = std::endian::native == std::endian::little ? kCount + 4 : kCount;
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 0, 6),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 0, 4),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kHigh),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kLow),
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, bytes, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
  };
  sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  if (kArch == 0) {
    errno = ENOSYS;
    return -1;
  }
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  return static_cast<int>(
      ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter));
}

// One byte with room for one descriptor beside it.
struct DescriptorMessage {
  char data = 0;
  iovec part{&data, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  DescriptorMessage() {
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
  }
  DescriptorMessage(const DescriptorMessage&) = delete;
  DescriptorMessage& operator=(const DescriptorMessage&) = delete;
};

void SendDescriptor(int socket, int fd) {
  DescriptorMessage sent;
  cmsghdr* header = CMSG_FIRSTHDR(&sent.message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  ::sendmsg(socket, &sent.message, 0);
}

// The descriptor, or -1 where the child sent none (it could not make one).
int ReceiveDescriptor(int socket) {
  DescriptorMessage received;
  if (::recvmsg(socket, &received.message, 0) <= 0) return -1;
  cmsghdr* header = CMSG_FIRSTHDR(&received.message);
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -1;
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
  return fd;
}

// Ends as the child did, if it has ended.
void EndAsChildEnded(pid_t child) {
  int raw = 0;
  if (::waitpid(child, &raw, WNOHANG) != child) return;
  if (WIFSIGNALED(raw)) {
    ::signal(WTERMSIG(raw), SIG_DFL);
    ::kill(::getpid(), WTERMSIG(raw));
  }
  std::exit(WIFEXITED(raw) ? WEXITSTATUS(raw) : 1);
}

// Whether `child` ignores `signal`, as its status in /proc says.
bool Ignores(pid_t child, int signal) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(child));
  FILE* status = std::fopen(path, "r");
  if (status == nullptr) return false;
  char line[256];
  unsigned long long ignored = 0;
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::sscanf(line, "SigIgn: %llx", &ignored) == 1) break;
  std::fclose(status);
  return (ignored >> (signal - 1)) & 1u;
}

// Lets every held write go on until the program ends.
[[noreturn]] void LetGo(int listener, pid_t child) {
  for (;;) {
    EndAsChildEnded(child);
    pollfd ready{listener, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0 || (ready.revents & POLLIN) == 0) continue;
    seccomp_notif held{};
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &held) != 0) continue;
    seccomp_notif_resp answer{};
    answer.id = held.id;
    answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: glow-signal-in-write SIGNAL BYTES PROGRAM [ARGS...]\n");
    return 2;
  }
  const int signal = std::atoi(argv[1]);
  const auto bytes = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) Fail("socketpair");
  const pid_t child = ::fork();
  if (child < 0) Fail("fork");
  if (child == 0) {
    ::close(sockets[0]);
    const int listener = InstallListener(bytes);
    if (listener < 0) {
      std::fprintf(stderr, "glow-signal-in-write: cannot hold writes: %s\n", std::strerror(errno));
      ::_exit(125);
    }
    SendDescriptor(sockets[1], listener);
    ::close(listener);
    ::close(sockets[1]);
    ::execvp(argv[3], argv + 3);
    std::fprintf(stderr, "glow-signal-in-write: cannot run %s: %s\n", argv[3],
                 std::strerror(errno));
    ::_exit(127);
  }
  ::close(sockets[1]);
  const int listener = ReceiveDescriptor(sockets[0]);
  ::close(sockets[0]);
  if (listener < 0) LetGo(-1, child);

  // The first write held: the signal arrives inside it.
  pollfd ready{listener, POLLIN, 0};
  for (;;) {
    if (int raw = 0; ::waitpid(child, &raw, WNOHANG) == child) {
      std::fprintf(stderr, "glow-signal-in-write: the program ended before such a write\n");
      return 124;
    }
    if (::poll(&ready, 1, 50) > 0 && (ready.revents & POLLIN) != 0) break;
  }
  ::kill(child, signal);
  // Ended by it, or, ignored, the write goes on.
  if (Ignores(child, signal)) LetGo(listener, child);
  for (int waited = 0; waited < 100; ++waited) {
    EndAsChildEnded(child);
    ::usleep(50'000);
  }
  LetGo(listener, child);
}
