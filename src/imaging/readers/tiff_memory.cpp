/*
 * Connects libtiff to bytes held in memory or read through a ByteSource, via client callbacks that
 * share one Source cursor (data, size, position, source) passed as libtiff's client handle. Writes
 * fail, closing does nothing, and mapping is offered only for in-memory bytes. Open silences
 * libtiff's global handlers once, routes errors into the handle's last-error text, and caps
 * libtiff's largest single allocation from maxPixels. The handle owns the TIFF and closes it when
 * destroyed.
 */
#include "imaging/readers/tiff_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "imaging/byte_source.h"

namespace pictavo {
namespace {

// Reads at most the bytes between position and size, and returns 0 at or past the end. A byte
// source may return fewer than asked, so position advances only by what was actually read.
tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t count) {
  auto* source = static_cast<TiffHandle::Source*>(handle);
  if (count <= 0 || source->position >= source->size) return 0;
  const toff_t available = source->size - source->position;
  toff_t n = std::min<toff_t>(static_cast<toff_t>(count), available);
  if (source->source) {
    n = source->source->ReadAt(source->position, buffer, static_cast<size_t>(n));
  } else {
    std::memcpy(buffer, source->data + source->position, static_cast<size_t>(n));
  }
  source->position += n;
  return static_cast<tmsize_t>(n);
}

// Returning -1 makes every write fail; the handle is read-only.
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }

// SEEK_SET keeps base 0. An overflowing target returns -1 and leaves position alone; a position
// past size is allowed, and ReadProc then returns 0.
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffHandle::Source*>(handle);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = source->position;
  if (whence == SEEK_END) base = source->size;
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  source->position = base + offset;
  return source->position;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<TiffHandle::Source*>(handle)->size; }

// Returning 0 when there is no in-memory data makes libtiff read through ReadProc instead.
int MapProc(thandle_t handle, void** base, toff_t* size) {
  auto* source = static_cast<TiffHandle::Source*>(handle);
  if (!source->data) return 0;
  *base = const_cast<uint8_t*>(source->data);
  *size = source->size;
  return 1;
}

void UnmapProc(thandle_t, void*, toff_t) {}

int SilentHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// call_once makes the global handlers be cleared once per process, even when handles are opened on
// several threads.
void SilenceGlobalHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

}  // namespace

TiffHandle::TiffHandle(ByteView file, uint64_t maxPixels) {
  m_source = {file.data, file.size, 0, nullptr};
  Open("r", maxPixels);
}

TiffHandle::TiffHandle(ByteSource& source, uint64_t maxPixels) {
  m_source = {nullptr, source.Size(), 0, &source};
  // "m": read what is asked for rather than map the whole file.
  Open("rm", maxPixels);
}

void TiffHandle::Open(const char* mode, uint64_t maxPixels) {
  SilenceGlobalHandlers();
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return;
  TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, this);
  TIFFOpenOptionsSetWarningHandlerExtR(options, SilentHandler, nullptr);
  // No single buffer of a frame that fits the limit needs more than this.
  const uint64_t cap =
      std::max<uint64_t>(64ull << 20, std::min<uint64_t>(maxPixels, 1ull << 40) * 8);
  // The cap is 8 bytes per pixel, but never below 64 MiB. For example, maxPixels 1,000,000 gives
  // 8,000,000, so the cap is 64 MiB. Clamping maxPixels to 2^40 keeps the multiplication from
  // overflowing.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(cap));
  // The address of m_source is the client data, so the handle must stay where it is, and copying
  // is deleted. If the open fails, m_tiff stays null and operator bool reports false.
  m_tiff = TIFFClientOpenExt("memory", mode, reinterpret_cast<thandle_t>(&m_source), ReadProc,
                             WriteProc, SeekProc, CloseProc, SizeProc, MapProc, UnmapProc, options);
  TIFFOpenOptionsFree(options);
}

int TiffHandle::KeepError(TIFF*, void* handle, const char* module, const char* format,
                          va_list args) {
  char text[512];
  // vsnprintf truncates long messages to fit the 512-byte buffer.
  std::vsnprintf(text, sizeof text, format, args);
  auto* self = static_cast<TiffHandle*>(handle);
  // A failed string allocation is swallowed so that no exception passes back through libtiff.
  try {
    self->m_lastError = module && *module ? std::string(module) + ": " + text : text;
  } catch (...) {
  }
  return 1;
}

TiffHandle::~TiffHandle() {
  if (m_tiff) TIFFClose(m_tiff);
}

}  // namespace pictavo
