/*
 * Runs one ConversionJob on a QThread and reports to the Qt side. Start builds the job with the
 * runner's cancel flag and a progress callback, then launches it. Progress and the end of the run
 * are queued back to the runner's thread. WorkerEnded waits for the thread, releases it and emits
 * Finished with the stored result. CancelAndWait, which the destructor also calls, sets the flag,
 * blocks until the thread ends and drops it, so a pending end notice does nothing.
 */
#include "convert/widgets/conversion_runner.h"

#include <QThread>

#include "convert/conversion_job.h"
#include "convert/entry_reader.h"

namespace pictavo {

ConversionRunner::ConversionRunner(QObject* parent) : QObject(parent) {
  // Registering the type lets ConversionResult travel through queued signals.
  qRegisterMetaType<pictavo::ConversionResult>();
}

ConversionRunner::~ConversionRunner() { CancelAndWait(); }

bool ConversionRunner::Start(std::vector<ImageListItem> entries, ConversionSettings settings,
                             std::string outputPath) {
  // Only one run at a time: Start refuses while a thread exists.
  if (m_thread) return false;
  m_cancel = false;
  m_result = ConversionResult{};
  auto job = std::make_shared<ConversionJob>(std::move(entries), std::move(settings),
                                             std::move(outputPath));
  job->SetCancelFlag(&m_cancel);
  if (m_reader) job->SetEntryReader(m_reader);
  // Called on the worker; the signal goes out on the runner's own thread.
  job->SetProgress([this](int done, int total) {
    QMetaObject::invokeMethod(
        this, [this, done, total] { Q_EMIT Progress(done, total); }, Qt::QueuedConnection);
  });
  // The thread's function holds the job through a shared pointer. It writes m_result on the
  // worker, which is read only after wait.
  m_thread.reset(QThread::create([this, job] { m_result = job->Run(); }));
  connect(m_thread.get(), &QThread::finished, this, &ConversionRunner::WorkerEnded,
          Qt::QueuedConnection);
  m_thread->start();
  return true;
}

void ConversionRunner::Cancel() { m_cancel = true; }

void ConversionRunner::CancelAndWait() {
  if (!m_thread) return;
  m_cancel = true;
  m_thread->wait();
  // The queued end notice may still be pending; it must find nothing to do.
  m_thread->disconnect(this);
  m_thread.reset();
}

void ConversionRunner::WorkerEnded() {
  // Returns when CancelAndWait has already released the thread.
  if (!m_thread) return;
  m_thread->wait();
  m_thread.reset();
  Q_EMIT Finished(m_result);
}

}  // namespace pictavo
