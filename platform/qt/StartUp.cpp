#include "platform/qt/StartUp.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/Forms.h"
#include "platform/Terminal.h"
#include "platform/exit/CrashHandlers.h"
#include "platform/exit/LentStandardError.h"
#include "platform/exit/Limits.h"
#include "platform/exit/Report.h"
#include "platform/exit/RunTimeError.h"
#include "platform/qt/DestroyedWindows.h"
#include "platform/qt/FaultDialog.h"
#include "platform/qt/Form.h"
#include "platform/qt/KeptSizes.h"
#include "platform/qt/QtForms.h"
#include "platform/qt/StartDeadline.h"
#include "platform/qt/Surroundings.h"

namespace platform {

namespace {

constexpr const char* kNoDisplay =
    "cannot open a display: neither an X server nor a Wayland compositor can be "
    "reached (set DISPLAY or WAYLAND_DISPLAY, or run it under xvfb-run, of the package xvfb)";

constexpr const char* kDisplayLost =
    "the connection to the display was lost (the X server or Wayland compositor went away)";

constexpr const char* kNoRuntimeDir =
    "cannot reach the Wayland compositor: XDG_RUNTIME_DIR is not set, and the "
    "compositor's socket WAYLAND_DISPLAY=%s is looked for there";

// Qt's own messages are not the program's: while the window system starts
// they are held back, and if it cannot start, one line of ours says why; on
// success they are dropped, unless the user asked Qt for its messages.
bool g_startingUp = true;
bool g_passQtMessages = false;
QStringList g_heldBack;
QtMessageHandler g_qtHandler = nullptr;

bool Set(const char* name) { return !qEnvironmentVariableIsEmpty(name); }

// While the window system starts, descriptor 2 is lent: libwayland and Xlib
// write their own complaints there (a missing runtime directory, a server's
// refusal), and what they say is the cause we name, in our own line.
LentStandardError* g_startErrors = nullptr;

std::string StartErrors() { return g_startErrors != nullptr ? g_startErrors->Text() : ""; }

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

// The compositor's socket is looked for in XDG_RUNTIME_DIR unless its name
// is a path; where only Wayland is tried, say so before libwayland does.
QStringList PlatformsAsked() {
  return qEnvironmentVariable("QT_QPA_PLATFORM").split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

bool OnlyWaylandIsTried() {
  const QStringList names = PlatformsAsked();
  if (names.isEmpty()) return !Set("DISPLAY") && Set("WAYLAND_DISPLAY");
  return std::all_of(names.cbegin(), names.cend(),
                     [](const QString& name) { return name.startsWith(QLatin1String("wayland")); });
}

// Qt's frame-buffer platforms take the terminal (see Terminal.h).
bool AFrameBufferIsTried() {
  const QStringList names = PlatformsAsked();
  return std::any_of(names.cbegin(), names.cend(), [](const QString& name) {
    return name.startsWith(QLatin1String("linuxfb")) || name.startsWith(QLatin1String("eglfs"));
  });
}

bool WaylandSocketCannotBeFound() {
  const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
  return !wayland.startsWith('/') && !Set("XDG_RUNTIME_DIR");
}

[[noreturn]] void NoRuntimeDir() {
  const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
  EndWithReport(kNoRuntimeDir, wayland.isEmpty() ? "wayland-0" : wayland.constData());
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

[[noreturn]] void NoDisplay(bool x11, bool wayland) {
  if (wayland && !x11 && WaylandSocketCannotBeFound()) NoRuntimeDir();
  // A server that is there but could not be reached under a memory limit:
  // the connection's own memory could not be had (on 32-bit x86 the limits
  // fall there).
  if (x11 && MemoryLimited() && LocalXServerListens()) RaiseRunTimeError(RunTimeFault::OutOfMemory);
  // A server that was reached and said no: Xlib wrote its reason, after
  // libwayland's line where Wayland was tried first without its socket.
  const std::string reason =
      NonBlankLine(StartErrors(), wayland && WaylandSocketCannotBeFound() ? 1 : 0);
  if (x11 && !reason.empty())
    EndWithReport("the X server DISPLAY=%s refused the connection: %s",
                  qgetenv("DISPLAY").constData(), reason.c_str());
  EndWithReport("%s", kNoDisplay);
}

// QT_FATAL_WARNINGS=N (and QT_FATAL_CRITICALS=N) make the N-th warning end
// the run. Qt would abort there with a core dump after the message handler;
// the settings are taken from Qt and kept here, so that the run ends in our
// line instead, counted as Qt counts: a value that is not a number is 1.
struct FatalCount {
  const char* name;
  QByteArray setting;
  long left = 0;  // 0: never fatal
};
FatalCount g_fatalWarnings{"QT_FATAL_WARNINGS", {}};
FatalCount g_fatalCriticals{"QT_FATAL_CRITICALS", {}};

void TakeFatalCount(FatalCount& count) {
  count.setting = qgetenv(count.name);
  qunsetenv(count.name);
  if (count.setting.isEmpty()) return;
  bool number = false;
  const long value = count.setting.toLong(&number, 0);
  count.left = number ? value : 1;
}

// Whether this message is the one the count makes fatal.
bool CountsDownToTheEnd(FatalCount& count) {
  if (count.left == 0) return false;
  return count.left-- == 1;
}

// The platform plugin Qt's plugin loader names in a message it gave before
// its fatal one, after `words` ("Could not find the Qt platform plugin \"").
QString PluginNamedAfter(QLatin1String words) {
  for (const QString& line : std::as_const(g_heldBack)) {
    const qsizetype at = line.indexOf(words);
    if (at < 0) continue;
    const qsizetype begin = at + words.size();
    const qsizetype end = line.indexOf(QLatin1Char('"'), begin);
    if (end > begin) return line.mid(begin, end - begin);
  }
  return {};
}

// A plugin that is there and could not be loaded: under a memory limit, its
// file or its libraries could not be mapped.
[[noreturn]] void PlatformPluginNotLoaded(const QString& name) {
  if (MemoryLimited()) RaiseRunTimeError(RunTimeFault::OutOfMemory);
  EndWithReport(
      "cannot start the window system: Qt's platform plugin \"%s\" is installed but could not be "
      "loaded (QT_DEBUG_PLUGINS=1 shows why)",
      qPrintable(name));
}

// Whether a file of the plugin is there all the same, where Qt looks: Qt
// passes over a plugin it cannot read (under a memory limit, its file cannot
// be mapped) as if it were not installed. A folder that cannot be listed for
// want of memory (its listing's buffer) counts as holding it: that is no
// proof the plugin is missing.
bool PlatformPluginIsInstalled(const QString& name) {
  QStringList folders = qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'));
  folders.append(QLibraryInfo::path(QLibraryInfo::PluginsPath));
  // "wayland" is libqwayland-generic.so, "xcb" libqxcb.so.
  const std::string file = "libq" + name.section(QLatin1Char('-'), 0, 0).toStdString();
  for (const QString& folder : std::as_const(folders)) {
    if (folder.isEmpty()) continue;
    DIR* listing = ::opendir(QFile::encodeName(folder + QLatin1String("/platforms")).constData());
    if (listing == nullptr) {
      if (errno == ENOMEM) return true;
      continue;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(listing))
      if (std::string_view(entry->d_name).starts_with(file)) found = true;
    ::closedir(listing);
    if (found) return true;
  }
  return false;
}

[[noreturn]] void NoPlatformPlugin(const QString& name, const QString& fatalText) {
  if (PlatformPluginIsInstalled(name)) PlatformPluginNotLoaded(name);
  // Qt's own words for what there is: "Available platform plugins are: a, b."
  static const QLatin1String kAvailable("Available platform plugins are: ");
  const qsizetype at = fatalText.indexOf(kAvailable);
  QString available = at >= 0 ? fatalText.mid(at + kAvailable.size()).trimmed() : QString();
  if (available.endsWith(QLatin1Char('.'))) available.chop(1);
  const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
  if (name.startsWith(QLatin1String("wayland"))) {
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

void HandleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    if (g_startingUp) {
      // Without a display Qt's platform plugins say they could not connect;
      // any other failure to start is told as Qt tells it.
      auto said = [](const char* words) {
        return std::any_of(g_heldBack.cbegin(), g_heldBack.cend(), [words](const QString& line) {
          return line.contains(QLatin1String(words));
        });
      };
      const bool x11 = said("could not connect to display");
      const bool wayland = said("Failed to create wl_display");
      if (x11 || wayland) NoDisplay(x11, wayland);
      const QString missing =
          PluginNamedAfter(QLatin1String("Could not find the Qt platform plugin \""));
      if (!missing.isEmpty()) NoPlatformPlugin(missing, text);
      const QString unloaded =
          PluginNamedAfter(QLatin1String("Could not load the Qt platform plugin \""));
      if (!unloaded.isEmpty()) PlatformPluginNotLoaded(unloaded);
      EndWithReport("cannot start the window system: %s", qPrintable(text.simplified()));
    }
    RaiseRunTimeError(RunTimeFault::ServiceFailure, qPrintable(text));
  }
  // Qt could not start a thread (a memory or process limit): whatever waits
  // on that thread would wait for ever. No dialog then: it would be painted
  // with the same threads.
  if (text.startsWith(QLatin1String("QThread::start: Thread creation error"))) {
    SetFaultDialog(nullptr);
    unsigned long long limit = 0;
    if (ProcessLimitReached(limit)) {
      EndWithReport(
          "cannot start a thread: the user's processes and threads have reached the limit of %llu "
          "(ulimit -u)",
          limit);
    }
    RaiseRunTimeError(RunTimeFault::OutOfMemory);
  }
  if (type == QtWarningMsg || type == QtCriticalMsg) {
    FatalCount* fatal = nullptr;
    if (type == QtCriticalMsg && CountsDownToTheEnd(g_fatalCriticals)) fatal = &g_fatalCriticals;
    if (fatal == nullptr && CountsDownToTheEnd(g_fatalWarnings)) fatal = &g_fatalWarnings;
    if (fatal != nullptr) {
      EndWithReport("stopped at Qt's %s, as %s=%s asks: %s",
                    type == QtCriticalMsg ? "critical message" : "warning", fatal->name,
                    fatal->setting.constData(), qPrintable(text.simplified()));
    }
  }
  if (g_startingUp) {
    g_heldBack.append(qFormatLogMessage(type, context, text));
    return;
  }
  // Qt notices a dead display connection in the event pump and would exit
  // through the static destructors; end here, at once and in our own words.
  if (text.startsWith(QLatin1String("The X11 connection broke")) ||
      text.startsWith(QLatin1String("The Wayland connection broke"))) {
    EndWithReport("%s", kDisplayLost);
  }
  if (g_passQtMessages) g_qtHandler(type, context, text);
}

void EndStartingUp() {
  g_startingUp = false;
  if (g_passQtMessages) {
    std::fputs(StartErrors().c_str(), stderr);
    for (const QString& line : std::as_const(g_heldBack))
      std::fprintf(stderr, "%s\n", qPrintable(line));
  }
  g_heldBack.clear();
}

}  // namespace

void ChooseWindowSystemOptions() {
  // A frame sends the X server only the small part of the picture that
  // changed. Through shared memory Qt must wait for the server to finish
  // reading before it paints again; sent over the connection, it need not:
  // about 5,000 frames a second become 6,900 on a local server. (Qt reads
  // only whether the variable is set, so no setting of the user's is lost.)
  qputenv("QT_XCB_NO_MITSHM", "1");
  // Qt's own event loop instead of GLib's: GLib ends the process with a core
  // dump where it cannot make its wake-up pipes or allocate (under a limit on
  // descriptors or memory), where Qt's reports the failure. The frame rate
  // stays within its run-to-run spread on a local server.
  qputenv("QT_NO_GLIB", "1");
}

void StartUp(FormDesign design) {
  InstallRunTimeErrorHandlers();
  // A report into a pipe nobody reads is a failed write, not the end: the
  // dialog and the status still come.
  signal(SIGPIPE, SIG_IGN);
  // About 16 open while the window runs (the display, GLib's wake-ups, the
  // runtime directory), more with a dialog or fonts being read.
  RequireOpenFiles(64);
  ChooseWindowSystemOptions();
  if (OnlyWaylandIsTried() && WaylandSocketCannotBeFound()) NoRuntimeDir();
  TakeFatalCount(g_fatalWarnings);
  TakeFatalCount(g_fatalCriticals);
  g_passQtMessages = Set("QT_LOGGING_RULES") || Set("QT_DEBUG_PLUGINS");
  g_qtHandler = qInstallMessageHandler(&HandleQtMessage);

  // The program reads no command line: Qt sees only the program's name.
  static int argc = 1;
  static char name[] = "glow-orbs";
  static char* argv[] = {name, nullptr};
  CheckAuthorityFile();
  if (AFrameBufferIsTried()) KeepTheTerminalFromTheWindowSystem();
  ArmStartDeadline();
  auto* startErrors = new LentStandardError;
  g_startErrors = startErrors;
  // Lives for the whole run, since this function never returns.
  QApplication application(argc, argv);
  startErrors->GiveBack();
  TerminalLentBack();
  DisarmStartDeadline();
  CheckScreens();
  EndStartingUp();
  g_startErrors = nullptr;
  delete startErrors;

  Form* form = design();
  // Before any window is shown: a scale the window cannot be made at.
  CheckWindowScale(form->width(), form->height());
  QtForms forms(*form);
  InstallForms(&forms);
  InstallFaultDialog(*form);
  EndWhenWindowsAreDestroyed(*form);
  KeepTheWindowItsSize(*form);

  form->Load();
  // Load runs the frame loop and never comes back here.
  EndProcess(0);
}

}  // namespace platform
