/*
 * Combines two pixmaps in one icon; QPixmap needs the QGuiApplication first.
 */
#include "app/WindowIcon.h"

#include <QPixmap>

#include "app/BoltIcon.h"

QIcon BoltIcon() {
  QIcon icon;
  icon.addPixmap(QPixmap(kBoltIcon32));
  icon.addPixmap(QPixmap(kBoltIcon16));
  return icon;
}
