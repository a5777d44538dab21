#include "platform/qt/XServerAnswer.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

namespace {

// The X server's local socket, in the abstract namespace first, as libxcb
// looks for it, then in the file system.
int ConnectLocal(int number) {
  for (const bool abstract : {true, false}) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    char* path = address.sun_path + (abstract ? 1 : 0);
    const int length =
        std::snprintf(path, sizeof address.sun_path - 1, "/tmp/.X11-unix/X%d", number);
    if (length <= 0) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) +
                                             (abstract ? 1u : 0u) + static_cast<unsigned>(length));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), size) == 0) return fd;
    ::close(fd);
  }
  return -1;
}

int ConnectOverTcp(const char* host, int number) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(6000 + number);
  if (::getaddrinfo(host, port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (const addrinfo* at = found; at != nullptr && fd < 0; at = at->ai_next) {
    fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
    if (fd >= 0 && ::connect(fd, at->ai_addr, at->ai_addrlen) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  return fd;
}

int Connect(const char* display) {
  char* host = nullptr;
  int number = 0;
  if (xcb_parse_display(display, &host, &number, nullptr) == 0) return -1;
  const bool local = host[0] == '\0' || std::strcmp(host, "unix") == 0;
  // A path for a host (launchd's sockets) is no socket of ours to guess at.
  const int fd = local ? ConnectLocal(number) : host[0] == '/' ? -1 : ConnectOverTcp(host, number);
  std::free(host);
  return fd;
}

// Reads up to `size` bytes within `seconds`; how many, or -1 where nothing
// came in time.
long ReadSome(int fd, unsigned char* to, std::size_t size, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::size_t got = 0;
  while (got < size) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd waiting{fd, POLLIN, 0};
    const int ready = left.count() > 0 ? ::poll(&waiting, 1, static_cast<int>(left.count())) : 0;
    // The start deadline's ticks interrupt the wait, and do not lengthen it.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return got > 0 ? static_cast<long>(got) : -1;
    const ssize_t read = ::read(fd, to + got, size - got);
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) break;
    got += static_cast<std::size_t>(read);
  }
  return static_cast<long>(got);
}

unsigned Card16(const unsigned char* at) { return at[0] | unsigned(at[1]) << 8; }

}  // namespace

XServerAnswer AskTheXServer(const char* display, int seconds) {
  XServerAnswer answer;
  if (display == nullptr) return answer;
  const int fd = Connect(display);
  if (fd < 0) return answer;
  // Least significant byte first, protocol 11.0, no authority.
  const unsigned char request[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  unsigned char reply[8 + 32] = {};
  long got = -1;
  if (::send(fd, request, sizeof request, MSG_NOSIGNAL) == sizeof request)
    got = ReadSome(fd, reply, 8, seconds);
  // 0 failed, 1 success, 2 authenticate; each at least 8 bytes.
  const unsigned status = reply[0];
  if (got == 0) {
    answer.kind = XServerAnswer::kClosed;
  } else if (got > 0 && (got < 8 || status > 2)) {
    answer.kind = XServerAnswer::kNotX;
  } else if (got == 8 && status != 2 && Card16(reply + 2) != 11) {
    answer = {XServerAnswer::kOtherVersion, int(Card16(reply + 2)), int(Card16(reply + 4))};
  } else if (got == 8 && status == 1) {
    // The setup's fixed part is 8 units long, and names one screen or more.
    const unsigned units = Card16(reply + 6);
    const long fixed = units >= 8 ? ReadSome(fd, reply + 8, 32, seconds) : 0;
    if (units < 8 || (fixed == 32 && reply[8 + 20] == 0)) answer.kind = XServerAnswer::kBrokenReply;
  }
  ::close(fd);
  return answer;
}

}  // namespace platform
