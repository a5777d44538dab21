#include "platform/qt/QtForms.h"

#include <QCoreApplication>

namespace platform {

void QtForms::SetMainCaption(const std::string& text) {
  form_.SetCaption(QString::fromStdString(text));
}

void QtForms::DoEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Without a running event loop, deferred deletes would pile up.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace platform
