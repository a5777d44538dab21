#include "platform/qt/StartUp.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <algorithm>
#include <cstdio>

#include "platform/Forms.h"
#include "platform/RunTimeError.h"
#include "platform/qt/Form.h"
#include "platform/qt/QtForms.h"
#include "platform/qt/Surroundings.h"

namespace platform {

namespace {

constexpr const char* kNoDisplay =
    "GlowOrbs: cannot open a display: neither an X server nor a Wayland compositor can be "
    "reached (set DISPLAY or WAYLAND_DISPLAY, or run it under xvfb-run)\n";

constexpr const char* kDisplayLost =
    "GlowOrbs: the connection to the display was lost (the X server or Wayland compositor went "
    "away)\n";

constexpr const char* kNoRuntimeDir =
    "GlowOrbs: cannot reach the Wayland compositor: XDG_RUNTIME_DIR is not set, and the "
    "compositor's socket WAYLAND_DISPLAY=%s is looked for there\n";

// Qt's own messages are not the program's: while the window system starts
// they are held back, and if it cannot start, one line of ours says why; on
// success they are dropped, unless the user asked Qt for its messages.
bool g_startingUp = true;
bool g_passQtMessages = false;
QStringList g_heldBack;
QtMessageHandler g_qtHandler = nullptr;

bool Set(const char* name) { return !qEnvironmentVariableIsEmpty(name); }

[[noreturn]] void NoDisplay() {
  const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
  if (!wayland.isEmpty() && !wayland.startsWith('/') && !Set("XDG_RUNTIME_DIR")) {
    std::fprintf(stderr, kNoRuntimeDir, wayland.constData());
  } else {
    std::fputs(kNoDisplay, stderr);
  }
  EndProcess(1);
}

void HandleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    if (g_startingUp) {
      // Without a display Qt's platform plugins say they could not connect;
      // any other failure to start is told as Qt tells it.
      const bool noDisplay =
          std::any_of(g_heldBack.cbegin(), g_heldBack.cend(), [](const QString& line) {
            return line.contains(QLatin1String("could not connect to display")) ||
                   line.contains(QLatin1String("Failed to create wl_display"));
          });
      if (noDisplay) NoDisplay();
      std::fprintf(stderr, "GlowOrbs: cannot start the window system: %s\n",
                   qPrintable(text.simplified()));
      EndProcess(1);
    }
    RaiseRunTimeError(RunTimeFault::ServiceFailure, qPrintable(text));
  }
  // Qt could not start a thread (a memory or process limit): whatever waits
  // on that thread would wait for ever. No dialog then: it would be painted
  // with the same threads.
  if (text.startsWith(QLatin1String("QThread::start: Thread creation error"))) {
    SetFaultDialog(nullptr);
    RaiseRunTimeError(RunTimeFault::OutOfMemory);
  }
  if (g_startingUp) {
    g_heldBack.append(qFormatLogMessage(type, context, text));
    return;
  }
  // Qt notices a dead display connection in the event pump and would exit
  // through the static destructors; end here, at once and in our own words.
  if (text.startsWith(QLatin1String("The X11 connection broke")) ||
      text.startsWith(QLatin1String("The Wayland connection broke"))) {
    std::fputs(kDisplayLost, stderr);
    EndProcess(1);
  }
  if (g_passQtMessages) g_qtHandler(type, context, text);
}

void EndStartingUp() {
  g_startingUp = false;
  if (g_passQtMessages) {
    for (const QString& line : std::as_const(g_heldBack))
      std::fprintf(stderr, "%s\n", qPrintable(line));
  }
  g_heldBack.clear();
}

Form* g_form = nullptr;

void ShowFaultDialog(const char* message) {
  QMessageBox::critical(g_form, QStringLiteral("GlowOrbs"), QString::fromUtf8(message));
}

// Where nobody can answer a dialog, it would only hang the end of the run.
bool CanShowDialogs() {
  const QString name = QGuiApplication::platformName();
  return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

}  // namespace

void ChooseWindowSystemOptions() {
  // A frame sends the X server only the small part of the picture that
  // changed. Through shared memory Qt must wait for the server to finish
  // reading before it paints again; sent over the connection, it need not:
  // about 5,000 frames a second become 6,900 on a local server. (Qt reads
  // only whether the variable is set, so no setting of the user's is lost.)
  qputenv("QT_XCB_NO_MITSHM", "1");
}

void StartUp(FormDesign design) {
  InstallRunTimeErrorHandlers();
  ChooseWindowSystemOptions();
  g_passQtMessages = Set("QT_LOGGING_RULES") || Set("QT_DEBUG_PLUGINS");
  g_qtHandler = qInstallMessageHandler(&HandleQtMessage);

  // The program reads no command line: Qt sees only the program's name.
  static int argc = 1;
  static char name[] = "glow-orbs";
  static char* argv[] = {name, nullptr};
  ArmStartDeadline();
  // Lives for the whole run, since this function never returns.
  QApplication application(argc, argv);
  DisarmStartDeadline();
  CheckScreens();
  EndStartingUp();

  Form* form = design();
  // Before any window is shown: a scale the window cannot be made at.
  CheckScaleFactor(form->width(), form->height());
  g_form = form;
  QtForms forms(*form);
  InstallForms(&forms);
  if (CanShowDialogs()) SetFaultDialog(&ShowFaultDialog);

  form->Load();
  // Load runs the frame loop and never comes back here.
  EndProcess(0);
}

}  // namespace platform
