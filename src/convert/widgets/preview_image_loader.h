#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "convert/preview_image_cache.h"

namespace pictavo {

// Reads frames for the layout preview on one worker thread, in the order
// asked, so that large images never hold up the window. Each read arrives
// through Loaded, queued on the loader's thread.
class PreviewImageLoader : public QObject {
  Q_OBJECT

 public:
  using ReadFunction = std::function<CachedImage(const std::string& path, int frame,
                                                 const std::atomic<bool>* cancel)>;

  // The reader defaults to ReadPreviewImage; tests count or script reads.
  explicit PreviewImageLoader(QObject* parent = nullptr, ReadFunction read = ReadPreviewImage);
  // Drops what is still queued, stops the read in progress and waits for it.
  ~PreviewImageLoader() override;

  void Request(const std::string& path, int frame);

 Q_SIGNALS:
  void Loaded(std::shared_ptr<pictavo::CachedImage> image);

 private:
  void Work();

  ReadFunction m_read;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::pair<std::string, int>> m_queue;
  bool m_stop = false;
  std::atomic<bool> m_cancel{false};  // stops a read under way
  std::thread m_worker;               // started by the first request
};

}  // namespace pictavo

Q_DECLARE_METATYPE(std::shared_ptr<pictavo::CachedImage>)
