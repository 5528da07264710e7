#include "app/single_instance.h"

#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>

namespace pictavo {

SingleInstance::SingleInstance(const QString& lockPath) : m_lock(lockPath) {
  m_lock.setStaleLockTime(0);
  // Only a lock held by another running instance refuses the start; a lock
  // that cannot be made at all must not keep the program from running.
  m_first = m_lock.tryLock(0) || m_lock.error() != QLockFile::LockFailedError;
}

QString SingleInstance::DefaultLockPath() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return QDir(folder).filePath(QStringLiteral("Korvath_Pictavo.lock"));
}

void ShowAlreadyRunning() {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Information"),
                  QStringLiteral("The software is already running!"), QMessageBox::Ok);
  box.setObjectName(QStringLiteral("AlreadyRunning"));
  box.exec();
}

}  // namespace pictavo
