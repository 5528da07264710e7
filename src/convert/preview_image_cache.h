#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "imaging/bitmap.h"

namespace pictavo {

// One file frame as the layout preview shows it.
struct CachedImage {
  std::string Path;
  int Frame = 0;
  int Width = 0;  // the frame's full size as stored; 0 when unreadable
  int Height = 0;
  std::unique_ptr<Bitmap> Image = std::make_unique<Bitmap>();  // possibly reduced
  bool Pending = false;                                        // asked for, not read yet
  // Image halved again and again, so that a redraw scales from a picture
  // near the size it is drawn at.
  std::vector<std::unique_ptr<Bitmap>> Reductions;
};

// Fills image.Reductions down to about 16 pixels on the shorter side.
void AddReductions(CachedImage& image);

// The smallest of Image and its reductions that still has at least width x
// height pixels (Image itself when none has).
const Bitmap& PictureForSize(const CachedImage& image, int width, int height);

// Reads a frame for the preview: a size hint of 500 x 500 so that JPEG is
// reduced while decoding (fast DCT) and camera raw is read at half size.
// Missing or unreadable files give sizes 0 and an empty image; never throws.
// Setting cancel from another thread ends a long read early, as unreadable.
CachedImage ReadPreviewImage(const std::string& path, int frame,
                             const std::atomic<bool>* cancel = nullptr);

// The frames read since the preview opened, each once. Paths match exactly:
// names that differ only in case are different files here.
class PreviewImageCache {
 public:
  // -1 when the frame has not been asked for.
  int Find(const std::string& path, int frame) const;
  // A pending entry for the frame; its index stays valid while the cache lives.
  int AddPending(const std::string& path, int frame);
  // Fills the entry for (image.Path, image.Frame), adding it when missing.
  int Store(CachedImage image);

  size_t Size() const { return m_images.size(); }
  const CachedImage& At(int index) const { return m_images.at(static_cast<size_t>(index)); }

 private:
  std::vector<CachedImage> m_images;
  std::unordered_map<std::string, int> m_index;
};

}  // namespace pictavo
