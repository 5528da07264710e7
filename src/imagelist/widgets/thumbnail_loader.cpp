#include "imagelist/widgets/thumbnail_loader.h"

#include <QThread>
#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#include <algorithm>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "imagelist/thumbnail_reader.h"
#include "imagelist/widgets/bitmap_image.h"

namespace pictavo {

namespace {

constexpr int kWorkerNice = 5;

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
  mutable std::mutex mutex;
  std::deque<ThumbnailRequest> queue;
  // Frames being read, with the flag that stops each read.
  std::unordered_map<QString, std::shared_ptr<std::atomic<bool>>> reading;
  int workers = 0;
  bool stopping = false;
};

ThumbnailLoader::ThumbnailLoader(QObject* parent, int workers)
    : QObject(parent), m_shared(std::make_shared<Shared>()) {
  if (workers <= 0) workers = std::max(1, QThread::idealThreadCount());
  m_pool.setMaxThreadCount(std::min(workers, kMaxWorkers));
  m_pool.setExpiryTimeout(5000);
}

ThumbnailLoader::~ThumbnailLoader() {
  {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->stopping = true;
    m_shared->queue.clear();
    for (auto& entry : m_shared->reading) entry.second->store(true);
  }
  m_pool.waitForDone();
}

void ThumbnailLoader::Request(const std::vector<ThumbnailRequest>& wanted) {
  {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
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
  StartWorkers();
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
  StartWorkers();
}

int ThumbnailLoader::Waiting() const {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  return static_cast<int>(m_shared->queue.size() + m_shared->reading.size());
}

void ThumbnailLoader::WaitForIdle() { m_pool.waitForDone(); }

void ThumbnailLoader::StartWorkers() {
  int start = 0;
  {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    const int wanted = std::min<int>(m_pool.maxThreadCount(), m_shared->queue.size());
    start = std::max(0, wanted - m_shared->workers);
    m_shared->workers += start;
  }
  for (int i = 0; i < start; ++i) m_pool.start([this] { Work(); });
}

void ThumbnailLoader::Work() {
  LowerThreadPriority();
  for (;;) {
    ThumbnailRequest request;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    {
      std::lock_guard<std::mutex> lock(m_shared->mutex);
      if (m_shared->stopping || m_shared->queue.empty()) {
        --m_shared->workers;
        return;
      }
      request = std::move(m_shared->queue.front());
      m_shared->queue.pop_front();
      m_shared->reading[request.SourceName] = cancel;
    }
    Bitmap bitmap;
    const ThumbnailRead read = ReadThumbnail(request.Path, request.Frame, bitmap, cancel.get());
    // Delivered before the key leaves `reading`, so that a request made
    // meanwhile does not read the frame a second time. A stopped read is
    // not news: the entry is asked for again when it shows.
    if (!read.Cancelled)
      Q_EMIT Loaded(request.SourceName, read.Ok ? BitmapToImage(bitmap) : QImage(), read.FrameWidth,
                    read.FrameHeight);
    {
      std::lock_guard<std::mutex> lock(m_shared->mutex);
      m_shared->reading.erase(request.SourceName);
    }
  }
}

}  // namespace pictavo
