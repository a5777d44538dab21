/*
 * Runs weston with a headless backend in a scratch runtime directory and learns about its clients
 * from two sources, the compositor's log file and its screenshot client. The constructor forks
 * weston and returns only once the socket exists, so a client can connect as soon as the object is
 * built. WaitForRates polls Rates, which filters Titles, and Titles rereads the whole log on each
 * call, so nothing is remembered between calls. The socket name and runtime directory reach
 * weston, the screenshot tool and the program under test alike.
 */
#include "tests/e2e/WaylandSession.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QPoint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/e2e/XSession.h"
#include "tests/support/Process.h"

namespace testing_support {

namespace {

std::string LogPath(const WaylandSession& session) { return session.RuntimeDir() + "/weston.log"; }

// A file that cannot be opened gives an empty string, so an error message can use Log() even if
// weston never wrote one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

bool WestonInstalled() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  // Empty entries are skipped: "/usr/bin::/bin" tries two directories.
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/weston").c_str(), X_OK) == 0) return true;
  return false;
}

WaylandSession::WaylandSession(const CompositorOptions& options) : runtime_("glow-wayland") {
  // Only what weston needs: nothing of the caller's display or compositor.
  const char* path = std::getenv("PATH");
  std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + RuntimeDir(),
                                          std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
                                          "HOME=" + RuntimeDir()};
  // The screenshot interface needs --debug and a renderer that draws; the
  // protocol log names every title a client sets.
  std::vector<std::string> command = {"weston",
                                      "--backend=headless-backend.so",
                                      "--use-pixman",
                                      "--width=" + std::to_string(options.width),
                                      "--height=" + std::to_string(options.height),
                                      "--socket=" + socket_,
                                      "--idle-time=0",
                                      "--no-config",
                                      "--debug",
                                      "--logger-scopes=log,proto",
                                      "--log=" + LogPath(*this)};
  // These pointers lead into `command` and `environment`, which must not change before the exec.
  std::vector<char*> argv, envp;
  for (std::string& part : command) argv.push_back(part.data());
  argv.push_back(nullptr);
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // SIGTERM, so that weston ends its own clients with it.
  server_ = ForkDyingWithParent(SIGTERM);
  if (server_ == 0) {
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    // Descriptors inherited from the test, such as pipes to other children, would otherwise stay
    // open as long as weston runs.
    for (int fd = 3; fd < 256; ++fd) close(fd);
    execvpe(argv[0], argv.data(), envp.data());
    // Reached only if the exec failed; _exit skips the exit handlers copied from the test process.
    _exit(127);
  }
  const std::string socket = RuntimeDir() + "/" + socket_;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  struct stat info {};
  while (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
    int raw = 0;
    // Asked on each round, so that a failed start is reported at once and not after 20 seconds.
    if (waitpid(server_, &raw, WNOHANG) == server_) {
      server_ = -1;
      throw std::runtime_error("weston ended at start-up:\n" + Log());
    }
    if (std::chrono::steady_clock::now() >= end) {
      // The destructor does not run when a constructor throws, so the process is ended here.
      Terminate(server_);
      throw std::runtime_error("weston made no socket within 20 seconds:\n" + Log());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

WaylandSession::~WaylandSession() { Terminate(server_); }

// Call it only while the server runs: server_ is -1 afterwards, and kill takes -1 as every process
// it may signal.
void WaylandSession::KillServer() {
  kill(server_, SIGKILL);
  waitpid(server_, nullptr, 0);
  server_ = -1;
}

std::vector<std::string> WaylandSession::Titles() const {
  // Lines such as: ... rq xdg_toplevel@14.set_title("GlowOrbs :: 2561fps")
  static const std::string opening = ".set_title(\"";
  std::vector<std::string> titles;
  std::ifstream log(LogPath(*this));
  for (std::string line; std::getline(log, line);) {
    const auto at = line.find(opening);
    const auto close = line.rfind("\")");
    // An empty title puts `close` exactly at the end of `opening` and is kept as "". A line still
    // being written has no closing mark and is picked up by a later call.
    if (at == std::string::npos || close == std::string::npos || close < at + opening.size())
      continue;
    titles.push_back(line.substr(at + opening.size(), close - at - opening.size()));
  }
  return titles;
}

std::vector<int> WaylandSession::Rates() const {
  std::vector<int> rates;
  // A title without a rate gives -1 and is dropped; a rate of 0 counts.
  for (const std::string& title : Titles())
    if (const int rate = RateInCaption(title); rate >= 0) rates.push_back(rate);
  return rates;
}

std::vector<int> WaylandSession::WaitForRates(std::size_t count,
                                              std::chrono::milliseconds deadline) const {
  const auto end = std::chrono::steady_clock::now() + deadline;
  std::vector<int> rates = Rates();
  // On time-out fewer than `count` rates come back, so callers must check the size.
  while (rates.size() < count && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rates = Rates();
  }
  return rates;
}

QImage WaylandSession::Screenshot() {
  // weston-screenshooter writes its file into the directory it runs in.
  const ScratchDir shots("glow-screenshot");
  // The directory is passed as $0, so its path needs no quoting in the script; exec makes the
  // tool's exit status the one reported.
  const auto result = Run("/bin/sh", {"-c", "cd \"$0\" && exec weston-screenshooter", shots.Path()},
                          {"WAYLAND_DISPLAY=" + socket_, "XDG_RUNTIME_DIR=" + RuntimeDir()},
                          std::chrono::seconds(10));
  if (result.status.code != 0) return {};
  // The tool chooses the file's name, so the first .png is taken. RGB32 gives one pixel layout
  // whatever the PNG held.
  for (const auto& entry : std::filesystem::directory_iterator(shots.Path()))
    if (entry.path().extension() == ".png")
      return QImage(QString::fromStdString(entry.path().string()))
          .convertToFormat(QImage::Format_RGB32);
  return {};
}

std::string WaylandSession::Log() const {
  std::istringstream lines(ReadFile(LogPath(*this)));
  std::string text;
  for (std::string line; std::getline(lines, line);)
    if (line.find("[proto]") == std::string::npos) text += line + "\n";
  return text;
}

std::vector<std::string> WaylandEnvironment(const WaylandSession& session) {
  return {"WAYLAND_DISPLAY=" + session.Socket(), "XDG_RUNTIME_DIR=" + session.RuntimeDir(),
          "QT_QPA_PLATFORM=wayland", "DISPLAY="};
}

// `part` must not be empty, as its first pixel is read. Of several matches the topmost wins, then
// the leftmost.
QPoint Find(const QImage& image, const QImage& part) {
  // Anchored on the part's first pixel unlike its first: few places of the
  // image share it, and most of those fail at once.
  const QRgb first = part.pixel(0, 0);
  QPoint anchor(0, 0);
  // The break leaves only the inner loop; the outer condition stops the rest. In a part of one
  // colour the anchor stays at (0, 0).
  for (int y = 0; y < part.height() && anchor == QPoint(0, 0); ++y)
    for (int x = 0; x < part.width(); ++x)
      if (part.pixel(x, y) != first) {
        anchor = {x, y};
        break;
      }
  const QRgb key = part.pixel(anchor);
  // x and y are the anchor's place in the image. With a part 10 rows high, its anchor in row 3 and
  // an image of 100 rows, y runs from 3 to 93, so origins run from 0 to 90.
  for (int y = anchor.y(); y + part.height() - anchor.y() <= image.height(); ++y) {
    for (int x = anchor.x(); x + part.width() - anchor.x() <= image.width(); ++x) {
      if (image.pixel(x, y) != key) continue;
      const QPoint origin(x - anchor.x(), y - anchor.y());
      bool whole = true;
      for (int py = 0; py < part.height() && whole; ++py)
        for (int px = 0; px < part.width() && whole; ++px)
          whole = image.pixel(origin.x() + px, origin.y() + py) == part.pixel(px, py);
      if (whole) return origin;
    }
  }
  return {-1, -1};
}

}  // namespace testing_support
