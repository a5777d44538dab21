#pragma once

#include <sys/types.h>

#include <QImage>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ScratchDir.h"

// A private headless Wayland compositor for end-to-end tests: weston with a
// screen in memory, in a runtime directory of its own, started by the test
// and stopped with it; and what a test can learn from it about the program's
// window. Other clients cannot read a window's title, so the compositor logs
// the protocol and the titles are read from there.

namespace testing_support {

struct CompositorOptions {
  int width = 1024;
  int height = 768;
};

// Whether weston is installed, on the PATH.
bool WestonInstalled();

class WaylandSession {
 public:
  explicit WaylandSession(const CompositorOptions& options = {});
  ~WaylandSession();
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;

  // The socket's name, for WAYLAND_DISPLAY, in the directory for
  // XDG_RUNTIME_DIR.
  const std::string& Socket() const { return socket_; }
  const std::string& RuntimeDir() const { return runtime_.Path(); }
  pid_t ServerPid() const { return server_; }
  // Kills the compositor at once, as a crash would.
  void KillServer();

  // Every title a client gave a window, in order.
  std::vector<std::string> Titles() const;
  // The rates the titles showed so far.
  std::vector<int> Rates() const;
  // Waits until `count` titles showed a rate; returns the rates seen.
  std::vector<int> WaitForRates(std::size_t count, std::chrono::milliseconds deadline) const;

  // The whole screen now, through the compositor's screenshot interface; a
  // null image if it cannot be taken.
  QImage Screenshot();

  // The compositor's log but for the protocol lines, for a failing test.
  std::string Log() const;

 private:
  ScratchDir runtime_;
  std::string socket_ = "glow-wayland";
  pid_t server_ = -1;
};

// The environment for a program under test on this compositor, with no X
// display to fall back on.
std::vector<std::string> WaylandEnvironment(const WaylandSession& session);

// Where `part` lies whole in `image`, pixel for pixel; (-1, -1) if nowhere.
QPoint Find(const QImage& image, const QImage& part);

}  // namespace testing_support
