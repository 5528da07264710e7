#pragma once

// Decoders whose libraries stop the whole process on some damaged files
// (failed assertions, panics), print while they work, or run without bound
// are run in the helper program pictavo-decode. It is started with
// posix_spawn (never a bare fork: the caller has other threads), reads the
// file from a sealed memory file on its standard input and answers with one
// frame in the wire format below on its standard output. A helper that dies,
// hangs past its deadline or answers out of shape is simply a failed run.
//
// Builds with PICTAVO_DECODE_IN_PROCESS (the sanitizer and fuzzing builds)
// call the decoders directly instead, so that their faults show there.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/cancel_token.h"
#include "imaging/bitmap.h"
#include "imaging/image_params.h"
#include "imaging/readers/format_reader.h"

namespace pictavo::formats {

// The decoders that run in the helper; the names are its first argument.
enum class IsolatedDecoder : uint8_t { Heif, JpegXr, Emf, Wmf };

// What one run answers. Pixels are rows of Width * Channels bytes, top
// down, red, green, blue (and alpha). Channels is 0 when only the frame
// count was asked for.
struct IsolatedFrame {
  int32_t Frames = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  uint8_t Channels = 0;
  float DpiX = 0;
  float DpiY = 0;
  std::vector<uint8_t> Pixels;
};

// Frame -1 asks only for the frame count.
struct IsolatedRequest {
  int Frame = -1;
  uint64_t MaxPixels = kDefaultMaxPixels;
  // The size the caller wants the frame drawn at (0: the frame's own);
  // only drawings (metafiles) heed it.
  int HintWidth = 0;
  int HintHeight = 0;
};

// The decoders themselves, run inside the helper (or in-process). Each
// returns false on any failure.
using IsolatedDecodeFunction = bool (*)(ByteView file, const IsolatedRequest& request,
                                        IsolatedFrame& out);
bool DecodeHeifFrame(ByteView file, const IsolatedRequest& request, IsolatedFrame& out);
bool DecodeJpegXrFrame(ByteView file, const IsolatedRequest& request, IsolatedFrame& out);
bool DrawEmfFrame(ByteView file, const IsolatedRequest& request, IsolatedFrame& out);
bool DrawWmfFrame(ByteView file, const IsolatedRequest& request, IsolatedFrame& out);

// Whether this build runs the decoders in the helper program.
bool DecodersRunIsolated();

// Runs decoder on file in the helper (or in-process), with a deadline of
// `seconds`; a set cancel token ends the helper within about 50 ms. The
// answer is checked against the request: a frame's pixels fit MaxPixels and
// have the size their header says. nullopt on any failure.
std::optional<IsolatedFrame> RunIsolatedDecode(IsolatedDecoder decoder, ByteView file,
                                               const IsolatedRequest& request, int seconds,
                                               CancelToken cancel = {});

// Puts a decoded frame into bitmap (pf24RGB, with an alpha channel when the
// frame has transparency) and params' size and resolution (when the frame
// has one). False when the bitmap cannot be made.
bool PutIsolatedFrame(const IsolatedFrame& frame, Bitmap& bitmap, ImageParams& params,
                      uint64_t maxPixels);

// The helper program's whole work: argv names the decoder, the frame and the
// pixel limit; the file is on standard input, the answer goes to standard
// output. Returns the exit status.
int ServeIsolatedDecode(int argc, char** argv);

// The helper program's path: next to the running program first, then where
// this build put it. Empty when neither exists.
std::string IsolatedHelperPath();

}  // namespace pictavo::formats
