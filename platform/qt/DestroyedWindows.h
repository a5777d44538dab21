#pragma once

class QWidget;

namespace platform {

// Another X client may destroy our windows (xdotool windowclose, a broken
// window manager); Qt carries on without them. The main window destroyed ends
// the run as closing it does, status 0; any other window of ours (the fault
// dialog) counts as answered, status 1.
void EndWhenWindowsAreDestroyed(const QWidget& mainWindow);

}  // namespace platform
