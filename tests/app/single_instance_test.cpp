// One running instance: the second start is refused with its message, the
// first keeps its lock, and a lock left by a crashed run is taken over.
#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

namespace pictavo {
namespace {

TEST(SingleInstance, SecondStartIsRefusedWhileTheFirstRuns) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Korvath_Pictavo.lock"));
  SingleInstance first(path);
  ASSERT_TRUE(first.IsFirst());
  {
    SingleInstance second(path);
    EXPECT_FALSE(second.IsFirst());
  }
  // The refused start leaves the first one's lock alone.
  EXPECT_TRUE(QFile::exists(path));
  SingleInstance third(path);
  EXPECT_FALSE(third.IsFirst());
}

TEST(SingleInstance, LockIsFreeAgainWhenTheFirstEnds) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Korvath_Pictavo.lock"));
  { SingleInstance first(path); }
  SingleInstance next(path);
  EXPECT_TRUE(next.IsFirst());
}

TEST(SingleInstance, LockOfAProcessThatIsGoneIsTakenOver) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Korvath_Pictavo.lock"));
  // A child that takes the lock and dies without releasing it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    QLockFile lock(path);
    lock.tryLock(0);
    _exit(0);  // no destructor: the file stays behind
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(QFile::exists(path));
  SingleInstance next(path);
  EXPECT_TRUE(next.IsFirst());
}

TEST(SingleInstance, LockThatCannotBeMadeDoesNotStopTheProgram) {
  QTemporaryDir dir;
  SingleInstance instance(dir.filePath(QStringLiteral("missing/folder/Korvath_Pictavo.lock")));
  EXPECT_TRUE(instance.IsFirst());
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing"))));
}

TEST(SingleInstance, DefaultLockIsNamedAfterTheGuard) {
  EXPECT_TRUE(SingleInstance::DefaultLockPath().endsWith(QStringLiteral("/Korvath_Pictavo.lock")));
}

TEST(SingleInstance, SecondStartMessage) {
  QString title, text;
  QMessageBox::StandardButtons buttons;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    buttons = box->standardButtons();
    box->accept();
  });
  ShowAlreadyRunning();
  EXPECT_EQ(title, QStringLiteral("Information"));
  EXPECT_EQ(text, QStringLiteral("The software is already running!"));
  EXPECT_EQ(buttons, QMessageBox::Ok);
}

}  // namespace
}  // namespace pictavo
