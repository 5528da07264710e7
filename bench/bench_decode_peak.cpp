// Peak memory of one decode against the bitmap it delivers: a large grey
// PNG and TIFF must cost at most 1.2 times their output bitmap.
// - BM_DecodePeak/png/N, tiff_strips/N, tiff_one_strip/N: an N x N grey
//   image (N = 20000 by default; PICTAVO_BENCH_PEAK_SIDE overrides it).
//   "peak_over_bitmap" is the growth of the resident set during the decode
//   over the bitmap's bytes; "bitmap_mb" the bitmap's size.
// Each decode runs in a child process whose peak resident set is reset
// first, so the figure is the decode's alone.
#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/image_params.h"
#include "imaging/readers/format_reader.h"
#include "process_status.h"

namespace {

using Bytes = std::vector<uint8_t>;

int Side() {
  const char* side = std::getenv("PICTAVO_BENCH_PEAK_SIDE");
  return side ? std::atoi(side) : 20000;
}

// Soft shapes compress well, so the file itself stays small.
uint8_t Shade(int x, int y) { return static_cast<uint8_t>((x / 97 + y / 89) * 7); }

void CollectPng(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

Bytes GreyPng(int side) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_set_write_fn(png, &out, CollectPng, nullptr);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) row[x] = Shade(x, y);
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes GreyTiff(int side, uint32_t rowsPerStrip) {
  const char* folder = std::getenv("TMPDIR");
  const std::string path = std::string(folder ? folder : "/tmp") + "/pictavo-bench-peak-" +
                           std::to_string(getpid()) + ".tif";
  TIFF* tif = TIFFOpen(path.c_str(), "w8");
  if (!tif) std::abort();
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  std::vector<uint8_t> row(side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) row[x] = Shade(x, y);
    if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) std::abort();
  }
  TIFFClose(tif);
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  return bytes;
}

struct Peak {
  double growthBytes = 0;
  double bitmapBytes = 0;
  bool ok = false;
};

// Decodes in a child whose peak resident set starts at its current one.
Peak MeasureDecode(const pictavo::FormatReader& reader, const Bytes& file) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long base = bench_status::Kib("VmRSS:");
    pictavo::Bitmap bitmap;
    pictavo::ImageParams params;
    Peak peak;
    peak.ok = reader.Read({file.data(), file.size()}, bitmap, params, pictavo::kDefaultMaxPixels);
    peak.growthBytes = (bench_status::Kib("VmHWM:") - base) * 1024.0;
    peak.bitmapBytes = static_cast<double>(bitmap.RowLength()) * bitmap.Height();
    if (write(fds[1], &peak, sizeof peak) != sizeof peak) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  Peak peak;
  if (read(fds[0], &peak, sizeof peak) != sizeof peak) peak.ok = false;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return peak;
}

void Report(benchmark::State& state, const pictavo::FormatReader& reader, const Bytes& file) {
  Peak peak;
  for (auto _ : state) peak = MeasureDecode(reader, file);
  if (!peak.ok || peak.bitmapBytes <= 0) {
    state.SkipWithError("the decode failed");
    return;
  }
  state.counters["peak_over_bitmap"] = peak.growthBytes / peak.bitmapBytes;
  state.counters["bitmap_mb"] = peak.bitmapBytes / 1e6;
  state.counters["file_mb"] = static_cast<double>(file.size()) / 1e6;
}

void BM_DecodePeakPng(benchmark::State& state) {
  const Bytes file = GreyPng(Side());
  Report(state, *pictavo::MakePngReader(), file);
}

void BM_DecodePeakTiffStrips(benchmark::State& state) {
  const Bytes file = GreyTiff(Side(), 64);
  Report(state, *pictavo::MakeTiffReader(), file);
}

void BM_DecodePeakTiffOneStrip(benchmark::State& state) {
  const int side = Side();
  const Bytes file = GreyTiff(side, static_cast<uint32_t>(side));
  Report(state, *pictavo::MakeTiffReader(), file);
}

}  // namespace

BENCHMARK(BM_DecodePeakPng)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePeakTiffStrips)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePeakTiffOneStrip)->Iterations(1)->Unit(benchmark::kMillisecond);
