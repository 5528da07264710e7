#pragma once

#include <QString>

namespace pictavo {

// Where shipped data (language packs, help pages) is found for a program in
// programDir: beside it (a build tree), else in share/pictavo of the prefix
// it was installed to (wherever that went), else in installedDataDir. The
// last is returned even when nothing is there.
QString FindDataPath(const QString& programDir, const QString& relative,
                     const QString& installedDataDir);

}  // namespace pictavo
