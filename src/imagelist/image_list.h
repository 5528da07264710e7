#pragma once

#include <functional>
#include <string>
#include <vector>

#include "imagelist/frame_source.h"
#include "imagelist/image_list_item.h"

namespace pictavo {

// The ordered list of source frames with its selection and current entry.
// Holds no pixels: frames are read by whoever shows or converts them.
class ImageList {
 public:
  int Count() const { return static_cast<int>(m_items.size()); }
  const ImageListItem& Item(int i) const { return m_items.at(static_cast<size_t>(i)); }
  ImageListItem& Item(int i) { return m_items.at(static_cast<size_t>(i)); }
  const std::vector<ImageListItem>& Items() const { return m_items; }
  int Append(ImageListItem item);

  // Appends one entry per frame of the file; a missing, unreadable or
  // unrecognised file adds nothing. Returns the number of entries added.
  int AddImageFile(const std::string& path, const FrameSource& source);
  // Adds the files in path order (case-insensitive, locale collation). An
  // error ends the batch silently, keeping what was added. The selection is
  // cleared at the end. progress gets (done, total) before each file.
  void AddFiles(std::vector<std::string> paths, const FrameSource& source,
                const std::function<void(int, int)>& progress = {});
  // Reads entry i so that its frame size is known.
  bool ReadNow(int i, const FrameSource& source);

  void RemoveSelected();
  void Clear();

  // Selection.
  int Current() const { return m_current; }
  bool IsSelected(int i) const { return Item(i).Selected; }
  int SelectedCount() const;
  int SelectedAt(int j) const;  // j-th selected entry in index order; -1 past the end
  void ClearSelection();
  void SelectAll();
  void InvertSelection();
  void BeginBatch();
  void AddToBatch(int i);
  void EndBatch();
  void SelectOne(int i);

  // Turns the current entry (exactly one selected) or every selected entry
  // by change degrees (+90 counter-clockwise, -90 clockwise).
  void Rotate(int change);
  // By SortKey with ASCII-only upper-case folding; then only the entry now
  // at the former current position is selected.
  void Sort(bool ascending);
  // Moves the selected entries as one block in front of the entry that stood
  // at index (the end when index is Count()).
  void MoveSelectedTo(int index);

 private:
  std::vector<ImageListItem> m_items;
  int m_current = -1;
  int m_batchLast = -1;
};

// The readable files of a folder, not of its subfolders, in no set order.
std::vector<std::string> ScanFolder(const std::string& folder, const FrameSource& source);

// Case-insensitive path order used when adding files.
void SortPathsForAdding(std::vector<std::string>& paths);

// ASCII-only case-folded byte comparison of sort keys (<0, 0, >0).
int CompareSortKeys(const std::string& a, const std::string& b);

}  // namespace pictavo
