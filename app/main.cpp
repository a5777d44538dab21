#include "app/frmMain.h"
#include "platform/qt/StartUp.h"

// The program has no start-up routine of its own: the forms run time builds
// the window and raises its Load, which runs the rest of the program.
int main() {
  platform::StartUp([]() -> platform::Form* { return new frmMain; });
}
