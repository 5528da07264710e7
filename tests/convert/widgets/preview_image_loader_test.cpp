/*
 * Checks that PreviewImageLoader hands each request to an injected read function on another thread
 * and emits Loaded in the order asked. Each Loaded carries a shared CachedImage whose Path and
 * Frame come from the request, not the reader, with Pending cleared. Destroying the loader raises
 * the cancel flag given to the read under way and never starts the queued rest.
 */
#include "convert/widgets/preview_image_loader.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <atomic>
#include <chrono>
#include <thread>

namespace pictavo {
namespace {

TEST(PreviewImageLoader, ReadsInOrderAskedOnAnotherThread) {
  // Holds the id of the thread that last ran the read, compared with the test's own thread at the
  // end.
  std::atomic<std::thread::id> readerThread{};
  auto read = [&](const std::string& path, int frame, const std::atomic<bool>*) {
    readerThread = std::this_thread::get_id();
    CachedImage image;
    image.Path = "ignored";  // the loader keys by what was asked for
    // Width encodes the frame the read was given, so frame 2 yields 20 and proves the right frame
    // reached the reader.
    image.Width = frame * 10;
    image.Height = static_cast<int>(path.size());
    return image;
  };
  PreviewImageLoader loader(nullptr, read);
  QSignalSpy loaded(&loader, &PreviewImageLoader::Loaded);
  loader.Request("/a.png", 1);
  loader.Request("/bb.png", 2);
  loader.Request("/ccc.png", 0);
  while (loaded.count() < 3) ASSERT_TRUE(loaded.wait(10000));

  const char* paths[] = {"/a.png", "/bb.png", "/ccc.png"};
  const int frames[] = {1, 2, 0};
  for (int i = 0; i < 3; ++i) {
    const auto image = loaded.at(i).at(0).value<std::shared_ptr<CachedImage>>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Path, paths[i]);
    EXPECT_EQ(image->Frame, frames[i]);
    EXPECT_EQ(image->Width, frames[i] * 10);
    EXPECT_FALSE(image->Pending);
  }
  EXPECT_NE(readerThread.load(), std::this_thread::get_id());
}

TEST(PreviewImageLoader, DestroyingStopsTheReadUnderWayAndDropsTheRest) {
  std::atomic<int> reads{0};
  std::atomic<bool> stopped{false};
  // A read that would take a minute unless told to stop.
  auto endless = [&](const std::string&, int, const std::atomic<bool>* cancel) {
    ++reads;
    // At most 6000 naps of 10 ms, about a minute, cut short as soon as the cancel flag is set.
    for (int i = 0; i < 6000 && !(cancel && *cancel); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stopped = cancel && *cancel;
    return CachedImage{};
  };
  {
    PreviewImageLoader loader(nullptr, endless);
    // Fifty requests are queued and only the first has started, so reads staying at 1 shows the
    // other 49 were dropped.
    for (int i = 0; i < 50; ++i) loader.Request("/x.png", i);
    while (reads == 0) std::this_thread::yield();
  }
  EXPECT_TRUE(stopped);
  EXPECT_EQ(reads, 1);
}

}  // namespace
}  // namespace pictavo
