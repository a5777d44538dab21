/*
 * Starts a private Xvfb, with openbox if asked, and drives and inspects the program's windows
 * there over one Xlib connection. The constructor works in a fixed order: the server reports its
 * display number, the connection opens, and the window manager must then manage a probe window
 * before a test may map its own. Requests reach the program as messages through the window
 * manager, as XTest input or as direct X calls; most are only flushed, so a test must sync or poll
 * before it looks for their effect. Windows can vanish at any time, so X errors are ignored and
 * the lookups tolerate missing answers. After KillServer the connection is null, and of the calls
 * that need it only DescribeWindows still works.
 */
#include "tests/e2e/XSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/ScratchDir.h"

namespace testing_support {

struct XSession::Connection {
  ::Display* display = nullptr;
};

namespace {

// A survivable X error handler: a window can vanish between two requests.
int IgnoreXErrors(::Display*, XErrorEvent*) { return 0; }

// Starts `command`, looked up on the PATH, and returns its pid at once. A failed exec shows only
// as a child that ends with status 127. `keepFd` is the one descriptor above 2 that the child
// keeps, or -1 for none.
pid_t Launch(const std::vector<std::string>& command, const std::string& display, int keepFd) {
  // Nothing of the caller's desktop: no settings of the user's window
  // manager, no locale; a home that is removed with the test.
  const char* path = std::getenv("PATH");
  std::vector<std::string> environment = {std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
                                          "HOME=" + PrivateRuntimeDir()};
  if (!display.empty()) environment.push_back("DISPLAY=" + display);
  std::vector<char*> argv, envp;
  // execvpe takes pointers to non-const char but does not write through them. They lead into
  // `command` and `environment`, which outlive the exec.
  for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // SIGTERM, so that Xvfb removes its lock file and socket in /tmp.
  const pid_t pid = ForkDyingWithParent(SIGTERM);
  if (pid == 0) {
    // A process group of its own, so that Ctrl+C at the terminal does not reach the server or
    // window manager directly.
    setpgid(0, 0);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    // A copy of another pipe's write end left open here would keep that pipe's reader from seeing
    // its end.
    for (int fd = 3; fd < 256; ++fd)
      if (fd != keepFd) close(fd);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

Atom Intern(::Display* d, const char* name) { return XInternAtom(d, name, False); }

// The first item of a 32-bit property; nothing if the property is absent, empty or of another
// format. A longer property is not an error, since `after` is not looked at.
std::optional<unsigned long> CardinalProperty(::Display* d, Window w, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // A missing property also counts as Success, with `data` left null, so both must be tested.
  if (XGetWindowProperty(d, w, Intern(d, name), 0, 1, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) != Success ||
      data == nullptr)
    return std::nullopt;
  std::optional<unsigned long> value;
  // Xlib hands 32-bit items over as longs, which take 8 bytes on 64-bit Linux; reading through a
  // 32-bit pointer would break the longer properties.
  if (count == 1 && format == 32) value = *reinterpret_cast<unsigned long*>(data);
  XFree(data);
  return value;
}

bool IsMapped(::Display* d, Window w) {
  XWindowAttributes attributes;
  // IsViewable asks more than being mapped: every ancestor must be mapped too, so a client in a
  // frame not yet shown does not count.
  return XGetWindowAttributes(d, w, &attributes) != 0 && attributes.map_state == IsViewable;
}

// Depth-first: with a window manager a client sits inside its frame.
void FindClients(::Display* d, Window under, pid_t pid, std::vector<Window>& found) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // Zero means that the window vanished since it was listed; its branch is skipped and the search
  // goes on.
  if (XQueryTree(d, under, &root, &parent, &children, &count) == 0) return;
  // A window manager sets WM_STATE on the windows it manages. Without one nobody does, so the test
  // for it is dropped, or no window would be found.
  const bool managed =
      CardinalProperty(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK").has_value();
  for (unsigned int i = 0; i < count; ++i) {
    const Window child = children[i];
    const auto owner = CardinalProperty(d, child, "_NET_WM_PID");
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    bool hasState = false;
    if (XGetWindowProperty(d, child, Intern(d, "WM_STATE"), 0, 1, False, AnyPropertyType, &type,
                           &format, &n, &after, &data) == Success &&
        data != nullptr) {
      hasState = type != 0;
      XFree(data);
    }
    // A top-level client: it carries the pid, is mapped and is not one of
    // Qt's hidden helper windows, which have no WM_STATE.
    XWindowAttributes attributes;
    if (owner && *owner == static_cast<unsigned long>(pid) && IsMapped(d, child) &&
        (hasState || !managed) && XGetWindowAttributes(d, child, &attributes) != 0 &&
        attributes.width > 50) {
      found.push_back(child);
    }
    // The children are searched even if this window matched. The server lists siblings from the
    // bottom of the stack up, so `found` holds a window before its descendants and lower siblings
    // before higher ones.
    FindClients(d, child, pid, found);
  }
  if (children != nullptr) XFree(children);
}

// Whether a probe window, mapped now, is taken over by the window manager:
// reparented into a frame and viewable.
bool ProbeIsManaged(::Display* d, std::chrono::milliseconds deadline) {
  const Window root = DefaultRootWindow(d);
  const Window probe = XCreateSimpleWindow(d, root, 0, 0, 8, 8, 0, 0, 0);
  XMapWindow(d, probe);
  XSync(d, False);
  bool managed = false;
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!managed && std::chrono::steady_clock::now() < end) {
    Window rootOut = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, probe, &rootOut, &parent, &children, &count) != 0) {
      if (children != nullptr) XFree(children);
      // A window manager that takes the probe over puts it into a frame, so its parent is no
      // longer the root.
      managed = parent != root && IsMapped(d, probe);
    }
    if (!managed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Destroyed whether managed or not, so that no probe is left on the screen for the next try or
  // the test itself.
  XDestroyWindow(d, probe);
  XSync(d, False);
  return managed;
}

// The window manager announces itself on the root window before it handles
// map requests, and a window mapped in that gap can stay unmapped: it is ready
// only once it has really managed a window. A probe mapped too early may be
// lost the same way, so each probe gets a short time and the next one is tried.
bool WindowManagerReady(::Display* d, std::chrono::milliseconds deadline) {
  // At 500 ms a probe, a deadline of 20 seconds allows about 40 tries. A probe begun just before
  // the end still gets its full time.
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (ProbeIsManaged(d, std::chrono::milliseconds(500))) return true;
  }
  return false;
}

}  // namespace

// The inode number alone is not enough: once a file is deleted, a new one may get the same number.
// The change time tells them apart.
bool SameFile(const struct stat& now, const struct stat& before) {
  return now.st_dev == before.st_dev && now.st_ino == before.st_ino &&
         now.st_ctim.tv_sec == before.st_ctim.tv_sec &&
         now.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
}

XSession::XSession(const ServerOptions& options) : x_(std::make_unique<Connection>()) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  // With -displayfd the server picks a free display number itself, so tests running side by side
  // do not collide. -noreset keeps it from resetting when its last client disconnects.
  server_ = Launch({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                    options.screen, "-nolisten", "tcp", "-noreset"},
                   "", pipeFds[1]);
  // While the parent held this end open, the read below would not see the end of the pipe if Xvfb
  // died.
  close(pipeFds[1]);
  // Its display's number, as a line; the pipe's end (Xvfb ended) or the
  // deadline, without one.
  std::string number;
  bool said = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!said && std::chrono::steady_clock::now() < end) {
    pollfd ready{pipeFds[0], POLLIN, 0};
    // Waits at most 100 ms at a time, so that the deadline is looked at; a time-out or an
    // interrupted call just tries again.
    if (poll(&ready, 1, 100) <= 0) continue;
    char c = 0;
    // Read byte by byte up to the newline: "4", "2", "\n" gives the number 42 and the display
    // ":42". End of file or an error leaves `said` false.
    if (read(pipeFds[0], &c, 1) != 1) break;
    said = c == '\n';
    if (!said) number += c;
  }
  close(pipeFds[0]);
  if (!said || number.empty()) {
    // waitpid returns 0 only while the child still runs. Otherwise it has reaped the child, whose
    // pid may then be reused, so server_ is cleared before Terminate sees it.
    const bool running = waitpid(server_, nullptr, WNOHANG) == 0;
    if (!running) server_ = -1;
    Terminate(server_);
    throw std::runtime_error(running ? "Xvfb gave no display number within 30 seconds"
                                     : "Xvfb did not start (is it installed?)");
  }
  display_ = ":" + number;

  // Set before the first request, because Xlib's default handler ends the process on an error. The
  // handler holds for the whole process, not just this connection.
  XSetErrorHandler(&IgnoreXErrors);
  x_->display = XOpenDisplay(display_.c_str());
  if (x_->display == nullptr) throw std::runtime_error("cannot connect to " + display_);

  if (options.windowManager) {
    // Started only now because it needs the display's number; --sm-disable keeps it from looking
    // for a session manager.
    manager_ = Launch({"openbox", "--sm-disable"}, display_, -1);
    if (!WindowManagerReady(x_->display, std::chrono::seconds(20)))
      throw std::runtime_error("openbox did not start managing windows on " + display_);
  }
}

XSession::~XSession() {
  // The connection is closed while the server still answers, and the window manager ends before
  // the server it is connected to.
  if (x_->display != nullptr && server_ > 0) XCloseDisplay(x_->display);
  Terminate(manager_);
  Terminate(server_);
}

void XSession::KillServer() {
  // What a killed server cannot remove itself, and only that: once it is
  // dead, another test's server may take the number and make its own.
  const std::string number = display_.substr(1);
  const std::string socket = "/tmp/.X11-unix/X" + number;
  struct stat made {};
  // Noted while the server is alive and the socket is surely its own; after the kill there would
  // be nothing to compare with.
  const bool hadSocket = stat(socket.c_str(), &made) == 0;
  kill(server_, SIGKILL);
  waitpid(server_, nullptr, 0);
  struct stat now {};
  // The same file as before the kill is the dead server's own, and the lock file is then taken to
  // be its own too. If another server has replaced the socket, both files stay.
  if (hadSocket && stat(socket.c_str(), &now) == 0 && SameFile(now, made)) {
    unlink(socket.c_str());
    unlink(("/tmp/.X" + number + "-lock").c_str());
  }
  server_ = -1;
  // The connection died with the server; Xlib would end the test on any use.
  x_->display = nullptr;
}

std::optional<WindowId> XSession::WaitForWindow(pid_t pid, std::chrono::milliseconds deadline,
                                                const char* title) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    XSync(x_->display, False);
    std::vector<Window> clients;
    FindClients(x_->display, DefaultRootWindow(x_->display), pid, clients);
    // Without a title the first match wins, an outer window before those inside it. With one the
    // search runs from the back, so that later siblings, higher in the stack, come first.
    if (title == nullptr) {
      if (!clients.empty()) return clients.front();
    } else {
      for (auto w = clients.rbegin(); w != clients.rend(); ++w)
        if (Title(*w) == title) return *w;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

int XSession::WaitForRate(WindowId window, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    // A rate of 0 is waited past, as is a caption without a rate; -1 is returned only at the
    // deadline.
    if (const int rate = RateInCaption(Title(window)); rate > 0) return rate;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

std::string XSession::Title(WindowId window) {
  ::Display* d = x_->display;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // The length is in 32-bit units, so up to 4096 bytes of the title are read. A property that is
  // missing or of another type gives an empty title.
  if (XGetWindowProperty(d, window, Intern(d, "_NET_WM_NAME"), 0, 1024, False,
                         Intern(d, "UTF8_STRING"), &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return title;
}

QRect XSession::ClientRect(WindowId window) {
  ::Display* d = x_->display;
  XWindowAttributes attributes;
  XGetWindowAttributes(d, window, &attributes);
  int x = 0, y = 0;
  Window child = 0;
  // The window's own x and y are relative to its parent, which under a window manager is the
  // frame. Translating its corner (0, 0) to the root gives the place on the screen.
  XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  return {x, y, attributes.width, attributes.height};
}

QSize XSession::ScreenSize() {
  ::Display* d = x_->display;
  return {DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

std::pair<QSize, QSize> XSession::SizeHints(WindowId window) {
  XSizeHints hints{};
  long supplied = 0;
  XGetWMNormalHints(x_->display, window, &hints, &supplied);
  QSize min, max;
  // The flags say which fields the client set. A hint not given leaves an invalid QSize, which
  // compares unequal to any real size.
  if (hints.flags & PMinSize) min = {hints.min_width, hints.min_height};
  if (hints.flags & PMaxSize) max = {hints.max_width, hints.max_height};
  return {min, max};
}

void XSession::RequestClose(WindowId window) {
  ::Display* d = x_->display;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.format = 32;
  if (manager_ > 0) {
    // The window manager's close request, which it passes on as WM_DELETE_WINDOW.
    event.xclient.message_type = Intern(d, "_NET_CLOSE_WINDOW");
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // from a pager or tool, like a user's click
    // The window manager listens on the root window with these masks; sent to the window itself,
    // the request would pass it by.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
  } else {
    // With no window manager to translate the request, the program gets the message it would have
    // been sent. An empty event mask delivers it to the client that created the window.
    event.xclient.message_type = Intern(d, "WM_PROTOCOLS");
    event.xclient.data.l[0] = static_cast<long>(Intern(d, "WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &event);
  }
  XFlush(d);
}

namespace {

// Writes a line for each window with a pid or a title, such as: window 4194311 pid 812 "GlowOrbs"
// viewable 640x480+3+22. Other windows get no line but still add a level of indent, and their
// children are visited.
void DescribeUnder(XSession& session, ::Display* d, Window under, int depth, std::string& out) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(d, under, &root, &parent, &children, &count) == 0) return;
  for (unsigned int i = 0; i < count; ++i) {
    const Window child = children[i];
    const auto owner = CardinalProperty(d, child, "_NET_WM_PID");
    const std::string title = session.Title(child);
    XWindowAttributes a{};
    if ((owner || !title.empty()) && XGetWindowAttributes(d, child, &a) != 0) {
      // In the order of the values of map_state: IsUnmapped is 0, IsUnviewable 1 and IsViewable 2.
      static const char* const states[] = {"unmapped", "unviewable", "viewable"};
      out += std::string(static_cast<std::size_t>(2 * depth), ' ') + "window " +
             std::to_string(child) + " pid " + (owner ? std::to_string(*owner) : "?") + " \"" +
             title + "\" " + states[a.map_state] + " " + std::to_string(a.width) + "x" +
             std::to_string(a.height) + "+" + std::to_string(a.x) + "+" + std::to_string(a.y) +
             "\n";
    }
    DescribeUnder(session, d, child, depth + 1, out);
  }
  if (children != nullptr) XFree(children);
}

}  // namespace

std::string XSession::DescribeWindows() {
  // WhatHappened builds failure messages from this text, so a dead server must give words and not
  // a crash.
  if (x_->display == nullptr) return "(the X server is gone)\n";
  XSync(x_->display, False);
  std::string out;
  DescribeUnder(*this, x_->display, DefaultRootWindow(x_->display), 0, out);
  return out.empty() ? "(no client windows)\n" : out;
}

// Gives 2561 for "GlowOrbs :: 2561fps" and -1 for a caption of any other form.
int RateInCaption(const std::string& caption) {
  static const std::string prefix = "GlowOrbs :: ", suffix = "fps";
  // The prefix has 12 characters and the suffix 3, so a caption needs at least 16. That leaves one
  // digit or more and keeps the length taken below from wrapping around.
  if (caption.size() <= prefix.size() + suffix.size() || caption.rfind(prefix, 0) != 0 ||
      caption.compare(caption.size() - suffix.size(), suffix.size(), suffix) != 0)
    return -1;
  const std::string digits =
      caption.substr(prefix.size(), caption.size() - prefix.size() - suffix.size());
  // Nine digits at most, as 999999999 still fits a 32-bit int and std::stoi cannot throw. "0" is
  // accepted but "060" is not.
  if (digits.size() > 9 || (digits.size() > 1 && digits[0] == '0') ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::stoi(digits);
}

std::string WhatHappened(XSession& session, Child& program) {
  std::string text(1, '\n');
  text += program.Describe();
  text += "\nwindows on ";
  text += session.Display();
  text += ":\n";
  text += session.DescribeWindows();
  return text;
}

namespace {

// A property of 32-bit items, as Xlib hands them over (in longs).
std::vector<unsigned long> LongsProperty(::Display* d, Window w, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  // Reads at most 64 items; a longer property is cut short without a sign.
  if (XGetWindowProperty(d, w, Intern(d, name), 0, 64, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32) {
      const auto* items = reinterpret_cast<unsigned long*>(data);
      values.assign(items, items + count);
    }
    XFree(data);
  }
  return values;
}

void SendToRoot(::Display* d, Window window, const char* message,
                std::initializer_list<long> data) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.format = 32;
  event.xclient.message_type = Intern(d, message);
  int i = 0;
  // A client message holds five longs, so `data` may have no more than five items. Those not given
  // stay 0 from the initialised event.
  for (const long item : data) event.xclient.data.l[i++] = item;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  XFlush(d);
}

}  // namespace

QMargins XSession::FrameExtents(WindowId window) {
  const auto extents = LongsProperty(x_->display, window, "_NET_FRAME_EXTENTS");
  // Without a window manager's frame the property is missing, and the margins are all 0.
  if (extents.size() != 4) return {};
  // The property's order is left, right, top, bottom, but QMargins takes left, top, right, bottom.
  // The items 1, 1, 20, 5 become a top margin of 20 and a bottom one of 5.
  return {int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3])};
}

std::vector<std::string> XSession::AllowedActions(WindowId window) {
  std::vector<std::string> names;
  for (const unsigned long atom : LongsProperty(x_->display, window, "_NET_WM_ALLOWED_ACTIONS")) {
    // An atom the server does not know gives null and is left out; a name returned belongs to the
    // caller and is freed.
    if (char* name = XGetAtomName(x_->display, atom)) {
      names.emplace_back(name);
      XFree(name);
    }
  }
  return names;
}

XSession::MotifHints XSession::Motif(WindowId window) {
  const auto hints = LongsProperty(x_->display, window, "_MOTIF_WM_HINTS");
  MotifHints motif;
  // The first item says which of the others count: bit 0 for the functions, bit 1 for the
  // decorations. A field not flagged keeps its default, whatever the property holds there.
  if (hints.size() >= 3) {
    if (hints[0] & 1) motif.functions = hints[1];
    if (hints[0] & 2) motif.decorations = hints[2];
  }
  return motif;
}

// In the first item, bits 10 and 11 say that width and height are given, and the 2 from bit 12 up
// names a pager as the source. The bits for x and y are clear, so their zeros do not move the
// window.
void XSession::RequestResize(WindowId window, QSize size) {
  // As a pager or the user's drag would: the window manager's move-resize.
  SendToRoot(x_->display, window, "_NET_MOVERESIZE_WINDOW",
             {(1 << 10) | (1 << 11) | (2 << 12), 0, 0, size.width(), size.height()});
}

void XSession::RequestMaximise(WindowId window) {
  ::Display* d = x_->display;
  // The leading 1 adds the states, both directions in one message, and the closing 2 again names a
  // pager as the source.
  SendToRoot(d, window, "_NET_WM_STATE",
             {1, long(Intern(d, "_NET_WM_STATE_MAXIMIZED_VERT")),
              long(Intern(d, "_NET_WM_STATE_MAXIMIZED_HORZ")), 2});
}

// Sends the program a made-up ConfigureNotify and leaves the real window alone, so afterwards the
// size it was told and the size the server holds can differ.
void XSession::TellSize(WindowId window, QSize size) {
  ::Display* d = x_->display;
  XEvent event{};
  event.xconfigure.type = ConfigureNotify;
  event.xconfigure.event = window;
  event.xconfigure.window = window;
  event.xconfigure.width = size.width();
  event.xconfigure.height = size.height();
  XSendEvent(d, window, False, StructureNotifyMask, &event);
  XFlush(d);
}

// Asks the server directly. Under a window manager the server passes the request to it instead,
// and it may refuse or change the size.
void XSession::Resize(WindowId window, QSize size) {
  XResizeWindow(x_->display, window, static_cast<unsigned>(size.width()),
                static_cast<unsigned>(size.height()));
  XFlush(x_->display);
}

void XSession::CoverAndUncover(QRect area) {
  ::Display* d = x_->display;
  XSetWindowAttributes attributes{};
  // Keeps the window manager from framing or moving the cover, so that it lies exactly over
  // `area`.
  attributes.override_redirect = True;
  attributes.background_pixel = WhitePixel(d, DefaultScreen(d));
  const Window cover = XCreateWindow(
      d, DefaultRootWindow(d), area.x(), area.y(), static_cast<unsigned>(area.width()),
      static_cast<unsigned>(area.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
      CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(d, cover);
  XSync(d, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Destroying the cover makes the server send expose events to the windows below. The sync that
  // follows means this has happened on the server when the method returns, but not that the
  // program has repainted.
  XDestroyWindow(d, cover);
  XSync(d, False);
}

QImage XSession::Grab(WindowId window) {
  ::Display* d = x_->display;
  XSync(d, False);
  const QRect area(QPoint(0, 0), ClientRect(window).size());
  // From the window itself: the root's image is undefined where a window of
  // another depth lies.
  XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(area.width()),
                            static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
  QImage picture(area.size(), QImage::Format_RGB32);
  if (image == nullptr) return {};
  // Each channel by the visual's mask, scaled to 8 bits: a screen of 15, 16
  // or 30 bits holds 5, 6 or 10 bits of a channel, one of 24 bits 8.
  auto channel = [](unsigned long pixel, unsigned long mask) -> int {
    if (mask == 0) return 0;
    // The highest value the channel can hold. On a 16-bit screen with red mask 0xF800 the shift is
    // 11 and `most` is 31, so a field of 31 gives 255 and one of 16 gives 16 * 255 / 31 = 131.
    const unsigned long most = mask >> std::countr_zero(mask);
    return static_cast<int>(((pixel & mask) >> std::countr_zero(mask)) * 255 / most);
  };
  for (int y = 0; y < area.height(); ++y) {
    for (int x = 0; x < area.width(); ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      picture.setPixel(x, y,
                       qRgb(channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                            channel(pixel, image->blue_mask)));
    }
  }
  XDestroyImage(image);
  return picture;
}

void XSession::MoveTo(QPoint at) {
  // Screen -1 is the one the pointer is on, and the last argument asks for no delay.
  XTestFakeMotionEvent(x_->display, -1, at.x(), at.y(), 0);
  XFlush(x_->display);
}

void XSession::Button(bool press, unsigned int button) {
  XTestFakeButtonEvent(x_->display, button, press ? True : False, 0);
  XFlush(x_->display);
}

void XSession::Click(QPoint at, unsigned int button) {
  // A button event carries no position of its own; it lands where the pointer is, so the move must
  // come first.
  MoveTo(at);
  Button(true, button);
  Button(false, button);
}

void XSession::Key(const char* keysym) {
  // Only this key is pressed, with no modifier: a keysym that needs Shift, such as "A", arrives as
  // its unshifted key.
  const KeyCode code = XKeysymToKeycode(x_->display, XStringToKeysym(keysym));
  XTestFakeKeyEvent(x_->display, code, True, 0);
  XTestFakeKeyEvent(x_->display, code, False, 0);
  XFlush(x_->display);
}

// Returns once the server has handled all requests sent so far; the program may still have to
// react to them.
void XSession::Sync() { XSync(x_->display, False); }

const std::string& PrivateRuntimeDir() {
  // Made at the first call and shared by every session and program of this test process, so what
  // one leaves there the next one finds. Launch uses it as HOME too.
  static const ScratchDir runtime("glow-runtime");
  return runtime.Path();
}

std::vector<std::string> DisplayEnvironment(const XSession& session) {
  // A private runtime directory keeps Qt from warning about a missing one;
  // where a test takes it away, Qt makes its own below TMPDIR, which is
  // removed with it.
  return {"DISPLAY=" + session.Display(),
          "QT_QPA_PLATFORM=xcb",
          "WAYLAND_DISPLAY=",
          "XDG_RUNTIME_DIR=" + PrivateRuntimeDir(),
          "TMPDIR=" + PrivateRuntimeDir(),
          "QT_SCALE_FACTOR="};
}

}  // namespace testing_support
