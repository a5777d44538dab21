// Build step: writes the window's icon drawing as the files the desktop theme
// installs, so that all of them come from one drawing. Each size is a whole
// multiple of one of the two drawings, scaled without smoothing so that the
// bolt stays crisp; the scalable one traces the large drawing pixel for pixel.
#include <QFile>
#include <QImage>
#include <QString>
#include <QTextStream>
#include <cstdio>

#include "app/BoltIcon.h"

namespace {

struct ThemeSize {
  const char* const* drawing;
  int size;
  int drawingSize;
};

constexpr ThemeSize kSizes[] = {
    {kBoltIcon16, 16, 16}, {kBoltIcon32, 32, 32},  {kBoltIcon16, 48, 16},
    {kBoltIcon32, 64, 32}, {kBoltIcon32, 128, 32}, {kBoltIcon32, 256, 32},
};

// One rectangle per run of equal pixels in a row.
bool WriteSvg(const QString& path, const QImage& drawing) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QTextStream out(&file);
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << drawing.width() << "\" height=\""
      << drawing.height() << "\" viewBox=\"0 0 " << drawing.width() << ' ' << drawing.height()
      << "\" shape-rendering=\"crispEdges\">\n";
  for (int y = 0; y < drawing.height(); ++y) {
    for (int x = 0; x < drawing.width();) {
      const QRgb colour = drawing.pixel(x, y);
      int end = x + 1;
      while (end < drawing.width() && drawing.pixel(end, y) == colour) ++end;
      if (qAlpha(colour) != 0) {
        out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x
            << "\" height=\"1\" fill=\"" << QColor(colour).name() << "\"/>\n";
      }
      x = end;
    }
  }
  out << "</svg>\n";
  out.flush();
  return out.status() == QTextStream::Ok && file.flush();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs(
        "usage: make-icons DIR (writes DIR/N.png for each theme size and DIR/scalable.svg)\n",
        stderr);
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  for (const ThemeSize& theme : kSizes) {
    const QImage drawing(theme.drawing);
    const QImage icon =
        drawing.scaled(theme.size, theme.size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (drawing.width() != theme.drawingSize ||
        !icon.save(dir + QStringLiteral("/%1.png").arg(theme.size), "PNG")) {
      std::fprintf(stderr, "make-icons: cannot write the %d px icon\n", theme.size);
      return 1;
    }
  }
  if (!WriteSvg(dir + QStringLiteral("/scalable.svg"), QImage(kBoltIcon32))) {
    std::fputs("make-icons: cannot write the scalable icon\n", stderr);
    return 1;
  }
  return 0;
}
