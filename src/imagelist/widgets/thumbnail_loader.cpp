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
  std::unordered_set<QString> reading;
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
  }
  m_pool.waitForDone();
}

void ThumbnailLoader::Request(const std::vector<ThumbnailRequest>& wanted) {
  {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->queue.clear();
    std::unordered_set<QString> queued;
    for (const auto& request : wanted) {
      if (m_shared->reading.count(request.SourceName)) continue;
      if (!queued.insert(request.SourceName).second) continue;
      m_shared->queue.push_back(request);
    }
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
    {
      std::lock_guard<std::mutex> lock(m_shared->mutex);
      if (m_shared->stopping || m_shared->queue.empty()) {
        --m_shared->workers;
        return;
      }
      request = std::move(m_shared->queue.front());
      m_shared->queue.pop_front();
      m_shared->reading.insert(request.SourceName);
    }
    int width = 0, height = 0;
    const QImage image = ReadThumbnailImage(request.Path, request.Frame, width, height);
    // Delivered before the key leaves `reading`, so that a request made
    // meanwhile does not read the frame a second time.
    Q_EMIT Loaded(request.SourceName, image, width, height);
    {
      std::lock_guard<std::mutex> lock(m_shared->mutex);
      m_shared->reading.erase(request.SourceName);
    }
  }
}

QImage ReadThumbnailImage(const std::string& path, int frame, int& frameWidth, int& frameHeight) {
  Bitmap bitmap;
  const ThumbnailRead read = ReadThumbnail(path, frame, bitmap);
  frameWidth = read.FrameWidth;
  frameHeight = read.FrameHeight;
  if (!read.Ok) return {};
  return BitmapToImage(bitmap);
}

}  // namespace pictavo
