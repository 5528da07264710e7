/*
 * Resolves shipped data by trying three places in order. The first one that exists wins, and the
 * last is returned without being checked.
 */
#include "app/data_path.h"

#include <QDir>
#include <QFileInfo>

namespace pictavo {

QString FindDataPath(const QString& programDir, const QString& relative,
                     const QString& installedDataDir) {
  const QString beside = QDir(programDir).filePath(relative);
  if (QFileInfo::exists(beside)) return beside;
  // For example, programDir "/usr/bin" gives "/usr/share/pictavo/<relative>" once cleanPath
  // removes the "..".
  const QString relocated =
      QDir::cleanPath(QDir(programDir + QStringLiteral("/../share/pictavo")).filePath(relative));
  if (QFileInfo::exists(relocated)) return relocated;
  return QDir(installedDataDir).filePath(relative);
}

}  // namespace pictavo
