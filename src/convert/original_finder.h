#pragma once

#include <memory>
#include <string>

#include "imaging/byte_source.h"
#include "imaging/file_content.h"
#include "pdf/original_image.h"

namespace pictavo {

// Finds the embeddable data of entries, keeping the last file open: the
// pages of one file follow each other. A TIFF's pages are read one by one
// (a fax file may be far larger than one page); other files whole.
class OriginalFinder {
 public:
  std::unique_ptr<OriginalImage> Find(const std::string& path, int frame);

 private:
  std::string m_path;
  std::unique_ptr<FileSource> m_source;
  std::unique_ptr<FileContent> m_content;
  OriginalFaxCursor m_cursor;
};

}  // namespace pictavo
