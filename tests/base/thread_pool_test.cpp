/*
 * Tests ThreadPool. ParallelFor hands the callback half-open [begin, end) ranges over [0, count)
 * and accepts a cancel token and a thread cap. Submit returns a std::future. The tests check
 * coverage of every index, the cap, nested ParallelFor calls from busy workers, the first
 * exception being rethrown, cancellation, dropping of queued tasks when the pool is destroyed, and
 * the shared pool.
 */
#include "base/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace pictavo {
namespace {

TEST(ThreadPool, ParallelForCoversEveryIndexOnce) {
  ThreadPool pool(3);
  // The rows include a count smaller than the grain (7 with 100) and a cap of 16 on a pool of 3
  // workers.
  const struct {
    int count, grain;
    unsigned maxThreads;
  } cases[] = {
      {1, 1, 0}, {7, 1, 0}, {7, 100, 0}, {1000, 7, 0}, {1000, 7, 1}, {1000, 7, 2}, {64, 8, 16},
  };
  for (const auto& c : cases) {
    // The counters are atomic because pieces run on several threads at once. Each index must end
    // at exactly 1: a missed index gives 0 and an overlap gives 2.
    std::vector<std::atomic<int>> hits(static_cast<size_t>(c.count));
    pool.ParallelFor(
        c.count, c.grain,
        [&](int begin, int end) {
          for (int i = begin; i < end; ++i) ++hits[static_cast<size_t>(i)];
        },
        {}, c.maxThreads);
    for (int i = 0; i < c.count; ++i) {
      ASSERT_EQ(hits[static_cast<size_t>(i)].load(), 1)
          << "count " << c.count << " grain " << c.grain << " index " << i;
    }
  }
}

TEST(ThreadPool, MaxThreadsBoundsTheThreadsAtWork) {
  ThreadPool pool(4);
  for (unsigned maxThreads : {1u, 2u, 3u}) {
    std::atomic<int> running{0}, most{0};
    pool.ParallelFor(
        64, 1,
        [&](int, int) {
          const int now = ++running;
          int seen = most.load();
          // The compare-exchange loop retries only while this thread's count still exceeds the
          // stored maximum, so `most` only ever grows.
          while (now > seen && !most.compare_exchange_weak(seen, now)) {
          }
          // The sleep keeps each callback busy long enough for callbacks on different threads to
          // overlap, if the cap allows it.
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          --running;
        },
        {}, maxThreads);
    EXPECT_LE(most.load(), static_cast<int>(maxThreads));
  }
}

// Every worker busy with a task that itself splits work: the callers do the
// pieces themselves instead of waiting for a free worker.
TEST(ThreadPool, NestedParallelForFromEveryWorkerFinishes) {
  // Two workers receive eight tasks, and each task runs ParallelFor over 100 indices: 8 × 100 =
  // 800 in total.
  ThreadPool pool(2);
  std::atomic<int> total{0};
  std::vector<std::future<void>> tasks;
  for (int t = 0; t < 8; ++t) {
    tasks.push_back(pool.Submit(
        [&] { pool.ParallelFor(100, 3, [&](int begin, int end) { total += end - begin; }); }));
  }
  for (auto& task : tasks) {
    // The 30 s wait turns a deadlock into a test failure instead of a hang.
    ASSERT_EQ(task.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    task.get();
  }
  EXPECT_EQ(total.load(), 800);
}

TEST(ThreadPool, FirstExceptionIsRethrownAndLaterPiecesSkipped) {
  ThreadPool pool(2);
  std::atomic<int> ran{0};
  // With a cap of one thread, piece 0 throws first. ParallelFor rethrows bad_alloc and no other
  // piece starts, so ran stays at 1.
  EXPECT_THROW(pool.ParallelFor(
                   1000, 1,
                   [&](int begin, int) {
                     ++ran;
                     if (begin == 0) throw std::bad_alloc();
                   },
                   {}, 1),
               std::bad_alloc);
  EXPECT_EQ(ran.load(), 1);
}

TEST(ThreadPool, CancelSkipsPiecesNotStarted) {
  ThreadPool pool(2);
  CancelSource cancel;
  std::atomic<int> ran{0};
  // Capped at one thread, the pieces run in order. Begins 0 through 10 run, which is 11 calls, and
  // the cancel made in piece 10 stops the rest.
  pool.ParallelFor(
      1000, 1,
      [&](int begin, int) {
        ++ran;
        if (begin == 10) cancel.Cancel();
      },
      cancel.Token(), 1);
  EXPECT_EQ(ran.load(), 11);
  EXPECT_TRUE(cancel.Token().IsCancelled());

  // The source stays cancelled, so the next call with its token runs no piece.
  ran = 0;
  pool.ParallelFor(
      10, 1, [&](int, int) { ++ran; }, cancel.Token());
  EXPECT_EQ(ran.load(), 0) << "an already cancelled token starts nothing";
}

TEST(ThreadPool, SubmitGivesResultOrException) {
  ThreadPool pool(1);
  auto value = pool.Submit([] { return 42; });
  auto failure = pool.Submit([]() -> int { throw std::runtime_error("no"); });
  EXPECT_EQ(value.get(), 42);
  EXPECT_THROW(failure.get(), std::runtime_error);
}

// With one worker, the first task holds it until the releaser sets the flag after 50 ms, and
// meanwhile the pool is destroyed with the second task still queued. The dropped task's future
// then throws std::future_error.
TEST(ThreadPool, DestructionDropsQueuedTasks) {
  std::future<void> blocked, queued;
  std::atomic<bool> started{false}, release{false};
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release = true;
  });
  {
    ThreadPool pool(1);
    blocked = pool.Submit([&] {
      started = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    queued = pool.Submit([] {});
    while (!started) std::this_thread::yield();
  }
  releaser.join();
  blocked.get();
  EXPECT_THROW(queued.get(), std::future_error);
}

TEST(ThreadPool, SharedPoolHasAWorkerPerProcessor) {
  // hardware_concurrency may report 0, so at least one worker is expected. The address check shows
  // every call returns the same pool.
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(SharedThreadPool().Size(), processors);
  EXPECT_EQ(&SharedThreadPool(), &SharedThreadPool());
}

}  // namespace
}  // namespace pictavo
