// Writing speed of the PDF builder on the paths that need no encoder:
// number formatting, raw image embedding and saving through a temp file.
#include <benchmark/benchmark.h>

#include "pdf/pdf_builder.h"
#include "pdf/pdf_number_format.h"
#include "pdf/pdf_output.h"

namespace {

using namespace pictavo;

void BM_FormatFixed2(benchmark::State& state) {
  double value = 0.001;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatFixed2(value));
    value += 1.37;
  }
}
BENCHMARK(BM_FormatFixed2);

// One A4 page with a raw colour image of side x side pixels, saved to memory.
void BM_RawColourPage(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  Bitmap bitmap;
  bitmap.Allocate(side, side, PixelFormat::pf24RGB);
  for (int y = 0; y < side; ++y) {
    for (size_t x = 0; x < bitmap.RowLength(); ++x) bitmap.Row(y)[x] = static_cast<uint8_t>(x ^ y);
  }
  for (auto _ : state) {
    PdfBuilder builder;
    builder.AddPage(595, 842);
    builder.AddImage(500, -1, 40, 40, bitmap, 0, 1, 0);
    builder.AddText("1", "Times-Roman", 297, 814, 18, 0, 0, 1, 0, 1, 0, 1);
    PdfMemoryOutput out;
    builder.SaveToStream(out, "", "", "", "", "", "", PdfDate{2024, 1, 1, 0, 0, 0});
    benchmark::DoNotOptimize(out.Bytes().data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(side) * side * 3);
}
BENCHMARK(BM_RawColourPage)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace
