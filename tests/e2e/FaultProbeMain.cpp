// The real program, built with a fault probe: GLOWORBS_PROBE_FAULT names a
// fault that the probe provokes before the 30th frame, through the program's
// own state, so that the run-time error path runs end to end ("crash-after-
// report" and "abort-after-report": and its dialog crashes or aborts;
// "bounds-on-a-held-display": and the display answers the dialog nothing); or
// "crash" and "abort", as a library crashes or gives up under the frame loop;
// or "crash-", "abort-", "assert-" and "exit-after-failed-allocation", which
// do what a library may do with the null pointer of a failed allocation; or
// "hold-first-frame" or "hold-for-screenshots", which pause the frames; or
// "report-cast" and "report-rate", which say on stderr how the frames were
// cast and how fast they came, and end the run; or "end-at-frame-N" and
// "end-at-main", which end the run with status 0 as the N-th frame begins or
// as main does, so that a run always makes the same start and frames and no
// more; or "crash-before-window", which crashes once the window system has
// started, before the window is made. GLOWORBS_PROBE_STARTED: see tests/support/StartedMark.cpp.
#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#include "app/FaultProbe.h"
#include "app/frmMain.h"
#include "app/mdlFPS.h"
#include "platform/exit/BeforeMain.h"
#include "platform/exit/Report.h"
#include "platform/exit/RunTimeError.h"
#include "platform/qt/StartUp.h"
#include "render/CastFast.h"
#include "render/CastObserver.h"
#include "render/MainState.h"
#include "render/PixelBuffer.h"
#include "render/RayTable.h"

// The C library's report of a failed assertion, which assert calls where
// NDEBUG does not leave it out.
extern "C" [[noreturn]] void __assert_fail(const char* assertion, const char* file,
                                           unsigned int line, const char* function) noexcept;

namespace {

const char* g_fault = nullptr;
int g_frames = 0;
volatile std::sig_atomic_t g_releases = 0;

void Release(int) { g_releases = g_releases + 1; }

void Provoke(SphereTable& spheres) {
  ++g_frames;
  if (g_fault == nullptr) return;
  const std::string_view fault = g_fault;
  // Not a fault: the first frame held back for three seconds, so that a test
  // sees what the window shows between start-up and the first picture.
  if (fault == "hold-first-frame") {
    if (g_frames == 1) std::this_thread::sleep_for(std::chrono::seconds(3));
    return;
  }
  // Not a fault either: three pauses, each said on stderr as it begins and
  // ended by the test's SIGUSR1 once it has its screenshot of frame 120, 121
  // or 122; before frame 122 is cast, the drawing area's bottom-left pixel
  // turns white, outside the render window.
  if (fault == "hold-for-screenshots") {
    if (g_frames == 122) PixelAt(mdlMain::PixelBuffer, 0, 0) = {255, 255, 255, 0};
    if (g_frames >= 121 && g_frames <= 123) {
      std::fprintf(stderr, "holding after frame %d\n", g_frames - 1);
      // A test that never answers does not hold the program for ever.
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (g_releases < g_frames - 120 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return;
  }
  if (fault.starts_with("end-at-frame-")) {
    if (std::to_string(g_frames) == fault.substr(13)) platform::EndProcess(0);
    return;
  }
  // The caption's second interval, timed on a clock of the probe's own: the
  // rate shown at its end beside the frames it spans and how long it lasted.
  // An interval ends where the frame-rate state takes a new start tick.
  if (fault == "report-rate") {
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point start = Clock::now();
    static std::uint32_t tick = 0;
    static int endings = 0;
    static int framesAtEnding = 0;
    static Clock::time_point timeAtEnding;
    const Clock::time_point now = Clock::now();
    if (mdlFPS::LastTick != tick) {
      tick = mdlFPS::LastTick;
      if (++endings == 3) {
        const double milliseconds =
            std::chrono::duration<double, std::milli>(now - timeAtEnding).count();
        std::fprintf(stderr, "rate: caption %d counted %d in %.0f ms\n", int{mdlFPS::LastRate},
                     g_frames - framesAtEnding, milliseconds);
        platform::EndProcess(0);
      }
      framesAtEnding = g_frames;
      timeAtEnding = now;
    }
    if (now - start > std::chrono::seconds(8)) {
      std::fprintf(stderr, "rate: no second interval ended within 8 s\n");
      platform::EndProcess(0);
    }
    return;
  }
  if (g_frames != 30) return;
  if (fault == "division") {
    // A point sphere on the camera's axis: 1 / radius.
    spheres[0] = {{0, 0, 0}, 0, 255, 0, 0};
  } else if (fault == "light-on-hit") {
    // The axis ray hits (0, 0, -100), where the light stands.
    spheres[0] = {{0, 0, 0}, 100, 255, 0, 0};
    mdlMain::Light = {0, 0, -100};
  } else if (fault == "float-overflow") {
    spheres[0].centre = {3e38f, 3e38f, 3e38f};
  } else if (fault == "invalid") {
    mdlMain::Light.x = std::numeric_limits<float>::infinity();
  } else if (fault == "integer-overflow") {
    mdlFPS::FrameCount = std::numeric_limits<std::int32_t>::max();
  } else if (fault == "bounds") {
    mdlMain::RayTable.directions.clear();
  } else if (fault == "crash-after-report") {
    // The dialog crashes, as one painted without memory does in the font
    // library.
    platform::SetFaultDialog([](const char*) {
      volatile int* volatile nowhere = nullptr;
      *nowhere = 1;
    });
    mdlMain::RayTable.directions.clear();
  } else if (fault == "bounds-on-a-held-display") {
    // A connection of the probe's own grabs the X server, which then answers
    // nothing of the program's: the dialog's first request that waits for a
    // reply waits for ever, as it does where a library lost the reply.
    xcb_connection_t* holder = xcb_connect(nullptr, nullptr);
    xcb_grab_server(holder);
    std::free(xcb_get_input_focus_reply(holder, xcb_get_input_focus(holder), nullptr));
    mdlMain::RayTable.directions.clear();
  } else if (fault == "crash") {
    // As a library crashes under the frame loop, of a fault of its own.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
  } else if (fault == "abort") {
    std::abort();
  } else if (fault == "abort-after-report") {
    // The dialog's library gives up, as Qt does on a fatal message.
    platform::SetFaultDialog([](const char*) { std::abort(); });
    mdlMain::RayTable.directions.clear();
  } else if (fault == "memory") {
    // Larger than any object may be (past PTRDIFF_MAX), which a 32-bit
    // process could otherwise be given on a 64-bit kernel. Both kept in
    // volatiles, or the compiler may drop the unused allocation or refuse
    // the size it sees.
    const volatile std::size_t tooLarge =
        static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()) + 1;
    void* volatile block = ::operator new(tooLarge);
    static_cast<void>(block);
  } else if (fault.ends_with("-after-failed-allocation")) {
    // What a library does with the null pointer malloc gave it: crashes on
    // it, gives up, fails an assertion, or ends the process itself.
    const volatile std::size_t tooLarge =
        static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()) + 1;
    void* volatile block = std::malloc(tooLarge);
    if (block != nullptr) return;
    if (fault.starts_with("crash-")) {
      volatile int* volatile nowhere = nullptr;
      *nowhere = 1;
    } else if (fault.starts_with("abort-")) {
      std::abort();
    } else if (fault.starts_with("exit-")) {
      std::exit(1);
    } else if (fault.starts_with("assert-")) {
      // As assert does, which the release build leaves out.
      __assert_fail("block != nullptr", __FILE__, __LINE__, __func__);
    }
  }
}

// "report-cast": after 30 frames, which cast made them, and on which
// instruction set the last fast one ran.
void CountCast(std::int64_t cast) {
  static long long fast = 0, plain = 0;
  static std::int64_t lastTarget = kCastPlainly;
  if (cast == kCastPlainly) {
    ++plain;
  } else {
    ++fast;
    lastTarget = cast;
  }
  if (fast + plain < 30) return;
  std::fprintf(stderr, "cast: fast %lld plain %lld target %s\n", fast, plain,
               lastTarget != kCastPlainly ? CastTargetName(lastTarget) : "none");
  platform::EndProcess(0);
}

}  // namespace

// As in the real program (the mark that our code ran follows, from
// StartedMark.cpp).
GLOW_BEFORE_LIBRARIES_START("GlowOrbs");

int main() {
  platform::LibrariesStarted();
  g_fault = std::getenv("GLOWORBS_PROBE_FAULT");
  if (g_fault != nullptr && std::string_view(g_fault) == "end-at-main") platform::EndProcess(0);
  std::signal(SIGUSR1, &Release);
  g_faultProbe = &Provoke;
  if (g_fault != nullptr && std::string_view(g_fault) == "report-cast") g_castObserver = &CountCast;
  platform::StartUp([]() -> platform::Form* {
    // As Qt's Wayland plugin crashes making the window on a connection that
    // broke before the compositor's first answer: raised, since a store
    // through the null pointer is caught by a sanitizer before it crashes.
    if (g_fault != nullptr && std::string_view(g_fault) == "crash-before-window")
      std::raise(SIGSEGV);
    return new frmMain;
  });
}
