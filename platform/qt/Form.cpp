#include "platform/qt/Form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include "platform/RunTimeError.h"

namespace platform {

Form::Form() {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

void Form::SetClientSize(int width, int height) { setFixedSize(width, height); }

void Form::Show() {
  if (!shown_) {
    shown_ = true;
    // Centred on the screen it opens on. Where the compositor places windows
    // itself (Wayland), this is only a wish.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      move(
          QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry())
              .topLeft());
    }
  }
  show();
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
