/*
 * Starts the program: sets the application's identity and icon, allows one running instance, then
 * opens the main window with the command-line paths.
 */
#include <QApplication>
#include <QStringList>

#include "app/art_loader.h"
#include "app/frm_pictavo.h"
#include "app/single_instance.h"

int main(int argc, char** argv) {
  // The window has a fixed pixel layout.
  if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING")) {
    // Set only when unset or empty, so a user's value wins; it must come before QApplication is
    // built.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pictavo"));
  QApplication::setApplicationVersion(QStringLiteral(PICTAVO_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("pictavo"));
  QApplication::setWindowIcon(pictavo::LoadArtIcon(QStringLiteral("pictavo"), QSize(64, 64)));

  // The lock is held until main returns, after the event loop ends.
  pictavo::SingleInstance instance(pictavo::SingleInstance::DefaultLockPath());
  if (!instance.IsFirst()) {
    pictavo::ShowAlreadyRunning();
    return 0;
  }
  pictavo::FrmPictavo window;
  QStringList paths = QApplication::arguments();
  // Drops the program path, the first argument.
  paths.removeFirst();
  window.AddCommandLinePaths(paths);
  window.show();
  return app.exec();
}
