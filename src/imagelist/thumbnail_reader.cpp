/*
 * Reads one frame for the thumbnail grid and reduces it to the stored thumbnail size in 24-bit
 * RGB, reporting the frame's full size alongside.
 */
#include "imagelist/thumbnail_reader.h"

#include <exception>

#include "imagelist/thumb_layout.h"
#include "imaging/image_params.h"
#include "imaging/image_reader.h"

namespace pictavo {

ThumbnailRead ReadThumbnail(const std::string& path, int frame, Bitmap& thumbnail,
                            const std::atomic<bool>* cancel) {
  ThumbnailRead result;
  thumbnail.Clear();
  ImageParams params;
  params.FrameIndex = frame;
  // These hints ask the reader for a decode near the 80 x 80 image area; ThumbnailStoreSize below
  // still makes the final fit.
  params.JpegReduction = 0;
  params.SizeHintWidth = kThumbWidth;
  params.SizeHintHeight = kThumbImageSize;
  params.RawHalfSize = true;
  LoaderSettings settings;
  settings.Cancel = cancel;
  try {
    if (!ReadImageFile(thumbnail, path, params, true, settings) || thumbnail.IsEmpty()) {
      // After a failed read, the cancel flag decides whether the failure counts as a cancellation.
      result.Cancelled = cancel && cancel->load();
      return result;
    }
  } catch (const std::exception&) {
    // Unreadable, vanished or too large: the grid shows its icon instead.
    thumbnail.Clear();
    result.Cancelled = cancel && cancel->load();
    return result;
  }
  // Taken before resampling, so this is the file's size, not the thumbnail's.
  result.FrameWidth = params.SourceWidth > 0 ? params.SourceWidth : thumbnail.Width();
  result.FrameHeight = params.SourceHeight > 0 ? params.SourceHeight : thumbnail.Height();

  const ThumbSize fit = ThumbnailStoreSize(thumbnail.Width(), thumbnail.Height());
  if (fit.Width != thumbnail.Width() || fit.Height != thumbnail.Height())
    thumbnail.Resample(fit.Width, fit.Height, true, false, ResampleFilter::rfTriangle);
  if (thumbnail.HasAlpha()) {
    // The later failure paths return a default result, which also drops the frame size recorded
    // above.
    if (!thumbnail.SetPixelFormat(PixelFormat::pf24RGB)) return {};
    thumbnail.FlattenAlpha(true, 0xFFFFFF);
  }
  if (thumbnail.IsEmpty() || !thumbnail.SetPixelFormat(PixelFormat::pf24RGB)) {
    thumbnail.Clear();
    return {};
  }
  result.Ok = true;
  return result;
}

}  // namespace pictavo
