#include "platform/qt/KeptSizes.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdint>

namespace platform {

namespace {

class KeptSizeFilter final : public QAbstractNativeEventFilter {
 public:
  explicit KeptSizeFilter(const QWidget& mainWindow) : main_(mainWindow) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != QByteArrayLiteral("xcb_generic_event_t")) return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY) return false;
    auto* configured = static_cast<xcb_configure_notify_event_t*>(message);
    // Only the notice of the window itself: a child's says nothing of it.
    if (configured->event != configured->window) return false;
    // Nothing allocated here: this runs for every notice, also in the fault
    // dialog shown when memory has run out.
    const QWindow* window = main_.windowHandle();
    if (window == nullptr || window->handle() == nullptr || window->winId() != configured->window ||
        window->minimumSize() != window->maximumSize())
      return false;
    // In the X server's pixels, rounded as Qt rounds them.
    const QSize own = window->maximumSize() * window->devicePixelRatio();
    if (own.isEmpty() || (configured->width == own.width() && configured->height == own.height()))
      return false;
    const bool synthetic = (event->response_type & 0x80) != 0;
    configured->width = static_cast<std::uint16_t>(own.width());
    configured->height = static_cast<std::uint16_t>(own.height());
    if (!synthetic) Resize(configured->window, own);
    return false;
  }

 private:
  // The X server made the window another size: it is made its own again.
  static void Resize(xcb_window_t id, const QSize& size) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return;
    const std::uint32_t values[] = {static_cast<std::uint32_t>(size.width()),
                                    static_cast<std::uint32_t>(size.height())};
    xcb_configure_window(x11->connection(), id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(x11->connection());
  }

  const QWidget& main_;
};

}  // namespace

void KeepTheWindowItsSize(const QWidget& mainWindow) {
  // Lives for the whole run, as the application does.
  static KeptSizeFilter filter(mainWindow);
  QCoreApplication::instance()->installNativeEventFilter(&filter);
}

}  // namespace platform
