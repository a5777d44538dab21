/*
 * Drives SIGALRM from the real-time interval timer: the handler is installed before the timer
 * starts, and the default returns only once the timer is stopped and pending ticks are taken.
 */
#include "platform/exit/AlarmTicks.h"

#include <signal.h>
#include <sys/time.h>

#include <ctime>

namespace platform {

void StartAlarmTicks(void (*tick)(int), long intervalMicroseconds) {
  struct sigaction action {};
  action.sa_handler = tick;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  itimerval ticks{};
  ticks.it_interval.tv_sec = ticks.it_value.tv_sec = intervalMicroseconds / 1'000'000;
  ticks.it_interval.tv_usec = ticks.it_value.tv_usec = intervalMicroseconds % 1'000'000;
  setitimer(ITIMER_REAL, &ticks, nullptr);
}

void StopAlarmTicks() {
  sigset_t alarm, saved;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  // Blocked first, so that a late tick stays pending for sigtimedwait, whose zero timeout polls
  // without waiting.
  pthread_sigmask(SIG_BLOCK, &alarm, &saved);
  const itimerval stopped{};
  setitimer(ITIMER_REAL, &stopped, nullptr);
  const timespec now{};
  while (sigtimedwait(&alarm, nullptr, &now) == SIGALRM) {
  }
  signal(SIGALRM, SIG_DFL);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace platform
