/*
 * Holds a black-filled picture in memory and encodes it as PNG, collecting what Qt and libpng say
 * meanwhile to tell exhausted memory from other failures.
 */
#include "platform/gdi/MemoryForms.h"

#include <QBuffer>
#include <QImageWriter>
#include <QStringList>

#include "platform/exit/LentStandardError.h"
#include "platform/exit/RunTimeError.h"

namespace platform {

MemoryDrawingArea::MemoryDrawingArea(int width, int height) : bitmap_(QSize(width, height)) {
  // A new QImage's pixels are uninitialised; unfilled, areas never drawn would show garbage.
  bitmap_.Image().fill(Qt::black);
}

namespace {

// File-wide because a Qt message handler is a plain function pointer, without state.
QStringList g_encoderMessages;

void HoldEncoderMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
  g_encoderMessages.append(text);
}

}  // namespace

std::vector<std::byte> MemoryDrawingArea::PictureAsPng(std::string* problem) const {
  QByteArray encoded;
  QBuffer device(&encoded);
  device.open(QIODevice::WriteOnly);
  QImageWriter writer(&device, "png");
  // The encoder's warnings come through Qt and its last error straight from
  // libpng; both are the cause of a failure, and nothing on success.
  g_encoderMessages.clear();
  const QtMessageHandler previous = qInstallMessageHandler(&HoldEncoderMessage);
  LentStandardError encoderErrors;
  const bool written = writer.write(Image());
  encoderErrors.GiveBack();
  // Restored before any return or raise below; left installed, it would keep swallowing the
  // process's Qt messages.
  qInstallMessageHandler(previous);
  if (!written) {
    const QString said =
        g_encoderMessages.join(QLatin1Char('\n')) + QString::fromStdString(encoderErrors.Text());
    // Case is ignored, so "Out of Memory" matches too.
    if (said.contains(QLatin1String("memory"), Qt::CaseInsensitive))
      RaiseRunTimeError(RunTimeFault::OutOfMemory);
    if (problem != nullptr) *problem = writer.errorString().toStdString();
    return {};
  }
  const auto* first = reinterpret_cast<const std::byte*>(encoded.constData());
  // Copied out, since `encoded` dies with this call.
  return {first, first + encoded.size()};
}

}  // namespace platform
