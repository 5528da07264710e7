/*
 * Saves a grab of a widget when PICTAVO_SCREENSHOT_DIR is set, clearing every pixel outside the
 * widget's mask so that a shaped window's cut corners come out transparent.
 */
#include "main_window_fixture.h"

#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

namespace pictavo::test {

void SaveScreenshot(QWidget* widget, const QString& fileName) {
  const QString folder = qEnvironmentVariable("PICTAVO_SCREENSHOT_DIR");
  // Without the variable, nothing is written.
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  // The window's region cuts its corners: outside it the picture is clear.
  QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const QRegion region = widget->mask();
  // An empty mask means the widget is not shaped, and the whole grab is kept.
  if (!region.isEmpty()) {
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (!region.contains(QPoint(x, y))) image.setPixel(x, y, qRgba(0, 0, 0, 0));
      }
    }
  }
  image.save(QDir(folder).filePath(fileName));
}

}  // namespace pictavo::test
