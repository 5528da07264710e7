#pragma once

#include <QObject>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "convert/conversion_result.h"
#include "convert/conversion_settings.h"
#include "imagelist/image_list_item.h"

class QThread;

namespace pictavo {

class EntryReader;

// Runs one ConversionJob on a worker thread over a snapshot of the list and
// the settings, so the window stays responsive and later edits of the list
// cannot reach the job. Progress arrives queued on the runner's thread;
// Finished is emitted there after the worker has ended.
class ConversionRunner : public QObject {
  Q_OBJECT

 public:
  explicit ConversionRunner(QObject* parent = nullptr);
  // Cancels a running job and waits for its thread.
  ~ConversionRunner() override;

  // False when a job is running already.
  bool Start(std::vector<ImageListItem> entries, ConversionSettings settings,
             std::string outputPath);
  bool IsRunning() const { return m_thread != nullptr; }
  // Asks the job to stop at its next image; an older output file is kept.
  void Cancel();
  // Cancels and blocks until the worker has ended. Finished is not emitted
  // for a job ended this way; the result still says Cancelled.
  void CancelAndWait();
  const ConversionResult& Result() const { return m_result; }

  // Test-only: replaces the image loader as the source of the frames.
  void SetEntryReaderForTests(std::shared_ptr<const EntryReader> reader) {
    m_reader = std::move(reader);
  }

 Q_SIGNALS:
  void Progress(int done, int total);
  void Finished(const pictavo::ConversionResult& result);

 private:
  void WorkerEnded();

  std::unique_ptr<QThread> m_thread;
  std::atomic<bool> m_cancel{false};
  ConversionResult m_result;  // written by the worker, read after it ended
  std::shared_ptr<const EntryReader> m_reader;
};

}  // namespace pictavo

Q_DECLARE_METATYPE(pictavo::ConversionResult)
