// Drawing a PSD saved without a real composite from its layers: a
// 3000 x 2000 picture of four RGB layers with transparency, in normal,
// multiply, screen and overlay blending, 8 and 16 bits a sample.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/image_params.h"
#include "imaging/readers/format_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The canvas, all four layers and the flat image share this size.
constexpr uint32_t kWidth = 3000, kHeight = 2000;

// The PSD writer stores numbers big-endian: high byte first, and for Put32 the high 16 bits first.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}
void Append(Bytes& b, const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }

// A raw channel of a gradient that differs by channel and layer.
Bytes Channel(int depth, int seed) {
  // Compression 0 (raw), then kWidth x kHeight samples. 16-bit samples are written big-endian; an
  // 8-bit sample keeps bits 4..11 of v. For example, x 100, y 0, seed 1 gives v 400 and the byte
  // 25.
  Bytes b;
  Put16(b, 0);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t v = (x * (seed + 3) + y * (seed + 1)) & 0xFFFF;
      if (depth == 16)
        Put16(b, v);
      else
        b.push_back(static_cast<uint8_t>(v >> 4));
    }
  }
  return b;
}

// Writes four full-canvas layer records. The sample data of each record's four channels goes into
// data, which is appended only after all the records.
Bytes LayeredFile(int depth) {
  const char* modes[] = {"norm", "mul ", "scrn", "over"};
  Bytes info, data;
  Put16(info, 4);
  for (int layer = 0; layer < 4; ++layer) {
    Put32(info, 0);
    Put32(info, 0);
    Put32(info, kHeight);
    Put32(info, kWidth);
    Put16(info, 4);
    // Channel -1 is transparency, followed by channels 0..2 for RGB.
    for (int channel = -1; channel < 3; ++channel) {
      // layer*4 + channel+1 runs from 0 to 15, giving each of the 16 channels its own gradient.
      const Bytes samples = Channel(depth, layer * 4 + channel + 1);
      Put16(info, static_cast<uint16_t>(channel));
      Put32(info, static_cast<uint32_t>(samples.size()));
      data.insert(data.end(), samples.begin(), samples.end());
    }
    Append(info, "8BIM");
    Append(info, modes[layer]);
    // 200 is the opacity, followed by three zero bytes. A length of 12 then announces the 12 zero
    // bytes of extra data.
    info.insert(info.end(), {200, 0, 0, 0});
    Put32(info, 12);
    info.insert(info.end(), 12, 0);
  }
  info.insert(info.end(), data.begin(), data.end());
  Bytes section;
  // At 8 bits the layer info sits directly in the section, preceded by its length and followed by
  // an empty global mask. At 16 bits both of those lengths are 0 and the info moves into an Lr16
  // block with its own length.
  if (depth == 8) {
    Put32(section, static_cast<uint32_t>(info.size()));
    section.insert(section.end(), info.begin(), info.end());
    Put32(section, 0);
  } else {
    Put32(section, 0);
    Put32(section, 0);
    Append(section, "8BIMLr16");
    Put32(section, static_cast<uint32_t>(info.size()));
    section.insert(section.end(), info.begin(), info.end());
  }
  Bytes file;
  // Header: signature, version 1, six reserved zeros, 3 channels, height, width, depth, colour
  // mode 3 (RGB), and a zero-length colour mode data block.
  Append(file, "8BPS");
  Put16(file, 1);
  file.insert(file.end(), 6, 0);
  Put16(file, 3);
  Put32(file, kHeight);
  Put32(file, kWidth);
  Put16(file, static_cast<uint32_t>(depth));
  Put16(file, 3);
  Put32(file, 0);
  // Version information: no real composite.
  Bytes resource;
  Append(resource, "8BIM");
  Put16(resource, 0x0421);
  Put16(resource, 0);
  Put32(resource, 13);
  Put32(resource, 1);
  // This zero byte is the no-composite flag. The nine zeros after it bring the data to the
  // declared 13 bytes plus one byte of padding, which keeps the block at an even length.
  resource.push_back(0);
  resource.insert(resource.end(), 9, 0);
  Put32(file, static_cast<uint32_t>(resource.size()));
  file.insert(file.end(), resource.begin(), resource.end());
  Put32(file, static_cast<uint32_t>(section.size()));
  file.insert(file.end(), section.begin(), section.end());
  // Compression 0, then an all-white flat image: 18,000,000 bytes at 8 bits and 36,000,000 at 16.
  Put16(file, 0);
  file.insert(file.end(), static_cast<size_t>(kWidth) * kHeight * 3 * depth / 8, 0xFF);
  return file;
}

// The argument is the depth. The file is built once, before timing starts, and a failed read ends
// the benchmark at once.
void BM_PsdLayers(benchmark::State& state) {
  const Bytes file = LayeredFile(static_cast<int>(state.range(0)));
  const auto reader = pictavo::MakePsdReader();
  for (auto _ : state) {
    pictavo::Bitmap bitmap;
    pictavo::ImageParams params;
    if (!reader->Read({file.data(), file.size()}, bitmap, params, pictavo::kDefaultMaxPixels)) {
      state.SkipWithError("the layers were not drawn");
      return;
    }
    benchmark::DoNotOptimize(bitmap.Row(0));
  }
  // The iteration-invariant rate multiplies 4 x 3000 x 2000 = 24 million layer pixels by the
  // iteration count and divides by the time, so 100 ms per draw reports 240 million per second.
  state.counters["layer_pixels_per_s"] =
      benchmark::Counter(4.0 * kWidth * kHeight, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PsdLayers)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
