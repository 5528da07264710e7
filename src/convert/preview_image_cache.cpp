/*
 * Reads image frames for a layout preview at low cost and keeps each one once per path and frame
 * number. ReadPreviewImage decodes with a size hint, records the full stored size and builds a
 * chain of halved copies with AddReductions, from which PictureForSize later picks.
 * PreviewImageCache maps a path-and-frame key to a position in its vector. AddPending reserves a
 * slot before the read and Store fills it, so an index handed out earlier keeps pointing at the
 * same frame.
 */
#include "convert/preview_image_cache.h"

#include <filesystem>
#include <new>
#include <system_error>

#include "base/error.h"
#include "imaging/image_params.h"
#include "imaging/image_reader.h"

namespace pictavo {

namespace {

constexpr int kSizeHint = 500;

std::string KeyOf(const std::string& path, int frame) {
  // A NUL cannot occur in a path, so the key is unambiguous.
  std::string key = path;
  key.push_back('\0');
  // The frame is appended in decimal: ("a.tif", 2) gives "a.tif", a NUL, then "2".
  key += std::to_string(frame);
  return key;
}

}  // namespace

CachedImage ReadPreviewImage(const std::string& path, int frame, const std::atomic<bool>* cancel) {
  CachedImage image;
  image.Path = path;
  image.Frame = frame;
  std::error_code ec;
  // A missing file, or an error while checking, returns sizes 0 and an empty image without trying
  // a read.
  if (!std::filesystem::exists(path, ec)) return image;
  ImageParams params;
  params.FrameIndex = frame;
  params.SizeHintWidth = kSizeHint;
  params.SizeHintHeight = kSizeHint;
  params.JpegReduction = 0;  // automatic, towards the size hint
  params.JpegDctMethod = 1;  // fast integer
  params.RawHalfSize = true;
  bool read = false;
  // Error and out-of-memory end the read here with read still false, so they fall into the
  // unreadable branch below.
  try {
    LoaderSettings settings;
    settings.Cancel = cancel;
    read = ReadImageFile(*image.Image, path, params, true, settings) && !image.Image->IsEmpty();
  } catch (const Error&) {
  } catch (const std::bad_alloc&) {
  }
  // The full size comes from the params the reader filled in, not from the bitmap, which the hint
  // may have shrunk.
  if (read && params.SourceWidth > 0 && params.SourceHeight > 0) {
    image.Width = params.SourceWidth;
    image.Height = params.SourceHeight;
    AddReductions(image);
  } else {
    // Clears whatever a failed read left, so an unreadable frame always has an empty image.
    image.Image->Clear();
  }
  return image;
}

void AddReductions(CachedImage& image) {
  constexpr int kSmallest = 16;
  image.Reductions.clear();
  const Bitmap* last = image.Image.get();
  // A 500x375 image gives 250x187, 125x93, 62x46 and 31x23; 31/2 is 15, below 16, so the chain
  // stops at four levels.
  while (last && last->Width() / 2 >= kSmallest && last->Height() / 2 >= kSmallest) {
    auto half = std::make_unique<Bitmap>();
    // Each level is halved from the previous one, not from Image.
    half->Assign(*last);
    half->Resample(last->Width() / 2, last->Height() / 2, false, false, ResampleFilter::rfTriangle);
    // A level that came out empty ends the chain and keeps the levels made so far.
    if (half->IsEmpty()) break;
    image.Reductions.push_back(std::move(half));
    last = image.Reductions.back().get();
  }
}

const Bitmap& PictureForSize(const CachedImage& image, int width, int height) {
  // Walks from the smallest level upwards, so the first match is the smallest large enough. With
  // levels 250, 125, 62 and 31 wide, asking for 100x70 passes over 31 and 62 and returns 125x93.
  for (auto level = image.Reductions.rbegin(); level != image.Reductions.rend(); ++level) {
    if ((*level)->Width() >= width && (*level)->Height() >= height) return **level;
  }
  return *image.Image;
}

int PreviewImageCache::Find(const std::string& path, int frame) const {
  const auto found = m_index.find(KeyOf(path, frame));
  return found == m_index.end() ? -1 : found->second;
}

// A repeated request returns the existing index and adds nothing.
int PreviewImageCache::AddPending(const std::string& path, int frame) {
  const int existing = Find(path, frame);
  if (existing >= 0) return existing;
  CachedImage image;
  image.Path = path;
  image.Frame = frame;
  image.Pending = true;
  m_images.push_back(std::move(image));
  // Entries are never removed, so this vector position stays the entry's index.
  const int index = static_cast<int>(m_images.size()) - 1;
  m_index.emplace(KeyOf(path, frame), index);
  return index;
}

int PreviewImageCache::Store(CachedImage image) {
  // Going through AddPending also gives a frame that was never asked for its key and slot.
  const int index = AddPending(image.Path, image.Frame);
  image.Pending = false;
  m_images[static_cast<size_t>(index)] = std::move(image);
  return index;
}

}  // namespace pictavo
