#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "base/cancel_token.h"

namespace pictavo {

// Works through list entries 0, 1, 2 ... on threads of its own, ahead of the
// job's thread, which takes the results in the same order: the next images
// decode while the current one is encoded. Each entry is worked on by the
// thread it is given to, in order; it starts only while it is fewer than
// `ahead` entries past those taken, which bounds what is held.
template <typename Result>
class WorkAhead {
 public:
  // worker: the thread, from 0, the entry was given to.
  using WorkFn = std::function<Result(int index, int worker)>;

  // workerOf: the thread each entry is given to. Nothing new starts once
  // cancel is set.
  WorkAhead(std::vector<int> workerOf, int ahead, WorkFn work, CancelToken cancel = {})
      : m_work(std::move(work)),
        m_workerOf(std::move(workerOf)),
        m_count(static_cast<int>(m_workerOf.size())),
        m_ahead(ahead),
        m_cancel(cancel),
        m_started(m_workerOf.size(), false) {
    int threads = 0;
    for (const int worker : m_workerOf) threads = std::max(threads, worker + 1);
    for (int t = 0; t < threads; ++t) m_threads.emplace_back([this, t] { Loop(t); });
  }
  // Waits for the work still running: set the job's cancel flag first to
  // make that short.
  ~WorkAhead() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads) thread.join();
  }
  WorkAhead(const WorkAhead&) = delete;
  WorkAhead& operator=(const WorkAhead&) = delete;

  // Waits for the next entry's result. An exception of its work is rethrown
  // here; nothing comes when the cancel kept the entry from starting.
  std::optional<Result> Take() {
    std::unique_lock<std::mutex> lock(m_mutex);
    const int index = m_taken;
    if (index >= m_count) throw std::logic_error("WorkAhead::Take past the last entry");
    const auto ready = [&] {
      return m_done.count(index) != 0 || m_failed.count(index) != 0 ||
             (!m_started[static_cast<size_t>(index)] && m_cancel.IsCancelled());
    };
    // The cancel flag is no one's to signal: it is looked at now and then.
    while (!m_changed.wait_for(lock, std::chrono::milliseconds(20), ready)) {
    }
    ++m_taken;
    m_changed.notify_all();  // room for one more entry
    if (auto failed = m_failed.find(index); failed != m_failed.end()) {
      std::exception_ptr exception = failed->second;
      m_failed.erase(failed);
      std::rethrow_exception(exception);
    }
    auto done = m_done.find(index);
    if (done == m_done.end()) return std::nullopt;
    std::optional<Result> result(std::move(done->second));
    m_done.erase(done);
    return result;
  }

 private:
  int NextOf(int worker, int from) const {
    while (from < m_count && m_workerOf[static_cast<size_t>(from)] != worker) ++from;
    return from;
  }

  void Loop(int worker) {
    std::unique_lock<std::mutex> lock(m_mutex);
    int index = NextOf(worker, 0);
    for (;;) {
      m_changed.wait(lock, [&] {
        return m_stopping || m_cancel.IsCancelled() || index >= m_count ||
               index < m_taken + m_ahead;
      });
      if (m_stopping || m_cancel.IsCancelled() || index >= m_count) return;
      m_started[static_cast<size_t>(index)] = true;
      lock.unlock();
      try {
        Result result = m_work(index, worker);
        lock.lock();
        m_done.emplace(index, std::move(result));
      } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        m_failed.emplace(index, std::current_exception());  // handed to the job's thread
      }
      m_changed.notify_all();
      index = NextOf(worker, index + 1);
    }
  }

  WorkFn m_work;
  const std::vector<int> m_workerOf;
  const int m_count;
  const int m_ahead;
  CancelToken m_cancel;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<bool> m_started;
  int m_taken = 0;
  bool m_stopping = false;
  std::map<int, Result> m_done;
  std::map<int, std::exception_ptr> m_failed;
  std::vector<std::thread> m_threads;  // last: start once the members above exist
};

}  // namespace pictavo
