#include "platform/qt/Form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QWindow>
#include <algorithm>

#include "platform/exit/Report.h"
#include "platform/qt/StartUp.h"

namespace platform {

Form::Form() {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

void Form::SetClientSize(int width, int height) { setFixedSize(width, height); }

namespace {

// How long the first Show waits for the window system to map and expose the
// window: a window manager that never maps it must not hold start-up.
constexpr int kExposeWaitMs = 1000;

QRect AvailableArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

// The top-left corner that centres a window of `outer` size on the available
// area, its title bar kept on the screen when the window is larger.
QPoint CentredCorner(const QSize& outer) {
  const QRect area = AvailableArea();
  const QPoint corner =
      QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, outer, area).topLeft();
  return {std::max(corner.x(), area.left()), std::max(corner.y(), area.top())};
}

}  // namespace

void Form::Show() {
  if (shown_) {
    show();
    return;
  }
  shown_ = true;
  // Before mapping, the frame's extents are unknown: centre the client area
  // for a start. Where the compositor places windows itself (Wayland), this
  // and the move below are only wishes.
  if (!AvailableArea().isNull()) move(CentredCorner(size()));
  show();

  // Until the window system has mapped and exposed the window, nothing of it
  // can be painted: wait for that, briefly, then paint it at once.
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    QCoreApplication::processEvents();
    const QWindow* window = windowHandle();
    if ((window != nullptr && window->isExposed()) || waited.elapsed() >= kExposeWaitMs) break;
    QThread::msleep(1);
  }
  repaint();
  WindowIsOnTheScreen();

  // Now the window manager's frame is known: centre the whole window.
  if (!AvailableArea().isNull() && frameGeometry().size() != size()) {
    const QPoint corner = CentredCorner(frameGeometry().size());
    if (frameGeometry().topLeft() != corner) move(corner);
  }
}

void Form::closeEvent(QCloseEvent* event) {
  std::int16_t cancel = 0;
  Unload(cancel);
  if (cancel != 0) {
    event->ignore();
    return;
  }
  UnloadAndEnd(*this);
}

void UnloadAndEnd(Form& form) {
  form.hide();
  EndProcess(0);
}

}  // namespace platform
