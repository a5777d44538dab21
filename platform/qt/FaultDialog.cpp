#include "platform/qt/FaultDialog.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <cerrno>

#include "platform/exit/AlarmTicks.h"
#include "platform/exit/ProcFiles.h"
#include "platform/exit/Report.h"
#include "platform/exit/RunTimeError.h"
#include "platform/qt/Form.h"

namespace platform {

namespace {

Form* g_form = nullptr;

// Room for the dialog, kept from the start of the run: a run that ends out
// of memory has none left to paint with, and the libraries that show the
// dialog do not all say so when an allocation fails. Only address space: its
// pages are never touched.
constexpr std::size_t kReserveBytes = 16u << 20;
void* g_reserve = MAP_FAILED;

// Set by the dialog's event loop four times a second; taken by the tick.
std::atomic<bool> g_beat{false};
unsigned g_idleTicks = 0;
unsigned g_ticksWithoutBeat = 0;
long long g_lastOccupied = -1;

// A tick in which the main thread ran or waited for a CPU less than this was
// idle.
constexpr long long kIdleNanoseconds = 20'000'000;

void DialogTick(int) {
  const int saved = errno;
  const long long occupied = MainThreadOccupied();
  // Without the kernel's figures every tick without a beat counts.
  const bool idle =
      occupied < 0 || g_lastOccupied < 0 || occupied - g_lastOccupied < kIdleNanoseconds;
  g_lastOccupied = occupied;
  if (g_beat.exchange(false)) {
    g_idleTicks = g_ticksWithoutBeat = 0;
  } else if ((idle && ++g_idleTicks >= kFaultDialogDeadlineSeconds) ||
             ++g_ticksWithoutBeat >= kFaultDialogWorkSeconds) {
    ::_exit(1);
  }
  errno = saved;
}

void ArmDialogDeadline() {
  g_lastOccupied = MainThreadOccupied();
  StartAlarmTicks(&DialogTick, 1'000'000);
}

void ShowFaultDialog(const char* message) {
  if (g_reserve != MAP_FAILED) ::munmap(g_reserve, kReserveBytes);
  g_reserve = MAP_FAILED;
  ArmDialogDeadline();
  QTimer beat;
  QObject::connect(&beat, &QTimer::timeout, [] { g_beat = true; });
  beat.start(250);
  QMessageBox::critical(g_form, QString::fromUtf8(ReportName()), QString::fromUtf8(message));
}

// Where nobody can answer a dialog, it would only hang the end of the run.
bool CanShowDialogs() {
  const QString name = QGuiApplication::platformName();
  return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

}  // namespace

void InstallFaultDialog(Form& form) {
  g_form = &form;
  if (!CanShowDialogs()) return;
  g_reserve = ::mmap(nullptr, kReserveBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  SetFaultDialog(&ShowFaultDialog);
}

}  // namespace platform
