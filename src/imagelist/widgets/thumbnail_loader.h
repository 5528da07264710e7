#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace pictavo {

struct ThumbnailRequest {
  QString SourceName;  // the key the result comes back under
  std::string Path;
  int Frame = 0;
};

// Reads thumbnails on its own worker threads, never on the caller's. The
// queue holds only what the caller last asked for, so requests for entries
// scrolled away are dropped before they start, and stopped when running. Each worker holds at most
// one decoded frame, and there are never more than kMaxWorkers of them.
class ThumbnailLoader : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxWorkers = 10;

  explicit ThumbnailLoader(QObject* parent = nullptr, int workers = 0);
  ~ThumbnailLoader() override;

  // Replaces the waiting requests by these, first come first served; ones
  // being read already are not read twice. Never blocks: false when a
  // worker holds the queue just now, and the caller should ask again soon.
  bool Request(const std::vector<ThumbnailRequest>& wanted);
  // Puts one request in front of the others, keeping the rest.
  void RequestFirst(const ThumbnailRequest& request);
  int Waiting() const;
  // Blocks until every request has been read (tests and benchmarks).
  void WaitForIdle();

 Q_SIGNALS:
  // Emitted on a worker thread: connect with a queued or auto connection.
  // A null image means the frame could not be read.
  void Loaded(const QString& sourceName, const QImage& thumbnail, int frameWidth, int frameHeight);

 private:
  struct Shared;
  void Work();

  std::unique_ptr<Shared> m_shared;
  std::vector<std::thread> m_workers;
};

}  // namespace pictavo
