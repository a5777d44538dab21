#include "platform/qt/StartFailures.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QLibraryInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/Quoted.h"
#include "platform/exit/LentStandardError.h"
#include "platform/exit/Report.h"
#include "platform/exit/RunTimeError.h"
#include "platform/qt/XServerAnswer.h"

namespace platform {

namespace {

constexpr const char* kNoDisplay =
    "cannot open a display: neither an X server nor a Wayland compositor can be "
    "reached (set DISPLAY or WAYLAND_DISPLAY, or run it under xvfb-run, of the package xvfb)";

constexpr const char* kNoRuntimeDir =
    "cannot reach the Wayland compositor: XDG_RUNTIME_DIR is not set, and the "
    "compositor's socket WAYLAND_DISPLAY=%s is looked for there";

bool Set(const char* name) { return !qEnvironmentVariableIsEmpty(name); }

// The `skip`-th line of `text` that is not blank, from 0.
std::string NonBlankLine(const std::string& text, int skip) {
  for (std::size_t begin = 0;;) {
    begin = text.find_first_not_of(" \t\r\n", begin);
    if (begin == std::string::npos) return {};
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    if (skip-- == 0) return text.substr(begin, end - begin);
    begin = end;
  }
}

// Whether the address space or the data segment is limited (ulimit -v, -d).
bool MemoryLimited() {
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit memory{};
    if (getrlimit(resource, &memory) == 0 && memory.rlim_cur != RLIM_INFINITY) return true;
  }
  return false;
}

// Whether the X server of a local DISPLAY (":N", "unix:N") takes a
// connection on its socket. Nothing here allocates.
bool LocalXServerListens() {
  const QByteArray display = qgetenv("DISPLAY");
  const char* name = display.constData();
  if (display.startsWith("unix:")) name += 4;
  if (*name != ':') return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const int length =
      std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%.*s",
                    static_cast<int>(std::strcspn(name + 1, ".")), name + 1);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof address.sun_path) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool listens = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return listens;
}

// Qt 6's Wayland platform plugins, by the name QT_QPA_PLATFORM gives and the
// file each is in; any other plugin "name" is in libqname.so.
struct PluginFile {
  const char* name;
  const char* file;
  bool inQt6Wayland;  // Debian's package qt6-wayland has it
};
constexpr PluginFile kWaylandPlugins[] = {
    {"wayland", "libqwayland-generic.so", true},
    {"wayland-egl", "libqwayland-egl.so", true},
    {"wayland-brcm", "libqwayland-brcm-egl.so", false},
    {"wayland-xcomposite-egl", "libqwayland-xcomposite-egl.so", false},
    {"wayland-xcomposite-glx", "libqwayland-xcomposite-glx.so", false},
};

const PluginFile* WaylandPlugin(const QString& name) {
  for (const PluginFile& plugin : kWaylandPlugins)
    if (name == QLatin1String(plugin.name)) return &plugin;
  return nullptr;
}

std::string PluginFileName(const QString& name) {
  const PluginFile* wayland = WaylandPlugin(name);
  return wayland != nullptr ? wayland->file : "libq" + name.toStdString() + ".so";
}

// Whether a file of the plugin is there all the same, where Qt looks: Qt
// passes over a plugin it cannot read (under a memory limit, its file cannot
// be mapped) as if it were not installed. A folder that cannot be listed for
// want of memory (its listing's buffer) counts as holding it: that is no
// proof the plugin is missing.
bool PlatformPluginIsInstalled(const QString& name) {
  QStringList folders = qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'));
  folders.append(QLibraryInfo::path(QLibraryInfo::PluginsPath));
  const std::string file = PluginFileName(name);
  for (const QString& folder : std::as_const(folders)) {
    if (folder.isEmpty()) continue;
    DIR* listing = ::opendir(QFile::encodeName(folder + QLatin1String("/platforms")).constData());
    if (listing == nullptr) {
      if (errno == ENOMEM) return true;
      continue;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(listing))
      if (file == entry->d_name) found = true;
    ::closedir(listing);
    if (found) return true;
  }
  return false;
}

}  // namespace

QStringList PlatformsAsked() {
  QStringList names;
  // "name:arguments", as Qt reads it, whatever the name's case.
  for (const QString& asked :
       qEnvironmentVariable("QT_QPA_PLATFORM").split(QLatin1Char(';'), Qt::SkipEmptyParts))
    names.append(asked.section(QLatin1Char(':'), 0, 0).toLower());
  return names;
}

bool IsWaylandPlugin(const QString& name) { return WaylandPlugin(name) != nullptr; }

bool WaylandIsTriedFirst() {
  const QStringList names = PlatformsAsked();
  return names.isEmpty() ? !Set("DISPLAY") : IsWaylandPlugin(names.front());
}

bool OnlyWaylandIsTried() {
  const QStringList names = PlatformsAsked();
  if (names.isEmpty()) return !Set("DISPLAY") && Set("WAYLAND_DISPLAY");
  // Where none of them is installed, Qt tries none, and says so.
  return std::all_of(names.cbegin(), names.cend(), IsWaylandPlugin) &&
         std::any_of(names.cbegin(), names.cend(), PlatformPluginIsInstalled);
}

bool WaylandSocketCannotBeFound() {
  const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
  return !wayland.startsWith('/') && !Set("XDG_RUNTIME_DIR");
}

[[noreturn]] void NoRuntimeDir() {
  const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
  EndWithReport(kNoRuntimeDir, wayland.isEmpty() ? "wayland-0" : wayland.constData());
}

[[noreturn]] void NoDisplay(bool x11, bool wayland, const LentStandardError* startErrors) {
  if (wayland && !x11 && WaylandSocketCannotBeFound()) NoRuntimeDir();
  // A server that is there but could not be reached under a memory limit:
  // the connection's own memory could not be had (on 32-bit x86 the limits
  // fall there).
  if (x11 && MemoryLimited() && LocalXServerListens()) RaiseRunTimeError(RunTimeFault::OutOfMemory);
  if (x11) SayWhatTheXServerAnswered();
  // A server that was reached and said no: libxcb wrote its reason, after
  // libwayland's line where Wayland was tried first without its socket.
  std::string reason = NonBlankLine(startErrors != nullptr ? startErrors->Text() : std::string(),
                                    wayland && WaylandSocketCannotBeFound() ? 1 : 0);
  // The reason is as long as the server says, padded with nothing.
  reason.erase(reason.find_last_not_of(std::string_view(" \t\r\0", 4)) + 1);
  if (x11 && !reason.empty())
    EndWithReport("the X server DISPLAY=%s refused the connection: %s",
                  qgetenv("DISPLAY").constData(), Quoted(reason).c_str());
  EndWithReport("%s", kNoDisplay);
}

void SayWhatTheXServerAnswered() {
  const QByteArray display = qgetenv("DISPLAY");
  const XServerAnswer answer = AskTheXServer(display.constData());
  const char* name = display.constData();
  switch (answer.kind) {
    case XServerAnswer::kUnknown:
      return;
    case XServerAnswer::kClosed:
      EndWithReport(
          "cannot open a display: the display DISPLAY=%s closed the connection "
          "without answering",
          name);
    case XServerAnswer::kNotX:
      EndWithReport(
          "cannot open a display: the display DISPLAY=%s is not an X server: what it "
          "answered is not the X protocol",
          name);
    case XServerAnswer::kBrokenReply:
      EndWithReport(
          "cannot open a display: the display DISPLAY=%s is not an X server: its "
          "acceptance of the connection holds no server's setup",
          name);
    case XServerAnswer::kOtherVersion:
      EndWithReport(
          "cannot open a display: the X server DISPLAY=%s speaks version %d.%d of the "
          "X protocol, not 11",
          name, answer.major, answer.minor);
  }
}

[[noreturn]] void ConnectionBrokeAtStart(bool wayland, const LentStandardError* startErrors) {
  if (!wayland) SayWhatTheXServerAnswered();
  const std::string said = NonBlankLine(startErrors != nullptr ? startErrors->Text() : "", 0);
  const QByteArray name = wayland ? qgetenv("WAYLAND_DISPLAY") : qgetenv("DISPLAY");
  const char* what = wayland ? "the Wayland compositor WAYLAND_DISPLAY" : "the X server DISPLAY";
  if (said.empty())
    EndWithReport("cannot open a display: %s=%s closed the connection as the window system started",
                  what, name.constData());
  EndWithReport(
      "cannot open a display: %s=%s broke the connection as the window system started: %s", what,
      name.constData(), said.c_str());
}

void PlatformPluginNotLoaded(const QString& name) {
  if (MemoryLimited()) RaiseRunTimeError(RunTimeFault::OutOfMemory);
  EndWithReport(
      "cannot start the window system: Qt's platform plugin \"%s\" is installed but could not be "
      "loaded (QT_DEBUG_PLUGINS=1 shows why)",
      qPrintable(name));
}

[[noreturn]] void NoPlatformPlugin(const QString& name, const QString& fatalText) {
  if (PlatformPluginIsInstalled(name)) PlatformPluginNotLoaded(name);
  // Qt's own words for what there is: "Available platform plugins are: a, b."
  static const QLatin1String kAvailable("Available platform plugins are: ");
  const qsizetype at = fatalText.indexOf(kAvailable);
  QString available = at >= 0 ? fatalText.mid(at + kAvailable.size()).trimmed() : QString();
  if (available.endsWith(QLatin1Char('.'))) available.chop(1);
  const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
  const PluginFile* wayland = WaylandPlugin(name);
  if (wayland != nullptr && wayland->inQt6Wayland) {
    EndWithReport(
        "cannot start the window system: Qt's platform plugin \"%s\" (QT_QPA_PLATFORM=%s) is not "
        "installed: it comes with the package qt6-wayland",
        qPrintable(name), asked.constData());
  }
  EndWithReport(
      "cannot start the window system: there is no Qt platform plugin \"%s\" "
      "(QT_QPA_PLATFORM=%s); those installed are: %s",
      qPrintable(name), asked.constData(), available.isEmpty() ? "none" : qPrintable(available));
}

}  // namespace platform
