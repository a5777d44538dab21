#include "platform/qt/QtMessages.h"

#include <QLoggingCategory>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/exit/FailedAllocations.h"
#include "platform/exit/LentStandardError.h"
#include "platform/exit/Limits.h"
#include "platform/exit/Report.h"
#include "platform/exit/RunTimeError.h"
#include "platform/qt/RuntimeFolder.h"
#include "platform/qt/StartFailures.h"

namespace platform {

namespace {

constexpr const char* kDisplayLost =
    "the connection to the display was lost (the X server or Wayland compositor went away)";

// Qt's own messages are not the program's: while the window system starts
// they are held back, and if it cannot start, one line of ours says why; on
// success they are dropped. Where the user's logging settings ask Qt for its
// debug messages (which Qt leaves off unless asked for), those are passed on;
// its information and warnings never are: what ends the run, ours says.
bool g_startingUp = true;
bool g_passQtMessages = false;
QStringList g_heldBack;
// Of those held back, the ones passed on once the window system runs.
QStringList g_heldForTheUser;
QtMessageHandler g_qtHandler = nullptr;

// The user's logging rules (QT_LOGGING_RULES, QT_LOGGING_CONF, qtlogging.ini)
// may switch off the very warnings start-up reads for the cause of a failure,
// and those that end the run (a lost display). Every category's warnings and
// criticals are kept on for our handler; where the rules switch them off, the
// category is noted, so that Qt's fatal counts still count only what the
// rules let through. A fixed table: categories are
// made inside Qt's allocations, and one more may fail.
struct Silenced {
  char name[96];
  bool warning;
  bool critical;
};
constexpr std::size_t kMostSilenced = 1024;
Silenced g_silenced[kMostSilenced];
std::size_t g_silencedCount = 0;
std::mutex g_silencedLock;
QLoggingCategory::CategoryFilter g_rulesFilter = nullptr;

// The category's entry, or nullptr; under g_silencedLock.
Silenced* SilencedEntry(const char* name) {
  for (std::size_t at = 0; at < g_silencedCount; ++at)
    if (std::strcmp(g_silenced[at].name, name) == 0) return &g_silenced[at];
  return nullptr;
}

// Notes what the rules made of a category; false where it cannot be noted
// (a table full, a name too long), and the rules are then left as they are.
bool NoteRules(const char* name, bool warning, bool critical) {
  const std::lock_guard<std::mutex> locked(g_silencedLock);
  Silenced* entry = SilencedEntry(name);
  if (entry == nullptr) {
    if (warning && critical) return true;
    const std::size_t length = std::strlen(name);
    if (g_silencedCount == kMostSilenced || length >= sizeof entry->name) return false;
    entry = &g_silenced[g_silencedCount++];
    std::memcpy(entry->name, name, length + 1);
  }
  entry->warning = warning;
  entry->critical = critical;
  return true;
}

void KeepWarningsOn(QLoggingCategory* category) {
  g_rulesFilter(category);
  const char* name = category->categoryName();
  if (name == nullptr ||
      !NoteRules(name, category->isWarningEnabled(), category->isCriticalEnabled()))
    return;
  category->setEnabled(QtWarningMsg, true);
  category->setEnabled(QtCriticalMsg, true);
}

// Whether the user's rules let this message through.
bool RulesLetThrough(QtMsgType type, const QMessageLogContext& context) {
  if (type != QtWarningMsg && type != QtCriticalMsg) return true;
  const std::lock_guard<std::mutex> locked(g_silencedLock);
  const Silenced* entry = SilencedEntry(context.category != nullptr ? context.category : "default");
  if (entry == nullptr) return true;
  return type == QtWarningMsg ? entry->warning : entry->critical;
}

// While the window system starts, descriptor 2 is lent: libwayland and Xlib
// write their own complaints there (a missing runtime directory, a server's
// refusal), and what they say is the cause we name, in our own line; it is
// no message of Qt's, and never passed on.
const LentStandardError* g_startErrors = nullptr;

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
void HandleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    if (g_startingUp) {
      RemoveRuntimeFoldersMade();
      // Without a display Qt's platform plugins say they could not connect;
      // any other failure to start is told as Qt tells it.
      auto said = [](const char* words) {
        return std::any_of(g_heldBack.cbegin(), g_heldBack.cend(), [words](const QString& line) {
          return line.contains(QLatin1String(words));
        });
      };
      const bool x11 = said("could not connect to display");
      const bool wayland = said("Failed to create wl_display");
      if (x11 || wayland) NoDisplay(x11, wayland, g_startErrors);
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
  if ((type == QtWarningMsg || type == QtCriticalMsg) && RulesLetThrough(type, context)) {
    FatalCount* fatal = nullptr;
    if (type == QtCriticalMsg && CountsDownToTheEnd(g_fatalCriticals)) fatal = &g_fatalCriticals;
    if (fatal == nullptr && CountsDownToTheEnd(g_fatalWarnings)) fatal = &g_fatalWarnings;
    if (fatal != nullptr) {
      EndWithReport("stopped at Qt's %s, as %s=%s asks: %s",
                    type == QtCriticalMsg ? "critical message" : "warning", fatal->name,
                    fatal->setting.constData(), qPrintable(text.simplified()));
    }
  }
  // Qt notices a dead display connection in the event pump and would exit
  // through the static destructors; end here, at once and in our own words.
  const bool x11Broke = text.startsWith(QLatin1String("The X11 connection broke"));
  const bool waylandBroke = text.startsWith(QLatin1String("The Wayland connection broke")) ||
                            text.startsWith(QLatin1String("The Wayland connection experienced"));
  if ((x11Broke || waylandBroke) && g_startingUp)
    ConnectionBrokeAtStart(waylandBroke, g_startErrors);
  if (x11Broke || waylandBroke) EndWithReport("%s", kDisplayLost);
  const bool pass = g_passQtMessages && type == QtDebugMsg;
  if (g_startingUp) {
    g_heldBack.append(qFormatLogMessage(type, context, text));
    if (pass) g_heldForTheUser.append(g_heldBack.constLast());
    return;
  }
  if (pass) g_qtHandler(type, context, text);
}

// A library that ends the process itself while the window system starts
// (Xlib's handler of a broken connection calls exit) would end it in its own
// words, which the lent descriptor 2 keeps: the run ends in our line instead.
// After a failed allocation, the run ends out of memory (CrashHandlers).
void EndedWhileStartingUp() {
  if (!g_startingUp || Reporting() || AnAllocationFailed()) return;
  RemoveRuntimeFoldersMade();
  ConnectionBrokeAtStart(WaylandIsTriedFirst(), g_startErrors);
}

}  // namespace

void TakeQtMessages() {
  TakeFatalCount(g_fatalWarnings);
  TakeFatalCount(g_fatalCriticals);
  g_passQtMessages = !qEnvironmentVariableIsEmpty("QT_LOGGING_RULES") ||
                     !qEnvironmentVariableIsEmpty("QT_LOGGING_CONF") ||
                     !qEnvironmentVariableIsEmpty("QT_DEBUG_PLUGINS");
  g_qtHandler = qInstallMessageHandler(&HandleQtMessage);
  g_rulesFilter = QLoggingCategory::installFilter(&KeepWarningsOn);
  std::atexit(&EndedWhileStartingUp);
}

void SetStartErrors(const LentStandardError* startErrors) { g_startErrors = startErrors; }

void EndStartingUp() {
  g_startingUp = false;
  for (const QString& line : std::as_const(g_heldForTheUser))
    std::fprintf(stderr, "%s\n", qPrintable(line));
  g_heldBack.clear();
  g_heldForTheUser.clear();
}

}  // namespace platform
