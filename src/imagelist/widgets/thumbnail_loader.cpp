#include "imagelist/widgets/thumbnail_loader.h"

#include <QThread>
#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "imagelist/thumbnail_reader.h"
#include "imagelist/widgets/bitmap_image.h"

namespace pictavo {

namespace {

constexpr int kWorkerNice = 10;

// Readers yield to the window's thread, which must keep turning while they
// decode on every core.
void LowerThreadPriority() {
#ifdef __linux__
  // Linux keeps a nice value per thread.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kWorkerNice);
#endif
}

}  // namespace

struct ThumbnailLoader::Shared {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  std::deque<ThumbnailRequest> queue;
  // Frames being read, with the flag that stops each read.
  std::unordered_map<QString, std::shared_ptr<std::atomic<bool>>> reading;
  bool stopping = false;
};

ThumbnailLoader::ThumbnailLoader(QObject* parent, int workers)
    : QObject(parent), m_shared(std::make_unique<Shared>()) {
  if (workers <= 0) workers = std::max(1, QThread::idealThreadCount());
  workers = std::min(workers, kMaxWorkers);
  // Workers wait for requests rather than come and go, so that asking for
  // thumbnails never waits on a thread being made or ending.
  for (int i = 0; i < workers; ++i) m_workers.emplace_back([this] { Work(); });
}

ThumbnailLoader::~ThumbnailLoader() {
  {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->stopping = true;
    m_shared->queue.clear();
    for (auto& entry : m_shared->reading) entry.second->store(true);
  }
  m_shared->wake.notify_all();
  for (std::thread& worker : m_workers) worker.join();
}

bool ThumbnailLoader::Request(const std::vector<ThumbnailRequest>& wanted) {
  {
    // A worker holding the lock may have been put aside by the system; the
    // window's thread must not wait for it to run again.
    std::unique_lock<std::mutex> lock(m_shared->mutex, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    m_shared->queue.clear();
    std::unordered_set<QString> queued;
    for (const auto& request : wanted) {
      if (!queued.insert(request.SourceName).second) continue;
      if (m_shared->reading.count(request.SourceName)) continue;
      m_shared->queue.push_back(request);
    }
    // Reads for entries no longer wanted stop early.
    for (auto& [key, cancel] : m_shared->reading)
      if (!queued.count(key)) cancel->store(true);
  }
  m_shared->wake.notify_all();
  return true;
}

void ThumbnailLoader::RequestFirst(const ThumbnailRequest& request) {
  {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    if (m_shared->reading.count(request.SourceName)) return;
    auto& queue = m_shared->queue;
    queue.erase(std::remove_if(
                    queue.begin(), queue.end(),
                    [&](const ThumbnailRequest& r) { return r.SourceName == request.SourceName; }),
                queue.end());
    queue.push_front(request);
  }
  m_shared->wake.notify_one();
}

int ThumbnailLoader::Waiting() const {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  return static_cast<int>(m_shared->queue.size() + m_shared->reading.size());
}

void ThumbnailLoader::WaitForIdle() {
  std::unique_lock<std::mutex> lock(m_shared->mutex);
  m_shared->idle.wait(lock, [this] {
    return m_shared->stopping || (m_shared->queue.empty() && m_shared->reading.empty());
  });
}

void ThumbnailLoader::Work() {
  LowerThreadPriority();
  for (;;) {
    ThumbnailRequest request;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    {
      std::unique_lock<std::mutex> lock(m_shared->mutex);
      m_shared->wake.wait(lock, [this] { return m_shared->stopping || !m_shared->queue.empty(); });
      if (m_shared->stopping) return;
      request = std::move(m_shared->queue.front());
      m_shared->queue.pop_front();
      m_shared->reading[request.SourceName] = cancel;
    }
    Bitmap bitmap;
    const ThumbnailRead read = ReadThumbnail(request.Path, request.Frame, bitmap, cancel.get());
    // Delivered before the key leaves `reading`, so that a request made
    // meanwhile does not read the frame a second time. A stopped read is
    // not news: the entry is asked for again when it shows.
    if (!read.Cancelled) {
      // In the painter's own format, so that drawing converts nothing.
      const QImage image =
          read.Ok ? BitmapToImage(bitmap).convertToFormat(QImage::Format_RGB32) : QImage();
      Q_EMIT Loaded(request.SourceName, image, read.FrameWidth, read.FrameHeight);
    }
    {
      std::lock_guard<std::mutex> lock(m_shared->mutex);
      m_shared->reading.erase(request.SourceName);
      if (m_shared->queue.empty() && m_shared->reading.empty()) m_shared->idle.notify_all();
    }
  }
}

}  // namespace pictavo
