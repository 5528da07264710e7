// Shipped data is found beside the program, in the prefix it was installed
// to, or in the configured data folder.
#include "app/data_path.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace pictavo {
namespace {

// Four cases walk the search order: the folder beside the program wins, then share/pictavo under
// the program folder's parent (prefix/bin leads to prefix/share/pictavo), and when neither holds
// the name the installed folder joined with it is returned.
TEST(DataPath, BesideTheProgramThenItsPrefixThenTheInstalledFolder) {
  QTemporaryDir root;
  const QString build = root.filePath(QStringLiteral("build"));
  const QString prefix = root.filePath(QStringLiteral("opt/pictavo"));
  QDir().mkpath(build + QStringLiteral("/help"));
  QDir().mkpath(prefix + QStringLiteral("/bin"));
  QDir().mkpath(prefix + QStringLiteral("/share/pictavo/Languages"));
  const QString installed = QStringLiteral("/usr/share/pictavo");
  // Each case gives the program's folder, the name looked for, and the full path expected back.
  struct Case {
    QString programDir, relative, found;
  } cases[] = {
      {build, QStringLiteral("help"), build + QStringLiteral("/help")},
      {prefix + QStringLiteral("/bin"), QStringLiteral("Languages"),
       prefix + QStringLiteral("/share/pictavo/Languages")},
      {prefix + QStringLiteral("/bin"), QStringLiteral("help"),
       installed + QStringLiteral("/help")},
      {build, QStringLiteral("Languages"), installed + QStringLiteral("/Languages")},
  };
  for (const Case& c : cases) {
    // The streamed folder and name label whichever case fails.
    EXPECT_EQ(FindDataPath(c.programDir, c.relative, installed), c.found)
        << c.programDir.toStdString() << " " << c.relative.toStdString();
  }
}

}  // namespace
}  // namespace pictavo
