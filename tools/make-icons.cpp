// Build step: writes the window's icon drawing as the PNG files the desktop
// theme installs, so that both come from one drawing.
#include <QImage>
#include <QString>
#include <cstdio>

#include "platform/qt/BoltIcon.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: make-icons OUT16.png OUT32.png\n", stderr);
    return 2;
  }
  const bool written = QImage(kBoltIcon16).save(QString::fromLocal8Bit(argv[1]), "PNG") &&
                       QImage(kBoltIcon32).save(QString::fromLocal8Bit(argv[2]), "PNG");
  return written ? 0 : 1;
}
