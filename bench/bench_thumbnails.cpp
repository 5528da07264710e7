// Image list speed without a window: thumbnails of 3000 x 2000 photos (one
// and two threads; items_per_second is thumbnails per second, CPU time the
// cost of one), and listing a
// folder of 2,000 of them, which only counts frames and decodes nothing.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "imagelist/image_list.h"
#include "imagelist/thumbnail_reader.h"
#include "photo_folder.h"

namespace {

void BM_ThumbnailOfPhoto(benchmark::State& state) {
  const std::string photo = bench_photos::Photo(static_cast<int>(state.range(0)));
  pictavo::Bitmap thumbnail;
  for (auto _ : state) {
    const pictavo::ThumbnailRead read = pictavo::ReadThumbnail(photo, 0, thumbnail);
    if (!read.Ok || thumbnail.Width() != 80) state.SkipWithError("thumbnail not made");
    benchmark::DoNotOptimize(thumbnail.Row(0));
  }
  state.SetItemsProcessed(state.iterations());
}
// Argument: grain bits of the photo (3: about 0.6 MB, 4: about 1.4 MB).
BENCHMARK(BM_ThumbnailOfPhoto)
    ->Arg(3)
    ->Arg(4)
    ->Threads(1)
    ->Threads(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_ListFolderOf2000Photos(benchmark::State& state) {
  static const std::string folder = bench_photos::PhotoFolder(2000);
  const auto source = pictavo::MakeLoaderFrameSource();
  for (auto _ : state) {
    pictavo::ImageList list;
    list.AddFiles(pictavo::ScanFolder(folder, *source), *source);
    if (list.Count() != 2000) state.SkipWithError("not every photo was listed");
    for (const auto& item : list.Items())
      if (item.FrameWidth != 0) state.SkipWithError("a frame was decoded while adding");
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_ListFolderOf2000Photos)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
