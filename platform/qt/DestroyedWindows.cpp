#include "platform/qt/DestroyedWindows.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include "platform/exit/Report.h"

namespace platform {

namespace {

class DestroyedWindowFilter final : public QAbstractNativeEventFilter {
 public:
  explicit DestroyedWindowFilter(const QWidget& mainWindow) : main_(mainWindow) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != QByteArrayLiteral("xcb_generic_event_t")) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    // Qt's own windows are gone from its list by the time their notice comes.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (window->handle() == nullptr || window->winId() != destroyed->window) continue;
      EndProcess(window == main_.windowHandle() ? 0 : 1);
    }
    return false;
  }

 private:
  const QWidget& main_;
};

}  // namespace

void EndWhenWindowsAreDestroyed(const QWidget& mainWindow) {
  // Lives for the whole run, as the application does.
  static DestroyedWindowFilter filter(mainWindow);
  QCoreApplication::instance()->installNativeEventFilter(&filter);
}

}  // namespace platform
