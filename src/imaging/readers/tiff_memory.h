#pragma once

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <string>

#include "imaging/readers/format_reader.h"

namespace pictavo {

class ByteSource;

// A libtiff handle on bytes in memory or read through a byte source, with
// libtiff's messages silenced (the one place its error and warning handlers
// are set). Null when the data is no TIFF. maxPixels also bounds libtiff's
// own largest allocation.
class TiffHandle {
 public:
  TiffHandle(ByteView file, uint64_t maxPixels);
  TiffHandle(ByteSource& source, uint64_t maxPixels);
  ~TiffHandle();
  TiffHandle(const TiffHandle&) = delete;
  TiffHandle& operator=(const TiffHandle&) = delete;

  TIFF* get() const { return m_tiff; }
  explicit operator bool() const { return m_tiff != nullptr; }
  // libtiff's last error message, kept rather than printed.
  const std::string& LastError() const { return m_lastError; }

 public:
  struct Source {
    const uint8_t* data;
    toff_t size;
    toff_t position;
    ByteSource* source;
  };

 private:
  void Open(const char* mode, uint64_t maxPixels);

  static int KeepError(TIFF*, void* handle, const char* module, const char* format, va_list args);

  Source m_source{};
  TIFF* m_tiff = nullptr;
  std::string m_lastError;
};

}  // namespace pictavo
