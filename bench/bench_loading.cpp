// Loading costs that must grow no faster than the input:
// - BM_GifConversion/N: a GIF of N one-pixel frames converted whole; the
//   4000-frame time should be at most 4 times the 1000-frame time.
// - BM_GifFramesInOrder/N: the same frames read in order by the loader alone.
// - BM_FolderFrameCount: frame counts of a folder of 50 TIFFs of 100 MB each
//   (sparse files), as adding the folder does; "read_per_file" is what the
//   count read of each file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file_descriptor.h"
#include "convert/conversion_job.h"
#include "convert/page_setup.h"
#include "imaging/byte_source.h"
#include "imaging/image_reader.h"

namespace {

std::string TempFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder ? folder : "/tmp";
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  std::fclose(file);
}

// 15 bytes a frame: a 1 x 1 image descriptor and its LZW data.
std::string TinyFrameGif(int frames) {
  std::vector<uint8_t> gif = {'G',  'I', 'F', '8', '9', 'a', 1,   0,   1,  0,
                              0x80, 0,   0,   0,   0,   0,   255, 255, 255};
  for (int i = 0; i < frames; ++i)
    gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0});
  gif.push_back(0x3B);
  const std::string path =
      TempFolder() + "/pictavo-bench-" + std::to_string(frames) + "-frames.gif";
  WriteAll(path, gif);
  return path;
}

void BM_GifConversion(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  const std::string path = TinyFrameGif(frames);
  const std::string output = TempFolder() + "/pictavo-bench-frames.pdf";
  std::vector<pictavo::ImageListItem> entries;
  for (int f = 0; f < frames; ++f) entries.push_back(pictavo::MakeImageListItem(path, f, frames));
  pictavo::ConversionSettings settings;
  pictavo::ApplyPageSizeRule(settings);
  for (auto _ : state) {
    pictavo::ConversionJob job(entries, settings, output);
    const pictavo::ConversionResult result = job.Run();
    if (!result.Ok()) state.SkipWithError("conversion failed");
  }
  state.SetItemsProcessed(state.iterations() * frames);
  std::remove(output.c_str());
}
BENCHMARK(BM_GifConversion)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_GifFramesInOrder(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  const std::string path = TinyFrameGif(frames);
  for (auto _ : state) {
    pictavo::FrameCursor cursor;
    pictavo::Bitmap bitmap;
    for (int f = 0; f < frames; ++f) {
      pictavo::ImageParams params;
      params.FrameIndex = f;
      if (cursor.Load(bitmap, path, params)) state.SkipWithError("frame failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_GifFramesInOrder)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// An uncompressed gray TIFF of width x height whose pixels are a hole in the
// file and whose directory sits at its end.
void WriteSparseTiff(const std::string& path, uint32_t width, uint32_t height) {
  const uint64_t data = uint64_t{width} * height;
  const uint64_t ifd = 8 + data;
  std::vector<uint8_t> head = {'I', 'I', 42, 0};
  auto put16 = [](std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
  };
  auto put32 = [&](std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
  };
  put32(head, static_cast<uint32_t>(ifd));
  const uint32_t entries[][3] = {
      {256, 4, width}, {257, 4, height}, {258, 3, 8},
      {259, 3, 1},     {262, 3, 1},      {273, 4, 8},
      {277, 3, 1},     {278, 4, height}, {279, 4, static_cast<uint32_t>(data)}};
  std::vector<uint8_t> dir;
  put16(dir, 9);
  for (const auto& e : entries) {
    put16(dir, e[0]);
    put16(dir, e[1]);
    put32(dir, 1);
    put32(dir, e[2]);
  }
  put32(dir, 0);
  pictavo::FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  if (!fd.Valid() || ::pwrite(fd.Get(), head.data(), head.size(), 0) < 0 ||
      ::pwrite(fd.Get(), dir.data(), dir.size(), static_cast<off_t>(ifd)) < 0)
    std::abort();
}

void BM_FolderFrameCount(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(TempFolder()) / "pictavo-bench-large-tiffs";
  fs::create_directories(folder);
  std::vector<std::string> paths;
  for (int i = 0; i < 50; ++i) {
    paths.push_back((folder / ("scan" + std::to_string(i) + ".tif")).string());
    WriteSparseTiff(paths.back(), 10000, 10000);  // 100 MB
  }
  uint64_t read = 0;
  for (auto _ : state) {
    for (const std::string& path : paths) {
      if (pictavo::FrameCount(path) != 1) state.SkipWithError("count failed");
    }
  }
  for (const std::string& path : paths) {
    pictavo::FileSource source(path);
    pictavo::FrameCountSource(source, "tif");
    read += source.BytesRead();
  }
  state.counters["read_per_file"] = static_cast<double>(read) / paths.size();
  state.counters["file_size"] = static_cast<double>(fs::file_size(paths.front()));
  fs::remove_all(folder);
}
BENCHMARK(BM_FolderFrameCount)->Unit(benchmark::kMillisecond);

}  // namespace
