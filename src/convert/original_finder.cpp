/*
 * Finds an entry's embeddable data. The open file is reused while the path repeats, and a new path
 * resets the source, the content and the page cursor.
 */
#include "convert/original_finder.h"

#include <optional>

namespace pictavo {

std::unique_ptr<OriginalImage> OriginalFinder::Find(const std::string& path, int frame) {
  if (path != m_path || !m_source) {
    m_path = path;
    m_source = std::make_unique<FileSource>(path);
    m_content.reset();
    m_cursor = {};
  }
  if (!m_source->Valid()) return nullptr;
  uint8_t first = 0;
  if (m_source->ReadAt(0, &first, 1) != 1) return nullptr;
  std::optional<OriginalImage> found;
  if (first == 'I' || first == 'M') {
    found = FindOriginalFax(*m_source, frame, &m_cursor);
  } else {
    if (!m_content) {
      m_content = std::make_unique<FileContent>();
      // A failed open is replaced by a fresh content, so later frames of the same path do not
      // retry the open.
      if (!m_content->Open(path)) m_content = std::make_unique<FileContent>();
    }
    const ByteView bytes = m_content->View();
    if (!bytes.data) return nullptr;
    found = FindOriginalImage(bytes.data, bytes.size, frame);
  }
  return found ? std::make_unique<OriginalImage>(std::move(*found)) : nullptr;
}

}  // namespace pictavo
