#pragma once

#include <openjpeg.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/byte_view.h"

namespace pictavo {

// OpenJPEG sets up a record for every tile and component while it reads the
// header, before any image data: layouts of countless tiny tiles are refused.
bool PlausibleJ2kLayout(ByteView codeStream);

// An OpenJPEG decoder over bytes in memory, opened up to the image header;
// the bytes must outlive it.
struct OpenJpegDecoder {
  struct StreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
  };
  struct CodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
  };
  struct ImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
  };
  struct Memory {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
  };

  // False when the stream cannot be set up or its header is damaged.
  bool Open(ByteView bytes, OPJ_CODEC_FORMAT format);

  Memory memory;
  std::unique_ptr<opj_stream_t, StreamDeleter> stream;
  std::unique_ptr<opj_codec_t, CodecDeleter> codec;
  std::unique_ptr<opj_image_t, ImageDeleter> image;
};

}  // namespace pictavo
