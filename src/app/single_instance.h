#pragma once

#include <QLockFile>
#include <QString>

namespace pictavo {

// One running instance per user: a lock file named after the program's
// guard, held for the life of this object. A lock left by a process that is
// gone is taken over; a live one is never treated as stale, however old.
class SingleInstance {
 public:
  explicit SingleInstance(const QString& lockPath);
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  bool IsFirst() const { return m_first; }

  // Korvath_Pictavo.lock in the per-user runtime folder (the temporary
  // folder when there is none).
  static QString DefaultLockPath();

 private:
  QLockFile m_lock;
  bool m_first = false;
};

// The second start's message box: "The software is already running!".
void ShowAlreadyRunning();

}  // namespace pictavo
