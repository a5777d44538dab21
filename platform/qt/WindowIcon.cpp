/*
 * Gathers two pixmaps into one icon, leaving Qt to choose between them.
 */
#include "platform/qt/WindowIcon.h"

#include <QPixmap>

#include "platform/qt/BoltIcon.h"

namespace platform {

QIcon BoltIcon() {
  QIcon icon;
  // A QPixmap can be made only once the QApplication exists.
  icon.addPixmap(QPixmap(kBoltIcon32));
  icon.addPixmap(QPixmap(kBoltIcon16));
  return icon;
}

}  // namespace platform
