#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/cancel_token.h"

namespace pictavo {

// A fixed set of worker threads taking tasks from one queue. Work split with
// ParallelFor is also done by the calling thread, so a task already running
// on a worker may split its own work without waiting on the queue.
class ThreadPool {
 public:
  // threads 0 means one per hardware thread.
  explicit ThreadPool(unsigned threads = 0);
  // Lets running tasks finish and drops queued ones (their futures report a
  // broken promise).
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  unsigned Size() const { return static_cast<unsigned>(m_threads.size()); }

  // Queues a task for a worker. An exception leaving task is kept in the
  // returned future.
  template <typename F>
  std::future<std::invoke_result_t<F>> Submit(F&& task) {
    using Result = std::invoke_result_t<F>;
    auto packaged = std::make_shared<std::packaged_task<Result()>>(std::forward<F>(task));
    std::future<Result> future = packaged->get_future();
    Post([packaged] { (*packaged)(); });
    return future;
  }

  // Runs body(begin, end) over [0, count) in pieces of about grain items,
  // on the caller and workers, at most maxThreads threads in all (0: as many
  // as the pool has, plus the caller), and returns
  // when every piece started has ended. Pieces not yet started are skipped
  // once cancel is set or a piece threw; the first exception is rethrown
  // here. Whether every piece ran: !cancel.IsCancelled() after the call.
  void ParallelFor(int count, int grain, const std::function<void(int, int)>& body,
                   CancelToken cancel = {}, unsigned maxThreads = 0);

 private:
  void Post(std::function<void()> task);
  void WorkerLoop();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_queue;
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};

// The program's pool, sized to the machine and made on first use: the
// resampler's slices and the window's thumbnail and preview reads share it,
// so parallel callers never start more threads than there are processors.
ThreadPool& SharedThreadPool();

}  // namespace pictavo
