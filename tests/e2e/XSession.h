#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <QImage>
#include <QMargins>
#include <QRect>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A real X server for end-to-end tests: Xvfb on a free display, optionally
// with a small window manager, started by the test and stopped with it; and
// what a test needs to do with the program's window there.

namespace testing_support {

using WindowId = unsigned long;

// The same file, not one made since under its name: a file system may give a
// new file the number of one just removed, so the change time counts too.
bool SameFile(const struct stat& now, const struct stat& before);

struct ServerOptions {
  std::string screen = "1280x1024x24";
  bool windowManager = true;
};

class XSession {
 public:
  explicit XSession(const ServerOptions& options = {});
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // ":N", for the DISPLAY of the programs under test.
  const std::string& Display() const { return display_; }
  pid_t ServerPid() const { return server_; }
  pid_t ManagerPid() const { return manager_; }
  // Kills the X server at once, as a crash would.
  void KillServer();

  // A top-level client window of process `pid`, once it is mapped; with a
  // title, the topmost of that title (a dialog stands above its window).
  std::optional<WindowId> WaitForWindow(pid_t pid, std::chrono::milliseconds deadline,
                                        const char* title = nullptr);
  std::string Title(WindowId window);
  // The rate the window's caption shows once frames are counted; -1 if none
  // is shown by the deadline.
  int WaitForRate(WindowId window, std::chrono::milliseconds deadline);
  // The client area in root coordinates.
  QRect ClientRect(WindowId window);
  QSize ScreenSize();
  // The size hints the window gives the window manager: min and max size.
  std::pair<QSize, QSize> SizeHints(WindowId window);
  // Asks the window manager to close the window, as its close box does.
  void RequestClose(WindowId window);
  // The window manager's frame around the client area: left, right, top, bottom.
  QMargins FrameExtents(WindowId window);
  // What the window manager lets the user do with the window
  // (_NET_WM_ACTION_... names) and the functions and decorations the window
  // asks for in its Motif hints (0 where it gives none).
  std::vector<std::string> AllowedActions(WindowId window);
  struct MotifHints {
    unsigned long functions = 0;
    unsigned long decorations = 0;
  };
  MotifHints Motif(WindowId window);
  // Asks for a new client size, as a user's drag of the frame's edge would,
  // and to maximise the window, as the maximise box would.
  void RequestResize(WindowId window, QSize size);
  void RequestMaximise(WindowId window);
  // What any client can do without the window manager: tell the window it
  // has another size (a synthetic ConfigureNotify), or resize it (which,
  // where a window manager runs, becomes a request to it).
  void TellSize(WindowId window, QSize size);
  void Resize(WindowId window, QSize size);

  // Every window below the root that a client made (one with a title or a
  // pid): id, pid, title, map state and place; for a failing test's message.
  std::string DescribeWindows();

  // Lays a plain white window over `area` of the screen, above every other,
  // and takes it away again: what it covered must then be painted anew.
  void CoverAndUncover(QRect area);

  // What the window shows now, its client area.
  QImage Grab(WindowId window);

  // Synthetic input through the XTEST extension, in root coordinates.
  void MoveTo(QPoint at);
  void Button(bool press, unsigned int button = 1);
  void Click(QPoint at, unsigned int button = 1);
  void Key(const char* keysym);
  void Sync();

 private:
  struct Connection;
  std::string display_;
  pid_t server_ = -1;
  pid_t manager_ = -1;
  std::unique_ptr<Connection> x_;
};

// The rate a caption "GlowOrbs :: <n>fps" shows, n a whole number without
// leading zeros; -1 for any other caption.
int RateInCaption(const std::string& caption);

class Child;
// What a failing end-to-end test prints: how the program stands or ended, its
// stderr, and the windows on the display.
std::string WhatHappened(XSession& session, Child& program);

// A private runtime directory for Qt (XDG_RUNTIME_DIR), made once per run
// and removed at its end.
const std::string& PrivateRuntimeDir();

// The environment for a program under test on this session's display.
std::vector<std::string> DisplayEnvironment(const XSession& session);

}  // namespace testing_support
