#include "platform/qt/StartUp.h"

#include <signal.h>

#include <QApplication>
#include <QStringList>
#include <algorithm>
#include <string>

#include "platform/Forms.h"
#include "platform/Terminal.h"
#include "platform/exit/CrashHandlers.h"
#include "platform/exit/IdleWatch.h"
#include "platform/exit/LentStandardError.h"
#include "platform/exit/Limits.h"
#include "platform/exit/Report.h"
#include "platform/qt/DestroyedWindows.h"
#include "platform/qt/FaultDialog.h"
#include "platform/qt/Form.h"
#include "platform/qt/KeptSizes.h"
#include "platform/qt/QtForms.h"
#include "platform/qt/QtMessages.h"
#include "platform/qt/RuntimeFolder.h"
#include "platform/qt/StartDeadline.h"
#include "platform/qt/StartFailures.h"
#include "platform/qt/Surroundings.h"

namespace platform {

namespace {

// Qt's frame-buffer platforms take the terminal (see Terminal.h).
bool AFrameBufferIsTried() {
  const QStringList names = PlatformsAsked();
  return std::any_of(names.cbegin(), names.cend(), [](const QString& name) {
    return name == QLatin1String("linuxfb") || name == QLatin1String("eglfs");
  });
}

// What the libraries write to descriptor 2 while the window system starts.
LentStandardError* g_lentErrors = nullptr;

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

void WindowIsOnTheScreen() {
  // Once only, and only where StartUp started the window system.
  if (g_lentErrors == nullptr) return;
  g_lentErrors->GiveBack();
  EndStartingUp();
  SetStartErrors(nullptr);
  delete g_lentErrors;
  g_lentErrors = nullptr;
  SetCrashReport("run-time error: window system service failed: a library crashed");
  LeaveCrashesToTheSanitizer();
}

void StartUp(FormDesign design) {
  InstallRunTimeErrorHandlers();
  // The window system's libraries may wait for ever on what a failed
  // allocation lost.
  WatchForWaitsAfterAFailedAllocation();
  // A report into a pipe nobody reads is a failed write, not the end: the
  // dialog and the status still come.
  signal(SIGPIPE, SIG_IGN);
  // About 16 open while the window runs (the display, GLib's wake-ups, the
  // runtime directory), more with a dialog or fonts being read.
  RequireOpenFiles(64);
  ChooseWindowSystemOptions();
  if (OnlyWaylandIsTried() && WaylandSocketCannotBeFound()) NoRuntimeDir();
  TakeQtMessages();

  // The program reads no command line: Qt sees only the program's name.
  static int argc = 1;
  static char name[] = "glow-orbs";
  static char* argv[] = {name, nullptr};
  CheckAuthorityFile();
  if (AFrameBufferIsTried()) KeepTheTerminalFromTheWindowSystem();
  ArmStartDeadline();
  // Start-up lasts until the window is on the screen: Qt's Wayland plugin
  // crashes making it, or finds only then, where the compositor has closed
  // the connection meanwhile.
  static const std::string crashedStarting =
      "cannot open a display: the window system crashed while reaching " + DisplayToReach();
  SetCrashReport(crashedStarting.c_str());
  ReportCrashesWhileStarting();
  g_lentErrors = new LentStandardError;
  SetStartErrors(g_lentErrors);
  NoteRuntimeFolders();
  // Lives for the whole run, since this function never returns.
  QApplication application(argc, argv);
  RemoveRuntimeFoldersMade();
  TerminalLentBack();
  DisarmStartDeadline();
  CheckScreens();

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
