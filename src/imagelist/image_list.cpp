/*
 * Keeps the image list's entries in a vector, with a Selected flag in each entry and one current
 * index that is -1 when there is none. Adding goes through FrameSource so that no pixels are read
 * here: AddFiles sorts the paths, appends one entry per frame and clears the selection. Selection
 * changes either set the flags directly or use BeginBatch, AddToBatch and EndBatch in that order,
 * which makes the last batched index current. Sort and MoveSelectedTo reorder the entries, and
 * ScanFolder and SortPathsForAdding prepare path lists for AddFiles.
 */
#include "imagelist/image_list.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <locale>
#include <system_error>

namespace pictavo {

namespace fs = std::filesystem;

// New entries never join the selection; the returned value is the new entry's index.
int ImageList::Append(ImageListItem item) {
  item.Selected = false;
  m_items.push_back(std::move(item));
  return Count() - 1;
}

int ImageList::AddImageFile(const std::string& path, const FrameSource& source) {
  std::error_code ec;
  // An error from is_regular_file counts as not a file. A frame count of 0 or less appends nothing
  // and returns 0.
  if (!fs::is_regular_file(path, ec) || !source.IsReadableFile(path)) return 0;
  const int frames = source.FrameCount(path);
  for (int f = 0; f < frames; ++f) Append(MakeImageListItem(path, f, frames));
  return std::max(frames, 0);
}

void ImageList::AddFiles(std::vector<std::string> paths, const FrameSource& source,
                         const std::function<void(int, int)>& progress) {
  // Sorts the by-value copy, so the caller's vector keeps its order.
  SortPathsForAdding(paths);
  const int total = static_cast<int>(paths.size());
  try {
    for (int i = 0; i < total; ++i) {
      if (progress) progress(i + 1, total);
      AddImageFile(paths[static_cast<size_t>(i)], source);
    }
  } catch (const std::exception&) {
    // A failed batch keeps what it added; there is nobody to tell.
  }
  // Runs after a caught exception too, so current is -1 either way.
  ClearSelection();
}

// The frame comes from SourceName, e.g. "a.gif::2" reads frame 2. On failure the entry keeps its
// former size.
bool ImageList::ReadNow(int i, const FrameSource& source) {
  ImageListItem& item = Item(i);
  int width = 0, height = 0;
  if (!source.ReadFrameSize(item.FilePath, ParseFrameIndex(item.SourceName), width, height))
    return false;
  item.FrameWidth = width;
  item.FrameHeight = height;
  return true;
}

void ImageList::RemoveSelected() {
  m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                               [](const ImageListItem& item) { return item.Selected; }),
                m_items.end());
  ClearSelection();
}

void ImageList::Clear() {
  m_items.clear();
  m_current = -1;
}

int ImageList::SelectedCount() const {
  return static_cast<int>(std::count_if(m_items.begin(), m_items.end(),
                                        [](const ImageListItem& item) { return item.Selected; }));
}

int ImageList::SelectedAt(int j) const {
  for (int i = 0; i < Count(); ++i) {
    // j-- == 0 compares before decrementing, so j 0 gives the first selected index; e.g. with 1, 4
    // and 6 selected, j 2 gives 6.
    if (m_items[static_cast<size_t>(i)].Selected && j-- == 0) return i;
  }
  return -1;
}

void ImageList::ClearSelection() {
  for (auto& item : m_items) item.Selected = false;
  m_current = -1;
}

void ImageList::SelectAll() {
  for (auto& item : m_items) item.Selected = true;
  m_current = Count() - 1;
}

void ImageList::InvertSelection() {
  std::vector<int> unselected;
  for (int i = 0; i < Count(); ++i)
    if (!m_items[static_cast<size_t>(i)].Selected) unselected.push_back(i);
  // The unselected indices are collected before BeginBatch clears every flag; the batch then
  // selects exactly those and makes the last of them current.
  BeginBatch();
  for (int i : unselected) AddToBatch(i);
  EndBatch();
}

void ImageList::BeginBatch() {
  ClearSelection();
  m_batchLast = -1;
}

void ImageList::AddToBatch(int i) {
  Item(i).Selected = true;
  m_batchLast = i;
}

void ImageList::EndBatch() {
  m_current = m_batchLast;
  m_batchLast = -1;
}

void ImageList::SelectOne(int i) {
  if (Item(i).Selected) return;
  ClearSelection();
  Item(i).Selected = true;
  m_current = i;
}

void ImageList::Rotate(int change) {
  auto turn = [change](ImageListItem& item) {
    // The thousands hold the frame number set by MakeImageListItem and are kept; only the
    // remainder turns and wraps. E.g. 3090 with -90 gives 3000, 3000 with -90 gives 3270, and 1270
    // with +90 gives 1000.
    int angle = item.FrameAngle % 1000 + change;
    if (angle < 0) angle = 270;
    if (angle >= 360) angle = 0;
    item.FrameAngle = item.FrameAngle / 1000 * 1000 + angle;
  };
  const int selected = SelectedCount();
  // With exactly one selection only the current entry is turned; with none nothing changes.
  if (selected == 1) {
    if (m_current >= 0 && m_current < Count()) turn(Item(m_current));
  } else if (selected > 1) {
    for (auto& item : m_items)
      if (item.Selected) turn(item);
  }
}

int CompareSortKeys(const std::string& a, const std::string& b) {
  // Folds to upper case, unlike the path sorting below, which matters for bytes between 'Z' and
  // 'a': e.g. "a_" sorts after "AB" here. Bytes are compared unsigned, so UTF-8 bytes sort after
  // ASCII, and a key that is a prefix of another sorts first.
  auto fold = [](unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; };
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int d = fold(static_cast<unsigned char>(a[i])) - fold(static_cast<unsigned char>(b[i]));
    if (d != 0) return d;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

void ImageList::Sort(bool ascending) {
  const int former = m_current;
  // stable_sort keeps entries with equal keys in their former order.
  std::stable_sort(m_items.begin(), m_items.end(),
                   [ascending](const ImageListItem& x, const ImageListItem& y) {
                     const int d = CompareSortKeys(x.SortKey, y.SortKey);
                     return ascending ? d < 0 : d > 0;
                   });
  ClearSelection();
  if (former >= 0 && former < Count()) SelectOne(former);
}

void ImageList::MoveSelectedTo(int index) {
  index = std::clamp(index, 0, Count());
  // Entries are put back in front of the first unselected entry at or after
  // index, which is the entry that stood there unless it moves itself.
  std::vector<ImageListItem> moving, before, after;
  for (int i = 0; i < Count(); ++i) {
    ImageListItem& item = m_items[static_cast<size_t>(i)];
    if (item.Selected)
      moving.push_back(std::move(item));
    else if (i < index)
      before.push_back(std::move(item));
    else
      after.push_back(std::move(item));
  }
  // With nothing selected, the order is rebuilt unchanged and current is left as it was.
  if (moving.empty()) {
    for (auto& item : after) before.push_back(std::move(item));
    m_items = std::move(before);
    return;
  }
  // E.g. entries A B C D E with B and D selected and index 4 give A C B D E; B, at index 2,
  // becomes current, and the moved entries stay selected.
  m_current = static_cast<int>(before.size());
  m_items = std::move(before);
  for (auto& item : moving) m_items.push_back(std::move(item));
  for (auto& item : after) m_items.push_back(std::move(item));
}

std::vector<std::string> ScanFolder(const std::string& folder, const FrameSource& source) {
  std::string prefix = folder;
  // Only the file name is passed to IsReadableFile, which judges by extension. An error opening or
  // advancing the iterator ends the scan and keeps what was found so far.
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(prefix, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (source.IsReadableFile(name)) found.push_back(prefix + name);
  }
  return found;
}

namespace {

std::string FoldAscii(const std::string& text) {
  std::string folded = text;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

const std::collate<char>* UserCollation() {
  // Built once from the environment's locale; if std::locale rejects that name, the classic locale
  // is used instead.
  static const std::locale userLocale = [] {
    try {
      return std::locale("");
    } catch (const std::exception&) {
      return std::locale::classic();
    }
  }();
  return &std::use_facet<std::collate<char>>(userLocale);
}

}  // namespace

void SortPathsForAdding(std::vector<std::string>& paths) {
  const std::collate<char>* collation = UserCollation();
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(paths.size());
  // Each key folds only ASCII letters to lower case and is compared with the locale's collation.
  // stable_sort keeps paths whose keys collate equal in their given order.
  for (auto& path : paths) keyed.emplace_back(FoldAscii(path), std::move(path));
  std::stable_sort(keyed.begin(), keyed.end(), [collation](const auto& a, const auto& b) {
    return collation->compare(a.first.data(), a.first.data() + a.first.size(), b.first.data(),
                              b.first.data() + b.first.size()) < 0;
  });
  paths.clear();
  for (auto& entry : keyed) paths.push_back(std::move(entry.second));
}

}  // namespace pictavo
