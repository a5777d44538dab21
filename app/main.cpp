#include "app/frmMain.h"
#include "platform/exit/BeforeMain.h"
#include "platform/qt/StartUp.h"

// The program has no start-up routine of its own: the forms run time builds
// the window and raises its Load, which runs the rest of the program.
GLOW_BEFORE_LIBRARIES_START("GlowOrbs");

int main() {
  platform::LibrariesStarted();
  platform::StartUp([]() -> platform::Form* { return new frmMain; });
}
