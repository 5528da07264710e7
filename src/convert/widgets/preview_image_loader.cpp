/*
 * Reads requested frames one at a time on a worker thread that the first Request starts, and hands
 * each result back through a queued Loaded signal.
 */
#include "convert/widgets/preview_image_loader.h"

namespace pictavo {

PreviewImageLoader::PreviewImageLoader(QObject* parent, ReadFunction read)
    : QObject(parent), m_read(std::move(read)) {
  // Registered so the shared pointer can travel through a queued signal.
  qRegisterMetaType<std::shared_ptr<pictavo::CachedImage>>();
}

PreviewImageLoader::~PreviewImageLoader() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_queue.clear();
    m_cancel = true;
  }
  m_wake.notify_all();
  if (m_worker.joinable()) m_worker.join();
}

void PreviewImageLoader::Request(const std::string& path, int frame) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.emplace_back(path, frame);
    if (!m_worker.joinable()) m_worker = std::thread(&PreviewImageLoader::Work, this);
  }
  m_wake.notify_one();
}

void PreviewImageLoader::Work() {
  for (;;) {
    std::pair<std::string, int> next;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
      // Stop wins over a non-empty queue, so requests left queued are never read.
      if (m_stop) return;
      next = std::move(m_queue.front());
      m_queue.pop_front();
    }
    // Read outside the lock, so Request can queue more meanwhile.
    auto image = std::make_shared<CachedImage>(m_read(next.first, next.second, &m_cancel));
    // The cache is keyed by what was asked for, whatever the reader reports.
    image->Path = next.first;
    image->Frame = next.second;
    image->Pending = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Once the destructor has begun, a finished read is dropped rather than signalled.
      if (m_stop) return;
    }
    // The signal goes out on the loader's own thread.
    QMetaObject::invokeMethod(
        this, [this, image] { Q_EMIT Loaded(image); }, Qt::QueuedConnection);
  }
}

}  // namespace pictavo
