#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>

#include "platform/Forms.h"

// A top-level window of the forms run time: fixed in size, with a title and a
// close box but no minimise or maximise box, centred on the screen when it
// first opens. The program's window derives from it and supplies the handlers.

namespace platform {

class Form : public QWidget {
 public:
  Form();

  // Raised once by the start-up, while the window is still hidden.
  virtual void Load() = 0;
  // Raised inside the event pump when the user closes the window. A non-zero
  // `cancel` keeps the window open.
  virtual void Unload(std::int16_t& cancel) = 0;

  // Makes the window visible, modeless. The first time, it returns once the
  // window is on the screen and painted (or after a second at most, where the
  // window system does not show it), centred with its frame on the screen.
  void Show();
  void SetCaption(const QString& caption) { setWindowTitle(caption); }

  // The drawing area the pixel surface reaches through the window.
  virtual DrawingArea& Picture() = 0;

 protected:
  // The client area's size; the frame around it is the system's.
  void SetClientSize(int width, int height);
  void closeEvent(QCloseEvent* event) override;

 private:
  bool shown_ = false;
};

// Unloads the window and ends the process at once with status 0: no further
// program code runs and nothing is freed or saved.
[[noreturn]] void UnloadAndEnd(Form& form);

}  // namespace platform
