#pragma once

class QWidget;

namespace platform {

// Any X client may tell a window of ours it has another size (a synthetic
// ConfigureNotify, which XSendEvent lets anyone send) or resize it where no
// window manager stands between (XResizeWindow); Qt would follow either, to a
// backing store of gigabytes and no frame for many seconds. The main window,
// of fixed size, keeps its own: the size in such a notice is taken as the
// window's, and a real resize is undone.
void KeepTheWindowItsSize(const QWidget& mainWindow);

}  // namespace platform
