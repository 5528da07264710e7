/*
 * Runs tasks on a fixed set of worker threads that share one mutex-guarded deque. Post queues a
 * task and wakes one worker; each WorkerLoop waits on m_wake, takes tasks from the front and runs
 * them outside the lock. The destructor sets m_stopping, drops the queue and joins every worker.
 * ParallelFor puts its pieces in a shared ParallelState, posts helper tasks that claim pieces from
 * it, claims pieces on the calling thread as well, waits until every piece is counted, and
 * rethrows the first error.
 */
#include "base/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>

namespace pictavo {
namespace {

// The pieces of one ParallelFor call. Helpers that start after the caller has
// returned find nothing left to claim, so they hold the state, never the body.
struct ParallelState {
  int count = 0;
  int grain = 1;
  int pieces = 0;
  // Points at the caller's body, which is only valid until ParallelFor returns; next hands out
  // piece numbers, and done counts ended pieces, skipped ones included.
  const std::function<void(int, int)>* body = nullptr;
  CancelToken cancel;
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::condition_variable allDone;
  int done = 0;
  std::exception_ptr error;

  void RunPieces() {
    for (;;) {
      // fetch_add gives each piece number to exactly one thread; a number at or past pieces means
      // nothing is left, and a helper that starts late returns here without touching body.
      const int piece = next.fetch_add(1);
      if (piece >= pieces) return;
      if (!failed.load() && !cancel.IsCancelled()) {
        // The 64-bit product avoids int overflow. For count 10 and 3 pieces the bounds are 0, 3,
        // 6, 10, so piece sizes differ by at most one.
        const int begin = static_cast<int>(static_cast<int64_t>(count) * piece / pieces);
        const int end = static_cast<int>(static_cast<int64_t>(count) * (piece + 1) / pieces);
        try {
          (*body)(begin, end);
        } catch (...) {
          std::lock_guard<std::mutex> lock(mutex);
          if (!error) error = std::current_exception();
          failed = true;
        }
      }
      // Skipped pieces are counted too, so done always reaches pieces and the waiting caller
      // wakes.
      std::lock_guard<std::mutex> lock(mutex);
      if (++done == pieces) allDone.notify_all();
    }
  }
};

}  // namespace

ThreadPool::ThreadPool(unsigned threads) {
  // hardware_concurrency may report 0; the max keeps at least one worker.
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  m_threads.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) {
    try {
      m_threads.emplace_back([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
      break;  // fewer workers; the callers do the rest themselves
    }
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
    // The flag and the cleared queue are set under the lock before the notify, so every waking
    // worker sees m_stopping and exits; join still waits for tasks already running.
    m_queue.clear();
  }
  m_wake.notify_all();
  for (std::thread& thread : m_threads) thread.join();
}

void ThreadPool::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping) return;
    m_queue.push_back(std::move(task));
  }
  m_wake.notify_one();
}

void ThreadPool::WorkerLoop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
      // m_stopping is tested before the queue, so tasks left in it are never run once stopping.
      if (m_stopping) return;
      task = std::move(m_queue.front());
      m_queue.pop_front();
    }
    task();
  }
}

void ThreadPool::ParallelFor(int count, int grain, const std::function<void(int, int)>& body,
                             CancelToken cancel, unsigned maxThreads) {
  // pieces is a rounded-up division: count 10 with grain 4 gives 3 pieces. A single piece runs
  // directly on the caller without any shared state.
  if (count <= 0 || cancel.IsCancelled()) return;
  grain = std::max(grain, 1);
  const int pieces = static_cast<int>((int64_t{count} + grain - 1) / grain);
  if (pieces == 1) {
    body(0, count);
    return;
  }
  auto state = std::make_shared<ParallelState>();
  state->count = count;
  state->grain = grain;
  state->pieces = pieces;
  state->body = &body;
  state->cancel = cancel;
  // The caller takes pieces too, so at most pieces - 1 helpers are useful; maxThreads counts the
  // caller, so maxThreads 1 posts no helpers.
  unsigned helpers = std::min<unsigned>(Size(), static_cast<unsigned>(pieces - 1));
  if (maxThreads > 0) helpers = std::min(helpers, maxThreads - 1);
  for (unsigned i = 0; i < helpers; ++i) {
    try {
      Post([state] { state->RunPieces(); });
    } catch (const std::bad_alloc&) {
      break;  // the caller does those pieces itself
    }
  }
  state->RunPieces();
  std::unique_lock<std::mutex> lock(state->mutex);
  // The caller's RunPieces returns once nothing is left to claim, but helpers may still be running
  // pieces, so it waits here for the full count.
  state->allDone.wait(lock, [&] { return state->done == state->pieces; });
  if (state->error) std::rethrow_exception(state->error);
}

ThreadPool& SharedThreadPool() {
  // A function-local static is built once on first call, safely across threads, and destroyed at
  // program exit.
  static ThreadPool pool;
  return pool;
}

}  // namespace pictavo
