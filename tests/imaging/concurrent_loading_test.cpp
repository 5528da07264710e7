// Thumbnail-like use of the loader: many threads reading files of every
// format at once, with the isolated decoders' helper started from several
// threads while others hold locks.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/image_reader.h"
#include "imaging/readers/isolated_run.h"
#include "support/test_support.h"

namespace {
std::atomic<int> g_forks{0};
}  // namespace

// Every fork() made by this test program is counted; the loader must make
// none (it starts its helper with posix_spawn, which does not fork).
extern "C" pid_t fork() {
  ++g_forks;
  using Fork = pid_t (*)();
  static const Fork real = reinterpret_cast<Fork>(dlsym(RTLD_NEXT, "fork"));
  return real();
}

namespace pictavo {
namespace {

namespace fs = std::filesystem;

struct Sample {
  std::string path;
  int width = 0, height = 0;
  uint64_t checksum = 0;
};

uint64_t Checksum(const Bitmap& bitmap) {
  uint64_t sum = 1469598103934665603ull;
  const size_t rowBytes = (static_cast<size_t>(bitmap.Width()) * bitmap.BitsPerPixel() + 7) / 8;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (size_t i = 0; i < rowBytes; ++i) sum = (sum ^ bitmap.Row(y)[i]) * 1099511628211ull;
  }
  return sum;
}

// The first seed of every format folder that loads: our own small files.
std::vector<Sample> OneFilePerFormat() {
  std::vector<Sample> samples;
  const fs::path root = fs::path(PICTAVO_TEST_DATA_DIR) / ".." / ".." / "fuzz" / "seeds";
  std::vector<fs::path> folders;
  for (const auto& item : fs::directory_iterator(root)) {
    if (item.is_directory()) folders.push_back(item.path());
  }
  std::sort(folders.begin(), folders.end());
  for (const fs::path& folder : folders) {
    std::vector<fs::path> files;
    for (const auto& item : fs::directory_iterator(folder)) files.push_back(item.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      Bitmap bitmap;
      ImageParams params;
      if (!ReadImageFile(bitmap, file.string(), params, true) || bitmap.IsEmpty()) continue;
      samples.push_back({file.string(), bitmap.Width(), bitmap.Height(), Checksum(bitmap)});
      break;
    }
  }
  return samples;
}

bool IsolatedFormat(const std::string& path) {
  for (const char* extension : {".heic", ".avif", ".jxr", ".wdp", ".hdp", ".emf", ".wmf"}) {
    if (fs::path(path).extension() == extension) return true;
  }
  return false;
}

// Eight threads read every format's file again and again and make a
// thumbnail of each on the shared pool; every read gives the pixels a lone
// read gave.
TEST(ConcurrentLoading, EightThreadsReadEveryFormatAtOnce) {
  const std::vector<Sample> samples = OneFilePerFormat();
  ASSERT_GE(samples.size(), 20u);
  int isolated = 0;
  for (const Sample& s : samples) isolated += IsolatedFormat(s.path);
  EXPECT_EQ(isolated, 4) << "one file of each format that decodes in the helper";

  constexpr int kThreads = 8;
  constexpr int kRounds = 200;  // in all, shared out among the threads
  std::atomic<int> nextRound{0}, wrong{0}, reads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = nextRound++; round < kRounds; round = nextRound++) {
        for (size_t i = 0; i < samples.size(); ++i) {
          // Threads start at different formats, so different files are
          // read at the same moment.
          const Sample& s = samples[(i + static_cast<size_t>(t)) % samples.size()];
          Bitmap bitmap;
          ImageParams params;
          const bool ok = ReadImageFile(bitmap, s.path, params, true);
          ++reads;
          if (!ok || bitmap.Width() != s.width || bitmap.Height() != s.height ||
              Checksum(bitmap) != s.checksum) {
            ++wrong;
            continue;
          }
          if (bitmap.Resample(5, 4, false, false, ResampleFilter::rfLanczos3) != BitmapStatus::Done)
            ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(reads.load(), kRounds * static_cast<int>(samples.size()));
  EXPECT_EQ(wrong.load(), 0);
}

// A lock held by another thread at the moment the helper is started stays
// held in a forked child, which then waits for it until the deadline and
// the read fails. posix_spawn starts the helper without forking: every read
// succeeds while the locks are held, and no fork is made.
TEST(ConcurrentLoading, HelperStartsWhileOtherThreadsHoldLocks) {
  std::vector<Sample> isolated;
  for (const Sample& s : OneFilePerFormat()) {
    if (IsolatedFormat(s.path)) isolated.push_back(s);
  }
  ASSERT_EQ(isolated.size(), 4u);

  std::mutex held;
  std::mutex gate;
  std::condition_variable changed;
  bool locked = false, release = false;
  std::thread holder([&] {
    std::lock_guard<std::mutex> lock(held);
    flockfile(stdout);
    flockfile(stderr);
    {
      std::unique_lock<std::mutex> g(gate);
      locked = true;
      changed.notify_all();
      changed.wait(g, [&] { return release; });
    }
    funlockfile(stderr);
    funlockfile(stdout);
  });
  {
    std::unique_lock<std::mutex> g(gate);
    changed.wait(g, [&] { return locked; });
  }

  const int forksBefore = g_forks.load();
  std::vector<std::thread> readers;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (const Sample& s : isolated) {
        Bitmap bitmap;
        ImageParams params;
        if (ReadImageFile(bitmap, s.path, params, true) && Checksum(bitmap) == s.checksum) ++good;
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  {
    std::lock_guard<std::mutex> g(gate);
    release = true;
  }
  changed.notify_all();
  holder.join();

  EXPECT_EQ(good.load(), 4 * 4);
  EXPECT_EQ(g_forks.load(), forksBefore);

  // The count does see a fork.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(g_forks.load(), forksBefore + 1);
}

}  // namespace
}  // namespace pictavo
