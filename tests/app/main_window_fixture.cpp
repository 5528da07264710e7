#include "main_window_fixture.h"

#include <QPixmap>
#include <QWidget>

namespace pictavo::test {

void SaveScreenshot(QWidget* widget, const QString& fileName) {
  const QString folder = qEnvironmentVariable("PICTAVO_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  widget->grab().save(QDir(folder).filePath(fileName));
}

}  // namespace pictavo::test
